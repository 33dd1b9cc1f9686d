#include "app/panels/brushes_panel/brushes_panel.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "../../kit/widgets/kit_frame.hpp"
#include "app/kit/theme/theme.hpp"
#include "app/map_tools/tools/brush_choice.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "support/fake_app_host.hpp"

namespace quarrend::app::brushes_panel {
namespace {

namespace brush = core::brush;

brush::Brush flat_brush(std::string name, size_t side, float value) {
  brush::Brush b;
  b.name = std::move(name);
  b.size = side;
  b.mask.assign(side * side, value);
  return b;
}

std::vector<brush::BrushGroup> groups(size_t count) {
  std::vector<brush::BrushGroup> out;
  for (size_t g = 0; g < count; ++g) {
    out.push_back({"Group " + std::to_string(g), {flat_brush("A", 2, 0.5f), flat_brush("B", 3, 1.0f)}});
  }
  return out;
}

TEST(BrushesPanel, GreyLevelsClampAndDropTheFraction) {
  struct Case {
    float value;
    uint8_t grey;
  };
  const Case cases[] = {{0.999f, 254}, {1.0f, 255}, {1.5f, 255}, {0.0f, 0}, {-0.2f, 0}, {0.5f, 127}, {NAN, 0}};
  for (const Case& c : cases) EXPECT_EQ(grey_level(c.value), c.grey) << c.value;
}

TEST(BrushesPanel, ColumnsFollowTheWidth) {
  struct Case {
    float width;
    size_t columns;
  };
  const Case cases[] = {{10.0f, 1}, {56.0f, 1}, {117.0f, 1}, {118.0f, 2}, {179.9f, 2}, {180.0f, 3}, {0.0f, 1}};
  for (const Case& c : cases) EXPECT_EQ(grid_columns(c.width), c.columns) << c.width;
}

TEST(BrushesPanel, GroupChoiceAndReloadSelectTheSecondBrush) {
  BrushChoice tools;
  BrushesPanelState state;
  tools.brush_groups = groups(4);
  tools.brush_group_index = 3;
  tools.brush_index = 0;
  choose_group(tools, 3);  // the current group too
  EXPECT_EQ(tools.brush_group_index, 3u);
  EXPECT_EQ(tools.brush_index, 1u);
  state.brush_textures_group = 3;
  tools.brush_index = 0;
  take_reloaded_groups(tools, state, groups(2));
  EXPECT_EQ(tools.brush_groups.size(), 2u);
  EXPECT_EQ(tools.brush_group_index, 1u);  // the last group
  EXPECT_EQ(tools.brush_index, 1u);
  EXPECT_EQ(state.brush_textures_group, std::nullopt);
  take_reloaded_groups(tools, state, groups(3));
  EXPECT_EQ(tools.brush_group_index, 1u);  // still in range: kept
}

TEST(BrushesPanel, ThumbnailsAreBuiltPerGroupAndReleased) {
  std::unique_ptr<render::UiTextureStore> store = render::make_null_texture_store();
  BrushChoice tools;
  BrushesPanelState state;
  tools.brush_groups = groups(2);
  tools.brush_groups[1].brushes[0] = flat_brush("A", 4, 0.999f);  // same name as in group 0
  ensure_thumbnails(tools, state, *store);
  ASSERT_EQ(state.brush_textures.size(), 2u);
  EXPECT_EQ(state.brush_textures_group, 0u);
  EXPECT_EQ(store->size(), 2u);
  const std::optional<render::UiTexture> first = store->find(state.brush_textures[0]);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->width, 2u);
  EXPECT_EQ(first->filter, render::TextureFilter::Linear);
  EXPECT_EQ(state.brush_textures[0].rfind("brush_A", 0), 0u);

  ensure_thumbnails(tools, state, *store);  // nothing changed: nothing rebuilt
  EXPECT_EQ(store->size(), 2u);

