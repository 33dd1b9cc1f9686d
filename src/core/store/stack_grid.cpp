#include "core/store/stack_grid.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cassert>
#include <limits>

#include "core/platform/panic_hook.hpp"

namespace quarrend::core {
namespace {

bool same_stack(StackSpan a, StackSpan b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Slot and Spill

Slot Spill::store(StackSpan stack) {
  if (stack.size() <= 2) return Slot::inline_of(stack);
  LayerStack owned(stack);  // copied first: `stack` may point into `items`
  uint32_t index;
  if (!free.empty()) {
    index = free.back();
    free.pop_back();
    items[index] = std::move(owned);
  } else {
    assert(items.size() < std::numeric_limits<uint32_t>::max() && "spill index past 32 bits");
    index = static_cast<uint32_t>(items.size());
    items.push_back(std::move(owned));
  }
  return Slot::spill_ref(index);
}

void Spill::release(uint32_t index) {
  assert(index < items.size() && "release of a spill item that does not exist");
  items[index] = LayerStack();
  free.push_back(index);
}

Slot Spill::replace(Slot old, StackSpan stack) {
  if (old.spilled() && stack.size() > 2) {
    // Release then store would hand the same index straight back (last in, first out).
    LayerStack owned(stack);
    items[old.spill_index()] = std::move(owned);
    return old;
  }
  const Slot fresh = store(stack);
  if (old.spilled()) release(old.spill_index());
  return fresh;
}

StackSpan Spill::resolve(const Slot& slot) const {
  if (slot.spilled()) {
    assert(slot.spill_index() < items.size() && "slot names a spill item that does not exist");
    return items[slot.spill_index()].span();
  }
  return {slot.data.data(), slot.len};
}

// ---------------------------------------------------------------------------------------------
// Block payloads

void DenseBlock::write(uint8_t i, StackSpan stack) {
  const bool was_empty = slots[i].empty();
  slots[i] = spill.replace(slots[i], stack);
  if (was_empty && !stack.empty()) ++count;
  if (!was_empty && stack.empty()) --count;
}

// ---------------------------------------------------------------------------------------------
// Block

Block::Block(const Block& other) { *this = other; }

Block& Block::operator=(const Block& other) {
  if (this == &other) return *this;
  switch (other.form()) {
    case Form::Empty: v_ = std::monostate{}; break;
    case Form::Few: v_ = std::make_unique<FewBlock>(*std::get<1>(other.v_)); break;
    case Form::Uniform: v_ = std::get<2>(other.v_); break;
    case Form::Dense: v_ = std::make_unique<DenseBlock>(*std::get<3>(other.v_)); break;
  }
  return *this;
}

uint32_t Block::len() const {
  switch (form()) {
    case Form::Empty: return 0;
    case Form::Few: return static_cast<uint32_t>(std::get<1>(v_)->cells.size());
    case Form::Uniform: return 256;
    case Form::Dense: return std::get<3>(v_)->count;
  }
  return 0;
}

namespace {

// What one allocation of n bytes takes from the allocator: its header and the rounding to
// sixteen bytes (glibc's chunks; other allocators are close to it).
uint64_t allocation_bytes(uint64_t n) { return (n + 8 + 15) / 16 * 16; }

template <class T, size_t N>
uint64_t small_vector_heap(const SmallVector<T, N>& v) {
  return v.spilled() ? allocation_bytes(v.capacity() * sizeof(T)) : 0;
}

template <class T>
uint64_t vector_heap(const std::vector<T>& v) {
  return v.capacity() == 0 ? 0 : allocation_bytes(v.capacity() * sizeof(T));
}

uint64_t spill_heap(const Spill& spill) {
  uint64_t total = vector_heap(spill.items) + vector_heap(spill.free);
  for (const LayerStack& item : spill.items) total += small_vector_heap(item);
  return total;
}

}  // namespace

uint64_t Block::heap_bytes() const {
  switch (form()) {
    case Form::Empty:
    case Form::Uniform: return 0;
    case Form::Few: {
      const FewBlock& few = *std::get<1>(v_);
      return allocation_bytes(sizeof(FewBlock)) + small_vector_heap(few.cells) + spill_heap(few.spill);
    }
    case Form::Dense: {
      const DenseBlock& dense = *std::get<3>(v_);
      return allocation_bytes(sizeof(DenseBlock)) + spill_heap(dense.spill);
    }
  }
  return 0;
}

StackSpan Block::get(uint8_t i) const {
  switch (form()) {
    case Form::Empty: return {};
    case Form::Few: {
      const FewBlock& few = *std::get<1>(v_);
      for (const FewCell& c : few.cells) {
        if (c.index == i) return few.spill.resolve(c.slot);
      }
      return {};
    }
    case Form::Uniform: {
      const Slot& s = std::get<2>(v_);
      return {s.data.data(), s.len};
    }
    case Form::Dense: {
      const DenseBlock& dense = *std::get<3>(v_);
      return dense.spill.resolve(dense.slots[i]);
    }
  }
  return {};
}

void Block::set(uint8_t i, StackSpan stack) {
  switch (form()) {
    case Form::Empty: {
      if (stack.empty()) return;
      auto few = std::make_unique<FewBlock>();
      few->cells.push_back({i, few->spill.store(stack)});
      v_ = std::move(few);
      return;
    }
    case Form::Few: set_few(*std::get<1>(v_), i, stack); return;
    case Form::Uniform: {
      const Slot& s = std::get<2>(v_);
      if (same_stack(StackSpan(s.data.data(), s.len), stack)) return;
      auto dense = to_dense();
      dense->write(i, stack);
      v_ = std::move(dense);
      return;
    }
    case Form::Dense: set_dense(*std::get<3>(v_), i, stack); return;
  }
}

void Block::set_few(FewBlock& few, uint8_t i, StackSpan stack) {
  auto& cells = few.cells;
  auto it = std::find_if(cells.begin(), cells.end(), [i](const FewCell& c) { return c.index == i; });
  if (it != cells.end()) {
    if (!stack.empty()) {
      it->slot = few.spill.replace(it->slot, stack);
      return;
    }
    if (it->slot.spilled()) few.spill.release(it->slot.spill_index());
    *it = cells.back();
    cells.pop_back();
    if (cells.empty()) v_ = std::monostate{};
    return;
  }
  if (stack.empty()) return;
  if (cells.size() < kFewMax) {
    cells.push_back({i, few.spill.store(stack)});
    return;
  }
  auto dense = to_dense();
  dense->write(i, stack);
  v_ = std::move(dense);  // drops `few`; `stack` was copied before
}

void Block::set_dense(DenseBlock& dense, uint8_t i, StackSpan stack) {
  dense.write(i, stack);
  if (dense.count >= kDenseMin) return;
  if (dense.count == 0) {
    v_ = std::monostate{};
    return;
  }
  auto few = std::make_unique<FewBlock>();
  for (uint32_t k = 0; k < 256; ++k) {
    const Slot& s = dense.slots[k];
    if (!s.empty()) few->cells.push_back({static_cast<uint8_t>(k), few->spill.store(dense.spill.resolve(s))});
  }
  v_ = std::move(few);
}

std::unique_ptr<DenseBlock> Block::to_dense() const {
  auto dense = std::make_unique<DenseBlock>();
  switch (form()) {
    case Form::Empty: break;
    case Form::Few: {
      const FewBlock& few = *std::get<1>(v_);
      for (const FewCell& c : few.cells) dense->slots[c.index] = dense->spill.store(few.spill.resolve(c.slot));
      dense->count = static_cast<uint16_t>(few.cells.size());
      break;
    }
    case Form::Uniform:
      dense->slots.fill(std::get<2>(v_));
      dense->count = 256;
      break;
    case Form::Dense: {
      const DenseBlock& old = *std::get<3>(v_);
      for (uint32_t k = 0; k < 256; ++k) dense->slots[k] = dense->spill.store(old.spill.resolve(old.slots[k]));
      dense->count = old.count;
      break;
    }
  }
  return dense;
}

void Block::try_uniform() {
  if (form() != Form::Dense) return;
  const DenseBlock& dense = *std::get<3>(v_);
  if (dense.count != 256) return;
  const Slot first = dense.slots[0];
  if (first.spilled()) return;
  for (const Slot& s : dense.slots) {
    if (!(s == first)) return;
  }
  v_ = first;
}

DenseBlock& Block::make_dense() {
  if (form() != Form::Dense) v_ = to_dense();
  return *std::get<3>(v_);
}

// ---------------------------------------------------------------------------------------------
// BlockIter

std::optional<BlockCell> BlockIter::next() {
  switch (block_->form()) {
    case Block::Form::Empty: return std::nullopt;
    case Block::Form::Few: {
      const FewBlock& few = *block_->few();
      if (pos_ >= few.cells.size()) return std::nullopt;
      const FewCell& c = few.cells[pos_++];
      return BlockCell{c.index, few.spill.resolve(c.slot)};
    }
    case Block::Form::Uniform: {
      if (pos_ >= 256) return std::nullopt;
      const Slot& s = *block_->uniform();
      return BlockCell{static_cast<uint8_t>(pos_++), StackSpan(s.data.data(), s.len)};
    }
    case Block::Form::Dense: {
      const DenseBlock& dense = *block_->dense();
      while (pos_ < 256 && dense.slots[pos_].empty()) ++pos_;
      if (pos_ >= 256) return std::nullopt;
      const uint32_t k = pos_++;
      return BlockCell{static_cast<uint8_t>(k), dense.spill.resolve(dense.slots[k])};
    }
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// Grid iteration

GridCursor::GridCursor(const StackGrid& grid, uint64_t x0, uint64_t w, uint64_t z0, uint64_t h)
    : grid_(&grid),
      x0_(x0),
      x1_(std::min<uint64_t>(x0 + w, grid.width())),
      z0_(z0),
      z1_(std::min<uint64_t>(z0 + h, grid.depth())) {
  constexpr uint64_t S = StackGrid::kBlockSide;
  // Block columns stop at the map's edge: a column past it would wrap into the next block row.
  bx0_ = static_cast<uint32_t>(std::min<uint64_t>(x0_ / S, grid.blocks_per_row()));
  bx1_ = static_cast<uint32_t>(std::min<uint64_t>((x1_ + S - 1) / S, grid.blocks_per_row()));
  bz1_ = static_cast<uint32_t>(std::min<uint64_t>((z1_ + S - 1) / S, grid.block_rows()));
  bz_ = static_cast<uint32_t>(std::min<uint64_t>(z0_ / S, bz1_));
  bx_ = bx0_;
  if (x0_ >= x1_ || z0_ >= z1_ || !grid.allocated()) bz_ = bz1_;
}

bool GridCursor::enter_next_block() {
  const auto& blocks = grid_->blocks();
  while (bz_ < bz1_) {
    if (bx_ >= bx1_) {
      bx_ = bx0_;
      ++bz_;
      continue;
    }
    const size_t b = size_t{bz_} * grid_->blocks_per_row() + bx_;
    cur_bx_ = bx_++;
    cur_bz_ = bz_;
    if (b >= blocks.size()) continue;
    if (blocks[b].form() == Block::Form::Empty) continue;
    block_.emplace(blocks[b]);
    return true;
  }
  return false;
}

std::optional<GridCell> GridCursor::next() {
  constexpr uint32_t S = StackGrid::kBlockSide;
  for (;;) {
    if (block_) {
      while (auto c = block_->next()) {
        const uint64_t x = uint64_t{cur_bx_} * S + c->index % S;
        const uint64_t z = uint64_t{cur_bz_} * S + c->index / S;
        if (x < x0_ || x >= x1_ || z < z0_ || z >= z1_) continue;
        return GridCell{static_cast<uint32_t>(x + z * grid_->width()), c->stack};
      }
      block_.reset();
    }
    if (!enter_next_block()) return std::nullopt;
  }
}

// ---------------------------------------------------------------------------------------------
// StackGrid

StackSpan StackGrid::get(uint32_t cell) const {
  if (blocks_.empty()) return {};
  const auto [b, i] = locate(cell);
  if (b >= blocks_.size()) return {};
  return blocks_[b].get(i);
}

void StackGrid::fit(uint32_t width, uint32_t depth) {
  if (width == width_ && depth == depth_) return;
  // A state no input can cause: a crash report, through the panic hook, rather than a bare abort.
  if (entries_ != 0) log::panic("piles non vides lors d'un changement de dimensions");
  blocks_ = {};
  width_ = width;
  depth_ = depth;
  width_reciprocal_ = width >= 2 ? std::numeric_limits<uint64_t>::max() / width + 1 : 0;
  blocks_per_row_ = (width + kBlockSide - 1) / kBlockSide;
}

void StackGrid::clear() {
  blocks_ = {};
  entries_ = 0;
}

std::pair<Block&, uint8_t> StackGrid::block_mut(uint32_t cell) {
  if (blocks_.empty()) blocks_.resize(size_t{blocks_per_row_} * block_rows());
  const auto [b, i] = locate(cell);
  assert(b < blocks_.size() && "cell index past the map");
  return {blocks_[b], i};
}

void StackGrid::allocate_blocks() {
  if (blocks_.empty()) blocks_.resize(size_t{blocks_per_row_} * block_rows());
}

int64_t StackGrid::put(uint32_t cell, StackSpan stack) {
  assert(!blocks_.empty() && "put before allocate_blocks");
  const auto [b, i] = locate(cell);
  assert(b < blocks_.size() && "cell index past the map");
  Block& block = blocks_[b];
  const uint32_t before = block.len();
  block.set(i, stack);
  return int64_t{block.len()} - int64_t{before};
}

void StackGrid::insert(uint32_t cell, LayerStack stack) {
  if (stack.empty() && blocks_.empty()) return;
  auto [block, i] = block_mut(cell);
  const uint32_t before = block.len();
  block.set(i, stack.span());
  adjust_entries(int64_t{block.len()} - int64_t{before});
}

void StackGrid::add_layer(uint32_t cell, uint8_t id, uint8_t alpha) {
  update(cell, [id, alpha](LayerStack& stack) {
    for (LayerInst& inst : stack) {
      if (inst.id == id) {
        inst.alpha = std::max(inst.alpha, alpha);
        return;
      }
    }
    stack.push_back({id, alpha});
  });
}

void StackGrid::remove_layer(uint32_t cell, uint8_t id) {
  const StackSpan current = get(cell);
  if (std::none_of(current.begin(), current.end(), [id](const LayerInst& l) { return l.id == id; })) return;
  update(cell, [id](LayerStack& stack) {
    LayerStack kept;
    for (const LayerInst& inst : stack) {
      if (inst.id != id) kept.push_back(inst);
    }
    stack = std::move(kept);
  });
}

BlockSnapshot StackGrid::snapshot(size_t b) const {
  if (b >= blocks_.size()) return {};
  return blocks_[b];
}

uint64_t StackGrid::settle_blocks(uint32_t x0, uint32_t w, uint32_t z0, uint32_t h) {
  if (blocks_.empty() || w == 0 || h == 0 || x0 >= width_ || z0 >= depth_) return 0;
  const auto x1 = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{x0} + w, width_) - 1);
  const auto z1 = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{z0} + h, depth_) - 1);
  uint64_t total = 0;
  for (uint32_t bz = z0 / kBlockSide; bz <= z1 / kBlockSide; ++bz) {
    for (uint32_t bx = x0 / kBlockSide; bx <= x1 / kBlockSide; ++bx) {
      Block& block = blocks_[size_t{bz} * blocks_per_row_ + bx];
      block.try_uniform();
      total += block.heap_bytes();
    }
  }
  return total;
}

void StackGrid::compact_uniform() {
  tbb::parallel_for(tbb::blocked_range<size_t>(0, blocks_.size(), 256), [this](const tbb::blocked_range<size_t>& r) {
    for (size_t b = r.begin(); b != r.end(); ++b) blocks_[b].try_uniform();
  });
}

}  // namespace quarrend::core
