// Per-cell layer stacks of one layer kind over a whole map (`StackGrid`), kept in 16 × 16-cell
// blocks. Each block takes the cheapest of four forms for its content: nothing (`Empty`), a short
// list of occupied cells (`Few`), one shared stack for all 256 cells (`Uniform`) or 256 slots
// (`Dense`). Stacks of one or two instances sit inline in a five-byte `Slot`; longer ones go to
// the block's `Spill`.
//
// Sections: Slot and Spill · block payloads · Block · BlockIter · StackGrid · grid iteration.
//
// Concurrency: a grid has no lock. It is read and written by the thread that holds the project;
// `StackGrid::compact_uniform` alone spreads its work over the TBB pool, each worker touching only
// its own blocks. Blocks and snapshots own all their data and may move between threads.
#pragma once

#include <array>
#include <cassert>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/small_vector.hpp"
#include "core/store/layer_inst.hpp"

namespace quarrend::core {

// A borrowed view of one cell's stack; empty for an empty stack.
using StackSpan = std::span<const LayerInst>;

// ---------------------------------------------------------------------------------------------
// Slot and Spill

// One cell's stack inside a block, five bytes. `len` 0 is the empty stack (data all zero); 1 or
// 2 means that many instances held in `data` (unused bytes zero, so equal short stacks give
// byte-identical slots); `kSpilled` means the stack is the spill item whose index `data` holds.
struct Slot {
  static constexpr uint8_t kSpilled = 255;

  std::array<LayerInst, 2> data{};
  uint8_t len = 0;

  bool empty() const { return len == 0; }
  bool spilled() const { return len == kSpilled; }
  // The spill item index of a spilled slot (little-endian in the four data bytes).
  uint32_t spill_index() const {
    return uint32_t{data[0].id} | uint32_t{data[0].alpha} << 8 | uint32_t{data[1].id} << 16 |
           uint32_t{data[1].alpha} << 24;
  }
  static Slot spill_ref(uint32_t index) {
    Slot s;
    s.data[0] = {static_cast<uint8_t>(index), static_cast<uint8_t>(index >> 8)};
    s.data[1] = {static_cast<uint8_t>(index >> 16), static_cast<uint8_t>(index >> 24)};
    s.len = kSpilled;
    return s;
  }
  // An inline slot for a stack of at most two instances.
  static Slot inline_of(StackSpan stack) {
    assert(stack.size() <= 2 && "only stacks of up to two instances fit inline");
    Slot s;
    for (size_t k = 0; k < stack.size(); ++k) s.data[k] = stack[k];
    s.len = static_cast<uint8_t>(stack.size());
    return s;
  }

  friend bool operator==(const Slot&, const Slot&) = default;
};
static_assert(sizeof(Slot) == 5 && alignof(Slot) == 1);

// The stacks of a block that are longer than two instances. Released items stay in `items` as
// empty stacks and are reused last in, first out, so repainting long stacks does not grow it.
struct Spill {
  std::vector<LayerStack> items;
  std::vector<uint32_t> free;

  // The slot for a stack: inline when it has at most two instances, else a spill item.
  Slot store(StackSpan stack);
  // Empties item `index` and makes it the next one reused.
  void release(uint32_t index);
  // What `release(old)` then `store(stack)` give, also when `stack` points into the item that
  // `old` names (the new stack is copied before anything is dropped).
  Slot replace(Slot old, StackSpan stack);
  // The stack a slot of this spill stands for.
  StackSpan resolve(const Slot& slot) const;
};

// ---------------------------------------------------------------------------------------------
// Block payloads

// One occupied cell of a sparse block.
struct FewCell {
  uint8_t index = 0;  // in-block index, (z mod 16) × 16 + (x mod 16)
  Slot slot;
  friend bool operator==(const FewCell&, const FewCell&) = default;
};
static_assert(sizeof(FewCell) == 6);

// 1 to 32 occupied cells in insertion order; removing one moves the last into its place.
struct FewBlock {
  SmallVector<FewCell, 4> cells;
  Spill spill;
};

// 256 slots by in-block index.
struct DenseBlock {
  std::array<Slot, 256> slots{};
  uint16_t count = 0;  // non-empty slots
  Spill spill;

