// A client jar imported in the real window: the Import JAR command's picker (answered by the fake
// services) starts the worker, the status bar shows its progress and then the number of blocks
// found, the source lands on top of the stack with its files inside its own folder, and the 3D
// view of the default project draws with the jar's blocks (kept as "jar_import_xvfb.png" beside
// the test binary for a person to look at).
#include <gtest/gtest.h>

#include <fstream>

#include "app/cli/window_main.hpp"
#include "app/widgets/widgets.hpp"
#include "io/block_sources/block_sources.hpp"
#include "io/jar/test_archives.hpp"
#include "support/temp_dir.hpp"
#include "support/window_app.hpp"
#include "support/window_steps.hpp"

namespace quarrend::app {
namespace {

namespace fs = std::filesystem;

TEST(JarImportXvfb, AnImportedJarLandsOnTopAndItsBlocksAreDrawn) {
  test::TempDir data, in;
  test::ScopedEnv xdg("XDG_DATA_HOME", data.path().string());
  const fs::path jar = in.path() / "test.jar";
  const Bytes zip = io::test_zip::make_zip(io::test_zip::test_jar());
  std::ofstream(jar, std::ios::binary).write(reinterpret_cast<const char*>(zip.data()), zip.size());
  io::block_sources::set_stack({});

  test::WindowApp window;
  window.services->open_answer = jar;
  const fs::path dir = test::kept_output_dir();
  bool started = false, shot = false;
  std::string loaded;
  size_t colours = 0;
  int frames = 0, loaded_at = 0;
  auto observer = [&](platform::FrameContext& frame, int number) {
    frames = number;
    frame.repaint.request_now();
    QuarrendApp& app = window.app();
    GLFWwindow* w = frame.window.handle();
    test::opening_frames(app, w, number, test::textured_3d());
    if (number > 900 || shot) {
      glfwSetWindowShouldClose(w, GLFW_TRUE);
      return;
    }
    if (number == 10) {
      app.run_command(window.frame_app->host(), Command::of(Command::Kind::ImportJar));
      started = true;
      return;
    }
    if (!started || number < 10) return;
    if (app.jobs.source_import) return;  // the status bar shows "Importing test.jar" and its bar
    if (loaded.empty()) {
      loaded = app.status;
      loaded_at = number;
    }
    if (number < loaded_at + 30) return;  // the provider reloads, the terrain's cells follow
    const std::optional<widgets::NamedControl> view = widgets::find_named("view3d");
    if (!view) return;
    colours = test::colours_in(frame, *view);
    if (colours < 64) return;
    test::save_screenshot(frame, dir / "jar_import_xvfb.png");
    shot = true;
  };
  ASSERT_TRUE(platform::run_frame_loop(cli::window_settings(), window.create(), observer).has_value());
  EXPECT_TRUE(started);
  EXPECT_EQ(loaded, "JAR loaded: 15 blocks found") << "after " << frames << " frames";
  ASSERT_TRUE(shot) << "the 3D view showed " << colours << " colours";

  const std::vector<core::SourceRef> stack = io::block_sources::stack();
  ASSERT_FALSE(stack.empty());
  EXPECT_EQ(stack.front().id, "jar-test-jar");
  EXPECT_TRUE(stack.front().enabled);
  const fs::path source = data.path() / "Quarrend" / "sources" / "jar-test-jar";
  EXPECT_TRUE(fs::exists(source / "minecraft.json"));
  EXPECT_TRUE(fs::exists(source / "mymod.json"));
  EXPECT_TRUE(fs::exists(source / "models" / "minecraft.json"));
  EXPECT_TRUE(fs::exists(source / "textures" / "minecraft" / "grass_block_top.png"));
  // Nothing of the jar outside its source folder: every file under "sources" is the source's own,
  // and no texture named by the hostile references ("y", "z") exists anywhere.
  for (const auto& e : fs::recursive_directory_iterator(data.path())) {
    const std::string name = e.path().filename().string();
    EXPECT_NE(name, "y.png") << e.path();
    EXPECT_NE(name, "z.png") << e.path();
  }
  for (const auto& e : fs::recursive_directory_iterator(source.parent_path())) {
    if (e.is_regular_file()) EXPECT_EQ(fs::relative(e.path(), source).string().rfind("..", 0), std::string::npos) << e.path();
  }
  io::block_sources::set_stack({});
}

}  // namespace
}  // namespace quarrend::app
