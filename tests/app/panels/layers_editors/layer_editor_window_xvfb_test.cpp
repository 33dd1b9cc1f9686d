// The material editor in the real window under a private X server, every step a pointer or key
// event sent through X: the edit icon of the first material's row in the Layers tab opens its
// editor, a colour typed into its hex field ("#RRGGBB") recolours the material, and the 2D view
// beside it shows the new colour. "layer_editor_xvfb.png" (the editor over the map) is kept beside
// the test binary for a person to look at.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <optional>
#include <string>
#include <vector>

#include "app/quarrend_app.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "render/gpu/context.hpp"
#include "support/window_events.hpp"
#include "support/window_session.hpp"

namespace quarrend::app {
namespace {

using test::centre;
using test::on_row;

// The pixels of the 2D view drawn in a magenta (red and blue high, green low): no seeded material
// and no shading of the map's colours gives one.
size_t magenta_pixels(platform::FrameContext& frame, const widgets::NamedControl& view) {
  const int x0 = static_cast<int>(view.min.x) + 2, y0 = static_cast<int>(view.min.y) + 2;
  const int w = static_cast<int>(view.max.x - view.min.x) - 4, h = static_cast<int>(view.max.y - view.min.y) - 4;
  if (w <= 0 || h <= 0) return 0;
  const std::vector<uint8_t> px = render::gpu::read_back_buffer(x0, y0, w, h, frame.window.framebuffer_height());
  size_t n = 0;
  for (size_t i = 0; i + 3 < px.size(); i += 4) n += px[i] > 150 && px[i + 2] > 150 && px[i + 1] < 90 ? 1 : 0;
  return n;
}

TEST(LayerEditorXvfb, TheEditIconOpensTheMaterialEditorAndATypedColourShowsInThe2DView) {
  test::WindowSession s;
  const auto shot = test::kept_output_dir() / "layer_editor_xvfb.png";
  std::optional<widgets::NamedControl> view2d;
  std::string name;
  size_t magenta_before = 0, magenta_after = 0;
  bool editor_opened = false, shot_taken = false;
  core::Rgb colour{};

  const auto ready = [&](int number) {
    QuarrendApp& a = s.app();
    if (number == 3) test::activate_tab(a, Tab::View2D);
    if (number < 5 || a.project_mut() == nullptr) return false;
    if (name.empty()) {
      // Only the materials, in the list: the first row within reach of the tab's height. The map
      // is the flat one of material 0 (the first frame's), whatever part of it the editor leaves
      // uncovered.
      a.layers_panel.layer_view_grid = false;
      a.layers_panel.layer_cat_shown.fill(false);
      a.layers_panel.layer_cat_shown[1] = true;
      // The map shows materials by their colours, not their blocks' textures.
      a.options.show_block_textures = false;
      name = a.project->materials[a.project->material_order.front()].name;
    }
    view2d = widgets::find_named("view2d");
    return view2d && test::colours_in(*s.frame, *view2d) >= 1 && widgets::find_named(name) && number > 20;
  };
  const auto start = [&] {
    magenta_before = magenta_pixels(*s.frame, *view2d);
    s.steps.click([&] {
      const auto edit = on_row(s.app().locale.get("layer.edit").view(), name);
      return edit ? centre(*edit) : ImVec2(-1, -1);
    });
    s.script.then([&] {
      editor_opened = s.app().dialogs.layer_editors.material_editor.has_value();
      return widgets::find_named("#RRGGBB").has_value();
    });
    // A new window settles its size and place over its first frames: the field is clicked where it
    // stays, not where the first frame put it.
    s.script.wait(5);
    s.click_named("#RRGGBB");
    s.steps.chord({XK_Control_L, XK_a});
    s.steps.type("ff00ff");
    s.steps.chord({XK_Return});
    s.project_free();
    // The map's tiles are drawn again over a few frames.
    s.script.then([&] {
      view2d = widgets::find_named("view2d");
      return view2d && magenta_pixels(*s.frame, *view2d) > 1000;
    });
    s.script.then([&] {
      magenta_after = magenta_pixels(*s.frame, *view2d);
      colour = s.app().project->materials[s.app().project->material_order.front()].color;
      test::save_screenshot(*s.frame, shot);
      shot_taken = true;
      s.close();
      return true;
    });
  };
  ASSERT_TRUE(s.run({.flat_map = true}, 2500, ready, start));
  ASSERT_TRUE(s.started) << "the tab showed the material beside the 2D view";
  EXPECT_TRUE(s.script.done()) << "the session ran to its end";
  EXPECT_TRUE(editor_opened) << "the edit icon opened the material's editor";
  EXPECT_EQ(colour, (core::Rgb{255, 0, 255})) << "the typed colour is the material's";
  EXPECT_EQ(magenta_before, 0u);
  EXPECT_GT(magenta_after, 1000u) << "the 2D view shows the new colour";
  EXPECT_TRUE(shot_taken);
}

}  // namespace
}  // namespace quarrend::app
