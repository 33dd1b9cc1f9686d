// The annotation tool's options block: the palette's swatches and what a pick stores, the shape
// chooser, and the rows of the Circle and Text shapes with their bounds.
#include "app/map_tools/annotation_options/annotation_options.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "../../kit/block_widgets/widget_frame.hpp"
#include "app/map_tools/tools/paint_target.hpp"
#include "core/layers/annotations.hpp"
#include "support/fake_app_host.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::app::annotation {
namespace {

struct OptionsFrame {
  explicit OptionsFrame(uint64_t width = 1024, uint64_t depth = 1024) {
    test::english_context(ctx, std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(width, depth).value()));
    frame.body = [this] { draw_annotation_block(tools, ctx); };
  }
  test::TempDir dir;
  test::ScopedEnv data{"XDG_DATA_HOME", dir.path().string()};
  AppContext ctx;
  PaintTarget tools;
  block_widgets::test_frame::WidgetFrame frame;
};

TEST(AnnotationOptions, ASwatchPickStoresItsColourAndMakesItsLayerActive) {
  OptionsFrame f;
  f.frame.frame();
  for (const core::AnnotationEntry& e : core::ANNOTATION_PALETTE) EXPECT_TRUE(f.frame.shown(e.name)) << e.name;
  ASSERT_TRUE(f.frame.click("Light Blue"));
  EXPECT_EQ(f.ctx.options.annotation_color, 6u);
  const auto* stack = std::get_if<active::Stack>(&f.tools.active_layer);
  ASSERT_TRUE(stack);
  EXPECT_EQ(stack->kind, core::LayerKind::Annotation);
  EXPECT_EQ(stack->id, 7u);
}

TEST(AnnotationOptions, TheSwatchesWrapOntoFurtherLinesInANarrowPanel) {
  OptionsFrame f;
  f.frame.frame();
  const auto first = f.frame.find("Red"), last = f.frame.find("Black");
  ASSERT_TRUE(first && last);
  EXPECT_FLOAT_EQ(first->min.y, last->min.y) << "one row in a wide panel";
  EXPECT_FLOAT_EQ(first->max.x - first->min.x, 22.0f);
  EXPECT_FLOAT_EQ(f.frame.find("Orange")->min.x - first->max.x, 4.0f);
  f.frame.window_size = ImVec2(150, 700);
  f.frame.frame();
  f.frame.frame();
  EXPECT_GT(f.frame.find("Black")->min.y, f.frame.find("Red")->min.y) << "wrapped";
}

TEST(AnnotationOptions, TheShapeChooserStoresThePickAndOutOfRangeValuesShowAsRectangle) {
  OptionsFrame f;
  f.ctx.options.annotation_shape = 9;
  f.frame.frame();
  EXPECT_FALSE(f.frame.shown("Font size"));
  EXPECT_EQ(current_shape(9), 0u);
  ASSERT_TRUE(f.frame.choose("annotation_shape_combo", "Text"));
  EXPECT_EQ(f.ctx.options.annotation_shape, 3u);
  f.frame.frame();
  EXPECT_TRUE(f.frame.shown("Font size"));
  EXPECT_TRUE(f.frame.shown("Rotation"));
  EXPECT_FALSE(f.frame.shown("Radius"));
}

TEST(AnnotationOptions, TheFontSizeIsBoundByTheMapsLargerSide) {
  struct Case {
    float size;
    uint64_t width, depth;
    float kept;
  };
  const Case cases[] = {
      {100.0f, 1024, 1024, 100.0f},  // above the slider's 64, below the map
      {100.0f, 64, 48, 64.0f},
      {2.0f, 1024, 1024, 4.0f},
      {10.0f, 3, 2, 4.0f},  // below 4 cells the bound is [4, 4]
      {NAN, 64, 64, 4.0f},
  };
  for (const Case& c : cases) EXPECT_EQ(bounded_font_size(c.size, c.width, c.depth), c.kept) << c.size;

  OptionsFrame f(64, 48);
  f.ctx.options.annotation_shape = 3;
  f.ctx.options.annotation_font_size = 100.0f;
  f.frame.frame();
  EXPECT_EQ(f.ctx.options.annotation_font_size, 64.0f);
  EXPECT_TRUE(f.ctx.options_dirty) << "a clamped size counts as a change";
}

TEST(AnnotationOptions, TheRadiusShowsAsStoredUntilTheSliderMoves) {
  OptionsFrame f;
  f.ctx.options.annotation_shape = 1;
  f.ctx.options.brush_radius = 50;
  f.ctx.options.brush_radius_max = 20;
  f.frame.frame();
  EXPECT_EQ(f.ctx.options.brush_radius, 50u) << "shown unchanged";
  EXPECT_FALSE(f.ctx.options_dirty);
  ASSERT_TRUE(f.frame.drag("Radius", -5.0f));
  EXPECT_LE(f.ctx.options.brush_radius, 20u);
  EXPECT_GE(f.ctx.options.brush_radius, 1u);
  EXPECT_TRUE(f.ctx.options_dirty);
}

}  // namespace
}  // namespace quarrend::app::annotation
