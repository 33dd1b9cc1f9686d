// The strips under Preview and noise nodes, read from their plans: swatch, statistics line,
// thumbnail or noise picture, and the square they fill; the noise picture's cache.
#include "app/panels/nodes_panel/body/preview_strips.hpp"

#include <gtest/gtest.h>

#include "app/panels/nodes_panel/running/preview.hpp"
#include "support/context_fixture.hpp"

namespace quarrend::app::nodes_panel {
namespace {

struct StripFixture {
  test::ContextFixture f;
  core::NodeGraph& g = f.ctx.node_graph;
  NodesUiState ui;
  render::UiTextureStore& store = f.gui.textures();

  uint32_t add(core::NodeKind k) {
    core::Node n;
    n.kind = std::move(k);
    return g.add_node_copy(n, {0, 0}).value();
  }
  const core::Node& node(uint32_t id) {
    for (const core::Node& n : g.nodes) {
      if (n.id == id) return n;
    }
    throw std::runtime_error("no node");
  }
  core::Node& node_mut(uint32_t id) { return const_cast<core::Node&>(node(id)); }
  std::optional<StripPlan> plan(uint32_t id, float s = 1.0f, ImVec2 bmin = {100, 50}, ImVec2 bmax = {300, 350},
                                float y_e = 30.0f) {
    StripDeps d{.ctx = f.ctx, .ui = ui, .textures = &store};
    return plan_node_strip(d, node(id), bmin, bmax, s, y_e);
  }
};

TEST(NodeStrips, PreviewOfAConstantColourIsASwatchWithoutStatistics) {
  StripFixture t;
  const uint32_t colour = t.add(core::kinds::ConstantColor{{200, 40, 7}});
  const uint32_t preview = t.add(core::kinds::Preview{});
  t.g.connections.push_back({colour, 0, preview, 0});
  t.ui.field_stats[preview] = FieldStats{0.0f, 1.0f, 0.5f};  // statistics of an earlier field
  t.ui.preview_textures[preview] = "fp_" + std::to_string(preview);
  const std::optional<StripPlan> p = t.plan(preview);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->swatch, (std::array<uint8_t, 3>{200, 40, 7}));
  EXPECT_FALSE(p->stats);
  EXPECT_FALSE(p->texture);
  EXPECT_FLOAT_EQ(p->square_min.y, 50.0f + 32.0f + 4.0f);  // no statistics line above
}

TEST(NodeStrips, PreviewWithoutStatisticsOrThumbnailShowsOnlyTheSeparator) {
  StripFixture t;
  const uint32_t preview = t.add(core::kinds::Preview{});
  const std::optional<StripPlan> p = t.plan(preview);
  ASSERT_TRUE(p);
  EXPECT_FLOAT_EQ(p->separator_y, 50.0f + 32.0f);
  EXPECT_FLOAT_EQ(p->separator_x0, 108.0f);
  EXPECT_FLOAT_EQ(p->separator_x1, 292.0f);
  EXPECT_FALSE(p->swatch);
  EXPECT_FALSE(p->stats);
  EXPECT_FALSE(p->texture);
}

TEST(NodeStrips, PreviewStatisticsLineAndThumbnailSquareAtScaleTwo) {
  StripFixture t;
  const uint32_t constant = t.add(core::kinds::Constant{0.5f});
  const uint32_t preview = t.add(core::kinds::Preview{});
  t.g.connections.push_back({constant, 0, preview, 0});  // a float, not a colour
  t.ui.field_stats[preview] = FieldStats{-3.14159f, 250.0f, 0.5f};
  t.ui.preview_textures[preview] = "fp_" + std::to_string(preview);
  const std::optional<StripPlan> p = t.plan(preview, 2.0f, {0, 0}, {200, 400}, 30.0f);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->stats, "min -3.14 \u00b7 max 250.0 \u00b7 avg 0.50");
  const float ys = 64.0f;  // (30 + 2) × 2
  EXPECT_FLOAT_EQ(p->stats_at.x, 100.0f);
  EXPECT_FLOAT_EQ(p->stats_at.y, ys + 4.0f);
  EXPECT_EQ(p->texture, "fp_" + std::to_string(preview));
  // d = max(min(400 − 64 − 26 − 20, 200 − 32), 16) = 168, centred, under the line.
  EXPECT_FLOAT_EQ(p->square_min.x, 16.0f);
  EXPECT_FLOAT_EQ(p->square_max.x, 184.0f);
  EXPECT_FLOAT_EQ(p->square_min.y, ys + 26.0f + 8.0f);
  EXPECT_FLOAT_EQ(p->square_max.y, ys + 26.0f + 8.0f + 168.0f);
}

