// The PNG encoding of a large picture on the data-parallel pool. A single deflate stream is one
// thread's work: a 4096² heightmap took seconds of the frame that wrote it. Here bands of rows are
// filtered and deflated at once, each band's stream ending on a byte boundary (a full flush, so
// that a band needs nothing of the one before), and the bands are joined into the one zlib stream
// a PNG holds, their checksums combined. Any PNG reader reads it; the bytes differ from libpng's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/bytes.hpp"
#include "core/result.hpp"

namespace quarrend::io::image::detail {

// A picture's rows as the encoder reads them: `row_bytes` per row, 16-bit samples in the machine's
// order (written big-endian, as PNG stores them).
struct PngRows {
  uint32_t width = 0;
  uint32_t height = 0;
  int bit_depth = 8;     // 8 or 16
  int colour_type = 0;   // PNG's: 0 grey, 2 RGB, 6 RGBA
  size_t row_bytes = 0;
  const uint8_t* pixels = nullptr;
};

// Pictures of at least this many bytes of rows are encoded in bands; smaller ones cost less
// than a frame through libpng.
inline constexpr size_t kParallelPngBytes = size_t{4} << 20;

// Rows per band: about `band_bytes` of filtered rows (at least one row).
inline constexpr size_t kPngBandBytes = size_t{1} << 20;

// The whole file: signature, header, the picture's data, end. Each row takes the filter of the
// least sum of absolute differences, as libpng chooses by default.
[[nodiscard]] Result<Bytes> encode_png_in_bands(const PngRows& rows, size_t band_bytes = kPngBandBytes);

}  // namespace quarrend::io::image::detail
