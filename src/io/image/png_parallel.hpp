// The PNG encoding of a large picture on the data-parallel pool. A single deflate stream is one
// thread's work: a 4096² heightmap took seconds of the frame that wrote it. Here bands of rows are
// filtered and deflated at once, each band's stream ending on a byte boundary (a full flush, so
// that a band needs nothing of the one before), and the bands are joined into the one zlib stream
// a PNG holds, their checksums combined. Any PNG reader reads it; the bytes differ from libpng's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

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

// The same file made a run of rows at a time, for a picture that is never whole in memory: the
// bands are counted from the picture's first row whatever runs the rows come in, so the bytes are
// those encode_png_in_bands makes of the whole picture. Rows of a band not yet complete are held
// until the next run completes it (at most one band).
class PngBandWriter {
 public:
  // `rows.pixels` is unused; the sides and layout are the picture's.
  PngBandWriter(const PngRows& rows, size_t band_bytes = kPngBandBytes);
  // The signature and the header.
  [[nodiscard]] Bytes header() const;
  // The data chunks of the bands that `count` more rows complete (the picture's last rows end the
  // stream); fails when the compressor does.
  [[nodiscard]] Result<Bytes> add_rows(const uint8_t* rows, uint32_t count);
  // The end chunk, once every row was added.
  [[nodiscard]] Bytes end() const;

 private:
  PngRows layout_;
  uint32_t band_rows_ = 1;
  uint32_t bands_total_ = 0;
  uint32_t bands_done_ = 0;
  uint32_t rows_in_ = 0;             // rows added so far
  std::vector<uint8_t> held_;        // rows of the band not yet complete, as added
  std::vector<uint8_t> before_;      // the row before the next band, as added (empty for row 0)
  unsigned long adler_ = 1;
};

}  // namespace quarrend::io::image::detail