  // The direct write of bulk writers: replaces slot i and keeps `count` right. Never changes the
  // block's form.
  void write(uint8_t i, StackSpan stack);
  // `write` giving the change of `count`, with a loader's usual record, a short stack into an
  // empty slot, stored at once.
  int put(uint8_t i, StackSpan stack) {
    Slot& slot = slots[i];
    if (slot.empty() && stack.size() <= 2) {
      if (stack.empty()) return 0;
      slot = Slot::inline_of(stack);
      ++count;
      return 1;
    }
    const int before = count;
    write(i, stack);
    return int{count} - before;
  }
};

// ---------------------------------------------------------------------------------------------
// Block

// One 16 × 16-cell block in one of its four forms. Copying a block copies its whole content.
class Block {
 public:
  enum class Form : uint8_t { Empty = 0, Few = 1, Uniform = 2, Dense = 3 };

  // A sparse block turns dense at its 33rd occupied cell, and a dense block turns sparse again
  // only when a write leaves fewer than 8: the gap keeps a block near either limit from
  // converting back and forth on every write.
  static constexpr size_t kFewMax = 32;
  static constexpr size_t kDenseMin = 8;

  Block() = default;
  Block(const Block& other);
  Block& operator=(const Block& other);
  Block(Block&&) noexcept = default;
  Block& operator=(Block&&) noexcept = default;

  Form form() const { return static_cast<Form>(v_.index()); }
  // Number of non-empty cells.
  uint32_t len() const;
  // The heap memory this block holds beyond its own table entry, each allocation counted with
  // the allocator's bookkeeping: what a memory check adds up for a loaded grid.
  uint64_t heap_bytes() const;

  StackSpan get(uint8_t i) const;
  // Replaces cell i's whole stack (an empty stack clears it); may change the form.
  void set(uint8_t i, StackSpan stack);
  // A dense copy of this block's content; this block is left as it is.
  std::unique_ptr<DenseBlock> to_dense() const;
  // Turns a dense block of 256 byte-identical inline slots into a uniform one; leaves every other
  // block as it is.
  void try_uniform();

  // Bulk path: the dense payload, converting the block first when it is not dense. A block
  // written through it stays dense until the next `set` or `try_uniform`.
  DenseBlock& make_dense();
  // Installs a dense payload in place of the current form.
  void install(std::unique_ptr<DenseBlock> dense) { v_ = std::move(dense); }
  // Makes this block uniform: every cell holds the stack of the inline slot `shared`, which is
  // not empty.
  void install(Slot shared) {
    assert(!shared.empty() && !shared.spilled() && "a uniform block holds one inline stack");
    v_ = shared;
  }

  const FewBlock* few() const { return form() == Form::Few ? std::get<1>(v_).get() : nullptr; }
  const Slot* uniform() const { return form() == Form::Uniform ? &std::get<2>(v_) : nullptr; }
  const DenseBlock* dense() const { return form() == Form::Dense ? std::get<3>(v_).get() : nullptr; }

 private:
  void set_few(FewBlock& few, uint8_t i, StackSpan stack);
  void set_dense(DenseBlock& dense, uint8_t i, StackSpan stack);

  std::variant<std::monostate, std::unique_ptr<FewBlock>, Slot, std::unique_ptr<DenseBlock>> v_;
};

// An owned deep copy of one block in its form, kept by the undo history; its cells are read
// with `Block::get`.
using BlockSnapshot = Block;

// ---------------------------------------------------------------------------------------------
// BlockIter

struct BlockCell {
  uint8_t index;  // in-block index
  StackSpan stack;
};

// The occupied cells of one block: a sparse block in list order, a uniform block 0..255 with the
// shared stack, a dense block in ascending index skipping empty slots. The block must not change
// while it is iterated.
class BlockIter {
 public:
  explicit BlockIter(const Block& block) : block_(&block) {}
  std::optional<BlockCell> next();

