// Whole-project differences: what is compared, the packed tile records and their delta form, the
// batched write-back, and the tiles that could not be read or decoded.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <iterator>
#include <vector>

#include "core/codec/zstd.hpp"
#include "core/edit/global_ops.hpp"
#include "core/edit/undo/capture.hpp"
#include "core/edit/undo/undo_redo.hpp"
#include "core/edit/lost_tiles.hpp"
#include "support/broken_tile.hpp"
#include "support/encoded_tiles.hpp"

namespace quarrend::core {
namespace {

// The result is taken with value() and no check, so the sizes passed in must be ones new_flat
// accepts. Expectations further down rely on a fresh map having every height at 64.
TerrainProject flat(uint64_t w, uint64_t d) { return TerrainProject::new_flat(w, d).value(); }

using test::encoded;
using test::Slots;

// A difference needs two projects of one size that differ somewhere, so the equal pair and the 40
// against 41 wide pair both give nullopt. push_diff passes that answer on and leaves the undo
// stack alone, so a change of nothing adds no step.
TEST(UndoDiff, NoneForOtherSizesOrEqualProjects) {
  TerrainProject a = flat(40, 30);
  EXPECT_EQ(UndoDiff::compute(a, a), std::nullopt);
  EXPECT_EQ(UndoDiff::compute(a, flat(41, 30)), std::nullopt);
  UndoRedo u(100, 268435456);
  EXPECT_EQ(u.push_diff(a, a), std::nullopt);
  EXPECT_EQ(u.undo_count(), 0u);
}

// The water level belongs to the project and not to a tile, so the patch carries no tiles, yet the
// step still needs a rect. It spans the map with inclusive corners, which for 40 by 30 cells end
// at 39 and 29. Applying with redo false writes the old level back into b.
TEST(UndoDiff, WaterLevelAloneSpansTheMapAndRestoresOnlyIt) {
  TerrainProject a = flat(40, 30);
  TerrainProject b = a.clone().value();
  b.water_level = 70;
  std::optional<UndoDiff> d = UndoDiff::compute(a, b);
  ASSERT_TRUE(d.has_value());
  EXPECT_TRUE(d->patch->tiles.empty());
  EXPECT_EQ(d->rect, (CellRect{0, 0, 39, 29}));
  EXPECT_FALSE(d->patch->apply(b, false).any());
  EXPECT_EQ(b.water_level, a.water_level);
}

// Heights are compared by bits. Compared as floats, the NaN in cell 5 would differ from its own
// copy, and the change from 0.0 to -0.0 in cell 6 would go unnoticed.
TEST(UndoDiff, BitsOfHeightsStackOrderAndEveryPlaneAreChanges) {
  TerrainProject a = flat(1000, 600);  // 2 × 2 tiles, the far ones 488 wide and 88 deep
  a.set_height_at(5, std::bit_cast<float>(0x7FC00001u));
  a.set_height_at(6, 0.0f);
  // This is the last cell of the map, x 999 and z 599, so the stack change falls in the far corner
  // tile and sets the lower right end of the rect.
  a.stack_grid_mut(LayerKind::Object).insert(999 + 599 * 1000, LayerStack{{1, 10}, {2, 20}});
  TerrainProject b = a.clone().value();
  b.set_height_at(6, -0.0f);
  // x 700 and z 550 both lie past 512, so this change shares the corner tile with the stack. The
  // water, fluid and biome changes are in row 0 at x 10 to 12 and belong to the first tile. The
  // two remaining tiles stay equal and get no record.
  b.set_surface_at(700 + 550 * 1000, 3);
  b.set_tile_water_at(10, 12);
  b.set_fluid_at(11, 1);
  b.set_biome_at(12, 4);
  b.stack_grid_mut(LayerKind::Object).insert(999 + 599 * 1000, LayerStack{{2, 20}, {1, 10}});
  std::optional<UndoDiff> d = UndoDiff::compute(a, b);
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->rect, (CellRect{6, 0, 999, 599}));
  ASSERT_EQ(d->patch->tiles.size(), 2u);
  TileChanges first = TileChanges::unpack(d->patch->tiles[0]).value();
  ASSERT_EQ(first.heights.size(), 1u) << "the NaN left as it was is no change";
  EXPECT_EQ(first.heights[0].cell, 6u);
  EXPECT_EQ(first.water.size(), 1u);
  EXPECT_EQ(first.fluid.size(), 1u);
  EXPECT_EQ(first.biome.size(), 1u);
  TileChanges last = TileChanges::unpack(d->patch->tiles[1]).value();
  EXPECT_TRUE(last.heights.empty() && last.water.empty());
  EXPECT_EQ(last.surface.size(), 1u);
  ASSERT_EQ(last.stacks.size(), 1u) << "the same instances in another order";
  EXPECT_EQ(last.stacks[0].kind, index_of(LayerKind::Object));
  // A changed stack is stored whole for both sides, two layers before and two after, because their
  // order has to come back as well.
  EXPECT_EQ(last.stacks[0].diff.layers.size(), 4u);

