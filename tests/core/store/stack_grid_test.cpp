/*
 * Tests a grid of layer stacks that is cut into blocks of 16 by 16 cells, where a cell's index is
 * x + z * width. A block is empty, sparse (Few), dense or uniform, and changes form as cells are
 * written or compact_uniform and settle_blocks run. The tests watch the form, the stacks read back
 * and entries(), the count of cells with a non-empty stack, because these must agree after every
 * change. The last part runs random operations on a grid and on a std::map side by side and
 * compares the two.
 */
#include "core/store/stack_grid.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "support/temp_dir.hpp"

namespace quarrend::core {
namespace {

using Stack = std::vector<LayerInst>;
using Form = Block::Form;

Stack to_vec(StackSpan s) { return {s.begin(), s.end()}; }

// Ids count up from first_id, so make_stack(3) holds ids 1, 2 and 3. Stacks of different length
// therefore differ, and a mixed-up cell shows in a comparison.
Stack make_stack(size_t n, uint8_t first_id = 1, uint8_t alpha = 200) {
  Stack s;
  for (size_t k = 0; k < n; ++k) s.push_back({static_cast<uint8_t>(first_id + k), alpha});
  return s;
}

LayerStack owned(const Stack& s) { return LayerStack(std::span<const LayerInst>(s)); }

StackGrid sized(uint32_t w, uint32_t d) {
  StackGrid g;
  g.fit(w, d);
  return g;
}

uint32_t cell_of(const StackGrid& g, uint32_t x, uint32_t z) { return x + z * g.width(); }

// locate gives the block index first and the position inside the block second. The tests call this
// only once the blocks have been allocated.
Form form_at(const StackGrid& g, uint32_t cell) { return g.blocks()[g.locate(cell).first].form(); }

TEST(StackGrid, FreshGridReadsEmptyAndNoOpWritesAllocateNothing) {
  StackGrid g = sized(100, 50);
  EXPECT_TRUE(g.get(0).empty());
  EXPECT_TRUE(g.get(4999).empty());
  // An index outside the grid reads as an empty stack and is not an error.
  EXPECT_TRUE(g.get(0xFFFFFFFFu).empty());
  g.remove_layer(10, 3);
  g.insert(10, LayerStack{});
  EXPECT_FALSE(g.allocated());
  EXPECT_EQ(g.entries(), 0u);
  size_t yielded = 0;
  // The + 1 makes a yielded cell count even if its stack is empty.
  for (const GridCell& c : g.iter()) yielded += c.stack.size() + 1;
  EXPECT_EQ(yielded, 0u);
}

TEST(StackGrid, FirstWriteAllocatesEveryBlockEmpty) {
  StackGrid g = sized(40, 37);
  g.add_layer(cell_of(g, 39, 36), 1, 10);
  // Partial blocks at the edges count as blocks: 40 columns and 37 rows both need 3, so there are
  // 9. Cell (39, 36) lies in the last one.
  EXPECT_EQ(g.blocks_per_row(), 3u);
  EXPECT_EQ(g.blocks().size(), 9u);
  EXPECT_EQ(g.entries(), 1u);
  EXPECT_EQ(to_vec(g.get(cell_of(g, 39, 36))), (Stack{{1, 10}}));
  EXPECT_EQ(form_at(g, 0), Form::Empty);
}

// A loader settles the blocks of its rectangle: a block of 256 equal short stacks turns uniform
// and holds no heap; sparse and dense blocks answer at least their payload, more with spilled
// stacks; blocks outside the rectangle are neither changed nor counted.
TEST(StackGrid, SettleBlocksCompactsAndCountsOnlyItsRectangle) {
  StackGrid g = sized(64, 16);
  g.allocate_blocks();
  int64_t entries = 0;
  // put changes the cell but leaves the grid's entry count alone and returns the difference. The
  // sum is applied once through adjust_entries; without that call entries() would not match the
  // blocks.
  for (uint32_t i = 0; i < 256; ++i) entries += g.put(cell_of(g, i % 16, i / 16), owned(make_stack(1)));
  // Stacks of one and two layers alternate, so this block is full but cannot become uniform.
  for (uint32_t i = 0; i < 256; ++i) entries += g.put(cell_of(g, 16 + i % 16, i / 16), owned(make_stack(1 + i % 2)));
  entries += g.put(cell_of(g, 33, 3), owned(make_stack(1)));
  entries += g.put(cell_of(g, 49, 3), owned(make_stack(12)));
  g.adjust_entries(entries);
  ASSERT_EQ(form_at(g, cell_of(g, 0, 0)), Form::Dense);

  // The arguments are first column, width, first row and height. The result is the heap use of the
  // blocks settled, 0 for a uniform block.
  EXPECT_EQ(g.settle_blocks(0, 16, 0, 16), 0u);
  EXPECT_EQ(form_at(g, cell_of(g, 0, 0)), Form::Uniform);
  const uint64_t dense = g.settle_blocks(16, 16, 0, 16);
  EXPECT_EQ(form_at(g, cell_of(g, 16, 0)), Form::Dense);
  EXPECT_GE(dense, sizeof(DenseBlock));
  const uint64_t few = g.settle_blocks(32, 16, 0, 16);
  EXPECT_GT(few, sizeof(FewCell));
  EXPECT_LT(few, dense);
  // Twelve instances live in a spill item and on the heap past the eighth.
  EXPECT_GT(g.settle_blocks(48, 16, 0, 16), few + 12 * sizeof(LayerInst));
  // The whole row must give the sum of its parts, with 0 from the uniform block. It also shows
  // that settling blocks a second time gives the same answer.
  EXPECT_EQ(g.settle_blocks(0, 64, 0, 16), dense + few + g.settle_blocks(48, 16, 0, 16));
  EXPECT_EQ(to_vec(g.get(cell_of(g, 5, 5))), make_stack(1));
  EXPECT_EQ(g.entries(), 514u);
}

TEST(StackGrid, AddLayerRaisesAlphaOnlyAndKeepsPosition) {
  struct Case {
    uint8_t id, alpha;
    Stack expect;
  };
  const Case cases[] = {
      {2, 50, {{1, 100}, {2, 90}, {3, 100}}},   // lower alpha: unchanged
      {2, 250, {{1, 100}, {2, 250}, {3, 100}}}, // higher alpha: raised in place
      {4, 7, {{1, 100}, {2, 90}, {3, 100}, {4, 7}}},
  };
  for (const Case& c : cases) {
    StackGrid g = sized(16, 16);
    g.insert(5, owned({{1, 100}, {2, 90}, {3, 100}}));
    g.add_layer(5, c.id, c.alpha);
    EXPECT_EQ(to_vec(g.get(5)), c.expect) << int(c.id) << "/" << int(c.alpha);
    EXPECT_EQ(g.entries(), 1u);
  }
}

TEST(StackGrid, RemoveLayerRemovesEveryInstanceOfTheId) {
  StackGrid g = sized(16, 16);
  g.insert(3, owned({{4, 1}, {7, 2}, {4, 3}, {9, 4}}));
  g.remove_layer(3, 4);
  EXPECT_EQ(to_vec(g.get(3)), (Stack{{7, 2}, {9, 4}}));
  g.remove_layer(3, 7);
  // Removing the last layer empties the cell, which lowers the entry count and returns the block
  // to the empty form.
  g.remove_layer(3, 9);
  EXPECT_TRUE(g.get(3).empty());
  EXPECT_EQ(g.entries(), 0u);
  EXPECT_EQ(form_at(g, 3), Form::Empty);
}

TEST(StackGrid, UpdateReturnsTheFunctionsResultAndStoresTheStack) {
  StackGrid g = sized(20, 20);
  const size_t n = g.update(7, [](LayerStack& s) {
    s.push_back({5, 60});
    return s.size();
  });
  EXPECT_EQ(n, 1u);
  // A stack left empty by the function clears the cell, so it is no longer counted as an entry.
  g.update(7, [](LayerStack& s) { s.clear(); });
  EXPECT_TRUE(g.get(7).empty());
  EXPECT_EQ(g.entries(), 0u);
}

TEST(StackGrid, SparseBlockTurnsDenseAtThe33rdCellAndBackBelow8) {
  StackGrid g = sized(32, 32);
  for (uint8_t i = 0; i < 32; ++i) g.add_layer(cell_of(g, i % 16, i / 16), 1, 255);
  EXPECT_EQ(form_at(g, 0), Form::Few);
  // The first 32 cells fill two block rows and still fit the sparse form; this one in the third
  // row is the 33rd.
  g.add_layer(cell_of(g, 0, 2), 1, 255);
  EXPECT_EQ(form_at(g, 0), Form::Dense);
  EXPECT_EQ(g.entries(), 33u);
  // Clear in an order unrelated to the cell order; the block stays dense down to 8 cells.
  std::vector<uint32_t> cells;
  for (uint32_t i = 0; i < 32; ++i) cells.push_back(cell_of(g, i % 16, i / 16));
  cells.push_back(cell_of(g, 0, 2));
  std::mt19937 rng(7);
  std::shuffle(cells.begin(), cells.end(), rng);
  // 33 - 25 leaves 8 cells, still dense; the next removal leaves 7 and turns the block sparse. The
  // wide gap between the limits, over 32 up and under 8 down, keeps a block from changing form on
  // every write near one of them.
  for (size_t k = 0; k < 25; ++k) g.insert(cells[k], LayerStack{});
  EXPECT_EQ(g.blocks()[0].len(), 8u);
  EXPECT_EQ(form_at(g, 0), Form::Dense);
  g.insert(cells[25], LayerStack{});
  EXPECT_EQ(form_at(g, 0), Form::Few);
  // The sparse block lists the survivors in ascending in-block order.
  const FewBlock& few = *g.blocks()[0].few();
  ASSERT_EQ(few.cells.size(), 7u);
  for (size_t k = 1; k < 7; ++k) EXPECT_LT(few.cells[k - 1].index, few.cells[k].index);
  for (size_t k = 26; k < cells.size(); ++k) EXPECT_EQ(to_vec(g.get(cells[k])), (Stack{{1, 255}}));
  EXPECT_EQ(g.entries(), 7u);
}

TEST(StackGrid, UniformBlockKeepsItsOwnStackAndTurnsDenseOnAnyOther) {
  StackGrid g = sized(32, 16);
  const Stack two = {{3, 200}, {5, 100}};
  for (uint32_t z = 0; z < 16; ++z) {
    for (uint32_t x = 0; x < 16; ++x) g.insert(cell_of(g, x, z), owned(two));
  }
  g.compact_uniform();
  ASSERT_EQ(form_at(g, 0), Form::Uniform);
  EXPECT_EQ(g.entries(), 256u);
  // Writing the stack that the block already shares changes nothing, so the uniform form can stay.
  g.insert(cell_of(g, 4, 4), owned(two));
  EXPECT_EQ(form_at(g, 0), Form::Uniform);
  // A single differing cell, even an empty one, cannot be held by a shared stack. The block is
  // spread out into 256 cells, of which 255 remain filled.
  g.insert(cell_of(g, 4, 4), LayerStack{});
  EXPECT_EQ(form_at(g, 0), Form::Dense);
  EXPECT_EQ(g.blocks()[0].len(), 255u);
  EXPECT_EQ(g.entries(), 255u);
  EXPECT_EQ(to_vec(g.get(cell_of(g, 5, 4))), two);
}

TEST(StackGrid, CompactionMakesOnlyShortIdenticalStacksUniform) {
  struct Case {
    size_t stack_len;
    Form expect;
  };
  // Uniform blocks hold stacks of at most two layers. With three, equal stacks stay dense, and
  // their content must survive the compaction attempt unchanged.
  for (const Case& c : {Case{1, Form::Uniform}, Case{2, Form::Uniform}, Case{3, Form::Dense}}) {
    StackGrid g = sized(16, 16);
    for (uint32_t cell = 0; cell < 256; ++cell) g.insert(cell, owned(make_stack(c.stack_len)));
    g.compact_uniform();
    EXPECT_EQ(form_at(g, 0), c.expect) << c.stack_len;
    EXPECT_EQ(g.entries(), 256u);
    for (uint32_t cell = 0; cell < 256; ++cell) ASSERT_EQ(to_vec(g.get(cell)), make_stack(c.stack_len));
  }
  // Different alphas somewhere keep the block dense.
  StackGrid g = sized(16, 16);
  for (uint32_t cell = 0; cell < 256; ++cell) g.add_layer(cell, 1, cell == 200 ? 9 : 10);
  g.compact_uniform();
  EXPECT_EQ(form_at(g, 0), Form::Dense);
}

TEST(StackGrid, FitKeepsContentAtTheSameSizeAndResetsAnEmptiedGrid) {
  StackGrid g = sized(100, 100);
  g.add_layer(123, 2, 50);
  // Fitting to the current size must leave the stacks alone. A new size is accepted only once the
  // grid is empty, since the same index would mean another cell under a new width.
  g.fit(100, 100);
  EXPECT_EQ(to_vec(g.get(123)), (Stack{{2, 50}}));
  g.remove_layer(123, 2);
  g.fit(33, 7);
  EXPECT_FALSE(g.allocated());
  EXPECT_EQ(g.blocks_per_row(), 3u);
  // This is 2^64 / 33 rounded up, the factor that lets a division by the width be done as a
  // multiplication. For width 1 the same formula wraps round to 0, as 2^64 does not fit in 64
  // bits.
  EXPECT_EQ(g.width_reciprocal(), UINT64_MAX / 33 + 1);
  g.fit(1, 10);
  EXPECT_EQ(g.width_reciprocal(), 0u);
}

TEST(StackGridDeathTest, ResizingAGridThatHoldsStacksStopsWithACrashReport) {
  test::TempDir data;
  test::ScopedEnv xdg("XDG_DATA_HOME", data.path().string());
  StackGrid g = sized(20, 20);
  g.add_layer(3, 1, 1);
  // The statement dies in a child process, so the parent can go on and look for the report left on
  // disk. One column more is enough to trigger it while a single stack is stored.
  EXPECT_DEATH(g.fit(21, 20), "panicked at .*stack_grid\\.cpp:[0-9]+:[0-9]+:\npiles non vides lors d'un changement de dimensions");
  const std::filesystem::path reports = data / "Quarrend" / "crash-reports";
  ASSERT_TRUE(std::filesystem::is_directory(reports));
  EXPECT_FALSE(std::filesystem::is_empty(reports));
}

TEST(StackGrid, SplitDividesExactlyForAnyWidth) {
  std::mt19937 rng(3);
  const uint32_t widths[] = {1, 2, 3, 7, 16, 100, 511, 512, 1000, 4097, 65535, 65536, 1u << 20, 0x7FFFFFFFu,
                             0xFFFFFFFFu};
  for (uint32_t w : widths) {
    StackGrid g = sized(w, 1);
    // Includes both sides of the first row break and the largest indices, where a rounded
    // reciprocal would go wrong first. The indices need not lie in the grid; plain / and % give
    // the expected values.
    std::vector<uint32_t> cells = {0, 1, w - 1, w, 0xFFFFFFFFu, 0xFFFFFFFEu};
    for (int k = 0; k < 2000; ++k) cells.push_back(static_cast<uint32_t>(rng()));
    for (uint32_t c : cells) {
      const auto [x, z] = g.split(c);
      ASSERT_EQ(z, c / w) << "w=" << w << " c=" << c;
      ASSERT_EQ(x, c % w) << "w=" << w << " c=" << c;
    }
  }
}

TEST(StackGrid, WidthOneMapsEveryIndexToColumnZero) {
  StackGrid g = sized(1, 40);
  g.add_layer(33, 1, 1);
  // With one column the index is the row itself, so cell 33 must split into (0, 33). The
  // reciprocal is 0 at this width and cannot give that by multiplication.
  EXPECT_EQ(g.split(33), (std::pair<uint32_t, uint32_t>{0, 33}));
  std::vector<uint32_t> keys;
  for (uint32_t k : g.keys()) keys.push_back(k);
  EXPECT_EQ(keys, std::vector<uint32_t>{33});
}

TEST(StackGrid, IterRectYieldsTheCellsInsideOnceEach) {
  StackGrid g = sized(40, 37);
  for (uint32_t z = 0; z < 37; ++z) {
    for (uint32_t x = 0; x < 40; ++x) {
      // One cell in four is filled. The four full blocks get 64 cells and turn dense, while the
      // cut-off blocks at the right and bottom get 10 to 32 and stay sparse, so the iterator meets
      // both forms.
      if ((x * 7 + z * 3) % 4 == 0) g.add_layer(cell_of(g, x, z), 1, static_cast<uint8_t>(x + z));
    }
  }
  struct Rect {
    uint32_t x0, w, z0, h;
  };
  // Besides ordinary areas the list has one across a corner of four blocks, one that runs past the
  // grid, a single last cell, one of width 0, one that starts outside, and one with sizes close to
  // 2^32.
  const Rect rects[] = {{3, 5, 2, 4}, {15, 2, 15, 2}, {0, 40, 0, 37}, {30, 50, 30, 50}, {39, 1, 36, 1},
                        {10, 0, 3, 9}, {100, 4, 0, 4}, {0, 0xFFFFFFF0u, 20, 0xFFFFFFF0u}};
  for (const Rect& r : rects) {
    std::set<uint32_t> expect;
    for (uint32_t z = 0; z < 37; ++z) {
      for (uint32_t x = 0; x < 40; ++x) {
        // The sums need 64 bits: 20 + 0xFFFFFFF0 would wrap to 4 in 32 bits, and the expected set
        // for the last rectangle would be empty.
        const bool inside = x >= r.x0 && uint64_t{x} < uint64_t{r.x0} + r.w && z >= r.z0 && uint64_t{z} < uint64_t{r.z0} + r.h;
        if (inside && !g.get(cell_of(g, x, z)).empty()) expect.insert(cell_of(g, x, z));
      }
    }
    std::vector<uint32_t> got;
    for (const GridCell& c : g.iter_rect(r.x0, r.w, r.z0, r.h)) {
      got.push_back(c.cell);
      EXPECT_EQ(to_vec(c.stack), to_vec(g.get(c.cell)));
    }
    EXPECT_EQ(std::set<uint32_t>(got.begin(), got.end()), expect) << r.x0 << "," << r.z0;
    EXPECT_EQ(got.size(), expect.size()) << "a cell was yielded twice";
  }
}

TEST(StackGrid, ReplacingASpilledStackReusesItsItem) {
  StackGrid g = sized(16, 16);
  g.insert(9, owned(make_stack(5)));
  // The reference stays usable only while the block keeps its sparse form, so the test never fills
  // more than two cells.
  const FewBlock& few = *g.blocks()[0].few();
  const uint32_t before = few.cells[0].slot.spill_index();
  g.insert(9, owned(make_stack(12, 20)));
  EXPECT_EQ(few.cells[0].slot.spill_index(), before);
  EXPECT_EQ(few.spill.items.size(), 1u);
  EXPECT_EQ(to_vec(g.get(9)), make_stack(12, 20));
  // A released item is handed to the next long stack of the block.
  g.insert(9, owned(make_stack(1)));
  EXPECT_EQ(few.spill.free, std::vector<uint32_t>{before});
  g.insert(10, owned(make_stack(4)));
  EXPECT_TRUE(few.spill.free.empty());
  EXPECT_EQ(few.spill.items.size(), 1u);
}

TEST(StackGrid, SettingACellFromItsOwnStackIsSafeInEveryForm) {
  // Block::set receives a view of the stack it is about to replace.
  for (Form target : {Form::Few, Form::Dense}) {
    Block b;
    // Three cells keep the block sparse and 40 make it dense. Stacks of 10 to 12 layers are all
    // spilled, so every view passed below points into the storage being written.
    const size_t cells = target == Form::Few ? 3 : 40;
    for (size_t k = 0; k < cells; ++k) b.set(static_cast<uint8_t>(k), make_stack(10 + k % 3));
    ASSERT_EQ(b.form(), target);
    // The source is a view into the target's own spill item. An implementation that cleared or
    // released the item before copying would read lost data here.
    for (size_t k = 0; k < cells; ++k) b.set(static_cast<uint8_t>(k), b.get(static_cast<uint8_t>(k)));
    for (size_t k = 0; k < cells; ++k) EXPECT_EQ(to_vec(b.get(static_cast<uint8_t>(k))), make_stack(10 + k % 3));
    // And from another cell's stack of the same spill.
    b.set(0, b.get(1));
    EXPECT_EQ(to_vec(b.get(0)), make_stack(11));
  }
}

TEST(StackGrid, SnapshotIsADeepCopyInTheSameForm) {
  StackGrid g = sized(32, 32);
  // 40 cells in block 0 make it dense. Lengths alternate between 3 and 4, so cells 0 and 1 have
  // known, different stacks to compare after the grid changes.
  for (uint32_t k = 0; k < 40; ++k) g.insert(k % 16 + (k / 16) * 32, owned(make_stack(3 + k % 2)));
  BlockSnapshot snap = g.snapshot(0);
  EXPECT_EQ(snap.form(), Form::Dense);
  g.insert(0, LayerStack{});
  g.insert(1, owned(make_stack(9, 50)));
  EXPECT_EQ(to_vec(snap.get(0)), make_stack(3));
  EXPECT_EQ(to_vec(snap.get(1)), make_stack(4));
  // A block index past the end, or a grid without blocks, gives an empty snapshot.
  EXPECT_EQ(g.snapshot(99).form(), Form::Empty);
  EXPECT_EQ(StackGrid().snapshot(0).form(), Form::Empty);
}

TEST(StackGrid, CopiedGridIsIndependentInEveryForm) {
  StackGrid g = sized(64, 16);  // blocks 0..3: few, dense, uniform, empty
  g.insert(0, owned(make_stack(5)));
  for (uint32_t z = 0; z < 16; ++z) {
    for (uint32_t x = 16; x < 32; ++x) {
      if ((x + z) % 3 == 0) g.insert(cell_of(g, x, z), owned(make_stack(4)));
    }
    // All 256 cells of the third block get the same single layer, which compact_uniform then turns
    // into the uniform form.
    for (uint32_t x = 32; x < 48; ++x) g.add_layer(cell_of(g, x, z), 2, 50);
  }
  g.compact_uniform();
  ASSERT_EQ(form_at(g, 0), Form::Few);
  ASSERT_EQ(form_at(g, 16), Form::Dense);
  ASSERT_EQ(form_at(g, 32), Form::Uniform);
  const StackGrid copy = g;
  std::map<uint32_t, Stack> before;
  for (const GridCell& c : copy.iter()) before.emplace(c.cell, to_vec(c.stack));
  // One write goes to a block of each form: sparse, dense, uniform and empty. Storage shared
  // between the grid and its copy would show up as a difference in one of them.
  g.insert(0, owned(make_stack(7, 9)));
  g.insert(cell_of(g, 18, 0), owned(make_stack(6, 30)));
  g.insert(cell_of(g, 33, 1), LayerStack{});
  g.add_layer(cell_of(g, 50, 2), 1, 1);
  std::map<uint32_t, Stack> after;
  for (const GridCell& c : copy.iter()) after.emplace(c.cell, to_vec(c.stack));
  EXPECT_EQ(after, before);
  EXPECT_EQ(copy.entries(), before.size());
}

TEST(StackGrid, DirectDenseWritesKeepCountAndEntries) {
  StackGrid g = sized(16, 16);
  g.add_layer(0, 1, 1);
  auto [block, i] = g.block_mut(5);
  // Writes made directly on the dense block update its own count but bypass the grid's. The
  // difference in len() has to be passed on: 15 - 1 = 14, added to the one entry from before.
  const int64_t before = block.len();
  DenseBlock& dense = block.make_dense();
  for (uint8_t k = 0; k < 20; ++k) dense.write(k, make_stack(k % 4));
  // Cell 0 was already cleared by the loop, as make_stack(0) is empty. Clearing it again must not
  // lower the count twice.
  dense.write(0, {});
  g.adjust_entries(int64_t{block.len()} - before);
  EXPECT_EQ(block.form(), Form::Dense);
  // Cells 1..19 with k % 4 != 0 remain: 15 of them.
  EXPECT_EQ(g.entries(), 15u);
  size_t seen = 0;
  for (const GridCell& c : g.iter()) {
    EXPECT_EQ(to_vec(c.stack), make_stack(c.cell % 4));
    ++seen;
  }
  EXPECT_EQ(seen, 15u);
}

// ---------------------------------------------------------------------------------------------
// Differential test: a grid and a plain map of cells fed the same random operations.

class StackGridModel {
 public:
  explicit StackGridModel(uint32_t w, uint32_t d) : w_(w), d_(d) { grid_.fit(w, d); }

