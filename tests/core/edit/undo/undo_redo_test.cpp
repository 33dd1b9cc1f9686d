// The undo history: ids, the step limit, the byte budget and the moves between the two stacks.
#include "core/edit/undo/undo_redo.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <chrono>

namespace quarrend::core {
namespace {

TerrainProject flat(uint64_t w, uint64_t d) { return TerrainProject::new_flat(w, d).value(); }

// A heights step of n cells starting at cell 0 (12 × n bytes by the estimate).
Patch heights_step(uint32_t n, float before = 64.0f, float after = 70.0f) {
  // n must be at least 1, because n - 1 is unsigned and would wrap for 0. The rect assumes that
  // the cells lie in one row, so a step that is really applied must be no longer than the map is
  // wide.
  SparsePatch::Heights h;
  for (uint32_t i = 0; i < n; ++i) h.cells.push_back({i, before, after});
  h.rect = {0, 0, n - 1, 0};
  return Patch{SparsePatch{std::move(h)}};
}

// EXPECT_EQ cannot deduce a type from bare braces, so this turns a list of ids into the vector
// that step_ids returns.
std::vector<uint64_t> ids(std::initializer_list<uint64_t> l) { return l; }

TEST(UndoRedo, EmptyStacksAnswerNoneAndChangeNothing) {
  TerrainProject p = flat(8, 8);
  UndoRedo u(100, 268435456);
  EXPECT_EQ(u.undo(p), std::nullopt);
  EXPECT_EQ(u.redo(p), std::nullopt);
  EXPECT_EQ(u.undo_count() + u.redo_count(), 0u);
  EXPECT_EQ(p.height_at(0), 64.0f);
}

// A push just records the step, so the test writes the heights of 70 itself before undoing. Ids
// start at 0 and stay with their step as it moves between the stacks. The step pushed after the
// undo gets id 1, although the step with id 0 is dropped from the redo stack by that push.
TEST(UndoRedo, UndoAndRedoMoveTheSameEntryAndWriteBothWays) {
  TerrainProject p = flat(8, 8);
  UndoRedo u(100, 268435456);
  u.push(heights_step(3));
  for (int i = 0; i < 3; ++i) p.set_height_at(i, 70.0f);
  const std::optional<StepResult> back = u.undo(p);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->rect, (CellRect{0, 0, 2, 0}));
  EXPECT_FALSE(back->losses.any());
  EXPECT_EQ(p.height_at(2), 64.0f);
  EXPECT_TRUE(p.range_dirty);
  EXPECT_EQ(u.next_redo_id(), 0u);
  ASSERT_TRUE(u.redo(p).has_value());
  EXPECT_EQ(p.height_at(2), 70.0f);
  EXPECT_EQ(u.last_id(), 0u) << "the step keeps its id through undo and redo";
  ASSERT_TRUE(u.undo(p).has_value());
  u.push(heights_step(1));
  EXPECT_EQ(u.redo_count(), 0u) << "a push empties the redo stack";
  EXPECT_EQ(u.redo(p), std::nullopt);
  EXPECT_EQ(u.last_id(), 1u);
}

TEST(UndoRedo, StepLimitDropsOneOldestStepPerPush) {
  struct Case {
    uint64_t max_steps;
    int pushes;
    size_t kept;
    uint64_t oldest;
  };
  // With a limit of 3 and 5 pushes the ids 0 to 4 are given out and 2, 3, 4 remain. A limit of 0
  // still keeps the newest step after a push, so 4 pushes leave id 3.
  for (const Case& c : {Case{100, 101, 100, 1}, Case{3, 5, 3, 2}, Case{0, 1, 1, 0}, Case{0, 4, 1, 3}, Case{1, 2, 1, 1}}) {
    UndoRedo u(c.max_steps, 268435456);
    for (int i = 0; i < c.pushes; ++i) u.push(heights_step(1));
    EXPECT_EQ(u.undo_count(), c.kept) << c.max_steps << " " << c.pushes;
    // Undo ids are listed newest first, which makes the last one the oldest.
    EXPECT_EQ(u.step_ids().first.back(), c.oldest) << c.max_steps << " " << c.pushes;
    EXPECT_EQ(u.last_id(), static_cast<uint64_t>(c.pushes - 1));
  }
}

// At 12 bytes a cell the first step exceeds the budget of 1000 alone and is kept because it is the
// newest. Later pushes drop steps from the old end until the sum fits, so 120 + 480 + 480 = 1080
// loses the 120 and stays at 960.
TEST(UndoRedo, ByteBudgetNeverDropsTheNewestStep) {
  UndoRedo u(100, 1000);
  u.push(heights_step(200));  // 2400 bytes alone
  EXPECT_EQ(u.undo_count(), 1u);
  u.push(heights_step(10));  // 2520 in all: the older goes
  EXPECT_EQ(u.step_ids().first, ids({1}));
  u.push(heights_step(40));  // 120 + 480 fits
  u.push(heights_step(40));  // 1080: the oldest goes, 960 stays
  EXPECT_EQ(u.step_ids().first, ids({3, 2}));
}

TEST(UndoRedo, SetMaxStepsTrimsTheStepsFarthestFromThePresent) {
  TerrainProject p = flat(8, 8);
  UndoRedo u(100, 268435456);
  for (int i = 0; i < 9; ++i) u.push(heights_step(1));
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(u.undo(p).has_value());
  // Both lists start at the step nearest to the present, so trimming cuts their ends. The limit
  // holds for each stack by itself, leaving three and three.
  ASSERT_EQ(u.step_ids(), (std::pair{ids({4, 3, 2, 1, 0}), ids({5, 6, 7, 8})}));
  u.set_max_steps(3);
  EXPECT_EQ(u.step_ids(), (std::pair{ids({4, 3, 2}), ids({5, 6, 7})}));
  EXPECT_EQ(u.max_steps(), 3u);
  // Unlike a push under a limit of 0, setting the limit to 0 empties both stacks.
  u.set_max_steps(0);
  EXPECT_EQ(u.undo_count() + u.redo_count(), 0u);
}

// The two steps used ids 0 and 1, and clear does not start the count again, so the next step gets
// 2 and an id remembered from before cannot match a newer step.
TEST(UndoRedo, ClearKeepsCountingIdsAndDropsThePendingCapture) {
  TerrainProject p = flat(8, 8);
  UndoRedo u(100, 268435456);
  u.push(heights_step(1));
  u.push(heights_step(1));
  u.begin_sparse(SparseTarget::heights());
  u.clear();
  EXPECT_FALSE(u.capturing());
  EXPECT_EQ(u.undo_count(), 0u);
  u.push(heights_step(1));
  EXPECT_EQ(u.last_id(), 2u);
}

TEST(UndoRedo, WholeProjectHeightDifferenceUndoesAndRedoesByBits) {
  TerrainProject before = flat(40, 30);
  // This NaN is the same in both projects. A comparison by value would report it as a change, even
  // between before and itself.
  before.set_height_at(5, std::bit_cast<float>(0x7FC00001u));
  TerrainProject after = before.clone().value();
  after.set_height_at(3 + 4 * 40, -0.0f);
  after.set_height_at(2, 0.0f);
  TerrainProject live = after.clone().value();
  EXPECT_EQ(UndoDiff::compute(before, before), std::nullopt);
  EXPECT_EQ(UndoDiff::compute(before, flat(41, 30)), std::nullopt);
  std::optional<UndoDiff> diff = UndoDiff::compute(before, after);
  ASSERT_TRUE(diff.has_value());
  // The changed cells are x 3, z 4 and x 2, z 0, and the rect takes the smallest and largest of
  // each axis.
  EXPECT_EQ(diff->rect, (CellRect{2, 0, 3, 4}));
  UndoRedo u(100, 268435456);
  u.push(std::move(*diff));
  ASSERT_TRUE(u.undo(live).has_value());
  EXPECT_EQ(UndoDiff::compute(before, live), std::nullopt);
  ASSERT_TRUE(u.redo(live).has_value());
  EXPECT_EQ(UndoDiff::compute(after, live), std::nullopt);
  EXPECT_EQ(std::bit_cast<uint32_t>(live.height_at(3 + 4 * 40)), 0x80000000u);
}

// A whole-map step over 18 tiles (more than are written at once) and the maps on either side.
struct BigStep {
  TerrainProject before = flat(512 * 6, 512 * 3);
  // after is cloned from before, so before has to stay declared first, since members are
  // initialised in the order of their declaration.
  TerrainProject after = before.clone().value();
  BigStep() {
    for (uint64_t t = 0; t < 18; ++t) after.set_height_at((t % 6) * 512 + 7 + ((t / 6) * 512 + 9) * after.width, 90.0f + t);
  }
};

// One history writes in shares and the other in one call, and their ids, rects, losses and maps
// must agree. The order is begin_write, write_share until it returns true, then end_write, which
// is what moves the step to the other stack. Until then undo and redo answer nullopt.
TEST(UndoRedo, BigStepWrittenInSharesMovesOnlyOnceWholeAndMatchesTheOneCallStep) {
  const BigStep maps;
  UndoRedo shared(100, 268435456), whole(100, 268435456);
  ASSERT_TRUE(shared.push_diff(maps.before, maps.after).has_value());
  ASSERT_TRUE(whole.push_diff(maps.before, maps.after).has_value());
  TerrainProject live = maps.after.clone().value(), reference = maps.after.clone().value();
  // Undo has to come first, because it puts the step on the redo stack for the second pass.
  for (const bool redo : {false, true}) {
    SCOPED_TRACE(redo ? "redo" : "undo");
    ASSERT_TRUE(shared.shares_next(redo));
    ASSERT_TRUE(shared.begin_write(redo));
    EXPECT_FALSE(shared.begin_write(redo)) << "one write at a time";
    uint64_t shares = 0;
    while (!shared.write_share(live, std::chrono::nanoseconds{0})) {
      ++shares;
      EXPECT_EQ(shared.undo_count(), redo ? 0u : 1u) << "the step stays on its stack while it is written";
      EXPECT_EQ(shared.undo(live), std::nullopt);
      EXPECT_EQ(shared.redo(live), std::nullopt);
    }
    // The loop counts the shares that left work over. The eighteenth writes the last tile and
    // returns true, so it is not counted.
    EXPECT_EQ(shares, 17u) << "one tile a share";
    EXPECT_EQ(shared.write_progress(), (std::pair<uint64_t, uint64_t>{18, 18}));
    const std::optional<StepResult> stepped = shared.end_write(live);
    const std::optional<StepResult> at_once = redo ? whole.redo(reference) : whole.undo(reference);
    ASSERT_TRUE(stepped && at_once);
    EXPECT_FALSE(shared.writing());
    EXPECT_EQ(stepped->rect, at_once->rect);
    EXPECT_EQ(stepped->losses, at_once->losses);
    EXPECT_EQ(shared.step_ids(), whole.step_ids());
    EXPECT_EQ(UndoDiff::compute(live, reference), std::nullopt);
    EXPECT_EQ(UndoDiff::compute(live, redo ? maps.after : maps.before), std::nullopt);
  }
}

TEST(UndoRedo, SmallStepsAndTrimsLeaveTheWriteAlone) {
  TerrainProject p = flat(8, 8);
  UndoRedo u(100, 268435456);
  u.push(heights_step(3));
  EXPECT_FALSE(u.shares_next(false)) << "a step of a few cells is written at once";
  EXPECT_FALSE(u.begin_write(false));
  const BigStep maps;
  UndoRedo big(100, 268435456);
  ASSERT_TRUE(big.push_diff(maps.before, maps.after).has_value());
  ASSERT_TRUE(big.begin_write(false));
  // Trimming to 0 would empty the stack, but the write under way still needs its step. The limit
  // does not remove it when end_write moves it either, so it is found on the redo stack
  // afterwards.
  big.set_max_steps(0);
  EXPECT_EQ(big.undo_count(), 1u) << "the step being written stays";
  TerrainProject live = maps.after.clone().value();
  while (!big.write_share(live, std::chrono::milliseconds(30))) {
  }
  ASSERT_TRUE(big.end_write(live).has_value());
  EXPECT_EQ(big.redo_count(), 1u) << "moved as an undo moves it";
  EXPECT_EQ(UndoDiff::compute(live, maps.before), std::nullopt);
}

}  // namespace
}  // namespace quarrend::core
