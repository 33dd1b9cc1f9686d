// The selection and the annotations in the real window under a private X server, every step a
// pointer or key event sent through X, on a 256 × 256 map at height 64 holding a 20 × 12 block at
// height 90:
// - the Selection button of the view's palette, a rectangle dragged over the block, Ctrl+C and
//   "Copy All" in the copy popup, Ctrl+V over empty land, the float's right-middle handle dragged
//   to widen it, Enter to apply (the block read back, wider, at its new place), Ctrl+Z taking the
//   paste away again (every height back, bit for bit);
// - the Annotations button, then a click stamping the text "Hi" (read back from the stacks).
// Screenshots kept beside the test binary for a person to look at: "selection_float_xvfb.png"
// (the float with its frame, handles, knob, height gizmo and scale label) and
// "annotation_text_xvfb.png" (the stamped text).
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <bit>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "app/quarrend_app.hpp"
#include "app/map_tools/select_tool/float_frame.hpp"
#include "app/map_tools/tools/state.hpp"
#include "app/kit/view_kit/view2d.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "support/temp_dir.hpp"
#include "support/window_app.hpp"
#include "support/window_events.hpp"
#include "support/window_script.hpp"
#include "support/window_session.hpp"
#include "support/window_steps.hpp"

namespace quarrend::app {
namespace {

constexpr uint64_t kSide = 256;
constexpr uint64_t kBlockX = 60, kBlockZ = 80, kBlockW = 20, kBlockD = 12;

std::shared_ptr<core::TerrainProject> map_with_block() {
  auto p = std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(kSide, kSide).value());
  for (uint64_t z = 0; z < kSide; ++z) {
    for (uint64_t x = 0; x < kSide; ++x) p->set_height_at(x + z * kSide, 64.0f);
  }
  for (uint64_t z = kBlockZ; z < kBlockZ + kBlockD; ++z) {
    for (uint64_t x = kBlockX; x < kBlockX + kBlockW; ++x) p->set_height_at(x + z * kSide, 90.0f);
  }
  return p;
}

std::vector<float> all_heights(const core::TerrainProject& p) { return p.heights_rect(0, 0, p.width, p.depth); }

bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](float x, float y) {
           return std::bit_cast<uint32_t>(x) == std::bit_cast<uint32_t>(y);
         });
}

// The cells at height 90 within rows z0..z1 (all columns).
uint64_t block_cells(const std::vector<float>& h, uint64_t z0, uint64_t z1, uint64_t x0 = 0, uint64_t x1 = kSide - 1) {
  uint64_t n = 0;
  for (uint64_t z = z0; z <= z1; ++z) {
    for (uint64_t x = x0; x <= x1; ++x) n += h[x + z * kSide] == 90.0f ? 1 : 0;
  }
  return n;
}

using Session = test::WindowSession;

