// How long a client with the token waits for a ping on the agent port while other local clients
// misbehave: idle sockets held open, or headers trickled one byte a second.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "app/agent/server/mcp_server.hpp"
#include "support/mcp_client.hpp"

namespace {

using namespace quarrend;

const std::string kToken(64, 'c');

int connect_loopback(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

app::McpServer serve() {
  app::McpServerConfig config;
  config.port = 0;
  config.token = kToken;
  config.version = "1.0";
  return std::move(app::McpServer::listen(std::move(config)).value());
}

int ping(uint16_t port) {
  return test::McpClient(port, kToken).rpc("ping", core::json::Value(core::json::Object{})).status;
}

// Arg: idle sockets connected before each ping.
void BM_PingBesideIdleSockets(benchmark::State& state) {
  app::McpServer server = serve();
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<int> idle;
    for (int64_t i = 0; i < state.range(0); ++i) idle.push_back(connect_loopback(server.port()));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    state.ResumeTiming();
    if (ping(server.port()) != 200) state.SkipWithError("the ping was not answered");
    state.PauseTiming();
    for (int fd : idle) ::close(fd);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PingBesideIdleSockets)->Arg(100)->Arg(400)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Arg: clients sending one header byte a second the whole time.
void BM_PingBesideTricklingClients(benchmark::State& state) {
  app::McpServer server = serve();
  std::atomic<bool> done{false};
  std::vector<std::thread> tricklers;
  for (int64_t i = 0; i < state.range(0); ++i) {
    tricklers.emplace_back([port = server.port(), &done] {
      int fd = connect_loopback(port);
      while (!done.load()) {
        if (fd < 0 || ::send(fd, "x", 1, MSG_NOSIGNAL) != 1) {
          if (fd >= 0) ::close(fd);
          fd = connect_loopback(port);  // cut off: come back at once
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
      }
      if (fd >= 0) ::close(fd);
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  for (auto _ : state) {
    if (ping(server.port()) != 200) state.SkipWithError("the ping was not answered");
  }
  done = true;
  for (std::thread& t : tricklers) t.join();
}
BENCHMARK(BM_PingBesideTricklingClients)->Arg(14)->Arg(100)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