  // The mutators apply the same change to the grid and to the model, using separate code for the
  // model so that one mistake cannot hide in both.
  void insert(uint32_t c, const Stack& s) {
    grid_.insert(c, owned(s));
    set_model(c, s);
  }
  void add_layer(uint32_t c, uint8_t id, uint8_t alpha) {
    grid_.add_layer(c, id, alpha);
    Stack s = model_at(c);
    // A stack may hold the same id more than once; the first instance is the one whose alpha is
    // raised.
    auto it = std::find_if(s.begin(), s.end(), [&](const LayerInst& l) { return l.id == id; });
    if (it != s.end()) {
      it->alpha = std::max(it->alpha, alpha);
    } else {
      s.push_back({id, alpha});
    }
    set_model(c, s);
  }
  void remove_layer(uint32_t c, uint8_t id) {
    grid_.remove_layer(c, id);
    Stack s = model_at(c);
    s.erase(std::remove_if(s.begin(), s.end(), [&](const LayerInst& l) { return l.id == id; }), s.end());
    set_model(c, s);
  }
  void set_alpha(uint32_t c, uint8_t id, uint8_t alpha) {
    // Unlike add_layer this may also lower an alpha. It goes through update, so the grid has to
    // store a stack that was edited in place by the caller's function.
    grid_.update(c, [&](LayerStack& s) {
      for (LayerInst& l : s) {
        if (l.id == id) {
          l.alpha = alpha;
          return;
        }
      }
      s.push_back({id, alpha});
    });
    Stack s = model_at(c);
    auto it = std::find_if(s.begin(), s.end(), [&](const LayerInst& l) { return l.id == id; });
    if (it != s.end()) {
      it->alpha = alpha;
    } else {
      s.push_back({id, alpha});
    }
    set_model(c, s);
  }