TEST(NodeStrips, NoStripForOtherKindsFoldedNodesOrLowBoxes) {
  StripFixture t;
  const uint32_t constant = t.add(core::kinds::Constant{0.5f});
  const uint32_t preview = t.add(core::kinds::Preview{});
  EXPECT_FALSE(t.plan(constant));
  EXPECT_FALSE(t.plan(preview, 1.0f, {0, 0}, {200, 40}));  // 40·s is not less than the height
  EXPECT_TRUE(t.plan(preview, 1.0f, {0, 0}, {200, 41}));
  t.node_mut(preview).collapsed = true;
  EXPECT_FALSE(t.plan(preview));
}

TEST(NodeStrips, NoiseFieldShowsItsNoiseUntilTheLivePreviewHasAThumbnail) {
  StripFixture t;
  const uint32_t noise = t.add(core::kinds::NoiseField{core::NoiseType::Simplex, 0.05f, 1, 0.0f, 9});
  const std::string np = "np_" + std::to_string(noise);
  std::optional<StripPlan> p = t.plan(noise);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->texture, np);
  EXPECT_FLOAT_EQ(p->separator_y, 50.0f + 30.0f);
  ASSERT_TRUE(t.store.find(np));
  EXPECT_EQ(t.store.find(np)->width, 64u);
  EXPECT_EQ(t.ui.noise_previews.at(noise).second, noise_cache_key(t.node(noise).kind));
  t.ui.preview_textures[noise] = "fp_" + std::to_string(noise);
  p = t.plan(noise);
  EXPECT_EQ(p->texture, "fp_" + std::to_string(noise));
}

TEST(NodeStrips, NoiseZoneStripSitsBelowItsBarAndKeepsItsPictureWhileTheKeyHolds) {
  StripFixture t;
  const uint32_t zone = t.add(core::kinds::NoiseZone{core::NoiseType::Simplex, 0.05f, {0.3f, 0.6f}, 0.0f, 1, 4});
  t.ui.preview_textures[zone] = "fp_" + std::to_string(zone);  // a zone never shows a thumbnail
  const std::string np = "np_" + std::to_string(zone);
  std::optional<StripPlan> p = t.plan(zone);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->texture, np);
  EXPECT_FLOAT_EQ(p->separator_y, 50.0f + 72.0f);
  const uint64_t first_key = t.ui.noise_previews.at(zone).second;

  // Moving the node keeps the key: the picture is not made again (its texture, released here
  // behind the cache's back, stays gone).
  ASSERT_TRUE(t.store.release(np));
  t.node_mut(zone).pos = {500, 500};
  p = t.plan(zone);
  EXPECT_EQ(p->texture, np);
  EXPECT_FALSE(t.store.find(np));

  // A threshold change changes the key and makes the picture again under the same name, which is
  // replaced in place and so not retired.
  t.node_mut(zone).kind.get<core::kinds::NoiseZone>()->thresholds = {0.3f, 0.7f};
  p = t.plan(zone);
  EXPECT_EQ(p->texture, np);
  EXPECT_TRUE(t.store.find(np));
  EXPECT_NE(t.ui.noise_previews.at(zone).second, first_key);
  EXPECT_TRUE(t.ui.retired_textures.empty());
}

}  // namespace
}  // namespace quarrend::app::nodes_panel
