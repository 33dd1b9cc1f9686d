// The posterize window in the real window under a private X server: a picture dropped on the
// window (handed to the window's drop route, as the platform does) and answered "Colormap" by a
// click opens it (kept as "posterize_xvfb.png" beside the test binary for a person to look at);
// with the two colour groups given the map's red and blue materials, a click on Apply paints the
// surface and Ctrl+Z restores it. Clicks and keys are X events.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include "app/windows/posterize/posterize_window.hpp"
#include "app/quarrend_app.hpp"
#include "io/image/encode.hpp"
#include "support/result_matchers.hpp"
#include "support/temp_dir.hpp"
#include "support/window_events.hpp"
#include "support/window_session.hpp"

namespace quarrend::app {
namespace {

// Left half red, right half blue.
std::filesystem::path write_halves(const test::TempDir& dir) {
  std::vector<uint8_t> rgb(64 * 32 * 3);
  for (size_t i = 0; i < 64 * 32; ++i) {
    const bool left = i % 64 < 32;
    rgb[i * 3] = left ? 220 : 20;
    rgb[i * 3 + 2] = left ? 20 : 220;
  }
  const auto path = dir / "halves.png";
  EXPECT_THAT(io::image::write_rgb8(path, 64, 32, rgb), test::IsOk());
  return path;
}

TEST(PosterizeXvfb, ADroppedColormapOpensTheWindowApplyPaintsAndCtrlZRestores) {
  test::TempDir pictures;
  test::WindowSession s;
  const auto shot = test::kept_output_dir() / "posterize_xvfb.png";
  const std::filesystem::path picture = write_halves(pictures);
  bool dropped = false, opened = false, painted = false, restored = false;
  std::string status;
  const auto surface = [&](uint64_t x, uint64_t z) { return s.app().project->surface_at(x + z * 128); };
  const auto label = [&](std::string_view key) { return s.app().locale.get(key).str(); };

  const auto ready = [&](int number) {
    QuarrendApp& a = s.app();
    if (number < 3 || a.project_mut() == nullptr) return false;
    if (!dropped) {
      dropped = true;
      auto p = std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(128, 64).value());
      p->materials.push_back(core::Material::solid("Red", {220, 20, 20}, "minecraft:red_wool"));
      p->materials.push_back(core::Material::solid("Blue", {20, 20, 220}, "minecraft:blue_wool"));
      a.replace_project(std::move(p));
      a.route_dropped_files({picture});
    }
    return widgets::find_named(label("dialog_drop_image.colormap")).has_value();
  };
  const auto start = [&] {
    s.click_named(label("dialog_drop_image.colormap"));
    s.script.then([&] {
      if (!s.app().dialogs.posterize) return false;
      s.app().dialogs.posterize->set_color_count(2);  // what the colour count field sets
      return true;
    });
    s.script.then([&] {
      opened = s.app().dialogs.posterize && s.app().dialogs.posterize->result_tex.has_value();
      if (!opened || !widgets::find_named(label("dialog_posterize.apply_to_map"))) return false;
      test::save_screenshot(*s.frame, shot);
      // Each group gets the material of its colour, as the rows' material lists would choose.
      const size_t last = s.app().project->materials.size() - 1;
      for (ColorGroup& g : s.app().dialogs.posterize->groups) g.material = g.color[0] > g.color[2] ? last - 1 : last;
      return true;
    });
    s.script.wait(2);
    s.click_named(label("dialog_posterize.apply_to_map"));
    s.project_free();
    s.script.then([&] {
      const auto last = static_cast<uint8_t>(s.app().project->materials.size() - 1);
      painted = !s.app().dialogs.posterize && surface(10, 10) == last - 1 && surface(120, 50) == last;
      status = s.app().status;
      return true;
    });
    s.steps.chord({XK_Control_L, XK_z});
    s.project_free();
    s.script.then([&] {
      restored = surface(10, 10) == 0 && surface(120, 50) == 0;
      s.close();
      return true;
    });
  };
  ASSERT_TRUE(s.run({}, 1500, ready, start));
  ASSERT_TRUE(s.started) << "the dropped picture asked what it is";
  EXPECT_TRUE(s.script.done()) << "the session ran to its end";
  EXPECT_TRUE(opened) << "the Colormap answer opened the window with its result";
  EXPECT_TRUE(painted) << "Apply painted each half with its material";
  EXPECT_EQ(status, "Posterization applied");
  EXPECT_TRUE(restored) << "Ctrl+Z restored the surface";
}

}  // namespace
}  // namespace quarrend::app