  void check_all() const {
    ASSERT_EQ(grid_.entries(), model_.size());
    for (uint32_t c = 0; c < w_ * d_; ++c) ASSERT_EQ(to_vec(grid_.get(c)), model_at(c)) << "cell " << c;
    std::map<uint32_t, Stack> seen;
    // emplace reports false for a key already present, so a cell yielded twice fails here.
    for (const GridCell& gc : grid_.iter()) ASSERT_TRUE(seen.emplace(gc.cell, to_vec(gc.stack)).second);
    ASSERT_EQ(seen, model_);
    std::vector<uint32_t> keys;
    for (uint32_t k : grid_.keys()) keys.push_back(k);
    // Sorted before comparing, because the grid walks block by block and not in index order,
    // whereas the map's keys are ascending.
    std::sort(keys.begin(), keys.end());
    std::vector<uint32_t> expect;
    for (const auto& [c, s] : model_) expect.push_back(c);
    ASSERT_EQ(keys, expect);
    // The blocks' own counts must add up to the grid's total, since the two are kept separately.
    uint64_t len_sum = 0;
    for (const Block& b : grid_.blocks()) len_sum += b.len();
    ASSERT_EQ(len_sum, model_.size());
  }

  void check_rect(uint32_t x0, uint32_t w, uint32_t z0, uint32_t h) const {
    std::map<uint32_t, Stack> expect;
    for (const auto& [c, s] : model_) {
      const uint32_t x = c % w_, z = c / w_;
      if (x >= x0 && x < x0 + w && z >= z0 && z < z0 + h) expect.emplace(c, s);
    }
    std::map<uint32_t, Stack> got;
    for (const GridCell& gc : grid_.iter_rect(x0, w, z0, h)) ASSERT_TRUE(got.emplace(gc.cell, to_vec(gc.stack)).second);
    ASSERT_EQ(got, expect);
  }

