/*
 * Checks the object scatter stage by stage and then as a whole. The first tests pin the hash draws
 * and the weighted choice to worked numbers, and the next follow painted cells through
 * prepare_layers and collect_cands into candidates. Later ones run object_samples_with_slots on a
 * whole Scene, or accept_cands on hand-made candidates, and look at overlaps and slot counts. The
 * last tests cover folding combined layers into the object grid and turning samples into
 * placements.
 */
#include "core/objects/scatter.hpp"

#include <gtest/gtest.h>
#include <tbb/global_control.h>
#include <tbb/task_arena.h>

#include <cmath>
#include <functional>
#include <map>
#include <set>

#include "core/objects/occupancy.hpp"
#include "scatter_fixtures.hpp"

namespace quarrend::core::objects {
namespace {

using testing::entry;
using testing::layer;
using testing::solid_box;
using testing::tree;

float flat_64(uint64_t) { return 64.0f; }

// Holds what a ScatterInput is built from, so a test can go on painting or swap the height
// function before it calls input(). A height function takes the cell index z × width + x, not a
// coordinate pair.
struct Scene {
  uint64_t width, depth;
  std::vector<ObjectLayer> layers;
  StackGrid grid;
  std::function<float(uint64_t)> heights = flat_64;

  ScatterInput input() const { return {width, depth, layers, HeightReader(heights), grid}; }
};

Scene scene(uint32_t w, uint32_t d, std::vector<ObjectLayer> layers) {
  return Scene{w, d, std::move(layers), testing::grid(w, d)};
}

void paint(StackGrid& g, uint32_t x, uint32_t z, uint8_t id, uint8_t alpha = 255) {
  g.add_layer(x + z * g.width(), id, alpha);
}

TEST(ScatterHash, WorkedVectorsForLayerOneAtCellTenTwenty) {
  struct Case {
    uint32_t salt;
    uint32_t raw;
    float unit;
  };
  for (Case c : {Case{kSaltEntry, 0xBD3F8B1D, 0.7392417f}, Case{kSaltRotation, 0xE3057973, 0.8867912f},
                 Case{kSaltTrunk, 0x36694468, 0.2125421f}, Case{kSaltDensity, 0x8884DE3E, 0.5332918f}}) {
    // The raw value gets one more xor with itself shifted right by 15 bits before it is divided by
    // 2^32: 0xBD3F8B1D becomes 0xBD3EF162, which gives 0.7392417.
    EXPECT_EQ(cell_hash_raw(draw_seed(1, c.salt), 10, 20), c.raw) << std::hex << c.salt;
    EXPECT_FLOAT_EQ(draw_unit(1, c.salt, 10, 20), c.unit) << std::hex << c.salt;
  }
  EXPECT_EQ(draw_seed(1, 0), 0x9E3779B1u);
  EXPECT_EQ(cell_hash_raw(draw_seed(1, kSaltOrder), 10, 20), 0xA25C40A0u);
  EXPECT_EQ(cell_hash(draw_seed(1, kSaltOrder), 10, 20), 0xA25D0418u);
  Cand c;
  c.x = 10;
  c.z = 20;
  c.key = 0xA25D0418u;
  // The order hash fills the upper 32 bits and the cell index the lower: 20 × 1024 + 10 = 20490 =
  // 0x500A. Equal hashes therefore fall back to cell order.
  EXPECT_EQ(sort_key(c, 1024), 0xA25D04180000500Aull);
}

TEST(ScatterHash, EntryChoiceByWeight) {
  const float u = draw_unit(1, kSaltEntry, 10, 20);
  const std::vector<float> w112{1, 1, 2};
  // The weights add up to 4, so u = 0.739 lands at 2.957, inside the third entry's stretch from 2
  // to 4.
  EXPECT_EQ(choose_entry(w112, u), 2);
  const std::vector<float> zeros{0, 0, 0};
  const std::vector<float> neg{-1, 2};
  const std::vector<float> nan_first{std::nanf(""), 1};
  std::map<uint16_t, int> seen;
  // All-zero weights choose evenly, so 3000 even steps over [0, 1) split into exact thirds. A
  // negative or NaN weight counts as zero and must not spoil the sum: the other entry wins at
  // every step, v = 0 included.
  for (int i = 0; i < 3000; ++i) {
    const float v = static_cast<float>(i) / 3000.0f;
    ++seen[choose_entry(zeros, v)];
    EXPECT_EQ(choose_entry(neg, v), 1);
    EXPECT_EQ(choose_entry(nan_first, v), 1);
  }
  EXPECT_EQ(seen, (std::map<uint16_t, int>{{0, 1000}, {1, 1000}, {2, 1000}}));
}

TEST(ScatterCandidates, WorkedCellGetsItsDrawnEntryRotationTrunkAndHeight) {
  // Three entries with weights 1, 1, 2; the third is a tree with trunk allowance 3.
  Scene s = scene(1024, 40, {layer({entry(solid_box(1, 1, 1)), entry(solid_box(1, 1, 1)),
                                     entry(tree(), 2.0f, true, 3)},
                                    1.0f, true)});
  paint(s.grid, 10, 20, 1, 77);
  s.heights = [](uint64_t) { return 70.5f; };
  const auto layers = prepare_layers(s.layers);
  const auto cands = collect_cands(s.input(), layers);
  ASSERT_EQ(cands.size(), 1u);
  ASSERT_EQ(cands[0].size(), 1u);
  const Cand& c = cands[0][0];
  // The draws are those of the hash test: 0.739 picks entry 2, 0.887 × 4 = 3.55 gives rotation 3,
  // and 0.213 × 4 = 0.85 gives 0 extra trunk blocks out of 0 to 3.
  EXPECT_EQ(c, (Cand{10, 20, 72, 0xA25D0418u, 2, 77, 3, 0}));  // 70.5 rounds to 71; origin y 0; + 1
}

TEST(ScatterCandidates, QualifyingInstances) {
  Scene s = scene(64, 100, {layer({entry(solid_box(1, 1, 1))}), layer({entry(nullptr)}), layer({entry(solid_box(1, 1, 1))})});
  paint(s.grid, 1, 1, 1, 40);
  // Pushed straight onto the stack, so the cell holds layer 1 twice; it must still count once, and
  // its candidate carries alpha 200.
  s.grid.update(1 + 1 * 64, [](LayerStack& st) { st.push_back({1, 200}); });  // same layer twice
  paint(s.grid, 2, 2, 0);                                                      // id 0
  paint(s.grid, 3, 3, 9);                                                      // beyond the layers
  paint(s.grid, 4, 4, 2);                                                      // no loaded schematic
  paint(s.grid, 5, 70, 1, 0);                                                  // alpha 0, second band
  paint(s.grid, 5, 70, 3, 9);                                                  // two layers, one cell
  const auto layers = prepare_layers(s.layers);
  const auto bands = count_bands(s.input(), layers);
  ASSERT_EQ(bands.size(), 2u);
  // One count per layer in each band: cell (1, 1) in the first, and cell (5, 70) for layers 1 and
  // 3 in the second. Alpha 0 qualifies here, since alpha matters only when an object is to be
  // placed.
  EXPECT_EQ(bands[0], (std::vector<uint64_t>{1, 0, 0}));
  EXPECT_EQ(bands[1], (std::vector<uint64_t>{1, 0, 1}));
  const auto cands = collect_cands(s.input(), layers);
  ASSERT_EQ(cands[0].size(), 2u);
  std::map<int32_t, uint8_t> alpha_by_x;
  for (const Cand& c : cands[0]) alpha_by_x[c.x] = c.alpha;
  EXPECT_EQ(alpha_by_x, (std::map<int32_t, uint8_t>{{1, 200}, {5, 0}}));
  EXPECT_TRUE(cands[1].empty());
  ASSERT_EQ(cands[2].size(), 1u);
  EXPECT_EQ(cands[2][0].alpha, 9);
}

TEST(ScatterCandidates, RotationAndTrunkStayZeroWhenSwitchedOff) {
  // A solid box has no trunk: a trunk variation on it gives 0 too.
  Scene s = scene(64, 64, {layer({entry(tree(), 1.0f, false), entry(solid_box(2, 2, 2), 1.0f, true)}, 1.0f, false)});
  for (uint32_t i = 0; i < 64 * 64; i += 3) s.grid.add_layer(i, 1, 255);
  const auto cands = collect_cands(s.input(), prepare_layers(s.layers));
  ASSERT_FALSE(cands[0].empty());
  std::set<uint16_t> entries;
  for (const Cand& c : cands[0]) {
    EXPECT_EQ(c.rotation, 0);
    EXPECT_EQ(c.trunk, 0);
    entries.insert(c.entry);
  }
  // Both entries must turn up among the painted cells, or the zero checks above would have covered
  // only one of the two cases.
  EXPECT_EQ(entries.size(), 2u);
}

TEST(Scatter, NoLayersOrNoPaintGiveNothing) {
  Scene empty = scene(16, 16, {});
  const auto r0 = object_samples_with_slots(empty.input());
  EXPECT_TRUE(r0.samples.empty());
  // Layer ids start at 1, so free_slots has one element more than there are layers, and element 0
  // stays 0.
  EXPECT_EQ(r0.free_slots, (std::vector<uint64_t>{0}));
  Scene unpainted = scene(16, 16, {layer({entry(solid_box(1, 1, 1))}), layer({entry(solid_box(1, 1, 1))})});
  const auto r1 = object_samples_with_slots(unpainted.input());
  EXPECT_TRUE(r1.samples.empty());
  EXPECT_EQ(r1.free_slots, (std::vector<uint64_t>{0, 0, 0}));
}

// Every placed object's blocks as (x, z) → list of world y spans; two objects overlap when one
// column holds intersecting spans of both.
bool placed_objects_overlap(const Scene& s, const ScatterResult& r) {
  const auto layers = prepare_layers(s.layers);
  std::map<std::pair<int64_t, int64_t>, std::vector<std::pair<int64_t, int64_t>>> columns;
  for (const ObjectSample& o : r.samples) {
    const LayerScatter& l = layers[o.layer_id - 1];
    const Shape& shape = l.shapes[o.entry][o.rotation];
    // An object stands one block above the rounded surface, shifted by its anchor's y: a surface
    // of 64 and an origin y of −3 give 64 + 3 + 1 = 68.
    const int64_t base = block_height(s.heights(uint64_t(o.z) * s.width + o.x)) - l.origin_y[o.entry] + 1;
    for (int32_t row = 0; row < shape.depth; ++row) {
      for (int32_t col = 0; col < shape.width; ++col) {
        const Span& sp = shape.at(col, row);
        if (sp.empty()) continue;
        // Keys are signed because a footprint may hang over the map edge: an object on cell 0
        // anchored at its column 1 reaches column −1.
        auto& spans = columns[{int64_t{o.x} + shape.off_x + col, int64_t{o.z} + shape.off_z + row}];
        const std::pair<int64_t, int64_t> mine{sp.low + base, sp.high + base};
        for (const auto& other : spans) {
          // Both ends of a span are inclusive, so 65..65 and 66..66 touch without overlapping,
          // while 65..66 and 66..67 share a block.
          if (mine.first <= other.second && other.first <= mine.second) return true;
        }
        spans.push_back(mine);
      }
    }
  }
  return false;
}

TEST(Scatter, FullDensityPlacesEveryFreeSlotWithoutOverlap) {
  Scene s = scene(48, 48, {layer({entry(tree(), 1.0f, true, 2), entry(solid_box(2, 1, 3, {0, 0, 1}))}, 1.0f, true)});
  for (uint32_t i = 0; i < 48 * 48; ++i) s.grid.add_layer(i, 1, 255);
  s.heights = [](uint64_t i) { return static_cast<float>(i % 7); };
  const auto r = object_samples_with_slots(s.input());
  EXPECT_GT(r.samples.size(), 20u);
  // Density 1 with alpha 255 lets every free slot pass, so a slot without a sample would mean a
  // lost object.
  EXPECT_EQ(r.free_slots[1], r.samples.size());
  EXPECT_FALSE(placed_objects_overlap(s, r));
}

TEST(Scatter, DensityZeroCountsTheSameSlotsAndPlacesNothing) {
  auto make = [](float density) {
    Scene s = scene(32, 32, {layer({entry(solid_box(3, 2, 3, {1, 0, 1}))}, density)});
    for (uint32_t i = 0; i < 32 * 32; ++i) s.grid.add_layer(i, 1, 255);
    return s;
  };
  const Scene full = make(1.0f), none = make(0.0f);
  const auto rf = object_samples_with_slots(full.input());
  const auto rn = object_samples_with_slots(none.input());
  EXPECT_TRUE(rn.samples.empty());
  // The counts match because a candidate reserves its place whether or not density lets it be
  // placed. If only placed objects took up room, density 0 would leave every candidate free.
  EXPECT_EQ(rn.free_slots, rf.free_slots);
  EXPECT_EQ(rf.free_slots[1], rf.samples.size());
}

TEST(Scatter, AlphaZeroReservesItsSlotWithinItsLayerOnly) {
  // Two overlapping cells of one layer: whichever comes first in the order reserves the place
  // even though alpha 0 never places; a second layer only sees placed objects.
  Scene s = scene(16, 16, {layer({entry(solid_box(3, 1, 1, {1, 0, 0}))}), layer({entry(solid_box(1, 1, 1))})});
  paint(s.grid, 5, 5, 1, 0);
  paint(s.grid, 6, 5, 1, 0);
  paint(s.grid, 5, 5, 2, 255);
  const auto r = object_samples_with_slots(s.input());
  // The 3-wide boxes cover columns 4..6 and 5..7, so only one of them finds its slot free. Layer
  // 2's block at (5, 5) lies within both and still fits, as a reservation without an object does
  // not carry over to later layers.
  EXPECT_EQ(r.free_slots, (std::vector<uint64_t>{0, 1, 1}));
  ASSERT_EQ(r.samples.size(), 1u);
  EXPECT_EQ(r.samples[0].layer_id, 2);
}

TEST(Scatter, LaterLayersAvoidPlacedObjectsButMayStackAboveThem) {
  // Layer 1 places 1-high boxes; layer 2's boxes float 3 blocks higher (origin y −3) on the same
  // cells, so they fit; layer 3's boxes sit at the same height and are all refused.
  Scene s = scene(8, 8, {layer({entry(solid_box(1, 1, 1))}), layer({entry(solid_box(1, 1, 1, {0, -3, 0}))}),
                         layer({entry(solid_box(1, 1, 1))})});
  for (uint32_t i = 0; i < 64; ++i) {
    for (uint8_t id = 1; id <= 3; ++id) s.grid.add_layer(i, id, 255);
  }
  const auto r = object_samples_with_slots(s.input());
  // With the ground at 64, layer 1 fills y = 65 and layer 2 fills y = 68 on all 64 cells. Layer 3
  // wants y = 65 again and finds nothing free.
  EXPECT_EQ(r.free_slots, (std::vector<uint64_t>{0, 64, 64, 0}));
  EXPECT_EQ(r.samples.size(), 128u);
  EXPECT_FALSE(placed_objects_overlap(s, r));
}

TEST(Scatter, OppositeCornersOfAHugeMapNeedTilesOnlyWhereFootprintsLand) {
  LayerScatter l;
  l.shapes.push_back(shapes(*solid_box(3, 2, 3, {1, 0, 1}), 0));
  l.origin_y = {0};
  l.weights = {1};
  l.trunk_max = {0};
  l.density = 1.0f;
  std::vector<std::vector<Cand>> cands(1);
  cands[0].push_back({0, 0, 10, 1, 0, 255, 0, 0});
  cands[0].push_back({65535, 65535, 10, 2, 0, 255, 0, 0});
  const std::vector<LayerScatter> layers{l};
  const auto r = accept_cands(layers, cands);
  EXPECT_EQ(r.samples.size(), 2u);

  OccupancyGrid grid(-2, -2, 65540, 65540);
  const Shape& s = l.shapes[0][0];
  grid.mark(s, 1, 1, 0, true);
  grid.mark(s, 65536, 65536, 0, true);
  // Tiles come into being where a footprint is marked, not across the whole bounds.
  EXPECT_EQ(grid.tile_count(), 2u);
  // The box is two blocks high: marked at 0 it holds levels 0..1, so a copy at 1 still shares
  // level 1 and a copy at 2 is clear. From below, a copy at −1 shares level 0.
  EXPECT_TRUE(grid.collides(s, 2, 2, 1));
  EXPECT_FALSE(grid.collides(s, 2, 2, 2));  // above the placed span
  EXPECT_TRUE(grid.collides(s, 65535, 65537, -1));
  EXPECT_FALSE(grid.collides(s, 30000, 30000, 0));
  // Asking about an untouched spot must not build a tile, so the count is unchanged after the
  // queries.
  EXPECT_EQ(grid.tile_count(), 2u);
}

TEST(Scatter, SameResultWithOneThreadAndWithAll) {
  Scene s = scene(300, 260, {layer({entry(tree(), 1.0f, true, 3), entry(solid_box(2, 3, 1)), entry(solid_box(1, 1, 1), 3.0f)}, 0.6f, true),
                             layer({entry(solid_box(4, 2, 4, {2, 0, 2}))}, 0.9f, true),
                             layer({entry(tree(), 0.5f, true, 1)}, 1.0f, false)});
  for (uint32_t i = 0; i < 300 * 260; ++i) {
    const uint32_t h = cell_hash(7, i, 0);
    // Hash bits pick the layer (1 to 3) and the alpha, which scatters the paint yet repeats it
    // exactly in every run. Cells whose hash divides by 15 take both branches.
    if (h % 3 == 0) s.grid.add_layer(i, 1 + (h >> 8) % 3, static_cast<uint8_t>(h >> 16));
    if (h % 5 == 0) s.grid.add_layer(i, 2, 255);
  }
  s.heights = [](uint64_t i) { return static_cast<float>((i * 2654435761u) % 11); };
  ScatterResult one;
  {
    // An arena of one slot keeps the parallel work on a single thread; the second run below uses
    // the default arena.
    tbb::task_arena arena(1);
    arena.execute([&] { one = object_samples_with_slots(s.input()); });
  }
  const ScatterResult all = object_samples_with_slots(s.input());
  EXPECT_GT(one.samples.size(), 1000u);
  // Compared element by element, so the order of the samples must not depend on the threads
  // either.
  EXPECT_EQ(one.samples, all.samples);
  EXPECT_EQ(one.free_slots, all.free_slots);
  EXPECT_FALSE(placed_objects_overlap(s, all));
}

}  // namespace
}  // namespace quarrend::core::objects

