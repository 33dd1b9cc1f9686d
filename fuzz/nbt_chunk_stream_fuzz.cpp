// Feeds arbitrary bytes to the chunk decompressors (zlib, gzip, uncompressed, LZ4 block stream)
// and reads what they return as NBT. The first byte picks the scheme; with its high bit set the
// rest is first compressed by the exporter instead, and must come back unchanged.
#include <cstdint>
#include <cstdlib>

#include "io/anvil/chunk_compression.hpp"
#include "io/anvil/nbt_reader.hpp"

using quarrend::Bytes;
using quarrend::ByteSpan;
using namespace quarrend::io::anvil;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  constexpr uint8_t kSchemes[4] = {1, 2, 3, 4};
  const uint8_t scheme = kSchemes[data[0] & 3];
  const ByteSpan body(data + 1, size - 1);
  constexpr size_t kCap = 1 << 20;
  if (data[0] & 0x80) {
    if (scheme != 2 && scheme != 4) return 0;
    auto packed = compress_chunk(body, scheme);
    if (!packed) std::abort();
    auto back = decompress_chunk(*packed, scheme, kCap);
    if (!back || Bytes(body.begin(), body.end()) != *back) std::abort();
    return 0;
  }
  auto raw = decompress_chunk(body, scheme, kCap);
  if (!raw) return 0;
  if (raw->size() > kCap) std::abort();
  (void)read_nbt(*raw);
  return 0;
}
