/*
 * Checks how references to layers are adjusted when one layer is removed, first for a single
 * LayerRef, then for the components of combined layers and the parameters of graph nodes. The
 * removed layer is itself given as a LayerRef, and just references of its category are affected: a
 * higher index moves down by one, and an equal one becomes 0 or, in a combined layer, is dropped.
 */
#include "core/project/layer_references.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace quarrend::core {
namespace {

TEST(LayerReferences, ReferencesFollowTheRemovedLayer) {
  struct Case {
    LayerRef ref, removed, after;
    bool kept;
  };
  const Case cases[] = {
      {LayerRef::Cover(3), LayerRef::Cover(2), LayerRef::Cover(2), true},     // above: moves down
      {LayerRef::Cover(2), LayerRef::Cover(2), LayerRef::Cover(0), false},    // itself: no layer
      {LayerRef::Cover(1), LayerRef::Cover(2), LayerRef::Cover(1), true},     // below: stays
      {LayerRef::Object(3), LayerRef::Cover(2), LayerRef::Object(3), true},   // another kind stays
      {LayerRef::Material(2), LayerRef::Material(1), LayerRef::Material(1), true},
      {LayerRef::Material(1), LayerRef::Material(1), LayerRef::Material(0), false},
      {LayerRef::Biome(4), LayerRef::Material(1), LayerRef::Biome(4), true},
  };
  for (const Case& c : cases) {
    // shift_layer_ref changes its argument in place, so it gets a copy and the case keeps the old
    // value for the messages. Its result is false when the reference named the removed layer
    // itself.
    LayerRef ref = c.ref;
    EXPECT_EQ(shift_layer_ref(ref, c.removed), c.kept) << int(c.ref.cat) << ' ' << int(c.ref.index);
    EXPECT_EQ(ref, c.after) << int(c.ref.cat) << ' ' << int(c.ref.index);
  }
}

TEST(LayerReferences, CombinedComponentsNamingTheLayerAreDropped) {
  using combined_ref::Biome;
  using combined_ref::Material;
  using combined_ref::Stack;
  std::vector<CombinedLayer> combined{
      {"a", {}, {Stack{LayerKind::GroundCover, 4}, Stack{LayerKind::GroundCover, 2}, Material{2}}},
      {"b", {}, {Stack{LayerKind::Object, 2}, Stack{LayerKind::GroundCover, 1}, Biome{3}}},
  };
  shift_combined_refs(combined, LayerRef::Cover(2));
  EXPECT_EQ(combined[0].components, (std::vector<CombinedRef>{Stack{LayerKind::GroundCover, 3}, Material{2}}));
  EXPECT_EQ(combined[1].components,
            (std::vector<CombinedRef>{Stack{LayerKind::Object, 2}, Stack{LayerKind::GroundCover, 1}, Biome{3}}));
  // This second removal works on the result of the first: Material 2, untouched while a cover was
  // removed, now becomes 1, and the cover already lowered to 3 stays.
  shift_combined_refs(combined, LayerRef::Material(1));
  EXPECT_EQ(combined[0].components, (std::vector<CombinedRef>{Stack{LayerKind::GroundCover, 3}, Material{1}}));
}

TEST(LayerReferences, NodeParametersFollowTheRemovedLayer) {
  NodeGraph graph;
  const std::vector<NodeKind> before{
      kinds::ApplyCover{3},      kinds::ApplyCover{2},   kinds::CoverZone{4},
      kinds::ApplyObject{3},     kinds::NearLayer{LayerRef::Cover(3)},
      kinds::LayerInput{LayerRef::Cover(2)},
      kinds::Remove{remove_target::Layer{LayerRef::Cover(5)}},
      kinds::ApplyMaterial{3},
  };
  for (const NodeKind& kind : before) graph.nodes.emplace_back().kind = kind;
  // Unlike a combined component, a node that named the removed layer is kept with index 0, so the
  // nodes hold their positions and the two lists can be compared by index. Object 3 and material 3
  // are of other categories and stay.
  shift_node_refs(graph, LayerRef::Cover(2));
  const std::vector<NodeKind> after{
      kinds::ApplyCover{2},      kinds::ApplyCover{0},   kinds::CoverZone{3},
      kinds::ApplyObject{3},     kinds::NearLayer{LayerRef::Cover(2)},
      kinds::LayerInput{LayerRef::Cover(0)},
      kinds::Remove{remove_target::Layer{LayerRef::Cover(4)}},
      kinds::ApplyMaterial{3},
  };
  for (size_t i = 0; i < after.size(); ++i) EXPECT_TRUE(graph.nodes[i].kind.params == after[i].params) << i;
}

}  // namespace
}  // namespace quarrend::core
