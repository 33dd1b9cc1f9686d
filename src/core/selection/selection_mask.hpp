// The set of selected map cells: one bit per cell in 64 × 64-cell blocks, each block shared between
// versions of the mask and copied only when a version writes to it.
//
// A mask copy is cheap (one pointer per block), so a history step, a float or a node-graph input
// keeps the version it took while the selection tool goes on writing its own copy: only the blocks
// the writer touches are duplicated. A block that holds no cell is not stored at all, so a full
// 16384² selection takes 32 MiB and an empty one only its pointer table.
//
//   SelectionMask m(width, depth);
//   m.insert(3, 4);                       // true: newly added
//   SelectionMask older = m;              // shares every block
//   m.erase(3, 4);                        // copies that one block; `older` still holds (3, 4)
//   m.for_each([](uint32_t x, uint32_t z) { ... });   // rows of increasing z, then x
//
// Cells are addressed by (x, z) or by the flat index x + z × width that the rest of the program
// uses. Cells outside the map are never members; writing them does nothing.
//
// Thread contract: a const mask may be read from any number of threads; a mask is written by one
// thread at a time, and writing never changes a block another mask still shares.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace quarrend::core {

// Inclusive cell rectangle of the selected cells.
struct SelectionBounds {
  uint32_t min_x = 0, max_x = 0, min_z = 0, max_z = 0;
  bool operator==(const SelectionBounds&) const = default;
};

class SelectionMask {
 public:
  static constexpr uint32_t kBlock = 64;

  SelectionMask() = default;  // a 0 × 0 map: holds nothing
  SelectionMask(uint32_t width, uint32_t depth);
  // A mask of the map's size holding the given flat indices (those past the map are ignored).
  static SelectionMask from_indices(uint32_t width, uint32_t depth, std::initializer_list<uint32_t> indices);

  uint32_t width() const { return width_; }
  uint32_t depth() const { return depth_; }

  bool contains(uint32_t x, uint32_t z) const;
  bool contains(uint32_t index) const;  // flat index x + z × width
  // Signed coordinates, as pointer positions give them: false outside the map.
  bool contains_signed(int64_t x, int64_t z) const;

  // Return whether the mask changed. Cells outside the map are ignored.
  bool insert(uint32_t x, uint32_t z);
  bool erase(uint32_t x, uint32_t z);
  bool insert_index(uint32_t index);
  bool erase_index(uint32_t index);
  // Cells x0..x1 (inclusive) of row z, a block's word at a time: the same as each cell's insert or
  // erase, and a whole map's rows take a frame's fraction where its cells took seconds. The part
  // off the map is ignored; the cells that changed are counted.
  uint64_t insert_run(uint32_t z, uint32_t x0, uint32_t x1);
  uint64_t erase_run(uint32_t z, uint32_t x0, uint32_t x1);
  void clear();

  uint64_t count() const { return count_; }
  bool empty() const { return count_ == 0; }
  // Scans the blocks (block bounds first, then the edge blocks' bits).
  std::optional<SelectionBounds> bounds() const;

  // Calls f(x, z) for every member, rows of increasing z, cells of increasing x.
  template <class F>
  void for_each(F&& f) const;
  std::vector<uint32_t> indices() const;  // flat indices in row-major order

  // Same members (whatever blocks are shared).
  bool same_cells(const SelectionMask& other) const;
  bool operator==(const SelectionMask& other) const { return same_cells(other); }
  // Whether the two masks hold the same block object at block (bx, bz): tests see sharing.
  bool shares_block_with(const SelectionMask& other, uint32_t bx, uint32_t bz) const;

 private:
  struct Block {
    std::array<uint64_t, kBlock> rows{};  // bit x % 64 of row z % 64
    uint32_t count = 0;
  };

  uint32_t blocks_x() const { return (width_ + kBlock - 1) / kBlock; }
  Block* writable(uint32_t x, uint32_t z);  // creates or un-shares the block of the cell

  uint32_t width_ = 0, depth_ = 0;
  uint64_t count_ = 0;
  std::vector<std::shared_ptr<Block>> blocks_;  // row-major by block; null: no cell in it
};

// The cells inside a lasso by the even-odd rule: each cell (x, z) of the points' bounding box
// whose centre (x + 0.5, z + 0.5) lies inside the polygon through the points' cell centres,
// closed from the last point to the first. An edge counts for a centre when exactly one of its
// end z values lies above the centre's z, and toggles "inside" when the edge's x at that z lies
// right of the centre. The rows are filled from their edge crossings (same arithmetic, so the
// same cells as testing each cell against every edge). Fewer than 3 points give nothing.
// Returns the inside cells as runs, rows of increasing z, runs of increasing x; coordinates may
// lie off the map (callers clip).
struct CellRun {
  int64_t z = 0, x0 = 0, x1 = 0;  // inclusive
  bool operator==(const CellRun&) const = default;
};
std::vector<CellRun> lasso_fill(std::span<const std::pair<int64_t, int64_t>> points);

// ---- template bodies -------------------------------------------------------------------------

template <class F>
void SelectionMask::for_each(F&& f) const {
  const uint32_t bx_n = blocks_x();
  for (uint32_t z = 0; z < depth_; ++z) {
    const uint32_t bz = z / kBlock, row = z % kBlock;
    for (uint32_t bx = 0; bx < bx_n; ++bx) {
      const Block* b = blocks_[size_t{bz} * bx_n + bx].get();
      if (b == nullptr) continue;
      for (uint64_t bits = b->rows[row]; bits != 0; bits &= bits - 1) {
        f(bx * kBlock + static_cast<uint32_t>(__builtin_ctzll(bits)), z);
      }
    }
  }
}

}  // namespace quarrend::core
