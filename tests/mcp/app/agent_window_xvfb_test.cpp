// The agent transport in the real window under a private X server: the preferences row ticked by
// a pointer starts it, a client's call is answered while the window idles, the 2D view shows what
// the call changed, and Ctrl+Z undoes the step the call made.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <array>
#include <atomic>
#include <future>
#include <sstream>

#include "app/agent/door/door.hpp"
#include "app/app_window.hpp"
#include "app/kit/platform/window.hpp"
#include "app/kit/view_kit/view2d.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "mcp/app/ops.hpp"
#include "render/gpu/context.hpp"
#include "support/mcp_client.hpp"
#include "support/temp_dir.hpp"
#include "support/window_app.hpp"
#include "support/window_events.hpp"
#include "support/window_script.hpp"
#include "support/window_steps.hpp"

namespace quarrend::app {
namespace {

using core::json::Value;
using namespace std::chrono_literals;
using Pixel = std::array<uint8_t, 3>;

// The square the test tool raises: 48 cells a side from (kX0, kZ0), clear of the panels the 2D
// view's corners carry.
constexpr uint64_t kSide = 48;
constexpr uint64_t kX0 = 600, kZ0 = 400;
constexpr float kRaise = 60.0f;

// Raises the square and records it as one undo step, as a terrain tool does.
McpOutcome raise_square(const AgentDoor& door, const Value&) {
  core::TerrainProject* p = door.ctx.project_mut();
  if (!p) return mcp_busy();
  core::SparsePatch::Heights h;
  for (uint64_t z = kZ0; z < kZ0 + kSide; ++z) {
    for (uint64_t x = kX0; x < kX0 + kSide; ++x) {
      const uint64_t i = z * p->width + x;
      const float before = p->height_at(i);
      p->set_height_at(i, before + kRaise);
      h.cells.push_back({static_cast<uint32_t>(i), before, before + kRaise});
    }
  }
  h.rect = core::CellRect{kX0, kZ0, kX0 + kSide - 1, kZ0 + kSide - 1};
  door.ctx.undo.push(core::Patch{core::SparsePatch{std::move(h)}});
  door.after_external_edit(kX0, kZ0, kX0 + kSide - 1, kZ0 + kSide - 1);
  return mcp_ok("Raised a square of 48 cells");
}

TEST(AgentWindowXvfb, TheTickedRowServesACallAnsweredWhileIdleAndCtrlZUndoesIt) {
  test::TempDir data;
  test::ScopedEnv xdg("XDG_DATA_HOME", data.path().string());
  mcp::ScopedTool tool("tool_sculpt", raise_square, "Raises a test square.");
  test::WindowApp window;
  test::Script script;
  platform::FrameContext* frame = nullptr;
  test::WindowSteps steps(script, [&] { return frame->window.handle(); });
  const uint16_t port = test::free_loopback_port();
  const std::string shots = test::kept_output_dir().string();
  std::future<test::McpAnswer> answer;
  std::atomic<bool> answered{false};
  bool idle = false;  // while set the observer asks for no frame: only the call's wake draws one
  float height_before = 0.0f, height_after = 0.0f, height_undone = 0.0f;
  std::string status_seen, label;
  int frames = 0;
  // The 2D view's pixel over the middle of the raised square: before, raised, undone.
  std::optional<widgets::NamedControl> view;
  Pixel shown_before{}, shown_raised{}, shown_undone{};
  const auto shown = [&]() -> Pixel {
    const QuarrendApp& app = window.app();
    const MapTransform t = view2d::geometry(view->min, view->max, app.project->width, app.project->depth,
                                            app.map2d.zoom, app.map2d.pan)
                               .transform();
    const auto [x, y] = t.cell_centre(kX0 + kSide / 2, kZ0 + kSide / 2);
    const std::vector<uint8_t> px = render::gpu::read_back_buffer(static_cast<int>(x), static_cast<int>(y), 1, 1,
                                                                  frame->window.framebuffer_height());
    return {px[0], px[1], px[2]};
  };

  auto observer = [&](platform::FrameContext& f, int number) {
    frame = &f;
    frames = number;
    QuarrendApp& app = window.app();
    if (!idle) f.repaint.request_now();
    if (number == 1) {
      app.splash.show = false;
      app.options.show_minimap = false;
      app.options.mcp_port = port;
      app.preferences.open = true;
      test::activate_tab(app, Tab::View2D);
      glfwFocusWindow(f.window.handle());
      const std::string row = app.locale.get("preferences.mcp_server").str();
      script.then([] { return widgets::find_named("MCP server (external agent)").has_value(); });
      script.then([&] { return app.project_mut() != nullptr; });
      steps.click([row] {
        const auto c = widgets::find_named(row);
        return c ? ImVec2(c->min.x + 8.0f, (c->min.y + c->max.y) * 0.5f) : ImVec2(-1, -1);
      });
      script.then([&] { return app.agent_calls.server.has_value(); });
      script.then([&] {
        status_seen = app.status;
        test::save_screenshot(f, shots + "/agent_window_listening.png");
        app.preferences.open = false;
        return true;
      });
      // The map drawn in the 2D view, with the preferences window gone from over it.
      script.then([&] {
        view = widgets::find_named("view2d");
        return view && test::colours_in(f, *view) >= 4;
      });
      script.wait(5);
      script.then([&] {
        shown_before = shown();
        height_before = app.project->height_at(kZ0 * app.project->width + kX0);
        answer = std::async(std::launch::async, [&] {
          test::McpAnswer got = test::McpClient(port, test::token_in(data.path())).call("tool_sculpt", Value(core::json::Object{}));
          // The flag goes up before the wake: the future is only ready once this returns, which
          // may be after the frame the wake draws, and an idle window draws no other.
          answered.store(true);
          platform::Window::wake();  // the observer's own frame to see the answer in
          return got;
        });
        idle = true;
        return true;
      });
      script.then([&] { return answered.load(); });
      script.then([&] {
        // This frame's request was skipped while idle: ask for the next one now.
        idle = false;
        f.repaint.request_now();
        height_after = app.project->height_at(kZ0 * app.project->width + kX0);
        if (auto id = app.undo.last_id(); id && app.agent_calls.mcp_step_labels.contains(*id)) {
          label = app.agent_calls.mcp_step_labels.at(*id);
        }
        return true;
      });
      // The view redraws the changed pages on a later frame.
      script.then([&] { return shown() != shown_before; });
      script.wait(10);
      script.then([&] {
        shown_raised = shown();
        test::save_screenshot(f, shots + "/agent_window_raised.png");
        return true;
      });
      steps.chord({XK_Control_L, XK_z});
      script.then([&] { return shown() == shown_before; });
      script.wait(10);
      script.then([&] {
        shown_undone = shown();
        height_undone = app.project->height_at(kZ0 * app.project->width + kX0);
        test::save_screenshot(f, shots + "/agent_window_undone.png");
        f.window.request_close();
        return true;
      });
    }
    if (number > 3000 && !idle) {
      f.window.request_close();
      return;
    }
    script.step();
  };
  ASSERT_TRUE(platform::run_frame_loop(app::platform::WindowSettings{}, window.create(), observer).has_value());
  EXPECT_LE(frames, 3000);
  EXPECT_EQ(status_seen, "MCP server listening on 127.0.0.1:" + std::to_string(port));
  ASSERT_TRUE(answer.valid());
  const test::McpAnswer got = answer.get();
  EXPECT_NE(got.body.find("Raised a square of 48 cells"), std::string::npos) << got.body;
  EXPECT_EQ(height_after, height_before + kRaise);
  EXPECT_EQ(label, "tool_sculpt: Raised a square of 48 cells");
  EXPECT_EQ(height_undone, height_before);
  EXPECT_NE(shown_raised, shown_before) << "the 2D view shows the raised square";
  EXPECT_EQ(shown_undone, shown_before) << "and the terrain as it was after the undo";
}


// The project tools over the transport in the real window: a new 512 × 256 map and its preview,
// shown by the 2D view and the status bar, then saved and opened again.
TEST(AgentWindowXvfb, ANewProjectIsPreviewedShownSavedAndOpenedAgain) {
  test::TempDir data;
  test::ScopedEnv xdg("XDG_DATA_HOME", data.path().string());
  test::WindowApp window;
  const uint16_t port = test::free_loopback_port();
  const std::string shots = test::kept_output_dir().string();
  const std::string file = (data.path() / "agent.quarrend").string();
  std::future<std::vector<test::McpAnswer>> answers;
  std::atomic<bool> answered{false};
  bool shot = false;
  int settle = 0;
  uint64_t width = 0, depth = 0;
  std::optional<std::filesystem::path> opened;

  auto observer = [&](platform::FrameContext& f, int number) {
    f.repaint.request_now();
    QuarrendApp& app = window.app();
    if (number == 1) {
      app.splash.show = false;
      app.options.mcp_port = port;
      app.set_mcp_server(true);
      test::activate_tab(app, Tab::View2D);
      answers = std::async(std::launch::async, [&] {
        test::McpClient client(port, test::token_in(data.path()));
        auto call = [&](const char* tool, std::vector<std::pair<std::string, Value>> members) {
          core::json::Object a;
          for (auto& [key, value] : members) a.insert(key, std::move(value));
          return client.call(tool, Value(std::move(a)));
        };
        std::vector<test::McpAnswer> got;
        got.push_back(call("project_new", {{"width", Value(512)}, {"height", Value(256)}, {"terrain", Value("generated")}}));
        got.push_back(call("render_preview", {{"size", Value(256)}}));
        got.push_back(call("project_save", {{"path", Value(file)}}));
        got.push_back(call("project_new", {{"width", Value(64)}, {"height", Value(64)}}));
        got.push_back(call("project_open", {{"path", Value(file)}}));
        answered.store(true);
        return got;
      });
    }
    if (answered.load() && !shot) {
      if (++settle < 60) return;  // the new map streams into the 2D view meanwhile
      width = app.project->width;
      depth = app.project->depth;
      opened = app.project_path;
      test::save_screenshot(f, shots + "/agent_window_project.png");
      shot = true;
      f.window.request_close();
    }
    if (number > 6000) f.window.request_close();
  };
  ASSERT_TRUE(platform::run_frame_loop(app::platform::WindowSettings{}, window.create(), observer).has_value());
  ASSERT_TRUE(answers.valid());
  const std::vector<test::McpAnswer> got = answers.get();
  ASSERT_EQ(got.size(), 5u);
  EXPECT_NE(got[0].body.find("Project 'Terrain' created: 512 × 256 blocks"), std::string::npos) << got[0].body;
  EXPECT_NE(got[1].body.find("colormap preview of 512 × 256 blocks, rendered at 256 × 128 px."), std::string::npos)
      << "status " << got[1].status << ": " << got[1].body.substr(0, 300);
  EXPECT_NE(got[1].body.find("image/png"), std::string::npos);
  EXPECT_NE(got[2].body.find("Project saved: "), std::string::npos) << got[2].body;
  EXPECT_NE(got[4].body.find("(512 × 256 blocks)"), std::string::npos) << got[4].body;
  EXPECT_EQ(width, 512u);
  EXPECT_EQ(depth, 256u);
  EXPECT_EQ(opened, std::filesystem::path(file));
}

}  // namespace
}  // namespace quarrend::app
