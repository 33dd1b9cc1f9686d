// The graph's runtime input slots: how clone, snapshot, restore and the equalities treat them.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "core/nodes/node_graph.hpp"
#include "graph_samples.hpp"

namespace quarrend::core {
namespace {

using test::small_graph;

// One 1x1 image under "a.png" with the given fingerprint and red value.
ImagesSlot images_of(uint64_t fingerprint, uint8_t red) {
  auto image = std::make_shared<const image::Rgb8Image>(image::Rgb8Image{1, 1, {red, 0, 0}});
  return std::make_shared<const std::unordered_map<std::string, LoadedImage>>(
      std::unordered_map<std::string, LoadedImage>{{"a.png", {fingerprint, std::move(image)}}});
}

void fill_slots(NodeGraph& g) {
  g.selection = std::make_shared<const SelectionMask>(SelectionMask::from_indices(16, 16, {3, 7}));
  g.block_colors = std::make_shared<const std::vector<BlockColor>>(std::vector<BlockColor>{{"minecraft:stone", {50, 0, 0}}});
  g.images = images_of(11, 1);
  g.script_results = std::make_shared<const ScriptResults>(ScriptResults{}.with_run(1, {}, 5));
  g.constraint_presets = std::make_shared<const std::unordered_map<std::string, brush::ConstraintPreset>>(
      std::unordered_map<std::string, brush::ConstraintPreset>{{"Dry", brush::ConstraintPreset{}}});
}

TEST(NodeGraphSlots, CloneSharesSlotsAndSnapshotDropsThem) {
  NodeGraph g = small_graph();
  fill_slots(g);
  const NodeGraph clone = g.clone();
  EXPECT_EQ(clone.selection.get(), g.selection.get());
  EXPECT_EQ(clone.images.get(), g.images.get());
  EXPECT_EQ(clone.script_results.get(), g.script_results.get());
  EXPECT_EQ(g.selection.use_count(), 2);
  EXPECT_EQ(clone, g);

  const NodeGraph snap = g.snapshot();
  EXPECT_FALSE(snap.selection || snap.block_colors || snap.images || snap.script_results || snap.constraint_presets);
  EXPECT_NE(snap, g);
  EXPECT_TRUE(snap.same_structure(g));
  EXPECT_TRUE(snap.same_topology(g));
  EXPECT_EQ(snap, small_graph());
}

TEST(NodeGraphSlots, RestoreKeepsTheGraphsOwnSlots) {
  NodeGraph g = small_graph();
  fill_slots(g);
  NodeGraph other = small_graph();
  fill_slots(other);
  other.nodes.pop_back();
  other.connections.clear();
  const auto* selection = g.selection.get();
  const std::weak_ptr<const ScriptResults> other_results = other.script_results;
  g.restore(std::move(other));
  EXPECT_EQ(g.nodes.size(), 1u);
  EXPECT_EQ(g.selection.get(), selection);
  EXPECT_TRUE(other_results.expired());  // the snapshot's slots went with it
}

TEST(NodeGraphSlots, EqualityComparesSlotContents) {
  NodeGraph base = small_graph();
  fill_slots(base);
  struct Case {
    const char* name;
    void (*change)(NodeGraph&);
    bool equal;
  };
  const Case cases[] = {
      {"selection rebuilt with the same cells",
       [](NodeGraph& g) { g.selection = std::make_shared<const SelectionMask>(SelectionMask::from_indices(16, 16, {7, 3})); },
       true},
      {"selection with another cell",
       [](NodeGraph& g) { g.selection = std::make_shared<const SelectionMask>(SelectionMask::from_indices(16, 16, {3})); },
       false},
      {"selection absent", [](NodeGraph& g) { g.selection = nullptr; }, false},
      {"block colour changed",
       [](NodeGraph& g) {
         g.block_colors = std::make_shared<const std::vector<BlockColor>>(std::vector<BlockColor>{{"minecraft:stone", {50, 0, 1}}});
       },
       false},
      {"block colour NaN",
       [](NodeGraph& g) {
         const double nan = std::numeric_limits<double>::quiet_NaN();
         g.block_colors = std::make_shared<const std::vector<BlockColor>>(std::vector<BlockColor>{{"minecraft:stone", {nan, 0, 0}}});
       },
       false},
      {"image with equal pixels under a new value", [](NodeGraph& g) { g.images = images_of(11, 1); }, true},
      {"image with other pixels", [](NodeGraph& g) { g.images = images_of(11, 2); }, false},
      {"image with another fingerprint", [](NodeGraph& g) { g.images = images_of(12, 1); }, false},
      {"script results with other outputs, same revision",
       [](NodeGraph& g) { g.script_results = std::make_shared<const ScriptResults>(ScriptResults{}.with_run(1, {}, 999)); },
       true},
      {"script results with a raised revision",
       [](NodeGraph& g) { g.script_results = std::make_shared<const ScriptResults>(g.script_results->with_run(1, {}, 5)); },
       false},
      {"another constraint preset",
       [](NodeGraph& g) {
         brush::ConstraintPreset any;
         any.logic = brush::ConstraintLogic::Any;
         g.constraint_presets = std::make_shared<const std::unordered_map<std::string, brush::ConstraintPreset>>(
             std::unordered_map<std::string, brush::ConstraintPreset>{{"Dry", any}});
       },
       false},
      {"next_id raised", [](NodeGraph& g) { g.next_id += 1; }, false},
  };
  for (const Case& c : cases) {
    NodeGraph changed = base.clone();
    c.change(changed);
    EXPECT_EQ(changed == base, c.equal) << c.name;
    EXPECT_EQ(base == changed, c.equal) << c.name;
    EXPECT_TRUE(changed.same_structure(base)) << c.name;  // slots and counters are not structure
  }
}

TEST(NodeGraphSlots, NaNParameterMakesAGraphDifferFromItsClone) {
  NodeGraph g = small_graph();
  g.nodes[0].kind = kinds::Constant{std::numeric_limits<float>::quiet_NaN()};
  const NodeGraph clone = g.clone();
  EXPECT_NE(clone, g);
  EXPECT_FALSE(clone.same_structure(g));
  EXPECT_TRUE(clone.same_topology(g));
}

}  // namespace
}  // namespace quarrend::core
