#include "io/image/png_parallel.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace quarrend::io::image::detail {
namespace {

uint32_t bytes_per_pixel(const PngRows& rows) {
  const uint32_t channels = rows.colour_type == 2 ? 3 : rows.colour_type == 6 ? 4 : rows.colour_type == 4 ? 2 : 1;
  return std::max<uint32_t>(1, channels * static_cast<uint32_t>(rows.bit_depth) / 8);
}

// Row y as PNG stores it: 16-bit samples big-endian.
void stored_row(const PngRows& rows, uint32_t y, uint8_t* out) {
  const uint8_t* in = rows.pixels + size_t{y} * rows.row_bytes;
  if (rows.bit_depth != 16 || std::endian::native == std::endian::big) {
    std::memcpy(out, in, rows.row_bytes);
    return;
  }
  for (size_t i = 0; i + 1 < rows.row_bytes; i += 2) {
    out[i] = in[i + 1];
    out[i + 1] = in[i];
  }
}

uint8_t paeth(uint8_t a, uint8_t b, uint8_t c) {
  const int p = int{a} + int{b} - int{c};
  const int pa = std::abs(p - int{a}), pb = std::abs(p - int{b}), pc = std::abs(p - int{c});
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// The sum libpng's heuristic weighs a filtered row by: each byte as a signed difference.
uint64_t weight(const uint8_t* row, size_t n) {
  uint64_t sum = 0;
  for (size_t i = 0; i < n; ++i) sum += row[i] < 128 ? row[i] : 256u - row[i];
  return sum;
}

// Appends row `cur` (previous row `prev`, zeros above the first) filtered with the filter of
// least weight, its type byte first.
void filter_row(const uint8_t* cur, const uint8_t* prev, size_t n, uint32_t bpp,
                std::array<std::vector<uint8_t>, 5>& trial, std::vector<uint8_t>& out) {
  for (size_t i = 0; i < n; ++i) {
    const uint8_t a = i >= bpp ? cur[i - bpp] : 0;
    const uint8_t b = prev[i];
    const uint8_t c = i >= bpp ? prev[i - bpp] : 0;
    trial[0][i] = cur[i];
    trial[1][i] = static_cast<uint8_t>(cur[i] - a);
    trial[2][i] = static_cast<uint8_t>(cur[i] - b);
    trial[3][i] = static_cast<uint8_t>(cur[i] - static_cast<uint8_t>((int{a} + int{b}) / 2));
    trial[4][i] = static_cast<uint8_t>(cur[i] - paeth(a, b, c));
  }
  size_t best = 0;
  uint64_t least = weight(trial[0].data(), n);
  for (size_t f = 1; f < trial.size(); ++f) {
    if (const uint64_t w = weight(trial[f].data(), n); w < least) {
      least = w;
      best = f;
    }
  }
  out.push_back(static_cast<uint8_t>(best));
  out.insert(out.end(), trial[best].begin(), trial[best].begin() + static_cast<std::ptrdiff_t>(n));
}

struct Band {
  Bytes deflated;
  uLong adler = 1;
  size_t raw_bytes = 0;
  bool failed = false;
};

// Filters rows [y0, y1) and deflates them as one piece of the picture's stream: the last band
// ends the stream, the others end on a byte boundary with no final block.
void encode_band(const PngRows& rows, uint32_t y0, uint32_t y1, bool last, Band& band) {
  const size_t n = rows.row_bytes;
  const uint32_t bpp = bytes_per_pixel(rows);
  std::vector<uint8_t> prev(n, 0), cur(n);
  if (y0 > 0) stored_row(rows, y0 - 1, prev.data());
  std::array<std::vector<uint8_t>, 5> trial;
  for (std::vector<uint8_t>& t : trial) t.resize(n);
  std::vector<uint8_t> filtered;
  filtered.reserve((n + 1) * (y1 - y0));
  for (uint32_t y = y0; y < y1; ++y) {
    stored_row(rows, y, cur.data());
    filter_row(cur.data(), prev.data(), n, bpp, trial, filtered);
    std::swap(prev, cur);
  }
  band.raw_bytes = filtered.size();
  band.adler = adler32(1, filtered.data(), static_cast<uInt>(filtered.size()));

  z_stream s{};
  if (deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_FILTERED) != Z_OK) {
    band.failed = true;
    return;
  }
  band.deflated.resize(deflateBound(&s, filtered.size()) + 16);
  s.next_in = filtered.data();
  s.avail_in = static_cast<uInt>(filtered.size());
  s.next_out = band.deflated.data();
  s.avail_out = static_cast<uInt>(band.deflated.size());
  const int flush = last ? Z_FINISH : Z_FULL_FLUSH;
  int status = deflate(&s, flush);
  while (status == Z_OK && (s.avail_in > 0 || s.avail_out == 0 || last)) {
    // Bound plus flush markers should fit; if not, grow and go on.
    const size_t used = band.deflated.size() - s.avail_out;
    band.deflated.resize(band.deflated.size() * 2);
    s.next_out = band.deflated.data() + used;
    s.avail_out = static_cast<uInt>(band.deflated.size() - used);
    status = deflate(&s, flush);
  }
  band.failed = last ? status != Z_STREAM_END : status != Z_OK;
  band.deflated.resize(band.deflated.size() - s.avail_out);
  deflateEnd(&s);
}

void put_u32(Bytes& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void put_chunk(Bytes& out, std::string_view type, const uint8_t* data, size_t n) {
  put_u32(out, static_cast<uint32_t>(n));
  const size_t start = out.size();
  out.insert(out.end(), type.begin(), type.end());
  if (n > 0) out.insert(out.end(), data, data + n);
  const uLong crc = crc32(0, out.data() + start, static_cast<uInt>(out.size() - start));
  put_u32(out, static_cast<uint32_t>(crc));
}

}  // namespace

// A mebibyte a band gives every thread of the pool a few bands of a 4096² heightmap, and each
// band's stream loses little to its fresh dictionary.
Result<Bytes> encode_png_in_bands(const PngRows& rows, size_t band_bytes) {
  if (rows.width == 0 || rows.height == 0 || rows.row_bytes == 0) {
    return Error::invalid_data("PNG: cannot encode an empty picture");
  }
  const uint32_t band_rows = static_cast<uint32_t>(std::clamp<size_t>(band_bytes / (rows.row_bytes + 1), 1, rows.height));
  const uint32_t bands = (rows.height + band_rows - 1) / band_rows;
  std::vector<Band> out(bands);
  tbb::parallel_for(tbb::blocked_range<uint32_t>(0, bands, 1), [&](const tbb::blocked_range<uint32_t>& r) {
    for (uint32_t b = r.begin(); b < r.end(); ++b) {
      const uint32_t y0 = b * band_rows;
      encode_band(rows, y0, std::min(rows.height, y0 + band_rows), b + 1 == bands, out[b]);
    }
  });
  if (std::any_of(out.begin(), out.end(), [](const Band& b) { return b.failed; })) {
    return Error(ErrorKind::OutOfMemory, "PNG: the compressor failed");
  }

  uLong adler = 1;
  size_t total = 64;
  for (const Band& b : out) {
    adler = adler32_combine(adler, b.adler, static_cast<z_off_t>(b.raw_bytes));
    total += b.deflated.size() + 12;
  }
  Bytes file;
  file.reserve(total);
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  file.insert(file.end(), std::begin(kSignature), std::end(kSignature));
  Bytes header;
  put_u32(header, rows.width);
  put_u32(header, rows.height);
  header.push_back(static_cast<uint8_t>(rows.bit_depth));
  header.push_back(static_cast<uint8_t>(rows.colour_type));
  header.insert(header.end(), {0, 0, 0});  // deflate, adaptive filters, no interlace
  put_chunk(file, "IHDR", header.data(), header.size());
  // One data chunk per band: the zlib header before the first band's stream, the checksum of
  // the whole after the last's.
  for (size_t b = 0; b < out.size(); ++b) {
    Bytes& data = out[b].deflated;
    if (b == 0) data.insert(data.begin(), {0x78, 0x9c});
    if (b + 1 == out.size()) put_u32(data, static_cast<uint32_t>(adler));
    put_chunk(file, "IDAT", data.data(), data.size());
    Bytes().swap(data);
  }
  put_chunk(file, "IEND", nullptr, 0);
  return file;
}

}  // namespace quarrend::io::image::detail