  choose_group(tools, 1);
  ensure_thumbnails(tools, state, *store);
  EXPECT_EQ(store->size(), 2u) << "the old group's textures are released";
  const std::optional<render::UiTexture> other = store->find(state.brush_textures[0]);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->width, 4u) << "built from this group's own mask";
}

// The tab drawn in a column `width` points wide: a brush that cannot be shown (no mask) keeps its
// place, so every tile still picks its own brush; the grid wraps at the column's width; the picked
// tile is outlined in the accent colour.
TEST(BrushesPanel, TilesPickTheirOwnBrushAndWrapAtTheColumnsWidth) {
  widgets::test_kit::KitFrame kit;
  AppContext ctx;
  test::english_context(ctx);
  BrushChoice tools;
  BrushesPanelState state;
  tools.brush_groups = {{"Shapes", {flat_brush("A", 2, 0.2f), flat_brush("Broken", 0, 0.0f), flat_brush("C", 3, 0.4f),
                                    flat_brush("D", 4, 0.6f), flat_brush("E", 5, 0.8f)}}};
  tools.brush_group_index = 0;
  tools.brush_index = 0;
  float column = 190.0f;  // three 56-point tiles 6 apart
  const auto body = [&] {
    ImGui::BeginChild("column", ImVec2(column, 300.0f));
    draw_brushes_panel(ctx, tools, state, &kit.gui.textures());
    ImGui::EndChild();
  };
  kit.frame(body);
  ASSERT_EQ(state.brush_textures.size(), 5u) << "one entry per brush, the broken one empty";
  EXPECT_TRUE(state.brush_textures[1].empty());
  const auto tile = [&](size_t i) { return widgets::find_named(state.brush_textures[i]); };
  ASSERT_TRUE(tile(0) && tile(2) && tile(3) && tile(4));

  // Three columns: A, (gap), C on the first row; D, E on the second.
  EXPECT_FLOAT_EQ(tile(2)->min.y, tile(0)->min.y);
  EXPECT_FLOAT_EQ(tile(2)->min.x - tile(0)->min.x, 2.0f * 62.0f);
  EXPECT_FLOAT_EQ(tile(3)->min.x, tile(0)->min.x);
  EXPECT_FLOAT_EQ(tile(3)->min.y - tile(0)->min.y, 62.0f);

  // Whether an accent-coloured vertex lies on the tile's edge (the outline is drawn over it).
  const auto outlined = [&](const widgets::NamedControl& t) {
    const ImU32 accent = theme::tk().accent.u32();
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; l < data->CmdListsCount; ++l) {
      for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
        if (v.col == accent && v.pos.x >= t.min.x - 2 && v.pos.x <= t.max.x + 2 && v.pos.y >= t.min.y - 2 &&
            v.pos.y <= t.max.y + 2) {
          return true;
        }
      }
    }
    return false;
  };
  EXPECT_TRUE(outlined(*tile(0))) << "brush 0 is picked";
  EXPECT_FALSE(outlined(*tile(3)));
  const widgets::NamedControl d = *tile(3);
  kit.click(body, widgets::test_kit::centre(d.min, d.max));
  EXPECT_EQ(tools.brush_index, 3u) << "D's tile picked D, not the brush after it";
  kit.frame(body);
  EXPECT_TRUE(outlined(*tile(3)));
  EXPECT_FALSE(outlined(*tile(0)));

  column = 130.0f;  // two columns
  kit.frame(body);
  EXPECT_FLOAT_EQ(tile(2)->min.y - tile(0)->min.y, 62.0f) << "C wraps to the second row";
  EXPECT_FLOAT_EQ(tile(2)->min.x, tile(0)->min.x);
}

TEST(BrushesPanel, OpenerGetsThePathAsOneArgument) {
  test::FakeServices services;
  open_in_file_explorer(services, "/tmp/my brushes/x y");
  EXPECT_EQ(services.opened, std::vector<std::string>{"/tmp/my brushes/x y"});
  services.opener_installed = false;
  open_in_file_explorer(services, "/nowhere");  // a failure is ignored
}

}  // namespace
}  // namespace quarrend::app::brushes_panel
