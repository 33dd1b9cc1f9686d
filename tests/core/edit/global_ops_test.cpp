// Whole-map material, biome and layer painting with their change lists.
#include "core/edit/global_ops.hpp"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <vector>

#include "core/edit/compact_stacks.hpp"
#include "core/edit/brushes/constraint_eval.hpp"
#include "core/edit/undo/global_step.hpp"
#include "core/edit/undo/patch.hpp"
#include "core/project/terrain_project.hpp"
#include "core/store/residency.hpp"
#include "core/edit/lost_tiles.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::core::global_ops {
namespace {

using brush::ConstraintLogic;
using brush::ConstraintSet;

TerrainProject flat(uint64_t w, uint64_t d) { return TerrainProject::new_flat(w, d).value(); }

// Heights 64 and, on every seventh cell, 100.
void add_hills(TerrainProject& p) {
  // Steps through cell indices, not columns, so the hills shift from row to row. On 40 × 30 cells
  // they are 0, 7, up to 1197, which makes 172; the expected counts below rest on that number.
  for (uint64_t i = 0; i < p.cells(); i += 7) p.set_height_at(i, 100.0f);
}

// Lets the flat ground at 64 pass and keeps the hills at 100 out.
ConstraintSet below_80() { return {{brush::resolved::Altitude{0, 80}}, ConstraintLogic::All}; }

// Copies the span into a vector, so the result can be compared with a literal list and kept while
// the grid is edited.
std::vector<LayerInst> stack(const TerrainProject& p, LayerKind kind, uint64_t i) {
  const StackSpan s = p.stack_at(kind, static_cast<uint32_t>(i));
  return {s.begin(), s.end()};
}

TEST(GlobalPaint, ChangesEligibleCellsOnceInAscendingOrder) {
  TerrainProject p = flat(40, 30);
  add_hills(p);
  p.set_surface_at(1, 3);
  const ChangeList<ByteChange> a = apply_global_paint(p, 3, below_80());
  EXPECT_EQ(a.faulted_cells, 0u);
  EXPECT_TRUE(std::is_sorted(a.changes.begin(), a.changes.end(),
                             [](const ByteChange& x, const ByteChange& y) { return x.cell < y.cell; }));
  EXPECT_EQ(a.changes.size(), 1200u - 172u - 1u) << "hills and the cell already painted are left out";
  // Cell 0 is a hill and cell 1 already holds 3, so cell 2 comes first. The record gives the cell,
  // its previous value and the new one.
  EXPECT_EQ(a.changes.front(), (ByteChange{2, 0, 3}));
  EXPECT_EQ(p.surface_at(0), 0);
  EXPECT_EQ(p.surface_at(2), 3);
  EXPECT_TRUE(apply_global_paint(p, 3, below_80()).changes.empty()) << "repeating writes nothing";

  // With no constraints the hills are painted too, so the count is the full 40 × 30.
  const ChangeList<ByteChange> b = apply_global_biome(p, 9, {});
  EXPECT_EQ(b.changes.size(), 1200u);
  EXPECT_EQ(p.biome_at(0), 9);
}

TEST(GlobalPaint, MaskAndConstraintLogic) {
  struct Case {
    const char* name;
    ConstraintSet set;
    std::vector<uint8_t> mask;
    bool masked;
    size_t want;
  };
  // Both masks cover only the first 100 of 1200 cells. Cells past the end of a mask count as not
  // selected, which gives 100 for the full mask and 50 for the one with ones at odd places.
  const std::vector<uint8_t> half(100, 1);
  std::vector<uint8_t> odd(100, 0);
  for (size_t i = 1; i < odd.size(); i += 2) odd[i] = 1;
  // An empty constraint set passes each cell under All and under Any alike. The last two cases
  // share one pair of tests: the altitude range holds just the 172 hills, while the water test
  // passes on the whole map. Any therefore gives 1200 and All gives 172.
  const Case cases[] = {
      {"empty set, All", {{}, ConstraintLogic::All}, {}, false, 1200},
      {"empty set, Any", {{}, ConstraintLogic::Any}, {}, false, 1200},
      {"short mask", {{}, ConstraintLogic::All}, half, true, 100},
      {"mask zeros", {{}, ConstraintLogic::All}, odd, true, 50},
      {"empty mask", {{}, ConstraintLogic::All}, {}, true, 0},
      {"Any of altitude and water",
       {{brush::resolved::Altitude{90, 110}, brush::resolved::Water{true}}, ConstraintLogic::Any},
       {},
       false,
       1200},
      {"All of altitude and dry",
       {{brush::resolved::Altitude{90, 110}, brush::resolved::Water{true}}, ConstraintLogic::All},
       {},
       false,
       172},
  };
  for (const Case& c : cases) {
    TerrainProject p = flat(40, 30);
    add_hills(p);
    // No mask and an empty mask are opposites: nullopt leaves the whole map open, an empty span
    // selects nothing. The separate masked flag exists because the vector is empty in both cases.
    const CellMask mask = c.masked ? CellMask(std::span<const uint8_t>(c.mask)) : std::nullopt;
    const ChangeList<ByteChange> got = apply_global_paint(p, 5, c.set, mask);
    EXPECT_EQ(got.changes.size(), c.want) << c.name;
    for (const ByteChange& ch : got.changes) {
      if (c.masked) {
        EXPECT_TRUE(ch.cell < c.mask.size() && c.mask[ch.cell] != 0) << c.name;
      }
    }
    if (c.masked) {
      // Cell 100 is the first one past the longest mask here. It is no hill or barrier to painting
      // by itself, so only the mask keeps it at 0.
      EXPECT_EQ(p.surface_at(100), 0) << c.name;
    }
  }
}

TEST(GlobalLayer, AddListsPreviousStateAndRemoveTakesEveryInstance) {
  TerrainProject p = flat(20, 20);
  StackGrid& g = p.stack_grid_mut(LayerKind::Object);
  g.add_layer(3, 2, 100);
  g.add_layer(4, 2, 255);
  // Cell 5 carries id 2 twice, behind another layer. It shows that a change record describes the
  // first instance, while removal takes both.
  g.insert(5, LayerStack{{{1, 40}, {2, 50}, {2, 60}}});

  const ChangeList<LayerChange> add = apply_global_layer(p, LayerKind::Object, 2, false, {});
  EXPECT_EQ(add.changes.size(), 399u) << "the cell at full alpha is not listed";
  // The list skips cell 4, which is already at 255, so entries 0 to 3 are cells 0 to 3 and entry 4
  // is cell 5. A record holds the cell, whether the id was there, its previous alpha and its place
  // in the stack.
  EXPECT_EQ(add.changes[3], (LayerChange{3, true, 100}));
  EXPECT_EQ(add.changes[4], (LayerChange{5, true, 50, 1})) << "the first instance, with its place in the stack";
  EXPECT_EQ(add.changes[0], (LayerChange{0, false, 0}));
  EXPECT_EQ(stack(p, LayerKind::Object, 3), (std::vector<LayerInst>{{2, 255}}));
  EXPECT_EQ(stack(p, LayerKind::Object, 0), (std::vector<LayerInst>{{2, 255}}));
  EXPECT_TRUE(apply_global_layer(p, LayerKind::Object, 2, false, {}).changes.empty());

  // The map is flat at 64, so the constraint lets all 400 cells through, and after the add above
  // each of them carries the id. Cell 5 now reports 255 at place 1, the value the add gave its
  // first instance.
  const ChangeList<LayerChange> rm = apply_global_layer(p, LayerKind::Object, 2, true, below_80());
  EXPECT_EQ(rm.changes.size(), 400u);
  EXPECT_EQ(rm.changes[5], (LayerChange{5, true, 255, 1}));
  EXPECT_EQ(stack(p, LayerKind::Object, 5), (std::vector<LayerInst>{{1, 40}})) << "every instance of the id";
  EXPECT_TRUE(apply_global_layer(p, LayerKind::Object, 2, true, {}).changes.empty()) << "nothing carries it now";
}

TEST(GlobalLayer, IdZeroTouchesNoGrid) {
  TerrainProject p = flat(20, 20);
  EXPECT_TRUE(apply_global_layer(p, LayerKind::Feature, 0, false, {}).changes.empty());
  // An empty change list alone would not show this: a grid could have been allocated and left
  // blank. Hence the look at the grids themselves.
  for (const StackGrid& g : p.stacks) EXPECT_FALSE(g.allocated());
}

TEST(GlobalPaint, OneWorkerAndAllWorkersGiveTheSameList) {
  // Each run builds its own map, since a second paint on the same map would find nothing to
  // change. The arena caps how many threads the parallel loops inside it may use, so one worker
  // gives the serial order to compare with.
  const auto run = [](int workers) {
    TerrainProject p = flat(700, 300);  // several scan runs
    add_hills(p);
    std::vector<ByteChange> bytes;
    std::vector<LayerChange> layers;
    tbb::task_arena arena(workers);
    arena.execute([&] {
      bytes = apply_global_paint(p, 4, below_80()).changes;
      layers = apply_global_layer(p, LayerKind::Resource, 1, false, below_80()).changes;
    });
    return std::pair(bytes, layers);
  };
  const auto one = run(1);
  const auto all = run(tbb::task_arena::automatic);
  // 700 × 300 is 210000 cells, and every seventh is a hill, exactly 30000.
  EXPECT_EQ(one.first.size(), 700u * 300u - 30000u);
  EXPECT_EQ(one, all);
}

TEST(GlobalPaint, DenseAndPagedProjectsAgree) {
  TerrainProject dense = flat(530, 520);
  // A budget of one byte forces the paged form. At 530 × 520 the map just passes the 512-cell tile
  // side in both directions, so it has narrow tiles on the right and at the bottom.
  TerrainProject paged = TerrainProject::new_flat_auto(530, 520, 1).value().project;
  ASSERT_TRUE(paged.is_paged());
  for (TerrainProject* p : {&dense, &paged}) add_hills(*p);
  EXPECT_EQ(apply_global_paint(dense, 6, below_80()).changes, apply_global_paint(paged, 6, below_80()).changes);
  EXPECT_EQ(apply_global_biome(dense, 2, below_80()).changes, apply_global_biome(paged, 2, below_80()).changes);
  EXPECT_EQ(apply_global_layer(dense, LayerKind::GroundCover, 3, false, below_80()).changes,
            apply_global_layer(paged, LayerKind::GroundCover, 3, false, below_80()).changes);
  // Two hills, 0 and 7, which the constraint keeps out, one painted cell in the second row, and
  // the last cell of the map, which lies in the corner tile.
  for (uint64_t i : {0u, 7u, 600u, 529u + 519u * 530u}) {
    EXPECT_EQ(dense.surface_at(i), paged.surface_at(i)) << i;
    EXPECT_EQ(dense.biome_at(i), paged.biome_at(i)) << i;
  }
}

// Hostile arguments end with defined lists: extreme indices and ids, empty and short masks,
// bounds given the wrong way round, NaN slope bounds and non-finite heights. Each list is
// ascending and a repeat finds nothing left to do.
TEST(GlobalPaint, HostileArgumentsGiveDefinedLists) {
  constexpr int16_t kLow = std::numeric_limits<int16_t>::min(), kHigh = std::numeric_limits<int16_t>::max();
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  const std::vector<uint8_t> no_cells, ten_cells(10, 1);
  struct Case {
    const char* name;
    std::function<std::vector<uint32_t>(TerrainProject&)> op;
    size_t changed;
  };
  // Works for byte and layer changes alike, as it needs nothing but their cell member.
  const auto cells_of = [](const auto& list) {
    std::vector<uint32_t> out;
    for (const auto& c : list.changes) out.push_back(c.cell);
    return out;
  };
  // The returned closure copies the material, the constraints and the mask, because these
  // parameters are gone when a case runs. The copied mask is still only a view, so the vectors
  // declared above must outlive the cases.
  const auto paint = [&](uint8_t m, ConstraintSet cs, CellMask mask = std::nullopt) {
    return [=](TerrainProject& p) { return cells_of(apply_global_paint(p, m, cs, mask)); };
  };
  // The expected counts are out of the 64 cells of an 8 × 8 map. No height is both at least 100
  // and at most 50, and comparisons with NaN are false, so those two sets of bounds let no cell
  // through.
  const Case cases[] = {
      {"material 255 everywhere", paint(255, {}), 64},
      {"empty mask", paint(3, {}, std::span<const uint8_t>(no_cells)), 0},
      {"mask shorter than the map", paint(3, {}, std::span<const uint8_t>(ten_cells)), 10},
      {"bounds the wrong way round", paint(3, {{brush::resolved::Altitude{100, 50}}, ConstraintLogic::All}), 0},
      // NaN reads as block 0 and the infinities saturate: all inside the widest bounds.
      {"widest bounds over non-finite heights", paint(3, {{brush::resolved::Altitude{kLow, kHigh}}, {}}), 64},
      {"NaN slope bounds", paint(3, {{brush::resolved::Slope{kNaN, kNaN}}, ConstraintLogic::All}), 0},
      {"biome 255", [&](TerrainProject& p) { return cells_of(apply_global_biome(p, 255, {})); }, 64},
      {"layer 255 added",
       [&](TerrainProject& p) { return cells_of(apply_global_layer(p, LayerKind::Annotation, 255, false, {})); }, 64},
      {"absent layer removed",
       [&](TerrainProject& p) { return cells_of(apply_global_layer(p, LayerKind::Object, 200, true, {})); }, 0},
  };
  for (const Case& c : cases) {
    // A new map for each case, so that no case sees the paint of an earlier one. Three cells get
    // heights that are not finite, and these stay in the map for the second call as well.
    TerrainProject p = flat(8, 8);
    p.set_height_at(0, kNaN);
    p.set_height_at(1, std::numeric_limits<float>::infinity());
    p.set_height_at(2, -std::numeric_limits<float>::infinity());
    const std::vector<uint32_t> first = c.op(p);
    EXPECT_EQ(first.size(), c.changed) << c.name;
    EXPECT_TRUE(std::is_sorted(first.begin(), first.end())) << c.name;
    EXPECT_TRUE(c.op(p).empty()) << c.name << ": the repeat changes nothing";
  }
}

TEST(GlobalPaint, UnreadableTilesAreLeftOutAndReported) {
  test::TempDir dir;
  test::ScopedEnv xdg("XDG_DATA_HOME", dir.path().string());
  TerrainProject dense = flat(1024, 600);
  TerrainProject paged = flat(1024, 600);
  test::lose_tiles_but_first(paged);
  // A failed ASSERT inside a helper returns only from the helper. Without this check the test
  // would go on with a map that was not set up.
  if (HasFatalFailure()) return;

  const ChangeList<ByteChange> a = apply_global_paint(dense, 7, {});
  const ChangeList<ByteChange> b = apply_global_paint(paged, 7, {});
  // The dense map gives the full answer. Cut down to columns and rows below 512, it is what the
  // paged map can still deliver from its first tile.
  std::vector<ByteChange> in_tile_0;
  for (const ByteChange& c : a.changes)
    if (c.cell % 1024 < 512 && c.cell / 1024 < 512) in_tile_0.push_back(c);
  EXPECT_EQ(b.changes, in_tile_0);
  // 614400 cells less the 262144 of the readable tile leave 352256, each counted as faulted and
  // not silently dropped.
  EXPECT_EQ(b.faulted_cells, 1024u * 600u - 512u * 512u);
  // Taking the fault also clears it, so the second call finds none.
  EXPECT_TRUE(residency::take_fault().has_value());
  EXPECT_EQ(residency::take_fault(), std::nullopt);
  EXPECT_EQ(paged.surface_at(511 + 511 * 1024), 7);
  EXPECT_EQ(paged.surface_at(512), 0) << "nothing stored through the stand-in tile";
  EXPECT_EQ(residency::fallback().surface[0], 0);
}

// ---- the packed whole-map step -------------------------------------------------------------------

// f(i) for every cell, a tile at a time, so that a paged map under a budget of two tiles loads
// each tile once rather than three for every row.
template <class F>
void by_tiles(const TerrainProject& p, F&& f) {
  // Visits cells tile by tile, so the indices do not ascend over the whole map. At width 1100 the
  // first tile covers columns 0 to 511, and index 511 is followed by 1100, the start of the next
  // row, not by 512. std::min trims the last tiles: columns 1024 to 1099 and rows 512 to 699.
  for (uint64_t tz = 0; tz * Tile::kSide < p.depth; ++tz) {
    for (uint64_t tx = 0; tx * Tile::kSide < p.width; ++tx) {
      for (uint64_t z = tz * Tile::kSide; z < std::min(p.depth, (tz + 1) * Tile::kSide); ++z) {
        for (uint64_t x = tx * Tile::kSide; x < std::min(p.width, (tx + 1) * Tile::kSide); ++x) f(x + z * p.width);
      }
    }
  }
}

// A map of 1100 × 700 cells (its right and bottom tiles ragged) whose contents all lie in the top
// row of tiles, so that a paged copy keeps its bottom tiles never written: hills, painted cells
// and stacks carrying the layer weakly, fully, twice or beside others.
TerrainProject seeded(bool paged) {
  TerrainProject p =
      paged ? TerrainProject::new_flat_auto(1100, 700, 2 * TileStore::kTileBytes).value().project : flat(1100, 700);
  by_tiles(p, [&](uint64_t i) {
    const uint64_t x = i % 1100;
    // Nothing is written from row 300 down. Even storing a default value there could turn a blank
    // tile into a written one, and the cases need tiles that were never written.
    if (i >= 300 * 1100) return;
    if (x % 7 == 0) p.set_height_at(i, 100.0f);
    if (x % 11 == 3) p.set_surface_at(i, 4);
    if (x % 13 == 5) p.set_biome_at(i, 4);
  });
  StackGrid& g = p.stack_grid_mut(LayerKind::Object);
  // Even cells get id 4 at full alpha, odd ones at 100, so an add finds some cells with nothing to
  // do and others to raise.
  for (uint32_t c = 0; c < 300 * 1100; c += 17) g.add_layer(c, 4, c % 2 ? 100 : 255);
  for (uint32_t c = 9; c < 300 * 1100; c += 301) g.insert(c, LayerStack{{{1, 40}, {4, 50}, {4, 60}}});
  return p;
}

// Today's per-cell whole-map paint: every eligible cell found first, then each written.
uint64_t reference_paint(TerrainProject& p, const GlobalTarget& t, const ConstraintSet& cs, const CellMask& mask) {
  // Finding comes before writing, because a constraint may read the very plane being painted, as
  // in the case that paints where the surface is 4. Writing during the scan could then change what
  // a later test sees.
  std::vector<uint64_t> eligible;
  by_tiles(p, [&](uint64_t i) {
    if (mask && (i >= mask->size() || (*mask)[i] == 0)) return;
    if (brush::cell_passes(p, i % p.width, i / p.width, cs)) eligible.push_back(i);
  });
  uint64_t changed = 0;
  for (uint64_t i : eligible) {
    const uint32_t cell = static_cast<uint32_t>(i);
    if (t.plane == GlobalTarget::Plane::Surface) {
      // A cell that already holds the value is not counted, and the packed step must arrive at the
      // same count.
      if (p.surface_at(i) == t.value) continue;
      p.set_surface_at(i, t.value);
    } else if (t.plane == GlobalTarget::Plane::Biome) {
      if (p.biome_at(i) == t.value) continue;
      p.set_biome_at(i, t.value);
    } else {
      const std::vector<LayerInst> before = stack(p, t.kind, i);
      const auto found = std::find_if(before.begin(), before.end(), [&](const LayerInst& l) { return l.id == t.value; });
      if (t.remove) {
        if (found == before.end()) continue;
        p.stack_grid_mut(t.kind).remove_layer(cell, t.value);
      } else {
        // Only the first instance decides. A stack whose first instance is at 255 is left alone,
        // even if another one follows.
        if (found != before.end() && found->alpha == 255) continue;
        p.stack_grid_mut(t.kind).add_layer(cell, t.value, 255);
      }
    }
    ++changed;
  }
  return changed;
}

void expect_same_cells(const TerrainProject& a, const TerrainProject& b, const std::string& what) {
  uint64_t differing = 0;
  by_tiles(a, [&](uint64_t i) {
    bool same = a.surface_at(i) == b.surface_at(i) && a.biome_at(i) == b.biome_at(i);
    for (LayerKind k : kLayerKinds) same = same && stack(a, k, i) == stack(b, k, i);
    // Counts each differing cell but reports just the first five. A wrong step could differ in up
    // to 770000 cells and bury the log.
    if (!same && ++differing <= 5) ADD_FAILURE() << what << ": cell " << i << " differs";
  });
  EXPECT_EQ(differing, 0u) << what;
}

TEST(GlobalStep, MatchesThePerCellPaintAndUndoesExactly) {
  using P = GlobalTarget::Plane;
  std::vector<uint8_t> stripes(1100 * 700, 0);
  // Selects rows 0, 3, 6 and so on, so that whole selected rows alternate with pairs of unselected
  // ones.
  for (size_t i = 0; i < stripes.size(); ++i) stripes[i] = (i / 1100) % 3 == 0 ? 1 : 0;
  // Ends 50 cells into row 600, so the boundary falls inside a row and inside the bottom tiles.
  const std::vector<uint8_t> short_mask(600 * 1100 + 50, 1);
  struct Case {
    const char* name;
    GlobalTarget target;
    ConstraintSet constraints;
    const std::vector<uint8_t>* mask;
  };
  const Case cases[] = {
      {"material everywhere", {P::Surface, 4}, {}, nullptr},
      {"material below 80", {P::Surface, 6}, below_80(), nullptr},
      {"material where the surface is 4", {P::Surface, 2},
       {{brush::resolved::Layer{{LayerCat::Material, 4}, false}}, ConstraintLogic::All}, nullptr},
      {"biome on striped rows", {P::Biome, 9}, {}, &stripes},
      {"biome through a mask ending mid-row", {P::Biome, 4}, below_80(), &short_mask},
      {"layer added", {P::Layer, 4, LayerKind::Object, false}, {}, nullptr},
      {"layer removed below 80", {P::Layer, 4, LayerKind::Object, true}, below_80(), nullptr},
      {"new layer kind on striped rows", {P::Layer, 7, LayerKind::Feature, false}, {}, &stripes},
  };
  for (const Case& c : cases) {
    for (const bool paged : {false, true}) {
      const std::string what = std::string(c.name) + (paged ? " (paged)" : " (dense)");
      const CellMask mask = c.mask ? CellMask(std::span<const uint8_t>(*c.mask)) : std::nullopt;
      // Two maps with equal contents: one takes the per-cell paint, the other the packed step. A
      // fresh seeded map serves as the state before in the comparisons after an undo.
      TerrainProject want = seeded(paged);
      TerrainProject got = seeded(paged);
      ASSERT_EQ(got.is_paged(), paged);
      if (paged) ASSERT_TRUE(got.planes.store()->reads_as_blank(1, 1)) << "a tile never written";
      const uint64_t changed = reference_paint(want, c.target, c.constraints, mask);
      GlobalStep step = apply_global(got, c.target, c.constraints, mask);
      EXPECT_EQ(step.changed, changed) << what;
      EXPECT_EQ(step.faulted_cells, 0u) << what;
      EXPECT_FALSE(step.too_large) << what;
      expect_same_cells(want, got, what);
      // A step without changes must carry no patch, and the undo checks below need one to work
      // with.
      if (changed == 0 || !step.patch) {
        EXPECT_EQ(step.patch, nullptr) << what;
        continue;
      }
      EXPECT_EQ(step.patch->rect, (CellRect{0, 0, 1099, 699})) << what;
      // false puts the old contents back and true applies the new ones again. Each must report
      // nothing, and the full comparison follows only after compaction, which must not alter any
      // stack.
      EXPECT_FALSE(step.patch->apply(got, false).any()) << what;
      compact_stacks(got);
      expect_same_cells(seeded(paged), got, what + ", undone");
      EXPECT_FALSE(step.patch->apply(got, true).any()) << what;
      compact_stacks(got);
      expect_same_cells(want, got, what + ", redone");
      EXPECT_EQ(apply_global(got, c.target, c.constraints, mask).changed, 0u) << what << ": the repeat";

      // Planned first with the map only read, then written: the same cells, the same step.
      TerrainProject planned = seeded(paged);
      // Planning already knows the number of changed cells and holds the patch, yet the map must
      // still equal a fresh one. Only finish_global writes, and it needs the same target the plan
      // was made for.
      GlobalStep plan = plan_global(planned, c.target, c.constraints, mask);
      expect_same_cells(seeded(paged), planned, what + ", only planned");
      EXPECT_EQ(plan.changed, changed) << what;
      ASSERT_NE(plan.patch, nullptr) << what;
      EXPECT_EQ(plan.patch->tiles.size(), step.patch->tiles.size()) << what;
      EXPECT_FALSE(finish_global(planned, c.target, plan).any()) << what;
      EXPECT_EQ(plan.changed, changed) << what;
      expect_same_cells(want, planned, what + ", planned then written");
      EXPECT_FALSE(plan.patch->apply(planned, false).any()) << what;
      compact_stacks(planned);
      expect_same_cells(seeded(paged), planned, what + ", planned, written and undone");
    }
  }
}

// The planned step of a whole-map paint, with or without constraints, holds frame for frame what
// the map's own difference before and after the per-cell paint holds; written, undone and redone it
// leaves the per-cell paint's map and the map before, on the ragged, paged map whose top tiles come
// back from the scratch file and whose bottom ones were never written.
TEST(GlobalStep, PlannedFramesAreTheDifferenceOfThePerCellPaint) {
  using P = GlobalTarget::Plane;
  struct Case {
    const char* name;
    GlobalTarget target;
    ConstraintSet constraints;
  };
  // Painting material 0 is the sparse case: it changes only cells that carry 4, which are 100
  // columns in 300 rows, so 30000. Material 9 occurs nowhere and changes all 770000.
  const Case cases[] = {
      {"material everywhere", {P::Surface, 9}, {}},
      {"the blank material everywhere", {P::Surface, 0}, {}},
      {"biome everywhere", {P::Biome, 4}, {}},
      {"material below 80", {P::Surface, 6}, below_80()},
  };
  for (const Case& c : cases) {
    for (const bool paged : {false, true}) {
      const std::string what = std::string(c.name) + (paged ? " (paged)" : " (dense)");
      TerrainProject want = seeded(paged);
      const uint64_t changed = reference_paint(want, c.target, c.constraints, std::nullopt);
      // An independent way to the same patch: it compares the map before with the painted map and
      // knows nothing of the target or the constraints.
      const std::optional<UndoDiff> diff = UndoDiff::compute(seeded(paged), want);
      ASSERT_TRUE(diff.has_value()) << what;
      TerrainProject got = seeded(paged);
      GlobalStep plan = plan_global(got, c.target, c.constraints);
      ASSERT_NE(plan.patch, nullptr) << what;
      EXPECT_EQ(plan.changed, changed) << what;
      // Compares the tiles themselves, not just their number, so a plan that packs a tile
      // differently from the difference fails here.
      EXPECT_TRUE(plan.patch->tiles == diff->patch->tiles) << what;
      EXPECT_FALSE(finish_global(got, c.target, plan).any()) << what;
      expect_same_cells(want, got, what + ", written");
      EXPECT_FALSE(plan.patch->apply(got, false).any()) << what;
      expect_same_cells(seeded(paged), got, what + ", undone");
      EXPECT_FALSE(plan.patch->apply(got, true).any()) << what;
      expect_same_cells(want, got, what + ", redone");
    }
  }
}

TEST(GlobalStep, AStepPastTheLimitIsPutBack) {
  for (const bool paged : {false, true}) {
    for (const GlobalTarget t : {GlobalTarget{GlobalTarget::Plane::Surface, 9},
                                 GlobalTarget{GlobalTarget::Plane::Layer, 4, LayerKind::Object, true}}) {
      TerrainProject p = seeded(paged);
      // The last argument is the limit, set so low that neither target fits. The step must then
      // report no changes, hold no patch and leave the map as it was seeded.
      const GlobalStep step = apply_global(p, t, {}, std::nullopt, 100);
      EXPECT_TRUE(step.too_large);
      EXPECT_EQ(step.changed, 0u);
      EXPECT_EQ(step.patch, nullptr);
      expect_same_cells(seeded(paged), p, paged ? "paged" : "dense");
      // Plans on the same map, which is valid only because the call above has put it back.
      const GlobalStep plan = plan_global(p, t, {}, std::nullopt, 100);
      EXPECT_TRUE(plan.too_large);
      EXPECT_EQ(plan.patch, nullptr);
    }
  }
}

// A paged map four times its budget painted whole: the tiles page out as they are written, and the
// step holds packed frames, not a record per cell.
TEST(GlobalStep, PagedMapStaysInItsBudgetAndTheStepIsSmall) {
  test::TempDir dir;
  test::ScopedEnv xdg("XDG_DATA_HOME", dir.path().string());
  // 4096 × 4096 cells are 8 × 8 = 64 tiles, and the budget holds 16 of them.
  const uint64_t budget = 16 * TileStore::kTileBytes;
  TerrainProject p = TerrainProject::new_flat_auto(4096, 4096, budget).value().project;
  ASSERT_TRUE(p.is_paged());
  GlobalStep step = apply_global(p, {GlobalTarget::Plane::Surface, 5}, {});
  EXPECT_EQ(step.changed, 4096u * 4096u);
  ASSERT_NE(step.patch, nullptr);
  EXPECT_EQ(step.patch->tiles.size(), 64u);
  // One MiB for 2^24 changed cells is a sixteenth of a byte per cell, which no list with a record
  // for each cell could meet.
  EXPECT_LT(step.patch->bytes(), uint64_t{1} << 20) << "16.8 million changed cells of one value";
  // Checked here and again after the undo, since both directions touch all tiles and either could
  // leave too many in memory.
  EXPECT_LE(p.planes.store()->resident_bytes(), budget);
  EXPECT_EQ(p.surface_at(4096 * 4096 - 1), 5);
  EXPECT_FALSE(step.patch->apply(p, false).any());
  EXPECT_EQ(p.surface_at(4096 * 4096 - 1), 0);
  EXPECT_EQ(p.surface_at(0), 0);
  EXPECT_LE(p.planes.store()->resident_bytes(), budget);
}

}  // namespace
}  // namespace quarrend::core::global_ops

