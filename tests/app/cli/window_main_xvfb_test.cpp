// The real window under a private X server: what the window manager sees, the GL context, the
// first frames' pixels and the way out.
#include "app/cli/window_main.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

// Before X11's headers, whose macros (Above, Below) would rename the dock's names.
#include "app/kit/dock/dock_state.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "app/quarrend_app.hpp"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

// GLFW's native-access header also wants the XRandR headers; these two functions are all the
// tests need of it.
extern "C" Display* glfwGetX11Display(void);
extern "C" ::Window glfwGetX11Window(GLFWwindow* window);

#include <atomic>
#include <chrono>
#include <optional>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "app/kit/settings/options.hpp"
#include "core/bytes.hpp"
#include "core/platform/app_dirs.hpp"
#include "core/platform/file.hpp"
#include "render/gpu/context.hpp"
#include "render/terrain/terrain_gpu.hpp"
#include "render/vram.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::app::cli {
namespace {

struct NativeFacts {
  std::string title, res_name, res_class;
  std::vector<unsigned long> icon_head;  // width and height of the first icon
  int min_width = 0, min_height = 0;
};

NativeFacts read_native(GLFWwindow* window) {
  NativeFacts facts;
  Display* display = glfwGetX11Display();
  const ::Window xid = glfwGetX11Window(window);
  char* name = nullptr;
  if (XFetchName(display, xid, &name) && name) {
    facts.title = name;
    XFree(name);
  }
  XClassHint hint{};
  if (XGetClassHint(display, xid, &hint)) {
    facts.res_name = hint.res_name;
    facts.res_class = hint.res_class;
    XFree(hint.res_name);
    XFree(hint.res_class);
  }
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const Atom net_wm_icon = XInternAtom(display, "_NET_WM_ICON", False);
  if (XGetWindowProperty(display, xid, net_wm_icon, 0, 2, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
          Success &&
      data) {
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    facts.icon_head.assign(values, values + count);
    XFree(data);
  }
  XSizeHints* sizes = XAllocSizeHints();
  long supplied = 0;
  if (XGetWMNormalHints(display, xid, sizes, &supplied) && (sizes->flags & PMinSize)) {
    facts.min_width = sizes->min_width;
    facts.min_height = sizes->min_height;
  }
  XFree(sizes);
  return facts;
}

TEST(WindowXvfb, WindowIsNamedSizedAndDrawsTheThemeUntilClosed) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "runs inside xvfb-run";
  NativeFacts facts;
  render::gpu::ContextInfo context;
  std::vector<uint8_t> centre;
  std::pair<int, int> first_size;
  int frames = 0;
  int clean_exits = 0;
  WindowRun run;
  run.clean_exit = [&] { ++clean_exits; };
  run.observer = [&](app::platform::FrameContext& frame, int number) {
    frames = number;
    if (number == 1) {
      facts = read_native(frame.window.handle());
      context = render::gpu::current_context_info();
      first_size = {frame.window.framebuffer_width(), frame.window.framebuffer_height()};
    }
    if (number == 10) {
      const int w = frame.window.framebuffer_width(), h = frame.window.framebuffer_height();
      // Left of the start screen, which floats over the middle of the window.
      centre = render::gpu::read_back_buffer(w / 16, h / 2, 1, 1, h);
      frame.window.request_close();
      return;
    }
    // Asked every frame, "now" draws continuously without any input.
    frame.repaint.request_now();
  };
  std::ostringstream err;
  EXPECT_EQ(run_window({"quarrend"}, err, run), 0);
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(clean_exits, 1);
  EXPECT_EQ(frames, 10) << "the close request ends the loop";

  // The menu bar names the untitled start project in the title.
  EXPECT_EQ(facts.title, "Quarrend - Untitled terrain");
  EXPECT_EQ(facts.res_name, "quarrend");
  EXPECT_EQ(facts.res_class, "quarrend");
  EXPECT_EQ(facts.icon_head, (std::vector<unsigned long>{256, 275}));
  EXPECT_EQ(facts.min_width, 1000);
  EXPECT_EQ(facts.min_height, 600);
  // No window manager sizes it here: the first frame has the window's default size, though the
  // window was made smaller.
  EXPECT_EQ(first_size, (std::pair{1280, 720}));

  EXPECT_EQ(context.major, 4);
  EXPECT_EQ(context.minor, 5);
  EXPECT_TRUE(context.core_profile);
  ASSERT_NE(vram::ADAPTER.get(), nullptr);
  EXPECT_EQ(vram::ADAPTER.get()->description, context.renderer + " (OpenGL, Cpu)") << "llvmpipe is a CPU device";
  EXPECT_EQ(vram::ADAPTER.get()->memory_bytes, 0u);

  // The default theme is dark: a dock panel's body beside the start screen is in the dark
  // tab-body colour #1A2028.
  EXPECT_EQ(centre, (std::vector<uint8_t>{0x1A, 0x20, 0x28, 0xFF}));
}

// The preparation runs beside the window, and the program starts from what it wrote: a late
// options file that asks for the light theme still gives the light theme.
TEST(WindowXvfb, ProgramStartsOncePreparationHasEnded) {
  test::TempDir scratch;
  test::ScopedEnv data("XDG_DATA_HOME", (scratch / "data").string());
  const std::thread::id ui_thread = std::this_thread::get_id();
  std::atomic<bool> on_worker = false;
  std::vector<uint8_t> body;
  WindowRun run;
  run.clean_exit = [] {};
  run.prepare = [&] {
    on_worker = std::this_thread::get_id() != ui_thread;
    // Later than the window would be ready without waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Options light = Options::defaults();
    light.theme = "light";
    const std::string text = light.to_json_text();
    const auto path = *core::app_dirs::app_data_dir() / "options.json";
    std::filesystem::create_directories(path.parent_path());
    ASSERT_TRUE(core::write_file_atomic(path, as_bytes(text)));
  };
  run.observer = [&](app::platform::FrameContext& frame, int number) {
    frame.repaint.request_now();
    if (number < 3) return;
    const int w = frame.window.framebuffer_width(), h = frame.window.framebuffer_height();
    body = render::gpu::read_back_buffer(w / 16, h / 2, 1, 1, h);
    frame.window.request_close();
  };
  std::ostringstream err;
  EXPECT_EQ(run_window({"quarrend"}, err, run), 0) << err.str();
  EXPECT_TRUE(on_worker);
  // The light theme's tab-body colour #EEF0F4 beside the start screen.
  EXPECT_EQ(body, (std::vector<uint8_t>{0xEE, 0xF0, 0xF4, 0xFF}));
}

// The window system has started before the workers that run beside the window: its start reads
// the keyboard's compose table through stdio, a lock a character once a second thread exists.
TEST(WindowXvfb, WindowSystemStartsBeforeThePreparation) {
  test::TempDir scratch;
  test::ScopedEnv data("XDG_DATA_HOME", (scratch / "data").string());
  // The toolkit's clock runs from its start; before it, the clock reads zero.
  std::atomic<bool> started_first = false;
  WindowRun run;
  run.clean_exit = [] {};
  run.prepare = [&] { started_first = glfwGetTime() > 0.0; };
  run.observer = [](app::platform::FrameContext& frame, int) { frame.window.request_close(); };
  std::ostringstream err;
  EXPECT_EQ(run_window({"quarrend"}, err, run), 0) << err.str();
  EXPECT_TRUE(started_first);
}

// The first frame the window shows is the start's map, laid out as it stays: the terrain's programs
// are built, the rolling terrain made while the window opened is in (no flat stand-in), and the
// panels' tab bars lie below the menu bar, where a frame with no frame before it would put them
// under the bar.
TEST(WindowXvfb, TheFirstFrameShownIsTheStartMapLaidOut) {
  test::TempDir scratch;
  test::ScopedEnv data("XDG_DATA_HOME", (scratch / "data").string());
  test::ScopedEnv tmp("TMPDIR", scratch.path().string());
  struct Seen {
    bool drawn = false, programs_built = false, terrain_in = false, rolling = false;
    std::optional<float> tab_top;
    float menu_bar_height = 0.0f;
  } first;
  QuarrendApp* program = nullptr;
  WindowRun run;
  run.clean_exit = [] {};
  // Longer than the start terrain takes on a busy machine, so that it is made before the program.
  run.prepare = [] { std::this_thread::sleep_for(std::chrono::seconds(1)); };
  run.created = [&](QuarrendApp& a) { program = &a; };
  run.observer = [&](app::platform::FrameContext& frame, int number) {
    if (number == 1 && program) {
      first.drawn = true;
      first.programs_built = !program->gpu_pending;
      first.terrain_in = !program->start_terrain.running() && !program->view_deps().preparing &&
                         program->renderer.world_w == 1024 && program->renderer.world_h == 1024;
      const auto [lo, hi] = program->project->min_max();
      first.rolling = lo < hi;
      const std::string title = program->locale.get(dock::tab_title_key(dock::Tab::View3D)).str();
      if (const auto tab = widgets::find_named(title)) first.tab_top = tab->min.y;
      first.menu_bar_height = ImGui::GetFrameHeight();
    }
    frame.window.request_close();
  };
  std::ostringstream err;
  EXPECT_EQ(run_window({"quarrend"}, err, run), 0) << err.str();
  ASSERT_TRUE(first.drawn);
  EXPECT_TRUE(first.programs_built);
  EXPECT_TRUE(first.terrain_in);
  EXPECT_TRUE(first.rolling);
  ASSERT_TRUE(first.tab_top.has_value());
  EXPECT_GE(*first.tab_top, first.menu_bar_height) << "the 3D view's tab below the menu bar";
}

// The start's programs are built beside the pass that lays the interface out with only the map
// views' passes drawn once: the start screen hides the 3D view in the first frame. The frame after
// it, which paints that view, makes the 3D views' passes ready first, the inner patches' terrain
// program with them.
TEST(WindowXvfb, TheStartsSceneProgramsWaitForTheFrameAfterTheFirst) {
  test::TempDir scratch;
  test::ScopedEnv data("XDG_DATA_HOME", (scratch / "data").string());
  test::ScopedEnv tmp("TMPDIR", scratch.path().string());
  using render::terrain3d::PaintPass;
  struct Seen {
    bool drawn = false, pending = false, map = false, terrain = false, inner = false;
  };
  std::vector<Seen> seen;
  QuarrendApp* program = nullptr;
  WindowRun run;
  run.clean_exit = [] {};
  run.created = [&](QuarrendApp& a) { program = &a; };
  run.observer = [&](app::platform::FrameContext& frame, int number) {
    Seen s;
    const auto* gpu = program ? program->callback_resources.find<render::terrain3d::TerrainGpu>() : nullptr;
    if (gpu) {
      s.drawn = true;
      s.pending = program->scene_warm_pending;
      for (const auto& [key, pipeline] : gpu->part_programs) {
        if (!pipeline.valid()) continue;
        if (key.first == PaintPass::Map) s.map = true;
        if (key.first == PaintPass::Terrain) s.inner = s.inner || (key.second & render::terrain3d::kPartMapEdge) == 0;
        if (key.first == PaintPass::Terrain) s.terrain = true;
      }
    }
    seen.push_back(s);
    if (number >= 2) frame.window.request_close();
  };
  std::ostringstream err;
  EXPECT_EQ(run_window({"quarrend"}, err, run), 0) << err.str();
  ASSERT_GE(seen.size(), 2u);
  ASSERT_TRUE(seen[0].drawn) << "the programs are there in the first frame";
  EXPECT_TRUE(seen[0].map);
  EXPECT_FALSE(seen[0].terrain) << "no 3D pass before the first frame";
  EXPECT_TRUE(seen[0].pending);
  EXPECT_FALSE(seen[1].pending);
  EXPECT_TRUE(seen[1].terrain);
  EXPECT_TRUE(seen[1].inner);
}

TEST(WindowXvfb, GlTextureStoreHandsOutNamesUsableAsImages) {
  int clean_exits = 0;
  std::vector<render::UiTexture> made;
  bool released = false;
  WindowRun run;
  run.clean_exit = [&] { ++clean_exits; };
  run.observer = [&](app::platform::FrameContext& frame, int) {
    const std::vector<uint8_t> red(4 * 4 * 4, 0xFF);
    auto a = frame.textures.set("a", 4, 4, red, render::TextureFilter::Nearest);
    auto a2 = frame.textures.set("a", 2, 8, std::vector<uint8_t>(2 * 8 * 4), render::TextureFilter::Linear);
    auto big = frame.textures.set("big", 1u << 20, 1, std::vector<uint8_t>(size_t{4} << 20), render::TextureFilter::Linear);
    if (a) made.push_back(*a);
    if (a2) made.push_back(*a2);
    EXPECT_FALSE(big.has_value()) << "wider than the device allows";
    released = frame.textures.release("a");
    frame.window.request_close();
  };
  std::ostringstream err;
  EXPECT_EQ(run_window({"quarrend"}, err, run), 0) << err.str();
  ASSERT_EQ(made.size(), 2u);
  EXPECT_NE(made[0].id, 0u);
  EXPECT_EQ(made[1], (render::UiTexture{made[0].id, 2, 8, render::TextureFilter::Linear}));
  EXPECT_TRUE(released);
  EXPECT_EQ(clean_exits, 1);
}

TEST(WindowXvfb, CloseCanBeCancelledAndWindowCommandsAnswer) {
  int frames = 0;
  WindowRun run;
  run.clean_exit = [] {};
  run.observer = [&](app::platform::FrameContext& frame, int number) {
    frames = number;
    app::platform::Window& w = frame.window;
    frame.repaint.request_now();
    if (number == 1) {
      w.request_close();
      w.cancel_close();  // unsaved work: the window stays
      w.set_title("Quarrend — island");
      w.set_clipboard_text("copied");
      EXPECT_EQ(w.clipboard_text(), "copied");
      EXPECT_FLOAT_EQ(w.pixels_per_point(), 1.0f);
      const app::platform::Rect r = w.content_rect();
      EXPECT_EQ(r.width, static_cast<float>(w.framebuffer_width()));
      EXPECT_TRUE(w.take_dropped_paths().empty());
      EXPECT_FALSE(w.fullscreen());
    }
    if (number == 3) w.request_close();
  };
  std::ostringstream err;
  EXPECT_EQ(run_window({"quarrend"}, err, run), 0) << err.str();
  EXPECT_EQ(frames, 3);
}

}  // namespace
}  // namespace quarrend::app::cli