namespace quarrend::core::objects {
namespace {

TEST(ScatterFold, CombinedObjectComponentsJoinACopyOfTheObjectGrid) {
  StackGrid objects = testing::grid(8, 8);
  objects.add_layer(3, 1, 50);
  StackGrid combined = testing::grid(8, 8);
  combined.add_layer(3, 1, 200);  // combined 1 names object layer 1: raises the alpha
  combined.add_layer(9, 2, 90);   // combined 2 names object layer 2 and a ground cover
  combined.add_layer(10, 3, 90);  // no such combined layer
  CombinedLayer c1, c2;
  c1.components = {combined_ref::Stack{LayerKind::Object, 1}};
  // Only the reference to object layer 2 may fold: the ground cover is another kind, and object
  // layer 7 lies beyond the two layers passed to the fold below.
  c2.components = {combined_ref::Stack{LayerKind::GroundCover, 1}, combined_ref::Stack{LayerKind::Object, 2},
                   combined_ref::Stack{LayerKind::Object, 7}};
  const std::vector<CombinedLayer> defs{c1, c2};
  EXPECT_TRUE(needs_object_fold(combined, defs));
  const FoldedGrid f = fold_combined_objects(objects, combined, defs, 2, 8, 8);
  EXPECT_TRUE(f.folded);
  EXPECT_EQ(std::vector<LayerInst>(f.grid.get(3).begin(), f.grid.get(3).end()), (std::vector<LayerInst>{{1, 200}}));
  EXPECT_EQ(std::vector<LayerInst>(f.grid.get(9).begin(), f.grid.get(9).end()), (std::vector<LayerInst>{{2, 90}}));
  EXPECT_TRUE(f.grid.get(10).empty());
  EXPECT_EQ(objects.get(3)[0].alpha, 50);  // the source grid is untouched

  const std::vector<CombinedLayer> no_objects{c2};
  StackGrid only_cover = testing::grid(8, 8);
  only_cover.add_layer(3, 1, 10);
  // Paint alone does not call for a fold: the painted id has a definition, but that definition
  // names no object layer.
  EXPECT_FALSE(needs_object_fold(only_cover, std::vector<CombinedLayer>{CombinedLayer{}}));
  EXPECT_FALSE(fold_combined_objects(objects, testing::grid(8, 8), defs, 2, 8, 8).folded);
}

TEST(ScatterPlacements, SamplesBecomeWorldCornersAndStaleSamplesDrop) {
  std::vector<ObjectLayer> layers{testing::layer({testing::entry(nullptr), testing::entry(testing::solid_box(3, 2, 3, {1, 2, 1}))})};
  const auto heights = [](uint64_t) { return 10.5f; };
  const std::vector<ObjectSample> samples{{0, 4, 5, 1, 3, 2}, {1, 4, 5, 1, 0, 0}, {0, 4, 5, 2, 0, 0}};
  const auto p = to_placements(samples, layers, 16, HeightReader(heights));
  ASSERT_EQ(p.size(), 1u);
  // The corner is the sampled cell less the schematic's anchor: x is 4 − 1 = 3 and z is 5 − 1 = 4.
  // The 3 × 3 box is anchored in its middle column, so every turn gives the same offsets.
  EXPECT_EQ(p[0], (Placement{0, 3, 9, 4, 1, 2}));
}

}  // namespace
}  // namespace quarrend::core::objects