  TerrainProject live = b.clone().value();
  UndoRedo u(100, 268435456);
  // The difference is moved into the history here, so d must not be read after this line.
  u.push(std::move(*d));
  ASSERT_TRUE(u.undo(live).has_value());
  EXPECT_TRUE(encoded(live) == encoded(a));
  EXPECT_EQ(live.stack_at(LayerKind::Object, 999 + 599 * 1000)[0].id, 1);
  ASSERT_TRUE(u.redo(live).has_value());
  EXPECT_TRUE(encoded(live) == encoded(b));
  // As floats -0.0 and 0.0 compare equal, so the bits have to be read to see that redo brought the
  // sign back.
  EXPECT_EQ(std::bit_cast<uint32_t>(live.height_at(6)), 0x80000000u);
}

// Within a list the first entry keeps its cell and a later one holds its distance from the entry
// before it, so 5, 6, 100 becomes 5, 1, 94. Passing false adds the distances up again, 5 + 1 + 94
// being 100.
TEST(TileChanges, CellsAreStoredAsWrappingDeltasPerList) {
  TileChanges c;
  c.surface = {{5, 0, 1}, {6, 0, 1}, {100, 0, 1}};
  c.stacks.push_back({1, StackDiff{{{7, 0, 0}, {3, 0, 0}}, {}}});
  TileChanges::delta(c, true);
  EXPECT_EQ(c.surface[0].cell, 5u);
  EXPECT_EQ(c.surface[1].cell, 1u);
  EXPECT_EQ(c.surface[2].cell, 94u);
  // Cells may go backwards. 3 - 7 is stored as 4294967292, and adding 7 to that wraps round to 3
  // again, so a list needs no sorting before it is coded.
  EXPECT_EQ(c.stacks[0].diff.cells[1].cell, uint32_t(3 - 7));
  TileChanges::delta(c, false);
  EXPECT_EQ(c.surface[2].cell, 100u);
  EXPECT_EQ(c.stacks[0].diff.cells[1].cell, 3u);
}

// The layout is pinned byte by byte. Each list opens with an 8-byte count, low byte first. The
// cell entry is the cell number 9 in four bytes and then its two layer counts, 1 and 0, in four
// more. The layer takes two bytes, its id 4 and alpha 200, which makes 8 + 8 + 8 + 2 = 26 bytes.
TEST(TileChanges, RecordLayoutAndShortRecords) {
  StackDiff d{{{9, 1, 0}}, {{4, 200}}};
  const Bytes b = rec::encode_to_bytes(d);
  const Bytes expected = {1, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 4, 200};
  EXPECT_EQ(b, expected);
  // With the last byte gone the layer list still claims one entry but holds half of it, and
  // decoding has to fail instead of returning a partial record.
  EXPECT_FALSE(rec::decode_bytes<StackDiff>(ByteSpan(b).first(b.size() - 1)).has_value());
  EXPECT_FALSE(TileChanges::unpack(Bytes{1, 2, 3}).has_value());
}

// Every list of a record filled, with cells that go back (their differences wrap), float bits a
// comparison would not tell apart and two stack kinds.
TileChanges every_list() {
  TileChanges c;
  // Cell 2 after cell 3 makes the difference wrap, and 262143 is 512 * 512 - 1, the highest cell
  // index of a full tile.
  c.heights = {{3, std::bit_cast<float>(0x7FC00001u), -0.0f}, {2, 0.0f, 1.5f}, {262143, -64.0f, 319.0f}};
  // The entry for cell 70000 has equal values on both sides. Packing has to carry it through,
  // since leaving out unchanged cells is the work of the comparison and not of the record.
  c.surface = {{0, 0, 7}, {1, 255, 0}, {70000, 3, 3}};
  c.biome = {{5, 1, 2}};
  // The two entries touch both ends of the signed 16-bit range, -32768 as a value before and 32767
  // as a value after.
  c.water = {{9, int16_t(0x8000), -3}, {10, 62, 0x7FFF}};
  c.fluid = {{11, 0, 1}};
  // The layers of a diff lie in one flat list, and the counts in its cell entries say how many
  // belong to each side of a cell. Here 1 + 2 + 0 + 1 gives the four layers listed, so a change to
  // a count needs a matching change to the list.
  c.stacks.push_back({1, StackDiff{{{7, 1, 2}, {3, 0, 1}}, {{4, 200}, {4, 255}, {9, 1}, {2, 255}}}});
  c.stacks.push_back({5, StackDiff{{{40, 1, 0}}, {{16, 255}}}});
  return c;
}

// A frame holds the described record of its changes, cells as differences, and a frame of the
// described record reads back as those changes; any record cut short, or whose count claims more
// entries than it holds, is refused.
TEST(TileChanges, FramesHoldTheDescribedRecordBothWays) {
  const TileChanges c = every_list();
  TileChanges coded = every_list();
  TileChanges::delta(coded, true);
  const Bytes described = rec::encode_to_bytes(coded);
  const Bytes frame = TileChanges::pack(c).value();
  // pack must produce exactly the bytes that delta followed by the plain record encoder gives, so
  // the two ways of writing a record cannot drift apart unnoticed.
  EXPECT_EQ(zstd::decompress(frame, described.size()).value(), described);
  // This is the opposite direction, where a frame built without pack is read by unpack. The
  // comparison below uses encoded bytes, because comparing the NaN in the heights as a float would
  // fail even when it came back intact.
  const Result<TileChanges> back = TileChanges::unpack(zstd::compress(described).value());
  ASSERT_TRUE(back.has_value()) << back.error().to_string();
  EXPECT_EQ(rec::encode_to_bytes(*back), rec::encode_to_bytes(c));
  EXPECT_EQ(back->heights[0].cell, 3u);
  EXPECT_EQ(back->heights[1].cell, 2u);
  EXPECT_EQ(std::bit_cast<uint32_t>(back->heights[0].before), 0x7FC00001u);
  EXPECT_EQ(std::bit_cast<uint32_t>(back->heights[0].after), 0x80000000u);
  // Every prefix from the empty one up to one byte short is tried. Each is compressed afresh, so
  // the frame itself is whole and the refusal has to come from reading the record inside it.
  for (size_t n = 0; n < described.size(); ++n) {
    EXPECT_FALSE(TileChanges::unpack(zstd::compress(ByteSpan(described).first(n)).value()).has_value()) << n;
  }
  Bytes claims = described;
  // The heights list takes 8 bytes of count and 3 entries of 12 bytes, so the surface count starts
  // at byte 44. Setting its lowest and highest bytes turns 3 into 0x0F000000000000FF, far more
  // entries than the record could hold, and unpack must answer with an error.
  claims[8 + 3 * 12] = 0xFF;  // the surface list's count, past the three heights
  claims[8 + 3 * 12 + 7] = 0x0F;
  EXPECT_FALSE(TileChanges::unpack(zstd::compress(claims).value()).has_value());
}

// One height changes in each of 10 by 7 tiles, at x 3 and z 4 inside the tile, so that the patch
// has 70 records. Both directions are first checked on intact records, which leaves live equal to
// b before one record is spoiled.
TEST(PackedPatch, SeventyTilesInBatchesAndOneCorruptTileReported) {
  TerrainProject a = flat(512 * 10, 512 * 7);
  TerrainProject b = a.clone().value();
  for (uint64_t tz = 0; tz < 7; ++tz) {
    for (uint64_t tx = 0; tx < 10; ++tx) b.set_height_at(tx * 512 + 3 + (tz * 512 + 4) * b.width, 80.0f + tx);
  }
  std::optional<UndoDiff> d = UndoDiff::compute(a, b);
  ASSERT_TRUE(d.has_value());
  ASSERT_EQ(d->patch->tiles.size(), 70u);
  TerrainProject live = b.clone().value();
  EXPECT_FALSE(d->patch->apply(live, false).any());
  EXPECT_EQ(UndoDiff::compute(a, live), std::nullopt);
  EXPECT_FALSE(d->patch->apply(live, true).any());
  EXPECT_EQ(UndoDiff::compute(b, live), std::nullopt);

  // Records follow the tiles row by row, so index 33 is column 3 of row 3. Its new bytes cannot be
  // unpacked, and the loss is counted as one tile with no cells.
  d->patch->tiles[33] = Bytes{0x28, 0xB5, 0x2F, 0xFD, 1, 2};
  const Losses lost = d->patch->apply(live, false);
  EXPECT_EQ(lost, (Losses{0, 1}));
  // The column 3 tile keeps its changed height of 80 + 3 = 83, while its neighbour in column 4,
  // whose record comes later, is back at 64. One bad record therefore does not stop the rest of
  // the write.
  EXPECT_EQ(live.height_at(3 * 512 + 3 + (3 * 512 + 4) * live.width), 83.0f) << "tile 33 is left as it is";
  EXPECT_EQ(live.height_at(4 * 512 + 3 + (3 * 512 + 4) * live.width), 64.0f);
}

// The write-back as it was: every record turned into cell lists, each written cell by cell.
Losses per_cell_apply(const PackedPatch& patch, TerrainProject& p, bool redo) {
  Losses lost;
  for (const Bytes& frame : patch.tiles) {
    for (const SparsePatch& sp : TileChanges::into_patches(TileChanges::unpack(frame).value())) lost += sp.apply(p, redo);
  }
  return lost;
}

// A ragged 1100 × 700 map (3 × 2 tiles, the far ones 76 wide and 188 deep) changed in every plane
// and in stacks over four of its tiles, the bottom-right corner among them; the other two tiles
// stay as they were.
struct ChangedMap {
  TerrainProject before = flat(1100, 700);
  TerrainProject after = flat(1100, 700);
  ChangedMap() {
    for (uint64_t i = 0; i < after.cells(); ++i) {
      const uint64_t x = i % 1100, z = i / 1100;
      // Skipping x below 1024 in the lower row leaves its first two tiles untouched. The three
      // upper tiles and the bottom-right one remain, which is why the patch is expected to hold 4
      // records.
      if (z >= 512 && x < 1024) continue;
      if (x % 3 == 0) after.set_height_at(i, 70.0f + static_cast<float>(x % 50));
      if (x % 5 == 1) after.set_surface_at(i, static_cast<uint8_t>(1 + z % 7));
      if (z % 4 == 2) after.set_biome_at(i, 3);
      if ((x + z) % 9 == 0) after.set_tile_water_at(i, static_cast<int16_t>(60 + x % 5));
      if ((x + z) % 9 == 0) after.set_fluid_at(i, 1);
    }
    StackGrid& g = after.stack_grid_mut(LayerKind::Object);
    // Stepping by 37 scatters the added layers over rows and columns. The condition has to select
    // the same four tiles as the loop above, or the patch would gain a record for a tile that
    // should stay unchanged.
    for (uint32_t c = 0; c < 1100 * 700; c += 37) {
      if (c / 1100 < 512 || c % 1100 >= 1024) g.add_layer(c, 2, 200);
    }
  }
  // The map before the change in the form of the case: dense, or paged with every tile never
  // written (its tiles still read as the shared blank) under a budget of two tiles.
  static TerrainProject start(bool paged) {
    return paged ? TerrainProject::new_flat_auto(1100, 700, 2 * TileStore::kTileBytes).value().project : flat(1100, 700);
  }
};

// How a case writes the packed patch: in one call, or a share at a time with a budget of zero
// (one tile a share, each share checked to write exactly one) or of a frame.
enum class WriteBy { OneCall, ZeroBudgetShares, FrameShares };

// In the shared modes step is called until it reports the end, and the losses are read after that.
// With a zero budget the count of written tiles must grow by one per call, which shows that a
// spent budget still lets one tile through. Without that progress the loop would not end.
Losses write_packed(const PackedPatch& patch, TerrainProject& p, bool redo, WriteBy by) {
  if (by == WriteBy::OneCall) return patch.apply(p, redo);
  const std::chrono::nanoseconds budget =
      by == WriteBy::ZeroBudgetShares ? std::chrono::nanoseconds{0} : std::chrono::milliseconds(30);
  PackedWrite write(patch, redo);
  for (uint64_t shares = 1;; ++shares) {
    const bool done = write.step(p, budget);
    if (by == WriteBy::ZeroBudgetShares) EXPECT_EQ(write.tiles_written(), std::min<uint64_t>(shares, patch.tiles.size()));
    if (done) break;
    EXPECT_LT(shares, patch.tiles.size() + 1) << "a share writes at least one tile";
  }
  EXPECT_TRUE(write.done());
  EXPECT_EQ(write.tiles_written(), patch.tiles.size());
  return write.losses();
}

constexpr WriteBy kWriteModes[] = {WriteBy::OneCall, WriteBy::ZeroBudgetShares, WriteBy::FrameShares};

TEST(PackedPatch, TileByTileWriteBackGivesTheCellByCellResult) {
  test::TempDir dir;
  // The guard is set before a paged project is created and is destroyed before dir, because locals
  // go in reverse order.
  test::ScopedEnv xdg("XDG_DATA_HOME", dir.path().string());
  const ChangedMap map;
  std::optional<UndoDiff> d = UndoDiff::compute(map.before, map.after);
  ASSERT_TRUE(d.has_value());
  ASSERT_EQ(d->patch->tiles.size(), 4u);
  const Slots before = encoded(map.before), after = encoded(map.after);
  struct Case {
    WriteBy by;
    bool paged;
  };
  std::vector<Case> cases;
  // Every write mode runs on a dense and on a paged map, six cases in all.
  for (const WriteBy by : kWriteModes) cases.insert(cases.end(), {{by, false}, {by, true}});
  for (const auto [by, paged] : cases) {
    SCOPED_TRACE(::testing::Message() << (paged ? "paged" : "dense") << ", write mode " << static_cast<int>(by));
    TerrainProject live = ChangedMap::start(paged);
    TerrainProject reference = ChangedMap::start(paged);
    ASSERT_EQ(live.is_paged(), paged);
    // Tile 2, 1 is the bottom-right corner, which the patch changes. It still reads as the blank
    // here, so the redo has to give it contents of its own without changing other tiles that read
    // as blank.
    if (paged) ASSERT_TRUE(live.planes.store()->reads_as_blank(2, 1));
    EXPECT_FALSE(write_packed(*d->patch, live, true, by).any());
    EXPECT_FALSE(per_cell_apply(*d->patch, reference, true).any());
    EXPECT_TRUE(encoded(live) == after) << "redone";
    EXPECT_TRUE(encoded(reference) == after);
    EXPECT_FALSE(write_packed(*d->patch, live, false, by).any());
    EXPECT_FALSE(per_cell_apply(*d->patch, reference, false).any());
    EXPECT_TRUE(encoded(live) == before) << "undone";
    EXPECT_TRUE(encoded(reference) == before);
    if (paged) {
      // The height range follows the tiles written: back to the blank map's alone.
      const std::optional<MinMax> range = live.planes.store()->folded_min_max();
      ASSERT_TRUE(range.has_value());
      // The redo raised heights to as much as 70 + 49 = 119. A maximum of 64 after the undo shows
      // that the range is folded from the present tiles and keeps nothing from the earlier write.
      EXPECT_EQ(range->max, 64.0f);
    }
  }
}

// Both maps start in the changed state and lose the same tiles before the undo is written. The two
// ways of writing must then report equal losses, counted in cells since the records themselves can
// be read.
TEST(PackedPatch, TilesThatCannotBeWrittenLoseWhatTheCellByCellWriteLost) {
  test::TempDir dir;
  test::ScopedEnv xdg("XDG_DATA_HOME", dir.path().string());
  const ChangedMap map;
  std::optional<UndoDiff> d = UndoDiff::compute(map.before, map.after);
  ASSERT_TRUE(d.has_value());
  for (const WriteBy by : kWriteModes) {
    SCOPED_TRACE(::testing::Message() << "write mode " << static_cast<int>(by));
    TerrainProject live = map.after.clone().value();
    TerrainProject reference = map.after.clone().value();
    test::lose_tiles_but_first(live);
    const Losses lost = write_packed(*d->patch, live, false, by);
    test::lose_tiles_but_first(reference);
    const Losses reference_lost = per_cell_apply(*d->patch, reference, false);
    EXPECT_GT(lost.cells, 0u);
    EXPECT_EQ(lost, reference_lost);
    // Cell 1 lies in the first tile and has x % 5 == 1, so the map's setup wrote its surface. Its
    // return shows that losing other tiles does not stop the write.
    EXPECT_EQ(live.surface_at(1), map.before.surface_at(1)) << "the resident tile is written";
  }
}

TEST(UndoDiff, UnreadableTileIsLeftOutAndTold) {
  test::BrokenTile broken;
  TerrainProject changed = flat(1024, 600);
  changed.set_height_at(3, 90.0f);
  // Cell 600 is x 600 in row 0, past the first tile's 512 columns. Its change cannot be compared,
  // so it must appear neither in the patch nor in the rect, which ends up covering cell 3 alone.
  changed.set_height_at(600, 90.0f);  // in the tile that cannot be read
  Losses lost;
  std::optional<UndoDiff> d = UndoDiff::compute(broken.p, changed, &lost);
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(lost.cells, 0u);
  EXPECT_GE(lost.tiles, 1u) << "every tile that had to come from the truncated scratch file";
  EXPECT_EQ(d->patch->tiles.size(), 1u);
  EXPECT_EQ(d->rect, (CellRect{3, 0, 3, 0}));
}

// ---- the other patch kinds ----------------------------------------------------------------------

TEST(Patch, StacksEntriesRestoreInOrderAndCreateNoGrid) {
  TerrainProject p = flat(40, 40);
  std::vector<LayerInst> nine;
  for (uint8_t i = 1; i <= 9; ++i) nine.push_back({i, static_cast<uint8_t>(i * 10)});
  StackDiff d;
  // An entry names the cell, its layer count before and its layer count after. Cell 1 owns the
  // first three layers and cell 2 the nine that follow, so layers must be appended in the order of
  // the entries.
  d.cells = {{1, 3, 0}, {2, 9, 0}};
  d.layers = {{1, 5}, {2, 6}, {3, 7}};
  d.layers.insert(d.layers.end(), nine.begin(), nine.end());
  SparsePatch s{SparsePatch::Stacks{d, {}, index_of(LayerKind::Resource)}};
  (void)s.apply(p, true);
  EXPECT_FALSE(p.stacks[index_of(LayerKind::Resource)].allocated()) << "clearing empty cells creates no grid";
  (void)s.apply(p, false);
  const StackSpan one = p.stack_at(LayerKind::Resource, 1);
  ASSERT_EQ(one.size(), 3u);
  EXPECT_EQ(one[2], (LayerInst{3, 7}));
  EXPECT_EQ(p.stack_at(LayerKind::Resource, 2).size(), 9u);
  (void)s.apply(p, true);
  EXPECT_TRUE(p.stack_at(LayerKind::Resource, 1).empty());
}

// An entry tells whether the cell already had layer 3 and with which alpha. Redo sets cell 0 to
// 255 and adds the layer to cell 1. Undo needs the flag to tell the two apart, putting 40 back in
// cell 0 and taking the layer out of cell 1 again.
TEST(Patch, GlobalLayerUndoRestoresAlphasAndRedoRepeats) {
  TerrainProject p = flat(10, 10);
  StackGrid& g = p.stack_grid_mut(LayerKind::GroundCover);
  g.insert(0, LayerStack{{3, 40}});
  g.insert(1, LayerStack{{1, 9}});
  SparsePatch add{SparsePatch::GlobalLayer{{{0, true, 40}, {1, false, 0}}, {}, 0, 3, false}};
  (void)add.apply(p, true);
  EXPECT_EQ(p.stack_at(LayerKind::GroundCover, 0)[0], (LayerInst{3, 255}));
  EXPECT_EQ(p.stack_at(LayerKind::GroundCover, 1).size(), 2u);
  (void)add.apply(p, false);
  EXPECT_EQ(p.stack_at(LayerKind::GroundCover, 0)[0], (LayerInst{3, 40}));
  EXPECT_EQ(p.stack_at(LayerKind::GroundCover, 1).size(), 1u);

  g.insert(2, LayerStack{{3, 70}, {1, 1}});
  // For a removal the entry also carries the place the layer had, here 0. Without it, undo could
  // not know that the layer belongs in front of the one that stayed.
  SparsePatch removal{SparsePatch::GlobalLayer{{{2, true, 70, 0}}, {}, 0, 3, true}};
  (void)removal.apply(p, true);
  EXPECT_EQ(p.stack_at(LayerKind::GroundCover, 2).size(), 1u);
  (void)removal.apply(p, false);
  const StackSpan back = p.stack_at(LayerKind::GroundCover, 2);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0], (LayerInst{3, 70})) << "re-added in its old place with its old alpha";
  EXPECT_EQ(back[1], (LayerInst{1, 1}));
}