TEST(SelectionXvfb, CopyPasteWidenApplyUndoAndATextAnnotation) {
  Session s;
  const auto float_shot = test::kept_output_dir() / "selection_float_xvfb.png";
  const auto text_shot = test::kept_output_dir() / "annotation_text_xvfb.png";
  std::optional<widgets::NamedControl> view;
  std::optional<Tool> picked_select, picked_annotation;
  std::vector<float> before, applied, undone;
  uint64_t selected = 0, annotated = 0;
  bool copied = false, floated = false, shots = false;
  float widened = 0.0f;

  // The screen point of map point (x, z) in the 2D view as it is now.
  const auto screen = [&](float x, float z) {
    const MapTransform t = view2d::geometry(view->min, view->max, kSide, kSide, s.app().map2d.zoom, s.app().map2d.pan)
                               .transform();
    return ImVec2(t.origin_x + x * t.points_per_cell, t.origin_y + z * t.points_per_cell);
  };
  const auto palette = [&](const char* label) {
    return [&, label] {
      const auto button = test::named_inside(label, *view);
      return button ? test::centre(*button) : ImVec2(-1, -1);
    };
  };
  const auto move_to = [&](auto at) {
    s.script.then([&, at] {
      const ImVec2 p = at();
      test::move_pointer(s.w(), p.x, p.y);
      return true;
    });
    s.script.wait(3);
  };

  bool adopted = false;
  const auto ready = [&](int number) {
    QuarrendApp& a = s.app();
    if (number == 2) {
      a.adopt_new_project(map_with_block());
      adopted = true;
    }
    if (number == 3) test::activate_tab(a, Tab::View2D);
    if (!adopted || number < 8 || a.project_mut() == nullptr || a.project->width != kSide) return false;
    view = widgets::find_named("view2d");
    return view && test::colours_in(*s.frame, *view) >= 8;
  };
  const auto start = [&] {
    before = all_heights(*s.app().project);
    // The paste lands as it was copied, whatever the land under it.
    s.app().tools.content.paste_height_mode = core::HeightBlend::Absolute;
    s.steps.click(palette("Selection"));
    s.script.then([&] {
      picked_select = s.app().tools.tool;
      return true;
    });
    // The rectangle from the block's first cell to its last, cell centres.
    s.script.then([&] {
      const ImVec2 from = screen(kBlockX + 0.5f, kBlockZ + 0.5f);
      const ImVec2 to = screen(kBlockX + kBlockW - 0.5f, kBlockZ + kBlockD - 0.5f);
      s.steps.drag(from, ImVec2((to.x - from.x) / 6.0f, (to.y - from.y) / 6.0f), 6);
      s.script.then([&] {
        selected = s.app().selection.mask ? s.app().selection.mask->count() : 0;
        return true;
      });
      // Ctrl+C at the block opens the copy popup; "Copy All" copies.
      s.steps.chord({XK_Control_L, XK_c});
      s.script.wait(3);
      s.click_named("Copy All");
      s.script.then([&] {
        copied = s.app().tools.content.clipboard != nullptr;
        return true;
      });
      // Ctrl+V over empty land to the south-east.
      move_to([&] { return screen(150.5f, 160.5f); });
      s.steps.chord({XK_Control_L, XK_v});
      s.script.wait(3);
      s.script.then([&] {
        floated = s.app().tools.content.floating.has_value();
        return true;
      });
      // The right-middle handle dragged 10 cells to the right: 30 wide with the left edge held.
      s.script.then([&] {
        if (!s.app().tools.content.floating) return true;
        const core::PasteTransform& t = s.app().tools.content.floating->transform;
        const ImVec2 handle = screen(t.center_x + kBlockW / 2.0f, t.center_z);
        const ImVec2 end = screen(t.center_x + kBlockW / 2.0f + 10.0f, t.center_z);
        s.steps.drag(handle, ImVec2((end.x - handle.x) / 5.0f, 0.0f), 5);
        s.script.wait(4);
        s.script.then([&] {
          if (s.app().tools.content.floating) widened = s.app().tools.content.floating->transform.scale_x;
          test::save_screenshot(*s.frame, float_shot);
          return true;
        });
        s.steps.chord({XK_Return});
        s.project_free();
        s.script.then([&] {
          applied = all_heights(*s.app().project);
          return true;
        });
        s.steps.chord({XK_Control_L, XK_z});
        s.project_free();
        s.script.then([&] {
          undone = all_heights(*s.app().project);
          return true;
        });
        // A text annotation: the Text shape and its text are the options the tool reads.
        s.script.then([&] {
          s.app().options.annotation_shape = 3;
          s.app().options.annotation_text = "Hi";
          s.app().options.annotation_font_size = 16.0f;
          return true;
        });
        s.steps.click(palette("Annotations"));
        s.script.then([&] {
          picked_annotation = s.app().tools.tool;
          return true;
        });
        s.steps.click([&] { return screen(200.5f, 40.5f); });  // clear of the palette and the options
        s.project_free();
        s.script.wait(4);
        s.script.then([&] {
          const core::TerrainProject& p = *s.app().project;
          for (uint64_t c = 0; c < p.cells(); ++c) {
            annotated += p.stack_at(core::LayerKind::Annotation, static_cast<uint32_t>(c)).empty() ? 0 : 1;
          }
          test::save_screenshot(*s.frame, text_shot);
          shots = true;
          s.close();
          return true;
        });
        return true;
      });
      return true;
    });
  };
  ASSERT_TRUE(s.run({}, 2500, ready, start));
  ASSERT_TRUE(s.started) << "the 2D view drew the map";
  EXPECT_TRUE(s.script.done()) << "the session ran to its end";
  EXPECT_EQ(picked_select, Tool::Select);
  EXPECT_EQ(selected, kBlockW * kBlockD) << "the rectangle selected the block";
  EXPECT_TRUE(copied) << "the copy popup copied";
  EXPECT_TRUE(floated) << "Ctrl+V made a float";
  // The pointer lands on whole pixels, about half a cell each here: a pixel off at most.
  EXPECT_NEAR(widened, 1.5f, 0.03f) << "the handle widened the float by half";
  ASSERT_EQ(applied.size(), before.size());
  EXPECT_EQ(block_cells(applied, kBlockZ, kBlockZ + kBlockD - 1), kBlockW * kBlockD) << "the source stays";
  const uint64_t landed = block_cells(applied, 120, kSide - 1);
  EXPECT_GE(landed, 29 * kBlockD) << "the paste landed about 30 × 12 below the block";
  EXPECT_LE(landed, 31 * kBlockD);
  EXPECT_TRUE(same_bits(undone, before)) << "Ctrl+Z took the paste away";
  EXPECT_EQ(picked_annotation, Tool::Annotation);
  EXPECT_GT(annotated, 10u) << "the text stamped its cells";
  EXPECT_TRUE(shots);
}

