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

// A raw row as PNG stores it: 16-bit samples big-endian.
void stored_row(const PngRows& rows, const uint8_t* in, uint8_t* out) {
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

// Filters `count` raw rows (`above`, the raw row before them, or none for the picture's first) and
// deflates them as one piece of the picture's stream: the last band ends the stream, the others end
// on a byte boundary with no final block.
void encode_band(const PngRows& rows, const uint8_t* above, const uint8_t* first, uint32_t count, bool last,
                 Band& band) {
  const size_t n = rows.row_bytes;
  const uint32_t bpp = bytes_per_pixel(rows);
  std::vector<uint8_t> prev(n, 0), cur(n);
  if (above) stored_row(rows, above, prev.data());
  std::array<std::vector<uint8_t>, 5> trial;
  for (std::vector<uint8_t>& t : trial) t.resize(n);
  std::vector<uint8_t> filtered;
  filtered.reserve((n + 1) * count);
  for (uint32_t y = 0; y < count; ++y) {
    stored_row(rows, first + size_t{y} * n, cur.data());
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

PngBandWriter::PngBandWriter(const PngRows& rows, size_t band_bytes) : layout_(rows) {
  layout_.pixels = nullptr;
  if (rows.height == 0 || rows.row_bytes == 0) return;
  band_rows_ = static_cast<uint32_t>(std::clamp<size_t>(band_bytes / (rows.row_bytes + 1), 1, rows.height));
  bands_total_ = (rows.height + band_rows_ - 1) / band_rows_;
}

Bytes PngBandWriter::header() const {
  Bytes file;
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  file.insert(file.end(), std::begin(kSignature), std::end(kSignature));
  Bytes ihdr;
  put_u32(ihdr, layout_.width);
  put_u32(ihdr, layout_.height);
  ihdr.push_back(static_cast<uint8_t>(layout_.bit_depth));
  ihdr.push_back(static_cast<uint8_t>(layout_.colour_type));
  ihdr.insert(ihdr.end(), {0, 0, 0});  // deflate, adaptive filters, no interlace
  put_chunk(file, "IHDR", ihdr.data(), ihdr.size());
  return file;
}

Bytes PngBandWriter::end() const {
  Bytes out;
  put_chunk(out, "IEND", nullptr, 0);
  return out;
}

// One data chunk per band: the zlib header before the first band's stream, the checksum of the
// whole after the last's. The bands this run completes are encoded at once; each reads its rows
// from the held ones or from the run, and the row above it likewise.
Result<Bytes> PngBandWriter::add_rows(const uint8_t* rows, uint32_t count) {
  const size_t n = layout_.row_bytes;
  const uint32_t held_rows = static_cast<uint32_t>(held_.size() / std::max<size_t>(n, 1));
  const uint32_t available = held_rows + count;
  const uint32_t first_row = bands_done_ * band_rows_;
  uint32_t complete = available / band_rows_;
  if (rows_in_ + count == layout_.height && available % band_rows_ != 0) ++complete;
  complete = std::min(complete, bands_total_ - bands_done_);
  // Row r of this run's window [first_row, first_row + available).
  const auto row_at = [&](uint32_t r) -> const uint8_t* {
    return r < held_rows ? held_.data() + size_t{r} * n : rows + size_t{r - held_rows} * n;
  };
  std::vector<Band> out(complete);
  std::vector<std::vector<uint8_t>> joined(complete);  // a band that spans the held rows and the run
  tbb::parallel_for(tbb::blocked_range<uint32_t>(0, complete, 1), [&](const tbb::blocked_range<uint32_t>& r) {
    for (uint32_t b = r.begin(); b < r.end(); ++b) {
      const uint32_t r0 = b * band_rows_;
      const uint32_t r1 = std::min(available, r0 + band_rows_);
      const uint8_t* first = row_at(r0);
      if (r0 < held_rows && r1 > held_rows) {
        joined[b].assign(held_.begin() + static_cast<std::ptrdiff_t>(size_t{r0} * n), held_.end());
        joined[b].insert(joined[b].end(), rows, rows + size_t{r1 - held_rows} * n);
        first = joined[b].data();
      }
      const uint8_t* above = r0 > 0 ? row_at(r0 - 1) : before_.empty() ? nullptr : before_.data();
      if (first_row + r0 == 0) above = nullptr;
      encode_band(layout_, above, first, r1 - r0, bands_done_ + b + 1 == bands_total_, out[b]);
    }
  });
  if (std::any_of(out.begin(), out.end(), [](const Band& b) { return b.failed; })) {
    return Error(ErrorKind::OutOfMemory, "PNG: the compressor failed");
  }
  Bytes chunks;
  for (uint32_t b = 0; b < complete; ++b) {
    Bytes& data = out[b].deflated;
    adler_ = adler32_combine(adler_, out[b].adler, static_cast<z_off_t>(out[b].raw_bytes));
    if (bands_done_ + b == 0) data.insert(data.begin(), {0x78, 0x9c});
    if (bands_done_ + b + 1 == bands_total_) put_u32(data, static_cast<uint32_t>(adler_));
    put_chunk(chunks, "IDAT", data.data(), data.size());
    Bytes().swap(data);
  }
  // What is left for the next run: the rows of the band not yet complete, and the row above it.
  const uint32_t used = std::min(available, complete * band_rows_);
  if (used > 0) {
    const uint8_t* above = row_at(used - 1);
    before_.assign(above, above + n);
  }
  std::vector<uint8_t> rest;
  rest.reserve(size_t{available - used} * n);
  for (uint32_t r = used; r < available; ++r) rest.insert(rest.end(), row_at(r), row_at(r) + n);
  held_ = std::move(rest);
  bands_done_ += complete;
  rows_in_ += count;
  return chunks;
}

// A mebibyte a band gives every thread of the pool a few bands of a 4096² heightmap, and each
// band's stream loses little to its fresh dictionary.
Result<Bytes> encode_png_in_bands(const PngRows& rows, size_t band_bytes) {
  if (rows.width == 0 || rows.height == 0 || rows.row_bytes == 0) {
    return Error::invalid_data("PNG: cannot encode an empty picture");
  }
  PngBandWriter writer(rows, band_bytes);
  Bytes file = writer.header();
  Result<Bytes> data = writer.add_rows(rows.pixels, rows.height);
  if (!data) return std::move(data).error();
  file.insert(file.end(), data->begin(), data->end());
  const Bytes tail = writer.end();
  file.insert(file.end(), tail.begin(), tail.end());
  return file;
}

}  // namespace quarrend::io::image::detail
