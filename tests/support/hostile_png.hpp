// A PNG file that declares a huge picture: a valid signature and header chunk (with its checksum)
// and no pixel data, for the tests that check a decoder refuses it before allocating its pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quarrend::test {

inline uint32_t png_crc32(const uint8_t* data, size_t n) {
  uint32_t c = 0xffffffffu;
  for (size_t i = 0; i < n; ++i) {
    c ^= data[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
  }
  return ~c;
}

inline void put32be(std::vector<uint8_t>& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}

// An 8-bit RGB PNG of side × side pixels, header only.
inline std::vector<uint8_t> header_only_png(uint32_t side) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<uint8_t> ihdr = {'I', 'H', 'D', 'R'};
  put32be(ihdr, side);
  put32be(ihdr, side);
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  put32be(png, 13);
  png.insert(png.end(), ihdr.begin(), ihdr.end());
  put32be(png, png_crc32(ihdr.data(), ihdr.size()));
  return png;
}

}  // namespace quarrend::test