// Ctrl+T on a 77 × 60 rectangle lifts the selected terrain into a float; dragged about 54 cells east
// and 85 south and applied with Enter, the status line names the size of what was placed, 77 × 60
// (not the box of about 131 × 145 that also holds the place it left), and the float's frame fits
// the block.
// The float with its frame is kept as "transform_float_xvfb.png" beside the test binary. Once more
// with the float counted as big: its previews and its apply go on beside the frames, and the block
// lands the same, with one undo step that takes it back.
TEST(SelectionXvfb, AMovedTransformOfSelectedTerrainReportsThePlacedSize) {
  for (const uint64_t worker_cells : {kFloatWorkerCells, uint64_t{0}}) {
    SCOPED_TRACE(worker_cells);
    Session s;
    constexpr uint64_t kX = 100, kZ = 60, kW = 77, kD = 60;  // clear of the view's tool palette
    std::optional<widgets::NamedControl> view;
    std::optional<std::array<size_t, 2>> floated;
    std::optional<std::array<float, 4>> frame_span;  // the frame's corners' extent, in cells
    std::string status;
    std::optional<float> left;  // the height at the block's old centre once applied
    bool undone = false;
    const auto screen = [&](float x, float z) {
      const MapTransform t = view2d::geometry(view->min, view->max, kSide, kSide, s.app().map2d.zoom, s.app().map2d.pan)
                                 .transform();
      return ImVec2(t.origin_x + x * t.points_per_cell, t.origin_y + z * t.points_per_cell);
    };
    bool adopted = false;
    const auto ready = [&](int number) {
      QuarrendApp& a = s.app();
      if (number == 2) {
        auto p = std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(kSide, kSide).value());
        for (uint64_t z = 0; z < kSide; ++z) {
          for (uint64_t x = 0; x < kSide; ++x) {
            const bool block = x >= kX && x < kX + kW && z >= kZ && z < kZ + kD;
            p->set_height_at(x + z * kSide, block ? 90.0f : 64.0f);
          }
        }
        a.adopt_new_project(p);
        a.tools.content.worker_cells = worker_cells;
        adopted = true;
      }
      if (number == 3) test::activate_tab(a, Tab::View2D);
      if (!adopted || number < 8 || a.project_mut() == nullptr || a.project->width != kSide) return false;
      view = widgets::find_named("view2d");
      return view && test::colours_in(*s.frame, *view) >= 8;
    };
    const auto start = [&] {
      s.steps.click([&] {
        const auto button = test::named_inside("Selection", *view);
        return button ? test::centre(*button) : ImVec2(-1, -1);
      });
      s.script.then([&] {
        const ImVec2 from = screen(kX + 0.5f, kZ + 0.5f);
        const ImVec2 to = screen(kX + kW - 0.5f, kZ + kD - 0.5f);
        s.steps.drag(from, ImVec2((to.x - from.x) / 6.0f, (to.y - from.y) / 6.0f), 6);
        s.steps.chord({XK_Control_L, XK_t});
        s.script.wait(3);
        s.script.then([&] {
          if (const auto& f = s.app().tools.content.floating) floated = std::array<size_t, 2>{f->data->width, f->data->depth};
          return true;
        });
        // The float dragged by a point inside it, 54 cells east and 85 south.
        s.script.then([&] {
          const ImVec2 from = screen(kX + kW / 2.0f, kZ + kD / 2.0f);
          const ImVec2 to = screen(kX + kW / 2.0f + 54.0f, kZ + kD / 2.0f + 85.0f);
          s.steps.drag(from, ImVec2((to.x - from.x) / 6.0f, (to.y - from.y) / 6.0f), 6);
          s.script.wait(3);
          s.script.then([&] {
            if (const auto& f = s.app().tools.content.floating) {
              const auto frame = selection::frame_for(f->data->width, f->data->depth, f->transform, [&](float x, float z) {
                return std::optional<ImVec2>(ImVec2(x, z));
              });
              if (frame) {
                float x0 = 1e9f, z0 = 1e9f, x1 = -1e9f, z1 = -1e9f;
                for (const ImVec2& c : frame->corners) {
                  x0 = std::min(x0, c.x), z0 = std::min(z0, c.y), x1 = std::max(x1, c.x), z1 = std::max(z1, c.y);
                }
                frame_span = std::array<float, 4>{x0, z0, x1, z1};
              }
            }
            test::save_screenshot(*s.frame, test::kept_output_dir() / "transform_float_xvfb.png");
            return true;
          });
          s.steps.chord({XK_Return});
          s.script.then([&] { return !s.app().tools.content.floating; });
          s.project_free();
          s.script.then([&] {
            status = s.app().status;
            left = s.app().project->height_at((kX + kW / 2) + (kZ + kD / 2) * kSide);
            undone = s.app().undo.undo_count() == 1 && s.app().undo.undo(*s.app().project_mut()) &&
                     s.app().project->height_at((kX + kW / 2) + (kZ + kD / 2) * kSide) == 90.0f;
            s.close();
            return true;
          });
          return true;
        });
        return true;
      });
    };
    ASSERT_TRUE(s.run({}, 2500, ready, start));
    ASSERT_TRUE(s.started) << "the 2D view drew the map";
    EXPECT_TRUE(s.script.done()) << "the session ran to its end";
    ASSERT_TRUE(floated) << "Ctrl+T lifted the selection";
    EXPECT_EQ((*floated)[0], kW);
    EXPECT_EQ((*floated)[1], kD);
    ASSERT_TRUE(frame_span);
    EXPECT_NEAR((*frame_span)[2] - (*frame_span)[0], static_cast<float>(kW), 0.01f) << "the frame is the block's width";
    EXPECT_NEAR((*frame_span)[3] - (*frame_span)[1], static_cast<float>(kD), 0.01f) << "and its depth";
    // The drag's first moves go to passing its threshold: the float lands a little short of the end.
    EXPECT_GT((*frame_span)[0], kX + 40.0f) << "dragged well away from where it was lifted";
    EXPECT_GT((*frame_span)[1], kZ + 60.0f);
    EXPECT_EQ(status, "Pasted 77\xC3\x97" "60");
    EXPECT_NE(left, 90.0f) << "the block left its place";
    EXPECT_TRUE(undone) << "one undo step takes it back";
  }
}

}  // namespace
}  // namespace quarrend::app
