// Edit captures closed into steps: brush strokes of every target, undone and redone to the same
// encoded tiles byte for byte, on dense and paged projects; the capture's edge cases; and the
// cells of unreadable tiles, which a step must never record as blank terrain.
#include "core/edit/undo/capture.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <map>
#include <random>

#include "core/edit/brush_ops.hpp"
#include "core/edit/global_ops.hpp"
#include "core/edit/water_ops.hpp"
#include "core/edit/paint_ops.hpp"
#include "core/edit/undo/undo_redo.hpp"
#include "core/store/residency.hpp"
#include "../../project/failing_tiles.hpp"
#include "support/run_process.hpp"
#include "support/broken_tile.hpp"
#include "support/temp_dir.hpp"
#include "support/encoded_tiles.hpp"

namespace quarrend::core {
namespace {

TerrainProject flat(uint64_t w, uint64_t d) { return TerrainProject::new_flat(w, d).value(); }

const brush::Brush& hard_square() {
  static const brush::Brush b = brush::default_brushes()[3];
  return b;
}

using test::encoded;
using test::Slots;

// One step of the kinds that are not captured cell by cell: a water journal, a whole-map paint, a
// placed-object change, or a whole-project difference with −0.0 and NaN heights and stack changes.
void whole_step(TerrainProject& p, UndoRedo& undo, std::mt19937& rng, int what) {
  const uint64_t x = rng() % p.width, z = rng() % p.depth;
  switch (what) {
    case 6: {
      const WaterResult r = rng() % 3 == 0 ? water_ops::drain_water_journaled(p, x, z)
                                           : water_ops::flood_fill_journaled(p, x, z,
                                                                             static_cast<int16_t>(p.get(x, z) + 2),
                                                                             static_cast<uint8_t>(rng() % 2));
      EXPECT_EQ(r.faulted_cells, 0u);
      if (r.journal) {
        const WaterJournal& j = *r.journal;
        undo.push_water_cells({j.x0, j.z0, j.x1, j.z1}, j.cells);
      }
      return;
    }
    case 7: {
      const CellRect all{0, 0, p.width - 1, p.depth - 1};
      const std::vector<uint8_t> mask = [&] {
        std::vector<uint8_t> m(p.cells(), 0);
        for (uint64_t i = 0; i < m.size(); i += 1 + rng() % 7) m[i] = 1;
        return m;
      }();
      if (rng() % 3 == 0) {
        auto c = global_ops::apply_global_biome(p, static_cast<uint8_t>(rng() % 6), {}, mask);
        undo.push_global_biome(all, std::move(c.changes));
      } else if (rng() % 2 == 0) {
        auto c = global_ops::apply_global_paint(p, static_cast<uint8_t>(rng() % 6), {}, mask);
        undo.push_global_surface(all, std::move(c.changes));
      } else {
        const LayerKind kind = kLayerKinds[rng() % kLayerKindCount];
        const uint8_t id = static_cast<uint8_t>(1 + rng() % 3);
        // Removals stay out of the model: their change list keeps no position, so undo puts the
        // layer back at the end of a stack it was in the middle of.
        const bool remove = false;
        auto c = global_ops::apply_global_layer(p, kind, id, remove, {}, mask);
        undo.push_global_stack(static_cast<uint8_t>(index_of(kind)), all, id, remove, std::move(c.changes));
      }
      return;
    }
    case 8: {
      std::vector<PlacedObject> before = p.placed_objects;
      if (!p.placed_objects.empty() && rng() % 2 == 0) {
        p.placed_objects.erase(p.placed_objects.begin() + static_cast<std::ptrdiff_t>(rng() % p.placed_objects.size()));
      } else {
        p.placed_objects.push_back({static_cast<uint32_t>(rng() % 3), static_cast<int32_t>(x), static_cast<int32_t>(z),
                                    0, static_cast<uint8_t>(rng() % 4)});
      }
      undo.push_placed(std::move(before), p.placed_objects);
      return;
    }
    default: {
      const TerrainProject old = p.clone().value();
      for (int k = 0; k < 30; ++k) {
        const uint64_t c = (x + rng() % 40) % p.width + ((z + rng() % 40) % p.depth) * p.width;
        switch (k % 5) {
          case 0: p.set_height_at(c, p.height_at(c) == 0.0f ? -0.0f : 0.0f); break;
          case 1: p.set_height_at(c, std::bit_cast<float>(0x7FC00000u | static_cast<uint32_t>(k))); break;
          case 2: p.set_tile_water_at(c, static_cast<int16_t>(rng() % 100)); break;
          case 3: p.stack_grid_mut(kLayerKinds[rng() % kLayerKindCount]).add_layer(static_cast<uint32_t>(c), 2, 99); break;
          default: p.set_biome_at(c, static_cast<uint8_t>(rng() % 9)); break;
        }
      }
      if (rng() % 4 == 0) p.water_level = static_cast<int16_t>(p.water_level + 1);
      Losses lost;
      undo.push_diff(old, p, &lost);
      EXPECT_FALSE(lost.any());
      return;
    }
  }
}

// One random stroke of a few dabs, captured the way the editing tools capture it.
void random_stroke(TerrainProject& p, UndoRedo& undo, std::mt19937& rng, std::vector<CellWeight>& scratch,
                  int only = -1) {
  const int what = only >= 0 ? only : static_cast<int>(rng() % 10);
  if (what >= 6) {
    whole_step(p, undo, rng, what);
    return;
  }
  const int dabs = 1 + static_cast<int>(rng() % 4);
  const LayerKind kind = kLayerKinds[rng() % kLayerKindCount];  // a stack capture keeps one kind
  for (int d = 0; d < dabs; ++d) {
    const paint_ops::Dab dab{static_cast<int64_t>(rng() % p.width), static_cast<int64_t>(rng() % p.depth),
                             1 + rng() % 6, 0.0f};
    brush_ops::brush_cells(p, scratch, dab.cx, dab.cz, dab.radius, hard_square(), {}, 0.0f);
    if (scratch.empty()) continue;
    const uint64_t x0 = static_cast<uint64_t>(std::max<int64_t>(dab.cx - 6, 0));
    const uint64_t z0 = static_cast<uint64_t>(std::max<int64_t>(dab.cz - 6, 0));
    const uint64_t x1 = std::min<uint64_t>(static_cast<uint64_t>(dab.cx) + 6, p.width - 1);
    const uint64_t z1 = std::min<uint64_t>(static_cast<uint64_t>(dab.cz) + 6, p.depth - 1);
    switch (what) {
      case 0:
        undo.begin_sparse(SparseTarget::heights());
        undo.capture_scratch(p, scratch);
        EXPECT_EQ(brush_ops::raise_scratch(p, scratch, (rng() % 2 ? 3.0f : -2.0f)), 0u);
        if (d == 0) p.set_height_at(scratch[0].x + scratch[0].z * p.width, std::nanf(""));
        break;
      case 1:
        undo.begin_sparse(SparseTarget::surface());
        undo.capture_scratch(p, scratch);
        EXPECT_EQ(paint_ops::paint_material_cells(p, scratch, static_cast<uint8_t>(1 + rng() % 5), 1.0f), 0u);
        break;
      case 2:
        undo.begin_sparse(SparseTarget::biome());
        undo.capture_rect(p, x0, z0, x1, z1);
        EXPECT_EQ(paint_ops::paint_biome(p, dab, static_cast<uint8_t>(1 + rng() % 9), hard_square(), 1.0f, false, 0),
                  0u);
        break;
      case 3:
      case 4: {
        undo.begin_sparse(SparseTarget::stacks(kind));
        undo.capture_scratch(p, scratch);
        paint_ops::paint_layer_scratch(p, scratch, kind, static_cast<uint8_t>(1 + rng() % 3), rng() % 4 == 0,
                                       0.2f + static_cast<float>(rng() % 8) / 10.0f);
        break;
      }
      default:
        undo.begin_tiles();
        undo.capture_tiles_rect(p, x0, z0, x1, z1);
        EXPECT_EQ(paint_ops::apply_erase_all(p, scratch, dab, hard_square(), {}, 1.0f), 0u);
        p.set_height_at(x0 + z0 * p.width, -0.0f);
        break;
    }
    undo.record_rect(x0, z0, x1, z1);
  }
  EXPECT_FALSE(undo.end_stroke(p).any());
}

void undo_everything_and_back(TerrainProject& p, uint64_t seed, int only = -1, int strokes = 40) {
  std::mt19937 rng(static_cast<uint32_t>(seed));
  p.set_height_at(7, std::bit_cast<float>(0x7FC00123u));
  UndoRedo undo(100, 268435456);
  std::vector<CellWeight> scratch;
  const Slots start = encoded(p);
  const int16_t start_water = p.water_level;
  for (int s = 0; s < strokes; ++s) random_stroke(p, undo, rng, scratch, only);
  const Slots end = encoded(p);
  const auto end_objects = p.placed_objects;
  const int16_t end_water = p.water_level;
  ASSERT_GT(undo.undo_count(), static_cast<uint64_t>(strokes / 4));
  while (undo.undo(p)) {
  }
  EXPECT_TRUE(encoded(p) == start) << "undoing everything gives the starting slots";
  EXPECT_TRUE(p.placed_objects.empty());
  EXPECT_EQ(p.water_level, start_water);
  while (undo.redo(p)) {
  }
  EXPECT_TRUE(encoded(p) == end) << "redoing everything gives the final slots";
  EXPECT_EQ(p.placed_objects, end_objects);
  EXPECT_EQ(p.water_level, end_water);
}

TEST(CaptureModel, RandomStrokesUndoAndRedoByteForByteDense) {
  for (int only : {0, 1, 2, 3, 5, 6, 7, 8, 9, -1}) {
    SCOPED_TRACE(only);
    TerrainProject p = flat(600, 530);
    undo_everything_and_back(p, 11, only);
  }
}

TEST(CaptureModel, RandomStrokesUndoAndRedoByteForBytePagedBelowOneTile) {
  test::TempDir dir;
  test::ScopedEnv xdg("XDG_DATA_HOME", dir.path().string());
  // Every access faults a tile in from its scratch file; under the sanitizers the full-size run
  // takes most of an hour, so it keeps two tiles across and fewer strokes there.
  const bool sanitized = test::address_sanitizer();
  TerrainProject p = TerrainProject::new_flat_auto(sanitized ? 520 : 600, sanitized ? 200 : 530, 1).value().project;
  const int kStrokes = sanitized ? 12 : 40;
  ASSERT_TRUE(p.is_paged());
  undo_everything_and_back(p, 12, -1, kStrokes);
}

TEST(CaptureModel, LimitsMidwayStopUndoAtTheOldestKeptStep) {
  TerrainProject p = flat(300, 200);
  std::mt19937 rng(5);
  // The budget is lowered through the constructor so that a step above it stays small in memory.
  constexpr uint64_t kBudget = uint64_t{1} << 20;
  UndoRedo undo(100, kBudget);
  std::vector<CellWeight> scratch;
  std::map<uint64_t, Slots> before_step;  // by step id
  auto stroke = [&] {
    Slots before = encoded(p);
    const std::optional<uint64_t> last = undo.last_id();
    random_stroke(p, undo, rng, scratch);
    if (undo.last_id() != last) before_step[*undo.last_id()] = std::move(before);
  };
  for (int s = 0; s < 12; ++s) stroke();
  undo.set_max_steps(6);
  EXPECT_EQ(undo.undo_count(), 6u);
  for (int s = 0; s < 4; ++s) stroke();
  SparsePatch::Heights huge;
  huge.cells.assign(kBudget / 12 + 1, {0, p.height_at(0), p.height_at(0)});
  before_step[undo.last_id().value() + 1] = encoded(p);
  undo.push(Patch{SparsePatch{std::move(huge)}});
  EXPECT_EQ(undo.undo_count(), 1u) << "the step above the budget stays alone";
  for (int s = 0; s < 3; ++s) stroke();
  const uint64_t oldest = undo.step_ids().first.back();
  while (undo.undo(p)) {
  }
  EXPECT_TRUE(encoded(p) == before_step.at(oldest)) << "the state before the oldest kept step";
}

// ---- edge cases ---------------------------------------------------------------------------------

TEST(Capture, CallsOfTheOtherFormOrWithoutACaptureChangeNothing) {
  TerrainProject p = flat(20, 20);
  UndoRedo u(100, 268435456);
  u.capture_rect(p, 0, 0, 3, 3);
  u.record_rect(0, 0, 3, 3);
  EXPECT_FALSE(u.capturing());
  u.begin_tiles();
  u.capture_rect(p, 0, 0, 3, 3);
  u.begin_sparse(SparseTarget::heights());  // keeps the tiles capture
  p.set_height_at(0, 80.0f);
  u.record_rect(0, 0, 0, 0);
  EXPECT_FALSE(u.end_stroke(p).any());
  EXPECT_EQ(u.undo_count(), 0u) << "no tile was captured, so nothing is undoable";
  u.begin_sparse(SparseTarget::heights());
  u.begin_sparse(SparseTarget::surface());
  u.capture_tiles_rect(p, 0, 0, 3, 3);
  u.capture_rect(p, 0, 0, 0, 0);
  p.set_height_at(0, 81.0f);
  p.set_surface_at(1, 4);
  u.record_rect(0, 0, 1, 0);
  (void)u.end_stroke(p);
  ASSERT_EQ(u.undo_count(), 1u);
  const auto& h = std::get<SparsePatch::Heights>(std::get<SparsePatch>(u.newest()->patch).v);
  ASSERT_EQ(h.cells.size(), 1u);
  EXPECT_EQ(h.cells[0].before, 80.0f);
  EXPECT_EQ(h.cells[0].after, 81.0f);
  EXPECT_FALSE(u.capturing());
}

TEST(Capture, HeightChangesCountWhenNumericallyDifferentAndNotBitIdentical) {
  const float nan = std::bit_cast<float>(0x7FC00005u);
  struct Case {
    float before, after;
    bool change;
  };
  for (const Case& c : {Case{0.0f, -0.0f, false}, Case{1.0f, nan, true}, Case{nan, nan, false},
                        Case{nan, std::bit_cast<float>(0x7FC00006u), true}, Case{3.0f, 3.0f, false}}) {
    TerrainProject p = flat(4, 4);
    p.set_height_at(5, c.before);
    UndoRedo u(100, 268435456);
    u.begin_sparse(SparseTarget::heights());
    u.capture_rect(p, 1, 1, 1, 1);
    p.set_height_at(5, 99.0f);  // changed in between: the first value stays captured
    u.capture_rect(p, 0, 0, 3, 3);
    p.set_height_at(5, c.after);
    u.record_rect(1, 1, 1, 1);
    (void)u.end_stroke(p);
    EXPECT_EQ(u.undo_count(), c.change ? 1u : 0u) << c.before << " -> " << c.after;
  }
}

TEST(Capture, StrokeWithoutAReportedRectOrWithoutChangesLeavesNoStep) {
  TerrainProject p = flat(70, 70);
  UndoRedo u(100, 268435456);
  u.begin_sparse(SparseTarget::surface());
  u.capture_rect(p, 60, 60, 69, 69);  // crosses a 64-cell block border
  p.set_surface_at(65 + 65 * 70, 2);
  (void)u.end_stroke(p);
  EXPECT_EQ(u.undo_count(), 0u);
  u.begin_sparse(SparseTarget::surface());
  u.capture_rect(p, 5, 5, 4, 5);  // empty
  u.capture_rect(p, 60, 60, 69, 69);
  p.set_surface_at(65 + 65 * 70, 3);
  p.set_surface_at(65 + 65 * 70, 2);  // changed and changed back
  u.record_rect(60, 60, 69, 69);
  (void)u.end_stroke(p);
  EXPECT_EQ(u.undo_count(), 0u);
  (void)u.end_stroke(p);  // nothing pending: nothing happens
  EXPECT_EQ(u.undo_count(), 0u);
}

TEST(Capture, StackOrderAndMapEdgeBlocks) {
  TerrainProject p = flat(20, 18);  // edge blocks reach past the map
  const uint32_t cell = 19 + 17 * 20;
  p.stack_grid_mut(LayerKind::Object).insert(cell, LayerStack{{1, 10}, {2, 20}, {3, 30}});
  UndoRedo u(100, 268435456);
  u.begin_sparse(SparseTarget::stacks(LayerKind::Object));
  u.capture_rect(p, 16, 16, 19, 17);
  p.stack_grid_mut(LayerKind::Object).insert(cell, LayerStack{{2, 20}, {1, 10}, {3, 30}});
  u.record_rect(19, 17, 19, 17);
  (void)u.end_stroke(p);
  ASSERT_EQ(u.undo_count(), 1u) << "the same instances in another order are a change";
  const auto& s = std::get<SparsePatch::Stacks>(std::get<SparsePatch>(u.newest()->patch).v);
  ASSERT_EQ(s.diff.cells.size(), 1u);
  EXPECT_EQ(s.diff.cells[0].cell, cell);
  ASSERT_TRUE(u.undo(p).has_value());
  const StackSpan back = p.stack_at(LayerKind::Object, cell);
  EXPECT_EQ(std::vector<LayerInst>(back.begin(), back.end()), (std::vector<LayerInst>{{1, 10}, {2, 20}, {3, 30}}));
}

TEST(Capture, TilesRectPastTheMapEdgeCapturesOnlyTilesInside) {
  TerrainProject p = flat(600, 100);
  UndoRedo u(100, 268435456);
  u.begin_tiles();
  u.capture_tiles_rect(p, 500, 50, 5000, 5000);
  p.set_surface_at(599 + 99 * 600, 7);
  p.set_surface_at(10, 7);  // tile (0, 0) was captured too
  u.record_rect(500, 50, 599, 99);
  (void)u.end_stroke(p);
  ASSERT_EQ(u.undo_count(), 1u);
  const TiledPatch& t = *std::get<std::unique_ptr<TiledPatch>>(u.newest()->patch);
  ASSERT_EQ(t.tiles.size(), 2u);
  EXPECT_EQ(t.tiles[1].tx, 1u);
  EXPECT_EQ(t.rect, (CellRect{500, 50, 599, 99}));
  ASSERT_TRUE(u.undo(p).has_value());
  EXPECT_EQ(p.surface_at(599 + 99 * 600), 0);
  EXPECT_EQ(p.surface_at(10), 0);
}

// ---- unreadable tiles ---------------------------------------------------------------------------


TEST(Capture, CellsOfAnUnreadableTileAreNeverRecordedAndTheCallerIsTold) {
  test::BrokenTile b;
  UndoRedo u(100, 268435456);
  u.begin_sparse(SparseTarget::heights());
  u.capture_rect(b.p, 500, 10, 519, 10);  // 12 cells in tile 0, 8 in the unreadable tile 1
  std::vector<CellWeight> row;
  for (uint64_t x = 500; x < 520; ++x) row.push_back({x, 10, 1.0f});
  EXPECT_EQ(brush_ops::raise_scratch(b.p, row, 5.0f), 8u);
  u.record_rect(500, 10, 519, 10);
  const Losses lost = u.end_stroke(b.p);
  EXPECT_EQ(lost.cells, 8u);
  ASSERT_EQ(u.undo_count(), 1u);
  const auto& h = std::get<SparsePatch::Heights>(std::get<SparsePatch>(u.newest()->patch).v);
  ASSERT_EQ(h.cells.size(), 12u);
  for (const auto& c : h.cells) EXPECT_LT(c.cell % 1024, 512u) << "no blank value of the broken tile";

  u.begin_tiles();
  u.capture_tiles_rect(b.p, 500, 10, 519, 10);
  b.p.set_surface_at(505 + 10 * 1024, 9);
  u.record_rect(500, 10, 519, 10);
  EXPECT_EQ(u.end_stroke(b.p), (Losses{0, 1}));
  ASSERT_EQ(u.undo_count(), 2u);
  EXPECT_EQ(std::get<std::unique_ptr<TiledPatch>>(u.newest()->patch)->tiles.size(), 1u);
  const std::optional<StepResult> back = u.undo(b.p);
  ASSERT_TRUE(back.has_value());
  EXPECT_FALSE(back->losses.any());
  EXPECT_EQ(b.p.surface_at(505 + 10 * 1024), 0);
}

// The tile reads again later (its scratch file back as it was): undoing the stroke and the
// difference taken while it could not be read leaves its terrain as it is, where a blank value
// recorded for it would have flattened it to 64.
TEST(Capture, ATileThatReadsAgainIsLeftAsItIsByUndo) {
  test::BrokenTile b(77.0f);
  UndoRedo u(100, 268435456);
  u.begin_sparse(SparseTarget::heights());
  u.capture_rect(b.p, 500, 10, 519, 10);
  std::vector<CellWeight> row;
  for (uint64_t x = 500; x < 520; ++x) row.push_back({x, 10, 1.0f});
  EXPECT_EQ(brush_ops::raise_scratch(b.p, row, 5.0f), 8u);
  u.record_rect(500, 10, 519, 10);
  EXPECT_EQ(u.end_stroke(b.p).cells, 8u);

  TerrainProject changed = flat(1024, 600);
  changed.set_height_at(3, 90.0f);
  changed.set_height_at(600, 90.0f);
  Losses lost;
  const std::optional<UndoDiff> d = UndoDiff::compute(b.p, changed, &lost);
  ASSERT_TRUE(d.has_value());
  EXPECT_GE(lost.tiles, 1u);

  b.repair();
  const uint64_t far[] = {515 + 10 * 1024, 600, 1023 + 599 * 1024};
  for (const uint64_t c : far) ASSERT_EQ(b.p.height_at(c), 77.0f) << "the tile reads again";
  EXPECT_FALSE(d->patch->apply(b.p, true).any());
  EXPECT_EQ(b.p.height_at(3), 90.0f);
  EXPECT_FALSE(d->patch->apply(b.p, false).any());
  EXPECT_EQ(b.p.height_at(3), 64.0f);
  EXPECT_EQ(b.p.height_at(505 + 10 * 1024), 69.0f) << "the stroke's raise, as the difference saw it";
  const std::optional<StepResult> back = u.undo(b.p);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(b.p.height_at(505 + 10 * 1024), 64.0f);
  for (const uint64_t c : far) EXPECT_EQ(b.p.height_at(c), 77.0f) << "cell " << c;
}

TEST(Patch, TiledStepWithAnUndecodableTileRestoresTheOthersAndCountsIt) {
  TerrainProject p = flat(1024, 20);
  TiledPatch t;
  t.rect = {0, 0, 1023, 19};
  for (uint64_t tx : {0, 1}) t.tiles.push_back({encode_tile(p, tx, 0).value(), {}, tx, 0});
  p.set_surface_at(3, 5);
  p.set_surface_at(600, 5);
  for (TileEdit& e : t.tiles) e.after = encode_tile(p, e.tx, 0).value();
  t.tiles[0].before[1] = Bytes{1, 2, 3};
  EXPECT_EQ(t.apply(p, false), (Losses{0, 1}));
  EXPECT_EQ(p.surface_at(3), 5) << "the undecodable tile is left as it is";
  EXPECT_EQ(p.surface_at(600), 0);
  EXPECT_EQ(t.apply(p, true), (Losses{0, 0}));
  EXPECT_EQ(p.surface_at(600), 5);
}

// Every plane of a step's tile is written whole, so the tile's stored form is never read: a paged
// tile that could not be loaded takes the step's cells all the same.
TEST(Patch, TiledStepOverwritesAPagedTileWithoutLoadingIt) {
  test::BrokenTile b;
  TerrainProject source = flat(1024, 600);
  source.set_height_at(600, 91.0f);
  source.set_surface_at(1023 + 511 * 1024, 6);
  TiledPatch t;
  t.rect = {512, 0, 1023, 511};
  t.tiles.push_back({encode_tile(source, 1, 0).value(), {}, 1, 0});
  const uint64_t failures = b.p.planes.store()->load_failures();
  EXPECT_EQ(t.apply(b.p, false), (Losses{0, 0}));
  EXPECT_EQ(b.p.planes.store()->load_failures(), failures) << "the tile was not loaded";
  EXPECT_EQ(b.p.height_at(600), 91.0f);
  EXPECT_EQ(b.p.surface_at(1023 + 511 * 1024), 6);
  EXPECT_EQ(b.p.height_at(601), 64.0f);
  EXPECT_EQ(b.p.height_at(5), 64.0f) << "the other tile is as it was";
}

// ---- big dabs captured a row at a time ------------------------------------------------------------
// A big dab's undo is captured a row at a time while its footprint is walked; the same dabs captured
// from their listed cells must close into the same step on twin projects, dense and paged, and
// undo and redo must give the terrain before and after byte for byte.

using brush_ops::DabSpot;

// Held for the whole run: `default_brushes` returns its brushes by value.
const brush::Brush& brush_no(size_t i) {
  static const std::vector<brush::Brush> all = brush::default_brushes();
  return all.at(i);
}

struct DabCase {
  const char* name;
  std::vector<DabSpot> dabs;
};

// Two and three overlapping dabs, dabs clipped at every edge and corner, rotated ones.
const std::vector<DabCase>& dab_cases() {
  static const std::vector<DabCase> cases = {
      {"two overlapping", {{510, 300, 260, 0.4f}, {300, 350, 280, 0.0f}}},
      {"three overlapping", {{400, 300, 200, 0.0f}, {560, 330, 210, 0.0f}, {480, 460, 190, 0.0f}}},
      {"clipped at the edges",
       {{-40, -30, 230, 0.0f}, {1060, 690, 240, 0.0f}, {1000, 20, 200, 0.0f}, {30, 650, 220, 0.0f}}},
      {"rotated", {{520, 300, 220, 0.7f}, {600, 420, 250, 2.3f}, {420, 380, 240, -1.1f}}},
  };
  return cases;
}

// Heights that vary cell by cell, so that a flatten moves each cell by its own amount and some
// cells by less than a float step.
void relief(TerrainProject& p) {
  std::mt19937 rng(7);
  for (uint64_t i = 0; i < p.cells(); ++i) {
    const float h = 40.0f + static_cast<float>(i % 997) * 0.05f + static_cast<float>(rng() % 1000) * 1e-3f;
    p.set_height_at(i, h);
  }
}

// One stroke of `dabs`: on `rows` the footprint is captured a row at a time and changed in place,
// on `listed` the dab's cells are gathered, captured and changed from the list.
struct Twin {
  UndoRedo rows_undo{100, uint64_t{1} << 30}, list_undo{100, uint64_t{1} << 30};
  uint64_t rows_dropped = 0, list_dropped = 0;
  Losses rows_lost, list_lost;