namespace quarrend::core::global_ops {
namespace {

// The count of an area's cells, row by row by bisection, is the count of the cells it covers.
TEST(ShapeArea, CellsCountsEveryCoveredCell) {
  // Corners are inclusive, so (0, 0, 0, 0) is one cell and the first rectangle has 39 × 48 = 1872.
  // The ellipses include a single row, a single column, odd and even side lengths and a strip two
  // rows high, where rounding at the rim matters most.
  const ShapeArea cases[] = {
      {0, 0, 0, 0, true},     {0, 0, 9, 0, true},     {3, 5, 3, 40, true},  {0, 0, 10, 10, true},
      {0, 0, 11, 7, true},    {17, 4, 300, 129, true}, {5, 5, 6, 6, true},  {100, 200, 999, 201, true},
      {2, 3, 40, 50, false},  {7, 7, 7, 7, false},
  };
  for (const ShapeArea& a : cases) {
    SCOPED_TRACE(std::to_string(a.x0) + "," + std::to_string(a.z0) + " .. " + std::to_string(a.x1) + "," +
                 std::to_string(a.z1) + (a.ellipse ? " ellipse" : " rect"));
    // The slow count asks covers for each cell of the bounding box, so cells and covers must agree
    // on the rim.
    uint64_t seen = 0;
    for (uint64_t z = a.z0; z <= a.z1; ++z) {
      for (uint64_t x = a.x0; x <= a.x1; ++x) seen += a.covers(x, z) ? 1 : 0;
    }
    EXPECT_EQ(a.cells(), seen);
    EXPECT_FALSE(a.covers(a.x1 + 1, a.z0));
  }
}

// A replacing layer paint over an area leaves each covered stack as (id, 255) alone, or empty when
// removing, and touches nothing outside; undone, every stack is back.
TEST(GlobalStep, AReplacingPaintOverAnAreaSetsTheCoveredStacksAlone) {
  TerrainProject p = flat(1100, 700);
  StackGrid& grid = p.stack_grid_mut(LayerKind::Annotation);
  // The ellipse touches the sides of the map. The middle cell and the one in row 2 of the middle
  // column lie inside it, the corner cell lies outside.
  const uint32_t inside = 550 + 350 * 1100, corner = 0, edge = 550 + 2 * 1100;
  grid.update(inside, [](LayerStack& s) { s.push_back({2, 255}); s.push_back({9, 40}); });
  grid.update(corner, [](LayerStack& s) { s.push_back({4, 255}); });
  // This stack is already what the adding paint would leave, so that paint must not count it as
  // changed.
  grid.update(edge, [](LayerStack& s) { s.push_back({7, 255}); });
  const ShapeArea area{0, 0, 1099, 699, true};
  for (const bool remove : {false, true}) {
    SCOPED_TRACE(remove ? "remove" : "add");
    const GlobalTarget t{GlobalTarget::Plane::Layer, 7, LayerKind::Annotation, remove, true, area};
    GlobalStep step = plan_global(p, t, {});
    // Taken after planning and before writing. It is the state to return to, because planning only
    // reads the map.
    const TerrainProject before = p.clone().value();
    ASSERT_TRUE(step.patch);
    (void)finish_global(p, t, step);
    // Adding changes each covered cell but the edge one. Removing changes only two, inside and
    // edge, as the other covered stacks are empty already.
    const std::vector<LayerInst> marked = remove ? std::vector<LayerInst>{} : std::vector<LayerInst>{{7, 255}};
    EXPECT_EQ(stack(p, LayerKind::Annotation, inside), marked);
    EXPECT_EQ(stack(p, LayerKind::Annotation, edge), marked);
    EXPECT_EQ(stack(p, LayerKind::Annotation, corner), stack(before, LayerKind::Annotation, corner)) << "outside";
    // Every covered cell changed but the one that already held the mark alone (or nothing).
    EXPECT_EQ(step.changed, remove ? 2u : area.cells() - 1);
    (void)step.patch->apply(p, false);
    // The undo has to be complete, since the removing round starts from this same map and counts
    // on the three stacks set at the top.
    compact_stacks(p);
    for (const uint32_t c : {inside, corner, edge}) EXPECT_EQ(stack(p, LayerKind::Annotation, c), stack(before, LayerKind::Annotation, c));
  }
}

}  // namespace
}  // namespace quarrend::core::global_ops
