// Selection mask blocks, copy on write, and the lasso's row fill.
#include "core/selection/selection_mask.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

namespace quarrend::core {

// Both divisions round up, so a 65-cell width gets two block columns. Every pointer starts null,
// which stands for a block without cells.
SelectionMask::SelectionMask(uint32_t width, uint32_t depth)
    : width_(width), depth_(depth),
      blocks_(size_t{(width + kBlock - 1) / kBlock} * ((depth + kBlock - 1) / kBlock)) {}

SelectionMask SelectionMask::from_indices(uint32_t width, uint32_t depth, std::initializer_list<uint32_t> indices) {
  SelectionMask m(width, depth);
  // A repeated index is counted once, because insert_index leaves the mask alone when the cell is
  // already there.
  for (const uint32_t i : indices) m.insert_index(i);
  return m;
}

bool SelectionMask::contains(uint32_t x, uint32_t z) const {
  // This test has to precede the lookup: an x past the width would otherwise index a block of the
  // next block row, or run off the table.
  if (x >= width_ || z >= depth_) return false;
  const Block* b = blocks_[size_t{z / kBlock} * blocks_x() + x / kBlock].get();
  return b != nullptr && ((b->rows[z % kBlock] >> (x % kBlock)) & 1u) != 0;
}

bool SelectionMask::contains(uint32_t index) const {
  // An empty map has no columns, and the modulo would divide by zero. With width 100, index 130 is
  // cell (30, 1).
  if (width_ == 0) return false;
  return contains(index % width_, index / width_);
}

bool SelectionMask::contains_signed(int64_t x, int64_t z) const {
  // The range is tested before narrowing, since a cast of x = 2^32 would wrap to 0 and pass as
  // column 0.
  if (x < 0 || z < 0 || x >= int64_t{width_} || z >= int64_t{depth_}) return false;
  return contains(static_cast<uint32_t>(x), static_cast<uint32_t>(z));
}

// The cell must lie inside the map, and callers first make sure that it will change. Otherwise a
// shared block would be copied for nothing, or a new block left empty, which same_cells relies on
// never seeing.
SelectionMask::Block* SelectionMask::writable(uint32_t x, uint32_t z) {
  std::shared_ptr<Block>& slot = blocks_[size_t{z / kBlock} * blocks_x() + x / kBlock];
  if (!slot) {
    slot = std::make_shared<Block>();
  } else if (slot.use_count() > 1) {
    // Another version still holds this block: it keeps the old one.
    slot = std::make_shared<Block>(*slot);
  }
  return slot.get();
}

bool SelectionMask::insert(uint32_t x, uint32_t z) {
  // Asking contains first means that a repeated insert neither un-shares the block nor raises the
  // two counts.
  if (x >= width_ || z >= depth_ || contains(x, z)) return false;
  Block* b = writable(x, z);
  b->rows[z % kBlock] |= uint64_t{1} << (x % kBlock);
  ++b->count;
  ++count_;
  return true;
}

bool SelectionMask::erase(uint32_t x, uint32_t z) {
  // A member is inside the map and has a block, so the slot below needs no null check.
  if (!contains(x, z)) return false;
  std::shared_ptr<Block>& slot = blocks_[size_t{z / kBlock} * blocks_x() + x / kBlock];
  --count_;
  // The cell is known to be a member, so a count of 1 makes it the last. The reset drops this
  // mask's reference alone: another mask sharing the block keeps it, and no copy is made.
  if (slot->count == 1) {
    slot.reset();  // an empty block is not kept
    return true;
  }
  Block* b = writable(x, z);
  b->rows[z % kBlock] &= ~(uint64_t{1} << (x % kBlock));
  --b->count;
  return true;
}

namespace {

// Calls f(bx, bits) for each block column the cells x0..x1 (inclusive) cross, with the bits of
// the block's row they take.
template <class F>
void each_block_word(uint32_t x0, uint32_t x1, F&& f) {
  constexpr uint32_t kBlock = SelectionMask::kBlock;
  // Cells 60..130 give three calls: column 0 with lo 60 and n 4, column 1 with all 64 bits, and
  // column 2 with lo 0 and n 3.
  for (uint32_t bx = x0 / kBlock; bx <= x1 / kBlock; ++bx) {
    const uint32_t left = bx * kBlock;
    const uint32_t lo = std::max(x0, left) - left, n = std::min(x1, left + kBlock - 1) - left - lo + 1;
    // Shifting a 64-bit value by 64 is undefined, so a full word is written out separately.
    f(bx, (n == 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1) << lo);
  }
}

}  // namespace

uint64_t SelectionMask::insert_run(uint32_t z, uint32_t x0, uint32_t x1) {
  if (z >= depth_ || x0 >= width_ || x0 > x1) return 0;
  // Since x0 < width_, the width is at least 1 and the subtraction cannot wrap; the clipped run
  // still holds x0.
  x1 = std::min(x1, width_ - 1);
  uint64_t added = 0;
  each_block_word(x0, x1, [&](uint32_t bx, uint64_t bits) {
    const Block* held = blocks_[size_t{z / kBlock} * blocks_x() + bx].get();
    // Bits already set are masked out, so the popcount counts new cells only, and a word with
    // nothing new returns before its block is created or copied.
    const uint64_t fresh = bits & ~(held ? held->rows[z % kBlock] : 0);
    if (fresh == 0) return;
    Block* b = writable(bx * kBlock, z);
    b->rows[z % kBlock] |= fresh;
    const auto n = static_cast<uint32_t>(__builtin_popcountll(fresh));
    b->count += n;
    added += n;
  });
  count_ += added;
  return added;
}

uint64_t SelectionMask::erase_run(uint32_t z, uint32_t x0, uint32_t x1) {
  if (z >= depth_ || x0 >= width_ || x0 > x1) return 0;
  x1 = std::min(x1, width_ - 1);
  uint64_t removed = 0;
  each_block_word(x0, x1, [&](uint32_t bx, uint64_t bits) {
    std::shared_ptr<Block>& slot = blocks_[size_t{z / kBlock} * blocks_x() + bx];
    // Limiting the run to bits that are set keeps the counts exact; a null slot gives 0 and is
    // left null.
    const uint64_t gone = slot ? bits & slot->rows[z % kBlock] : 0;
    if (gone == 0) return;
    const auto n = static_cast<uint32_t>(__builtin_popcountll(gone));
    removed += n;
    // The block's count covers all its rows, so equality means this row held its last cells.
    if (slot->count == n) {
      slot.reset();  // an empty block is not kept
      return;
    }
    Block* b = writable(bx * kBlock, z);
    b->rows[z % kBlock] &= ~gone;
    b->count -= n;
  });
  count_ -= removed;
  return removed;
}

// An index past the map yields a z at or beyond the depth, which insert turns down.
bool SelectionMask::insert_index(uint32_t index) {
  return width_ != 0 && insert(index % width_, index / width_);
}

bool SelectionMask::erase_index(uint32_t index) {
  return width_ != 0 && erase(index % width_, index / width_);
}

void SelectionMask::clear() {
  // Blocks shared with other masks live on there. The table keeps its length, so the mask can be
  // written again at once.
  for (auto& b : blocks_) b.reset();
  count_ = 0;
}

std::optional<SelectionBounds> SelectionMask::bounds() const {
  if (count_ == 0) return std::nullopt;
  // The minima start at the largest value and the maxima at 0, so the first row with a bit
  // replaces them.
  SelectionBounds r{std::numeric_limits<uint32_t>::max(), 0, std::numeric_limits<uint32_t>::max(), 0};
  const uint32_t bx_n = blocks_x();
  for (size_t i = 0; i < blocks_.size(); ++i) {
    const Block* b = blocks_[i].get();
    if (b == nullptr) continue;
    const uint32_t x0 = static_cast<uint32_t>(i % bx_n) * kBlock, z0 = static_cast<uint32_t>(i / bx_n) * kBlock;
    for (uint32_t row = 0; row < kBlock; ++row) {
      const uint64_t bits = b->rows[row];
      if (bits == 0) continue;
      r.min_z = std::min(r.min_z, z0 + row);
      r.max_z = std::max(r.max_z, z0 + row);
      // The lowest set bit is the leftmost cell and the highest the rightmost: bits 2 and 4 give 2
      // trailing and 59 leading zeros, hence x0 + 2 and x0 + 4. Both builtins are undefined for 0,
      // which was skipped above.
      r.min_x = std::min(r.min_x, x0 + static_cast<uint32_t>(__builtin_ctzll(bits)));
      r.max_x = std::max(r.max_x, x0 + 63u - static_cast<uint32_t>(__builtin_clzll(bits)));
    }
  }
  return r;
}

std::vector<uint32_t> SelectionMask::indices() const {
  std::vector<uint32_t> out;
  out.reserve(count_);
  for_each([&](uint32_t x, uint32_t z) { out.push_back(x + z * width_); });
  return out;
}

bool SelectionMask::same_cells(const SelectionMask& other) const {
  if (width_ != other.width_ || depth_ != other.depth_ || count_ != other.count_) return false;
  for (size_t i = 0; i < blocks_.size(); ++i) {
    const Block* a = blocks_[i].get();
    const Block* b = other.blocks_[i].get();
    // One shared block, or null on both sides, is equal without reading its rows.
    if (a == b) continue;
    // A null against a block settles it, because a stored block holds at least one cell.
    if (a == nullptr || b == nullptr || a->rows != b->rows) return false;
  }
  return true;
}

bool SelectionMask::shares_block_with(const SelectionMask& other, uint32_t bx, uint32_t bz) const {
  if (width_ != other.width_ || depth_ != other.depth_) return false;
  const size_t i = size_t{bz} * blocks_x() + bx;
  return i < blocks_.size() && blocks_[i] != nullptr && blocks_[i] == other.blocks_[i];
}

// ---- lasso ---------------------------------------------------------------------------------------

namespace {

// The smallest whole x whose cell centre x + 0.5 is at or right of `edge` (exact in doubles for
// cells of any map size).
int64_t first_centre_at_or_after(double edge, int64_t lo, int64_t hi) {
  // Clamping to lo or hi + 1 also keeps far-off edges out of the integer cast below; hi + 1 means
  // that no centre qualifies.
  if (!(edge > static_cast<double>(lo) + 0.5)) return lo;
  if (edge > static_cast<double>(hi) + 0.5) return hi + 1;
  // The floor is a first guess that the loops correct: edge 3.5 stays at 3, while 3.6 starts at 3
  // and moves to 4.
  int64_t x = static_cast<int64_t>(std::floor(edge - 0.5));
  while (static_cast<double>(x) + 0.5 < edge) ++x;
  while (x > lo && static_cast<double>(x - 1) + 0.5 >= edge) --x;
  return x;
}

}  // namespace

std::vector<CellRun> lasso_fill(std::span<const std::pair<int64_t, int64_t>> points) {
  std::vector<CellRun> runs;
  if (points.size() < 3) return runs;
  int64_t min_x = points[0].first, max_x = min_x, min_z = points[0].second, max_z = min_z;
  for (const auto& [x, z] : points) {
    min_x = std::min(min_x, x), max_x = std::max(max_x, x);
    min_z = std::min(min_z, z), max_z = std::max(max_z, z);
  }
  std::vector<double> crossings;
  for (int64_t z = min_z; z <= max_z; ++z) {
    const double pz = static_cast<double>(z) + 0.5;
    crossings.clear();
    size_t j = points.size() - 1;
    // j trails i by one and starts at the last point, so the first pass handles the closing edge.
    for (size_t i = 0; i < points.size(); j = i++) {
      const double xi = static_cast<double>(points[i].first) + 0.5, yi = static_cast<double>(points[i].second) + 0.5;
      const double xj = static_cast<double>(points[j].first) + 0.5, yj = static_cast<double>(points[j].second) + 0.5;
      // Horizontal edges are skipped here, which keeps yj - yi from being zero below. A vertex at
      // pz counts as not above it, so an outline passing through it is crossed once.
      if ((pz < yi) == (pz < yj)) continue;
      crossings.push_back(xi + (pz - yi) * (xj - xi) / (yj - yi));
    }
    std::sort(crossings.begin(), crossings.end());
    // A centre px is inside when an odd number of crossings lie right of it (crossing > px). With
    // the crossings sorted, the centres between crossings k - 1 and k have (count − k) of them
    // right, so every other gap is inside.
    const size_t n = crossings.size();
    for (size_t k = 0; k <= n; ++k) {
      if ((n - k) % 2 == 0) continue;
      // For the square (0,0), (4,0), (4,4), (0,4), row 0 crosses at 0.5 and 4.5. The gap k = 1
      // then runs from 0 to 3, as the centre of cell 4 lies on the right edge. Equal crossings
      // make from exceed to, and no run is added.
      const int64_t from = k == 0 ? min_x : first_centre_at_or_after(crossings[k - 1], min_x, max_x);
      const int64_t to = k == n ? max_x : first_centre_at_or_after(crossings[k], min_x, max_x) - 1;
      if (from <= to) runs.push_back({z, from, to});
    }
  }
  return runs;
}

}  // namespace quarrend::core
