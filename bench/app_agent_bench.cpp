// The agent step's cost in a frame (no transport; an empty channel) beside an empty ImGui frame,
// and a test tool's round trip through the local transport and the agent step beside a bare loopback POST.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <atomic>
#include <memory>
#include <thread>

#include "app/agent/server/agent_calls.hpp"
#include "app/quarrend_app.hpp"
#include "support/fake_app_host.hpp"
#include "support/gui_harness.hpp"
#include "support/mcp_client.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace quarrend;

struct Setup {
  test::TempDir data;
  test::ScopedEnv xdg{"XDG_DATA_HOME", data.path().string()};
  test::HeadlessGui gui;
  test::FakeHost host{gui.textures()};
  std::unique_ptr<app::QuarrendApp> app =
      app::QuarrendApp::make(app::CreationContext{host, std::make_shared<test::FakeServices>(), {"quarrend"}, std::nullopt, nullptr});
};

Setup& setup() {
  static Setup s;
  return s;
}

// One frame's agent step; `exec` runs the tool (the catalogue unless a benchmark hands in its own).
void step(Setup& s, const app::agent::ExecTool& exec) {
  app::agent::step_call(s.app->agent_calls, *s.app, s.host, s.app->nodes_ui, false, exec,
                        [&](std::optional<uint64_t> before, const std::string& tool, app::McpReply& r) {
                          s.app->label_mcp_step(before, tool, r);
                        });
}
void step(Setup& s) {
  step(s, [&](const std::string& tool, const core::json::Value& args) { return s.app->exec_mcp_tool(tool, args); });
}

void BM_EmptyImGuiFrame(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) {
    s.gui.new_frame();
    s.gui.end_frame();
  }
}
BENCHMARK(BM_EmptyImGuiFrame);

void BM_AgentStepWithoutTransport(benchmark::State& state) {
  Setup& s = setup();
  s.app->agent_calls.server.reset();
  for (auto _ : state) step(s);
}
BENCHMARK(BM_AgentStepWithoutTransport);

void BM_AgentStepEmptyChannel(benchmark::State& state) {
  Setup& s = setup();
  s.app->agent_calls.server.emplace(std::make_shared<app::McpCallQueue>());
  for (auto _ : state) step(s);
  s.app->agent_calls.server.reset();
}
BENCHMARK(BM_AgentStepEmptyChannel);

// A test tool's call through the transport: the request queued, taken by the agent step of a
// thread standing in for the frames (it asks no frame: the step runs again at once), run and
// labelled there, and answered.
void BM_ToolCallRoundTrip(benchmark::State& state) {
  Setup& s = setup();
  const std::string token(64, 'c');
  app::McpServerConfig config;
  config.port = 0;
  config.token = token;
  s.app->agent_calls.server.emplace(std::move(app::McpServer::listen(std::move(config)).value()));
  const test::McpClient client(s.app->agent_calls.server->port(), token);
  const app::agent::ExecTool echo = [](const std::string& tool, const core::json::Value&) -> app::McpOutcome {
    return app::mcp_ok(tool == "bench_echo" ? "ok" : "Unknown tool: " + tool);
  };
  std::atomic<bool> done{false};
  std::thread frames([&] {
    while (!done.load()) {
      step(s, echo);
      std::this_thread::yield();
    }
  });
  for (auto _ : state) {
    const test::McpAnswer answer = client.call("bench_echo", core::json::Value(core::json::Object{}));
    if (answer.status != 200 || answer.body.find("\"ok\"") == std::string::npos) {
      state.SkipWithError(("unexpected answer: " + answer.body).c_str());
      break;
    }
  }
  done = true;
  frames.join();
  s.app->agent_calls.server.reset();
}
BENCHMARK(BM_ToolCallRoundTrip)->UseRealTime();

void BM_BareLoopbackPost(benchmark::State& state) {
  httplib::Server server;
  server.Post("/mcp", [](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "application/json"); });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { server.listen_after_bind(); });
  for (auto _ : state) {
    httplib::Client client("127.0.0.1", port);
    benchmark::DoNotOptimize(client.Post("/mcp", "{}", "application/json"));
  }
  server.stop();
  serving.join();
}
BENCHMARK(BM_BareLoopbackPost)->UseRealTime();

}  // namespace