  std::vector<Form> forms() const {
    std::vector<Form> f;
    for (const Block& b : grid_.blocks()) f.push_back(b.form());
    return f;
  }

  StackGrid& grid() { return grid_; }

 private:
  Stack model_at(uint32_t c) const {
    auto it = model_.find(c);
    return it == model_.end() ? Stack{} : it->second;
  }
  void set_model(uint32_t c, const Stack& s) {
    // An empty stack is erased, not stored, so the model's size is the number of filled cells and
    // can be compared with entries().
    if (s.empty()) {
      model_.erase(c);
    } else {
      model_[c] = s;
    }
  }

  uint32_t w_, d_;
  StackGrid grid_;
  std::map<uint32_t, Stack> model_;
};

class StackGridDifferential : public testing::TestWithParam<uint32_t> {};

TEST_P(StackGridDifferential, MatchesAPlainMapThroughEveryFormChange) {
  constexpr uint32_t W = 40, D = 37;  // edge blocks of 8 columns and 5 rows
  StackGridModel m(W, D);
  std::mt19937 rng(GetParam());
  auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
  // Operations land in one block at a time, so that blocks fill past 32 cells and drain below 8.
  auto cell_in_block = [&](uint32_t bx, uint32_t bz) {
    // In the edge blocks picks past the grid are clamped to its last column or row, so cells such
    // as x = 39 are hit more often than others.
    const uint32_t x = std::min(bx * 16 + pick(16), W - 1);
    const uint32_t z = std::min(bz * 16 + pick(16), D - 1);
    return x + z * W;
  };
  auto random_stack = [&] {
    Stack s;
    // About six in ten stacks have one or two layers; the rest have 0 to 11. This mixes short,
    // spilled and empty stacks, and ids drawn from only six values bring duplicates.
    const uint32_t n = pick(10) < 6 ? 1 + pick(2) : pick(12);
    for (uint32_t k = 0; k < n; ++k) s.push_back({static_cast<uint8_t>(1 + pick(6)), static_cast<uint8_t>(pick(256))});
    return s;
  };

  std::set<std::pair<Form, Form>> transitions;
  for (int round = 0; round < 60; ++round) {
    const uint32_t bx = pick(3), bz = pick(3);
    const int phase = round % 3;  // 0 fill, 1 drain, 2 paint the block uniformly
    if (phase == 2) {
      const Stack s = random_stack();
      // Only stacks of one or two layers can make a block uniform, so any other length is replaced
      // by a fixed single layer.
      const Stack shared = s.size() <= 2 && !s.empty() ? s : Stack{{2, 77}};
      auto before = m.forms();
      for (uint32_t z = bz * 16; z < std::min(bz * 16 + 16, D); ++z) {
        for (uint32_t x = bx * 16; x < std::min(bx * 16 + 16, W); ++x) m.insert(x + z * W, shared);
      }
      m.grid().compact_uniform();
      auto after = m.forms();
      for (size_t b = 0; b < before.size(); ++b) transitions.insert({before[b], after[b]});
      m.check_all();
      continue;
    }
    const int ops = 40 + static_cast<int>(pick(120));
    for (int k = 0; k < ops; ++k) {
      const uint32_t c = cell_in_block(bx, bz);
      const uint32_t what = pick(100);
      // Forms are compared around single operations, so a change such as dense to sparse is
      // recorded directly and not lost between two later ones.
      auto before = m.forms();
      if (phase == 0) {
        if (what < 45) m.add_layer(c, static_cast<uint8_t>(1 + pick(6)), static_cast<uint8_t>(pick(256)));
        else if (what < 80) m.insert(c, random_stack());
        else if (what < 90) m.set_alpha(c, static_cast<uint8_t>(1 + pick(6)), static_cast<uint8_t>(pick(256)));
        else m.remove_layer(c, static_cast<uint8_t>(1 + pick(6)));
      } else {
        if (what < 55) m.insert(c, {});
        else if (what < 85) m.remove_layer(c, static_cast<uint8_t>(1 + pick(6)));
        else m.add_layer(c, static_cast<uint8_t>(1 + pick(6)), static_cast<uint8_t>(pick(256)));
      }
      auto after = m.forms();
      for (size_t b = 0; b < before.size(); ++b) transitions.insert({before[b], after[b]});
      if (k % 16 == 0) {
        m.check_rect(pick(W), pick(W), pick(D), pick(D));
      }
    }
    // Drain rounds finish the block off, so that dense blocks fall back to sparse and empty.
    if (phase == 1 && pick(2) == 0) {
      for (uint32_t z = bz * 16; z < std::min(bz * 16 + 16, D); ++z) {
        for (uint32_t x = bx * 16; x < std::min(bx * 16 + 16, W); ++x) {
          auto before = m.forms();
          m.insert(x + z * W, {});
          auto after = m.forms();
          for (size_t b = 0; b < before.size(); ++b) transitions.insert({before[b], after[b]});
        }
      }
    }
    m.check_all();
    // An ASSERT inside check_all returns only from that method, so the test has to stop itself to
    // avoid running on with a grid that no longer matches.
    if (HasFatalFailure()) return;
  }
  // Random operations prove nothing about a path they did not take. The test therefore fails if
  // one of these form changes did not occur with its seed.
  const std::pair<Form, Form> required[] = {
      {Form::Empty, Form::Few},     {Form::Few, Form::Empty},  {Form::Few, Form::Dense},
      {Form::Dense, Form::Few},     {Form::Dense, Form::Uniform}, {Form::Uniform, Form::Dense},
  };
  for (const auto& t : required) {
    EXPECT_TRUE(transitions.count(t)) << "form change " << int(t.first) << " -> " << int(t.second) << " never happened";
  }
}

// Fixed seeds make mt19937 produce the same sequence on every run of a build, so a failure can be
// repeated.
INSTANTIATE_TEST_SUITE_P(Seeds, StackGridDifferential, testing::Values(20240611u, 1u, 2u, 3u, 77u));

}  // namespace
}  // namespace quarrend::core
