#include "app/panels/nodes_panel/editing/catalogue.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "core/nodes/kinds/node_kind_editor.hpp"

namespace quarrend::app::nodes_panel {
namespace {

using K = core::NodeKindIndex;

TEST(NodeCatalogue, CategoriesCoverTheFlatListWithoutGapOrOverlap) {
  const auto cats = node_categories();
  const std::array<std::pair<size_t, size_t>, 4> want = {{{0, 3}, {3, 24}, {24, 41}, {41, 54}}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(cats[i].start, want[i].first) << i;
    EXPECT_EQ(cats[i].end, want[i].second) << i;
  }
  EXPECT_EQ(cats[0].title_key, "nodes.cat_tools");
  EXPECT_EQ(cats[3].title_key, "nodes.cat_apply");
}

TEST(NodeCatalogue, FlatListHoldsEveryKindOnceInMenuOrder) {
  const auto all = all_node_defaults();
  ASSERT_EQ(all.size(), core::kNodeKindCount);
  std::set<size_t> seen;
  for (const auto& e : all) seen.insert(e.kind.index());
  EXPECT_EQ(seen.size(), core::kNodeKindCount);
  auto at = [&](K k) {
    return std::find_if(all.begin(), all.end(), [&](const CatalogueEntry& e) { return e.kind.kind() == k; }) -
           all.begin();
  };
  EXPECT_EQ(at(K::Posterize), at(K::Invert) + 1);
  EXPECT_EQ(at(K::Binarize), at(K::Invert) + 2);
  EXPECT_EQ(at(K::ConstantColor), at(K::ImageInput) + 1);
  EXPECT_EQ(all.back().kind.kind(), K::Script);
  const std::vector<K> operation = {K::Combine,    K::Invert, K::Posterize, K::Binarize,     K::Math,
                                    K::Curve,      K::Warp,   K::Erosion,   K::Blur,         K::SlopeField,
                                    K::MaskDistance, K::Remap, K::SplitRGB, K::Clamp,        K::Clip,
                                    K::NearestBlockColor, K::MergeRGB};
  for (size_t i = 0; i < operation.size(); ++i) EXPECT_EQ(all[24 + i].kind.kind(), operation[i]) << i;
  const std::vector<K> output_tail = {K::ApplyWater, K::Remove, K::ApplyHeight, K::ExportHeightmap, K::Script};
  for (size_t i = 0; i < output_tail.size(); ++i) EXPECT_EQ(all[49 + i].kind.kind(), output_tail[i]) << i;
}

TEST(NodeCatalogue, EntriesCarryTheNewNodeValuesAndNameKeys) {
  for (const auto& e : all_node_defaults()) {
    EXPECT_EQ(e.kind, core::new_node_kind(e.kind.kind())) << e.name_key;
    EXPECT_EQ(e.name_key, e.kind.loc_key());
  }
}

TEST(NodeCatalogue, TwoCallsGiveEqualIndependentLists) {
  auto a = all_node_defaults();
  const auto b = all_node_defaults();
  a[0].kind = core::kinds::Invert{};
  EXPECT_NE(a[0].kind, b[0].kind);
  EXPECT_EQ(b[0].kind.kind(), K::Reroute);
}

TEST(NodeCatalogue, CategoryGoesByVariantAlone) {
  struct Case {
    core::NodeKind kind;
    size_t category;
  };
  core::kinds::Script with_output = std::get<core::kinds::Script>(core::new_node_kind(K::Script).params);
  with_output.outputs.push_back(core::ScriptOutput{"o", "O", core::ScriptOutputKind::Color});
  const Case cases[] = {{core::kinds::Reroute{5}, 0}, {core::new_node_kind(K::Preview), 0},
                        {core::new_node_kind(K::NoiseField), 1}, {core::new_node_kind(K::Binarize), 2},
                        {core::new_node_kind(K::Remove), 3}, {with_output, 3}};
  for (const Case& c : cases) EXPECT_EQ(node_category(c.kind), c.category) << c.kind.name();
}

}  // namespace
}  // namespace quarrend::app::nodes_panel