  void stroke(TerrainProject& rows, TerrainProject& listed, const std::vector<DabSpot>& dabs,
              const brush::Brush& brush, bool flatten) {
    rows_undo.begin_sparse(SparseTarget::heights());
    list_undo.begin_sparse(SparseTarget::heights());
    std::vector<CellWeight> scratch;
    for (const DabSpot& s : dabs) {
      brush_ops::footprint_rows(rows, s, brush, [&](uint64_t z, uint64_t x0, std::span<const float> w) {
        rows_undo.capture_row(rows, z, x0, w);
      });
      rows_dropped += flatten ? brush_ops::flatten_dab(rows, scratch, s, brush, {}, 50, 9.0f)
                              : brush_ops::raise_dab(rows, scratch, s, brush, {}, 6.0f);
      brush_ops::brush_cells(listed, scratch, s.x, s.z, s.radius, brush, {}, s.angle);
      list_undo.capture_scratch(listed, scratch);
      list_dropped += flatten ? brush_ops::flatten_scratch(listed, scratch, 50, 9.0f)
                              : brush_ops::raise_scratch(listed, scratch, 6.0f);
    }
    rows_undo.record_rect(0, 0, rows.width - 1, rows.depth - 1);
    list_undo.record_rect(0, 0, listed.width - 1, listed.depth - 1);
    rows_lost = rows_undo.end_stroke(rows);
    list_lost = list_undo.end_stroke(listed);
  }
};

const SparsePatch::Heights& heights_step(const UndoRedo& u) {
  return std::get<SparsePatch::Heights>(std::get<SparsePatch>(u.newest()->patch).v);
}

// Same cells, before and after values bit for bit; the first difference is named.
void expect_same_step(const SparsePatch::Heights& a, const SparsePatch::Heights& b, uint64_t width) {
  EXPECT_EQ(a.cells.size(), b.cells.size());
  const size_t n = std::min(a.cells.size(), b.cells.size());
  for (size_t i = 0; i < n; ++i) {
    const auto& p = a.cells[i];
    const auto& q = b.cells[i];
    ASSERT_TRUE(p.cell == q.cell && std::bit_cast<uint32_t>(p.before) == std::bit_cast<uint32_t>(q.before) &&
                std::bit_cast<uint32_t>(p.after) == std::bit_cast<uint32_t>(q.after))
        << "entry " << i << ": rows cell (" << p.cell % width << ", " << p.cell / width << ") " << p.before << " -> "
        << p.after << ", listed cell (" << q.cell % width << ", " << q.cell / width << ") " << q.before << " -> "
        << q.after;
  }
}

void drain_faults() {
  while (residency::take_fault()) {
  }
}

// The cells whose heights differ bit for bit between the two rectangles of a map `width` wide
// read from (0, 0): how many, and the first few; empty when none.
std::string height_differences(const std::vector<float>& a, const std::vector<float>& b, uint64_t width) {
  if (a.size() != b.size()) return "sizes differ";
  std::string out;
  uint64_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::bit_cast<uint32_t>(a[i]) == std::bit_cast<uint32_t>(b[i])) continue;
    if (++n <= 8) {
      out += " (" + std::to_string(i % width) + ", " + std::to_string(i / width) + ") " + std::to_string(a[i]) +
             " vs " + std::to_string(b[i]);
    }
  }
  return n == 0 ? out : std::to_string(n) + " cells differ:" + out;
}