TEST(Patch, UndoneWholeMapRemovalPutsTheLayerBackInItsPlace) {
  struct Case {
    const char* name;
    LayerStack before;
  };
  const Case cases[] = {
      {"alone", LayerStack{{4, 90}}},
      {"first", LayerStack{{4, 90}, {1, 10}, {2, 20}}},
      {"middle", LayerStack{{1, 10}, {4, 90}, {2, 20}}},
      {"last", LayerStack{{1, 10}, {2, 20}, {4, 90}}},
  };
  TerrainProject p = flat(8, 8);
  StackGrid& g = p.stack_grid_mut(LayerKind::Object);
  for (uint32_t k = 0; k < std::size(cases); ++k) g.insert(k, cases[k].before);
  // The count of changes below must equal the number of cases, so this cell proves that a removal
  // lists just the cells that held layer 4.
  g.insert(7, LayerStack{{1, 10}});  // without the layer: not listed, left alone
  UndoRedo u(100, 268435456);
  ChangeList<LayerChange> rm = global_ops::apply_global_layer(p, LayerKind::Object, 4, true, {});
  ASSERT_EQ(rm.changes.size(), std::size(cases));
  u.push_global_stack(static_cast<uint8_t>(index_of(LayerKind::Object)), CellRect{0, 0, 7, 7}, 4, true,
                      std::move(rm.changes));
  // The second round undoes a removal that was made by redo, so the recorded places and alphas
  // have to survive being used once.
  for (int round = 0; round < 2; ++round) {
    (void)u.undo(p);
    for (uint32_t k = 0; k < std::size(cases); ++k) {
      const StackSpan now = p.stack_at(LayerKind::Object, k);
      EXPECT_EQ(std::vector<LayerInst>(now.begin(), now.end()),
                std::vector<LayerInst>(cases[k].before.begin(), cases[k].before.end()))
          << cases[k].name << ", round " << round;
    }
    EXPECT_EQ(p.stack_at(LayerKind::Object, 7).size(), 1u);
    (void)u.redo(p);
    EXPECT_TRUE(p.stack_at(LayerKind::Object, 0).empty());
    EXPECT_EQ(p.stack_at(LayerKind::Object, 2).size(), 2u);
  }
}

