// The image-overlay and placement tools in the real window under a private X server, every step a
// pointer or key event sent through X:
// - the 2D view's "Image overlays" button, "Add images…" answered with a picture, both scale
//   fields typed as 50 %, the frame's right-middle handle dragged to widen it;
// - with the placement tool chosen, a click on the terrain of the 3D view placing an object, the
//   Rotate key turning it, the Delete key removing it.
// Screenshots kept beside the test binary for a person to look at: "overlay_frame_xvfb.png" (the
// picture over the map with its frame and handles) and "place_object_xvfb.png" (the placed
// object's height handle in the 3D view).
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <optional>

#include "app/map_tools/overlays/overlay_tool.hpp"
#include "app/quarrend_app.hpp"
#include "app/map_tools/tools/state.hpp"
#include "app/kit/view_kit/view2d.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "io/image/png.hpp"
#include "support/window_events.hpp"
#include "support/window_session.hpp"

namespace quarrend::app {
namespace {

using Session = test::WindowSession;

std::shared_ptr<core::TerrainProject> flat_map(uint64_t side) {
  auto p = std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(side, side).value());
  for (uint64_t c = 0; c < p->cells(); ++c) p->set_height_at(c, 64.0f + static_cast<float>(c % 7));
  p->placed_schematics.resize(1);
  p->placed_schematics[0].name = "marker";
  return p;
}

// A palette button of the view, found where it is when the step starts.
std::function<ImVec2()> palette(std::optional<widgets::NamedControl>& view, const char* label) {
  return [&view, label] {
    const auto button = view ? test::named_inside(label, *view) : std::nullopt;
    return button ? test::centre(*button) : ImVec2(-1, -1);
  };
}

// Ctrl+click on a number field turns it into text (all selected); `text` and Return replace it.
void type_into(Session& s, const char* field, const char* text) {
  s.script.then([&s] {
    test::send_key(s.w(), XK_Control_L, true);
    return true;
  });
  s.click_named(field);
  s.script.then([&s] {
    test::send_key(s.w(), XK_Control_L, false);
    return true;
  });
  s.steps.type(text);
  s.steps.chord({XK_Return});
}

TEST(OverlayWindowXvfb, AnOverlayAddedScaledTo50PercentAndWidenedByItsFrame) {
  Session s;
  const auto shot = test::kept_output_dir() / "overlay_frame_xvfb.png";
  const std::filesystem::path picture = s.data.path() / "plan.png";
  {
    core::image::Rgba8Image image{64, 32, std::vector<uint8_t>(64 * 32 * 4, 0)};
    for (size_t i = 0; i < image.pixels.size(); i += 4) {
      image.pixels[i] = static_cast<uint8_t>((i / 4) % 64 * 4);
      image.pixels[i + 1] = 40;
      image.pixels[i + 2] = 200;
      image.pixels[i + 3] = 255;
    }
    ASSERT_TRUE(io::image::write_png_rgba8(picture, image).has_value());
  }
  s.window.services->open_files_answer = {picture};
  std::optional<widgets::NamedControl> view;
  std::optional<Tool> picked;
  size_t added = 0;
  float half_x = 0, half_z = 0, widened = 0, scale_before = 0;
  bool adopted = false, shot_taken = false;

  const auto ready = [&](int number) {
    QuarrendApp& a = s.app();
    if (number == 2) {
      a.adopt_new_project(flat_map(256));
      adopted = true;
    }
    if (number == 3) test::activate_tab(a, Tab::View2D);
    if (!adopted || number < 8 || a.project->width != 256) return false;
    view = widgets::find_named("view2d");
    return view && test::colours_in(*s.frame, *view) >= 4;
  };
  const auto start = [&] {
    s.steps.click(palette(view, "Image overlays"));
    s.script.then([&] {
      picked = s.app().tools.tool;
      return true;
    });
    s.click_named("Add images…");
    s.script.wait(3);
    s.script.then([&] {
      added = s.app().tools.overlays.size();
      return true;
    });
    type_into(s, "Scale x", "50");
    type_into(s, "Scale z", "50");
    s.script.wait(3);
    s.script.then([&] {
      if (!s.app().tools.overlays.empty()) {
        half_x = s.app().tools.overlays[0].placement.sx;
        half_z = s.app().tools.overlays[0].placement.sz;
      }
      return true;
    });
    // The frame's right-middle handle dragged 40 pixels to the right.
    s.script.then([&] {
      QuarrendApp& a = s.app();
      view = widgets::find_named("view2d");
      const MapTransform t =
          view2d::geometry(view->min, view->max, 256, 256, a.map2d.zoom, a.map2d.pan).transform();
      const overlay::OverlayView ov{t.origin_x, t.origin_y, t.points_per_cell, 256, 256, true};
      const std::optional<FloatFrame> frame = overlay::selected_frame(a.tools, ov);
      if (!frame || a.tools.overlays.empty()) return true;
      scale_before = a.tools.overlays[0].placement.sx;
      s.steps.drag(frame->handles[3].pos, ImVec2(8.0f, 0.0f), 5);
      s.script.wait(3);
      s.script.then([&] {
        widened = s.app().tools.overlays.empty() ? 0.0f : s.app().tools.overlays[0].placement.sx;
        test::save_screenshot(*s.frame, shot);
        shot_taken = true;
        s.close();
        return true;
      });
      return true;
    });
  };
  ASSERT_TRUE(s.run({}, 2500, ready, start));
  ASSERT_TRUE(s.started) << "the 2D view drew the map";
  EXPECT_TRUE(s.script.done());
  EXPECT_EQ(picked, Tool::Overlay);
  EXPECT_EQ(added, 1u) << "the picked picture became an overlay";
  EXPECT_FLOAT_EQ(half_x, 0.5f);
  EXPECT_FLOAT_EQ(half_z, 0.5f);
  EXPECT_GT(widened, scale_before) << "the handle widened the overlay";
  EXPECT_TRUE(shot_taken);
}

TEST(PlaceWindowXvfb, AnObjectPlacedTurnedByTheRotateKeyAndDeletedInThe3dView) {
  Session s;
  const auto shot = test::kept_output_dir() / "place_object_xvfb.png";
  std::optional<widgets::NamedControl> view;
  std::optional<Tool> picked;
  size_t placed = 0, after_delete = 9;
  int rotation = -1;
  size_t steps = 0;
  bool adopted = false, shot_taken = false;

  const auto ready = [&](int number) {
    QuarrendApp& a = s.app();
    if (number == 2) {
      a.adopt_new_project(flat_map(128));
      a.recenter(RecenterView::View3d);
      a.tools.place_schematic = 0;
      a.tools.tool = Tool::PlaceObject;
      adopted = true;
    }
    if (number == 3) test::activate_tab(a, Tab::View3D);
    if (!adopted || number < 8 || a.project->width != 128) return false;
    view = widgets::find_named("view3d");
    return view && test::colours_in(*s.frame, *view) >= 8;
  };
  const auto start = [&] {
    s.script.then([&] {
      picked = s.app().tools.tool;
      return true;
    });
    // The press waits for a frame where no job shares the project: while one does, placing is
    // refused.
    s.script.then([&] {
      const ImVec2 c = test::centre(*view);
      test::move_pointer(s.w(), c.x, c.y);
      return true;
    });
    s.script.wait(2);
    s.script.then([&] {
      if (s.app().project_mut() == nullptr) return false;
      const ImVec2 c = test::centre(*view);
      test::send_button(s.w(), true, c.x, c.y);
      return true;
    });
    s.script.wait(2);
    s.script.then([&] {
      const ImVec2 c = test::centre(*view);
      test::send_button(s.w(), false, c.x, c.y);
      return true;
    });
    s.script.wait(3);
    s.script.then([&] {
      placed = s.app().project->placed_objects.size();
      return true;
    });
    s.project_free();
    s.steps.chord({XK_r});
    s.script.wait(3);
    s.script.then([&] {
      if (!s.app().project->placed_objects.empty()) rotation = s.app().project->placed_objects[0].rotation;
      test::save_screenshot(*s.frame, shot);
      shot_taken = true;
      return true;
    });
    s.project_free();
    s.steps.chord({XK_Delete});
    s.script.wait(3);
    s.script.then([&] {
      after_delete = s.app().project->placed_objects.size();
      steps = s.app().undo.undo_count();
      s.close();
      return true;
    });
  };
  ASSERT_TRUE(s.run({}, 2500, ready, start));
  ASSERT_TRUE(s.started) << "the 3D view drew the map";
  EXPECT_TRUE(s.script.done());
  EXPECT_EQ(picked, Tool::PlaceObject);
  EXPECT_EQ(placed, 1u) << "the click placed one object";
  EXPECT_EQ(rotation, 1) << "the Rotate key turned it";
  EXPECT_EQ(after_delete, 0u) << "the Delete key removed it";
  EXPECT_EQ(steps, 3u) << "placing, turning and deleting: one step each";
  EXPECT_TRUE(shot_taken);
}

}  // namespace
}  // namespace quarrend::app
