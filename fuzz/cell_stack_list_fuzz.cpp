// Feeds arbitrary bytes to the cell-stack list decoder; a decoded list must re-encode to the
// bytes it was read from.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/store/layer_inst.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quarrend::ByteSpan in(data, size);
  auto list = quarrend::core::decode_cell_stack_list(in);
  if (!list) return 0;
  const quarrend::Bytes again = quarrend::core::encode_cell_stack_list(*list);
  if (again.size() > size || std::memcmp(again.data(), data, again.size()) != 0) std::abort();
  return 0;
}
