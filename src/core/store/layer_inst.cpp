/*
 * Encodes and decodes layer stacks and lists of them keyed by cell; the list decoder runs the
 * stack decoder on each entry, and the encoder reserves by the size function, which must follow
 * any layout change.
 */
#include "core/store/layer_inst.hpp"

#include <bit>

namespace quarrend::core {

Result<LayerStack> decode_layer_stack(fixed::Reader& r) {
  QRN_TRY(uint64_t n, r.count());
  LayerStack stack;
  if (n > 8) {
    // Two bytes per instance must be there before any room is made for them.
    if (n > r.remaining() / 2) return fixed::end_of_input_error(r);
    // std::bit_ceil is undefined when its result does not fit, so the bound comes first; 9
    // instances reserve 16.
    if (n > (uint64_t{1} << 62) || !stack.try_reserve(std::bit_ceil(static_cast<size_t>(n)))) {
      return Error(ErrorKind::OutOfMemory, "cannot allocate a layer stack of " + std::to_string(n) + " instances");
    }
  }
  // Counts up to 8 skipped the length check, so truncated input surfaces at these reads.
  for (uint64_t i = 0; i < n; ++i) {
    QRN_TRY(uint8_t id, r.u8());
    QRN_TRY(uint8_t alpha, r.u8());
    stack.push_back({id, alpha});
  }
  return stack;
}

uint64_t cell_stack_list_size(std::span<const CellStack> entries) {
  uint64_t n = 8;
  // The 12 is a u32 cell plus a u64 count: one entry of three instances makes 8 + 12 + 6 = 26
  // bytes.
  for (const CellStack& e : entries) n += 12 + 2 * uint64_t{e.stack.size()};
  return n;
}

Bytes encode_cell_stack_list(std::span<const CellStack> entries) {
  Bytes out;
  out.reserve(cell_stack_list_size(entries));
  fixed::Writer w(out);
  w.count(entries.size());
  for (const CellStack& e : entries) {
    w.u32(e.cell);
    encode_layer_stack(w, e.stack.span());
  }
  return out;
}

Result<std::vector<CellStack>> decode_cell_stack_list(ByteSpan bytes) {
  fixed::Reader r = fixed::Reader::slice(bytes);
  return fixed::read_list<CellStack>(r, [](fixed::Reader& rr) -> Result<CellStack> {
    QRN_TRY(uint32_t cell, rr.u32());
    QRN_TRY(LayerStack stack, decode_layer_stack(rr));
    return CellStack{cell, std::move(stack)};
  });
}

}  // namespace quarrend::core