// The rect spans the objects' cells and is clamped to the map, so x -5 becomes 0 while z stays 10.
// With no objects on either side it falls back to the first cell.
TEST(Patch, PlacedRectClampsAndUndoReplacesTheList) {
  PlacedPatch none;
  EXPECT_EQ(none.rect(100, 100), (CellRect{0, 0, 0, 0}));
  PlacedPatch one{{}, {PlacedObject{0, -5, 10, 0, 0}}};
  EXPECT_EQ(one.rect(100, 100), (CellRect{0, 10, 0, 10}));
  TerrainProject p = flat(100, 100);
  UndoRedo u(100, 268435456);
  u.push_placed({}, {});
  EXPECT_EQ(u.undo_count(), 0u);
  u.push_placed({PlacedObject{0, 1, 1, 0, 0}}, {PlacedObject{0, 1, 1, 0, 1}});
  EXPECT_EQ(u.undo_count(), 1u) << "a rotation alone is a change";
  EXPECT_EQ(patch_bytes(u.newest()->patch), 40u);
  const std::optional<StepResult> r = u.undo(p);
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(r->placed_changed);
  // The map held no placed objects before this undo. One is there now because undo puts in the
  // whole old list and does not look for an object to edit.
  EXPECT_EQ(p.placed_objects.size(), 1u);
  EXPECT_EQ(p.placed_objects[0].rotation, 0);
}

