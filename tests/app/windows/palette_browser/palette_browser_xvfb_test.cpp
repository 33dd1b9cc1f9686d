// The palette composer in the real window under a private X server: the material editor's
// "Compose palette" button opens it, typing in its search field narrows the grid and a left click
// on a tile adds the block to the material (kept as "palette_browser_xvfb.png" beside the test
// binary for a person to look at). Clicks and keys are X events.
#include <gtest/gtest.h>

#include "app/quarrend_app.hpp"
#include "support/temp_dir.hpp"
#include "support/window_events.hpp"
#include "support/window_session.hpp"

namespace quarrend::app {
namespace {

TEST(PaletteBrowserXvfb, TheEditorsButtonOpensItAndALeftClickAddsTheBlock) {
  test::WindowSession s;
  const auto shot = test::kept_output_dir() / "palette_browser_xvfb.png";
  bool opened = false, added = false, modified = false;
  const auto label = [&](std::string_view key) { return s.app().locale.get(key).str(); };
  const auto blocks = [&] {
    std::vector<std::string> out;
    for (const core::BlockMix& m : s.app().project->materials[0].blocks) out.push_back(m.block);
    return out;
  };

  const auto ready = [&](int number) {
    QuarrendApp& a = s.app();
    if (number < 3 || a.project_mut() == nullptr) return false;
    a.dialogs.layer_editors.material_editor = edit_target::Project{0};
    return widgets::find_named(label("palette_browser.button")).has_value();
  };
  const auto start = [&] {
    s.click_named(label("palette_browser.button"));
    s.script.then([&] {
      opened = s.app().palette_browser.has_value() && widgets::find_named("palette_search").has_value();
      return opened;
    });
    s.click_named("palette_search");
    s.steps.type("dirt");
    s.script.then([&] { return widgets::find_named("palette_tile:minecraft:dirt").has_value(); });
    s.script.wait(30);  // the thumbnails render a few a frame
    s.script.then([&] {
      test::save_screenshot(*s.frame, shot);
      return true;
    });
    s.project_free();
    s.click_named("palette_tile:minecraft:dirt");
    s.script.then([&] {
      const std::vector<std::string> now = blocks();
      added = !now.empty() && now.back() == "minecraft:dirt";
      modified = s.app().dirty;
      s.close();
      return true;
    });
  };
  ASSERT_TRUE(s.run({}, 1500, ready, start));
  ASSERT_TRUE(s.started);
  EXPECT_TRUE(s.script.done()) << "the session ran to its end";
  EXPECT_TRUE(opened) << "the editor's button opened the composer";
  EXPECT_TRUE(added) << "the left click added the block to the material's palette";
  EXPECT_TRUE(modified) << "the project is marked modified";
}

}  // namespace
}  // namespace quarrend::app