 private:
  const Block* block_;
  uint32_t pos_ = 0;
};

// ---------------------------------------------------------------------------------------------
// StackGrid

// One cell of a grid with its stack.
struct GridCell {
  uint32_t cell;  // x + z × width
  StackSpan stack;
};

class StackGrid;

// Walks the occupied cells of the blocks that meet a rectangle, block row by block row, keeping
// the cells inside the rectangle.
class GridCursor {
 public:
  GridCursor(const StackGrid& grid, uint64_t x0, uint64_t w, uint64_t z0, uint64_t h);
  std::optional<GridCell> next();

 private:
  bool enter_next_block();

  const StackGrid* grid_;
  uint64_t x0_, x1_, z0_, z1_;    // the rectangle, clipped to the map
  uint32_t bx0_, bx1_, bz1_;      // block columns [bx0, bx1), block rows up to bz1
  uint32_t bx_, bz_;              // the next block to enter
  uint32_t cur_bx_ = 0, cur_bz_ = 0;
  std::optional<BlockIter> block_;
};

// The cell indices of a GridCursor.
class KeyCursor {
 public:
  explicit KeyCursor(GridCursor cursor) : cursor_(std::move(cursor)) {}
  std::optional<uint32_t> next() {
    auto c = cursor_.next();
    if (!c) return std::nullopt;
    return c->cell;
  }

 private:
  GridCursor cursor_;
};

// Lets a cursor with `std::optional<T> next()` drive a range-for loop (single pass).
template <class Cursor>
class CursorRange {
 public:
  using value_type = typename std::invoke_result_t<decltype(&Cursor::next), Cursor&>::value_type;

  explicit CursorRange(Cursor cursor) : cursor_(std::move(cursor)) {}

  struct Sentinel {};
  class Iterator {
   public:
    explicit Iterator(Cursor* c) : c_(c), cur_(c->next()) {}
    const value_type& operator*() const { return *cur_; }
    const value_type* operator->() const { return &*cur_; }
    Iterator& operator++() {
      cur_ = c_->next();
      return *this;
    }
    bool operator==(Sentinel) const { return !cur_.has_value(); }

   private:
    Cursor* c_;
    std::optional<value_type> cur_;
  };

  Iterator begin() { return Iterator(&cursor_); }
  Sentinel end() { return {}; }

 private:
  Cursor cursor_;
};

using GridCells = CursorRange<GridCursor>;
using GridKeys = CursorRange<KeyCursor>;

// The stacks of one layer kind over a map of width × depth cells, by cell index x + z × width.
// A grid starts unsized and unallocated; `fit` sizes it, the first write allocates every block
// (all empty). Reads never fail: cells of unallocated grids and edge-block cells outside the map
// read as empty. Writes take a cell index inside the map (a caller's limit).
class StackGrid {
 public:
  static constexpr uint32_t kBlockSide = 16;

  StackSpan get(uint32_t cell) const;
  // Sizes the grid. The same size keeps everything; a new size needs an empty grid (callers clear
  // it first) and leaves it unallocated. Resizing a grid that still holds stacks is a caller bug
  // that would drop them: it stops the process with "piles non vides lors d'un changement de
  // dimensions".
  void fit(uint32_t width, uint32_t depth);
  // Drops every stack and block; the size stays.
  void clear();

  void insert(uint32_t cell, LayerStack stack);
  // Appends {id, alpha}, or raises the alpha of the instance with this id (never lowers it; the
  // instance keeps its position).
  void add_layer(uint32_t cell, uint8_t id, uint8_t alpha);
  // Removes every instance of the id from the cell, keeping the others in order.
  void remove_layer(uint32_t cell, uint8_t id);
  // Runs f on a copy of the cell's stack, stores the copy back and returns f's result.
  template <class F>
  auto update(uint32_t cell, F&& f) -> std::invoke_result_t<F&, LayerStack&>;