// A journal entry holds the cell, water before and after, then fluid before and after. A change of
// fluid alone gives alternative 1, a change of both gives 2, and an entry with equal pairs pushes
// nothing.
TEST(UndoRedo, WaterJournalsPushWaterBeforeFluid) {
  struct Case {
    std::vector<WaterEdit> journal;
    size_t index;  // Patch alternative, or 99 for nothing pushed
  };
  const std::vector<Case> cases = {
      {{{3, 5, 5, 0, 1}}, 1},
      {{{3, 5, 9, 0, 1}}, 2},
      {{{3, 5, 5, 1, 1}}, 99},
  };
  for (const Case& c : cases) {
    UndoRedo u(100, 268435456);
    u.push_water_cells({0, 0, 9, 9}, c.journal);
    if (c.index == 99) {
      EXPECT_EQ(u.undo_count(), 0u);
      continue;
    }
    ASSERT_EQ(u.undo_count(), 1u);
    EXPECT_EQ(u.newest()->patch.index(), c.index);
  }
  TerrainProject p = flat(10, 10);
  p.set_tile_water_at(3, 9);
  p.set_fluid_at(3, 1);
  UndoRedo u(100, 268435456);
  const std::vector<WaterEdit> j = {{3, 5, 9, 0, 1}};
  u.push_water_cells({3, 0, 3, 0}, j);
  const std::optional<StepResult> r = u.undo(p);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->rect, (CellRect{3, 0, 3, 0}));
  EXPECT_EQ(p.tile_water_at(3), 5);
  EXPECT_EQ(p.fluid_at(3), 0);
  // A step with no patches still counts as a step. Undo answers with a result and the rect of the
  // first cell, not with nullopt.
  u.push(Patch{std::vector<SparsePatch>{}});
  EXPECT_EQ(u.undo(p)->rect, (CellRect{0, 0, 0, 0}));
}

}  // namespace
}  // namespace quarrend::core
