// One layer on one cell (`LayerInst`), the owned per-cell stack, and the two fixed-width list
// encodings built on them: the layer-instance list (a stack) and the cell-stack list (stacks keyed
// by a caller-defined cell index, the content of tile and region stack slots).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/bytes.hpp"
#include "core/codec/fixed.hpp"
#include "core/result.hpp"
#include "core/small_vector.hpp"

namespace quarrend::core {

struct LayerInst {
  uint8_t id = 0;     // 1-based position in the kind's definition list; 0 stands for no layer
  uint8_t alpha = 0;  // strength on the cell, 0..255
  friend bool operator==(const LayerInst&, const LayerInst&) = default;
};
static_assert(sizeof(LayerInst) == 2);

// A cell's stack as owned by a tile or taken out of a grid: eight instances inline.
using LayerStack = SmallVector<LayerInst, 8>;

// One entry of a cell-stack list.
struct CellStack {
  uint32_t cell = 0;
  LayerStack stack;
  friend bool operator==(const CellStack&, const CellStack&) = default;
};

// Layer-instance list: u64 count, then id and alpha per instance.
template <class Sink>
void encode_layer_stack(Sink& sink, std::span<const LayerInst> stack) {
  sink.count(stack.size());
  for (const LayerInst& inst : stack) {
    sink.u8(inst.id);
    sink.u8(inst.alpha);
  }
}
// Reads one layer-instance list. Up to eight instances stay inline; a longer stack first grows to
// the next power of two at or above its count. A count beyond what the input holds fails as
// truncated input before anything is allocated for it.
[[nodiscard]] Result<LayerStack> decode_layer_stack(fixed::Reader& r);

// Size in bytes of a cell-stack list: 8 + sum over entries of (12 + 2 x instances).
uint64_t cell_stack_list_size(std::span<const CellStack> entries);
// Encodes a cell-stack list into a fresh buffer of exactly its size. Entries are written in the
// order given; callers sort them by cell index.
Bytes encode_cell_stack_list(std::span<const CellStack> entries);
// Decodes one cell-stack list from the start of the bytes; bytes after it are ignored.
[[nodiscard]] Result<std::vector<CellStack>> decode_cell_stack_list(ByteSpan bytes);

// Walks one cell-stack list as `decode_cell_stack_list` reads it, handing each entry to
// `f(uint32_t cell, LayerStack&& stack)`, which returns a Status; its first error ends the walk.
// Nothing is kept between entries, so a stack of up to eight instances costs no allocation: the
// loader decodes straight into the grids this way instead of building millions of records first.
template <class F>
[[nodiscard]] Status for_each_cell_stack(ByteSpan bytes, F&& f) {
  fixed::Reader r = fixed::Reader::slice(bytes);
  QRN_TRY(uint64_t n, r.count());
  for (uint64_t i = 0; i < n; ++i) {
    QRN_TRY(uint32_t cell, r.u32());
    QRN_TRY(LayerStack stack, decode_layer_stack(r));
    QRN_CHECK(f(cell, std::move(stack)));
  }
  return ok();
}

}  // namespace quarrend::core