TEST(RowCapture, ClosesIntoTheListedStepAndUndoesByteForByteDenseAndPaged) {
  const brush::Brush& hard = brush_no(1);
  const brush::Brush& soft = brush_no(0);
  for (const bool paged : {false, true}) {
    for (const DabCase& c : dab_cases()) {
      for (const bool flatten : {false, true}) {
        for (const brush::Brush* brush : {&hard, &soft}) {
          SCOPED_TRACE(std::string(c.name) + (paged ? ", paged" : ", dense") + (flatten ? ", flatten " : ", raise ") +
                       brush->name);
          const auto made = [&] {
            TerrainProject p = paged ? testing::paged_project(1100, 700) : TerrainProject::new_flat(1100, 700).value();
            relief(p);
            return p;
          };
          TerrainProject rows = made(), listed = made();
          const test::Slots before = encoded(rows);
          Twin t;
          t.stroke(rows, listed, c.dabs, *brush, flatten);
          EXPECT_EQ(t.rows_dropped, 0u);
          EXPECT_EQ(t.list_dropped, 0u);
          EXPECT_FALSE(t.rows_lost.any());
          EXPECT_FALSE(t.list_lost.any());
          const test::Slots after = encoded(rows);
          ASSERT_TRUE(after == encoded(listed)) << "both ways change the terrain alike";
          ASSERT_EQ(t.rows_undo.undo_count(), 1u);
          ASSERT_EQ(t.list_undo.undo_count(), 1u);
          expect_same_step(heights_step(t.rows_undo), heights_step(t.list_undo), rows.width);
          ASSERT_TRUE(t.rows_undo.undo(rows).has_value());
          EXPECT_TRUE(encoded(rows) == before) << "undo gives the terrain before the stroke";
          ASSERT_TRUE(t.rows_undo.redo(rows).has_value());
          EXPECT_TRUE(encoded(rows) == after) << "redo gives the terrain after it";
        }
      }
    }
  }
  drain_faults();
}