  // Bulk loading from several threads. `allocate_blocks` makes the block table (a no-op when it
  // exists); after it, `put` may run on many threads at once for cells of different blocks: it
  // replaces the cell's stack like `insert` but leaves `entries` alone, returning its change for
  // the caller to add with `adjust_entries` once the threads are done.
  void allocate_blocks();
  [[nodiscard]] int64_t put(uint32_t cell, StackSpan stack);
  // After a loader's `put`s in a rectangle: makes the rectangle's dense blocks of identical short
  // stacks uniform, as `compact_uniform` does, and answers the heap memory its blocks then hold.
  // Threads may call it at once for rectangles that share no block.
  uint64_t settle_blocks(uint32_t x0, uint32_t w, uint32_t z0, uint32_t h);
  // The memory of the block table itself.
  uint64_t table_bytes() const { return uint64_t{blocks_.capacity()} * sizeof(Block); }

  // The block of a cell and the cell's in-block index, allocating the blocks on first use.
  // Callers that write a block directly add the change of `Block::len` with `adjust_entries`.
  std::pair<Block&, uint8_t> block_mut(uint32_t cell);
  void adjust_entries(int64_t delta) { entries_ = static_cast<uint64_t>(static_cast<int64_t>(entries_) + delta); }

  // A deep copy of block b; the empty form when b is past the end of the blocks.
  BlockSnapshot snapshot(size_t b) const;

  // Every non-empty cell once: blocks in index order, within a block in BlockIter order.
  GridCells iter() const { return GridCells(GridCursor(*this, 0, width_, 0, depth_)); }
  GridKeys keys() const { return GridKeys(KeyCursor(GridCursor(*this, 0, width_, 0, depth_))); }
  // The non-empty cells with x0 ≤ x < x0 + w and z0 ≤ z < z0 + h (the part inside the map).
  GridCells iter_rect(uint32_t x0, uint32_t w, uint32_t z0, uint32_t h) const {
    return GridCells(GridCursor(*this, x0, w, z0, h));
  }

  // Makes every dense block of 256 identical short stacks uniform, on the TBB pool. Changes forms
  // only, never content or `entries`.
  void compact_uniform();

  uint32_t width() const { return width_; }
  uint32_t depth() const { return depth_; }
  uint64_t width_reciprocal() const { return width_reciprocal_; }
  uint32_t blocks_per_row() const { return blocks_per_row_; }
  uint32_t block_rows() const { return (depth_ + kBlockSide - 1) / kBlockSide; }
  uint64_t entries() const { return entries_; }
  const std::vector<Block>& blocks() const { return blocks_; }
  bool allocated() const { return !blocks_.empty(); }

  // (x, z) of a cell index, with one multiplication by the stored reciprocal.
  std::pair<uint32_t, uint32_t> split(uint32_t cell) const {
    const uint32_t z = width_reciprocal_ == 0
                           ? cell
                           : static_cast<uint32_t>((static_cast<unsigned __int128>(cell) * width_reciprocal_) >> 64);
    return {cell - z * width_, z};
  }
  // (block index, in-block index) of a cell.
  std::pair<size_t, uint8_t> locate(uint32_t cell) const {
    const auto [x, z] = split(cell);
    const size_t b = size_t{z / kBlockSide} * blocks_per_row_ + x / kBlockSide;
    return {b, static_cast<uint8_t>((z % kBlockSide) * kBlockSide + x % kBlockSide)};
  }

 private:
  std::vector<Block> blocks_;
  uint32_t width_ = 0;
  uint32_t depth_ = 0;
  uint64_t width_reciprocal_ = 0;
  uint32_t blocks_per_row_ = 0;
  uint64_t entries_ = 0;
};

template <class F>
auto StackGrid::update(uint32_t cell, F&& f) -> std::invoke_result_t<F&, LayerStack&> {
  auto [block, i] = block_mut(cell);
  const uint32_t before = block.len();
  LayerStack stack(block.get(i));
  auto store = [&, &block = block, i = i] {
    block.set(i, stack.span());
    adjust_entries(int64_t{block.len()} - int64_t{before});
  };
  if constexpr (std::is_void_v<std::invoke_result_t<F&, LayerStack&>>) {
    f(stack);
    store();
  } else {
    auto result = f(stack);
    store();
    return result;
  }
}

}  // namespace quarrend::core