// A tile that cannot be read: both ways drop the same writes, leave the same cells out of the
// step as lost, and close into the same step of the readable cells, which undo restores.
TEST(RowCapture, AnUnreadableTileIsLeftOutAlikeByBothWays) {
  const brush::Brush& hard = brush_no(1);
  for (const DabCase& c : dab_cases()) {
    for (const bool flatten : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (flatten ? ", flatten" : ", raise"));
      const auto made = [] {
        TerrainProject p = testing::paged_project(1100, 700, {1});
        for (uint64_t z = 0; z < p.depth; ++z) {
          for (uint64_t x = 0; x < p.width; ++x) {
            if (x >= 512 && x < 1024 && z < 512) continue;  // the unreadable tile
            p.set_height_at(x + z * p.width, 40.0f + static_cast<float>((x * 7 + z) % 97) * 0.25f);
          }
        }
        drain_faults();
        return p;
      };
      TerrainProject rows = made(), listed = made();
      const std::vector<float> before = rows.heights_rect(0, 0, 1100, 700);
      Twin t;
      t.stroke(rows, listed, c.dabs, hard, flatten);
      EXPECT_GT(t.rows_dropped, 0u) << "every case meets the unreadable tile";
      EXPECT_EQ(t.rows_dropped, t.list_dropped);
      EXPECT_GT(t.rows_lost.cells, 0u);
      EXPECT_EQ(t.rows_lost, t.list_lost);
      EXPECT_EQ(height_differences(rows.heights_rect(0, 0, 1100, 700), listed.heights_rect(0, 0, 1100, 700), 1100),
                "");
      ASSERT_EQ(t.rows_undo.undo_count(), 1u);
      ASSERT_EQ(t.list_undo.undo_count(), 1u);
      expect_same_step(heights_step(t.rows_undo), heights_step(t.list_undo), rows.width);
      ASSERT_TRUE(t.rows_undo.undo(rows).has_value());
      EXPECT_EQ(height_differences(rows.heights_rect(0, 0, 1100, 700), before, 1100), "")
          << "undo gives the readable terrain before the stroke";
      drain_faults();
    }
  }
}

// The scratch file behind every tile but the resident one was emptied: the two overlapping dabs
// of the first case, the first across the unreadable tile.
TEST(RowCapture, ATruncatedScratchFileIsLeftOutAlikeByBothWays) {
  const brush::Brush& circle = brush_no(1);
  test::BrokenTile rows_side, listed_side;
  Twin t;
  t.stroke(rows_side.p, listed_side.p, dab_cases()[0].dabs, circle, false);
  EXPECT_GT(t.rows_dropped, 0u);
  EXPECT_EQ(t.rows_dropped, t.list_dropped);
  EXPECT_GT(t.rows_lost.cells, 0u);
  EXPECT_EQ(t.rows_lost, t.list_lost);
  ASSERT_EQ(t.rows_undo.undo_count(), 1u);
  ASSERT_EQ(t.list_undo.undo_count(), 1u);
  expect_same_step(heights_step(t.rows_undo), heights_step(t.list_undo), 1024);
  ASSERT_TRUE(t.rows_undo.undo(rows_side.p).has_value());
  EXPECT_EQ(rows_side.p.heights_rect(0, 0, 512, 512), std::vector<float>(512 * 512, 64.0f));
}

}  // namespace
}  // namespace quarrend::core
