// TIFF through libtiff, read from memory. libtiff reports errors through a handler and return
// codes (no jumps); each decode installs handlers of its own for its file, so one file's messages
// never reach another's or the terminal. Only the first picture (directory) is read.
//
// RGBA8 goes through libtiff's RGBA reader, which knows every photometric interpretation,
// orientation and bit depth it supports but hands alpha back premultiplied. Grey16 reads 16-bit
// unsigned grey or RGB samples themselves, keeping their precision; other pictures are reduced
// from RGBA8.
#include <tiffio.h>

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "io/image/formats.hpp"

namespace quarrend::io::image::detail {
namespace {

constexpr std::string_view kTiff = "TIFF";

struct MemoryFile {
  const uint8_t* data = nullptr;
  uint64_t size = 0;
  uint64_t pos = 0;
  char message[256] = {};  // the first error libtiff reported
};

MemoryFile* file_of(thandle_t h) { return static_cast<MemoryFile*>(h); }

tmsize_t read_proc(thandle_t h, void* buf, tmsize_t n) {
  MemoryFile* f = file_of(h);
  if (n <= 0 || f->pos >= f->size) return 0;
  const uint64_t count = std::min<uint64_t>(static_cast<uint64_t>(n), f->size - f->pos);
  std::memcpy(buf, f->data + f->pos, count);
  f->pos += count;
  return static_cast<tmsize_t>(count);
}

tmsize_t write_proc(thandle_t, void*, tmsize_t) { return -1; }

toff_t seek_proc(thandle_t h, toff_t offset, int whence) {
  MemoryFile* f = file_of(h);
  uint64_t base = 0;
  if (whence == SEEK_CUR) base = f->pos;
  if (whence == SEEK_END) base = f->size;
  if (offset > UINT64_MAX - base) return static_cast<toff_t>(-1);
  f->pos = base + offset;
  return f->pos;
}

int close_proc(thandle_t) { return 0; }
toff_t size_proc(thandle_t h) { return file_of(h)->size; }
int map_proc(thandle_t, void**, toff_t*) { return 0; }
void unmap_proc(thandle_t, void*, toff_t) {}

int on_error(TIFF*, void* user, const char*, const char* fmt, va_list ap) {
  auto* f = static_cast<MemoryFile*>(user);
  if (f->message[0] == 0) std::vsnprintf(f->message, sizeof f->message, fmt, ap);
  return 1;  // handled: libtiff does not call the process-wide handler
}

int on_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
  void operator()(TIFF* t) const { TIFFClose(t); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

struct Opened {
  TiffPtr tif;
  uint32_t width = 0;
  uint32_t height = 0;
};

// The largest single buffer libtiff or we allocate for a strip or tile: what the largest allowed
// picture needs (up to 4 samples of 16 bits) with some room, whatever sizes a corrupt file declares.
uint64_t max_block_bytes(const DecodeLimits& limits) {
  return std::min<uint64_t>(limits.max_pixels * 8 + (uint64_t{1} << 20), uint64_t{1} << 31);
}

Error failure(const MemoryFile& f, std::string_view fallback) {
  return invalid(kTiff, f.message[0] ? std::string_view(f.message) : fallback);
}

// Opens the file and checks the first picture's declared size against the limit.
Result<Opened> open(MemoryFile& file, const DecodeLimits& limits) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) return Error(ErrorKind::OutOfMemory, "TIFF: no memory for the decoder");
  TIFFOpenOptionsSetErrorHandlerExtR(options, on_error, &file);
  TIFFOpenOptionsSetWarningHandlerExtR(options, on_warning, &file);
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(max_block_bytes(limits)));
  // "m": never map; the procs read from our buffer.
  TiffPtr tif(TIFFClientOpenExt("memory", "rm", &file, read_proc, write_proc, seek_proc, close_proc, size_proc,
                                map_proc, unmap_proc, options));
  TIFFOpenOptionsFree(options);
  if (!tif) return failure(file, "not a readable TIFF file");
  Opened o;
  if (!TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &o.width) ||
      !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &o.height)) {
    return failure(file, "the picture's size is missing");
  }
  QRN_CHECK(check_size(kTiff, o.width, o.height, limits));
  o.tif = std::move(tif);
  return o;
}

// libtiff's RGBA reader returns premultiplied alpha; the rest of the program wants it straight.
void unpremultiply(uint8_t* p, size_t pixels) {
  for (size_t i = 0; i < pixels; ++i, p += 4) {
    const unsigned a = p[3];
    if (a == 255) continue;
    for (int c = 0; c < 3; ++c) p[c] = a == 0 ? 0 : static_cast<uint8_t>(std::min(255u, (p[c] * 255u + a / 2) / a));
  }
}

// The sample layout the 16-bit grey path reads itself.
struct Native16 {
  uint16_t samples_per_pixel;
  bool white_is_zero;
  bool rgb;
};

std::optional<Native16> native16_layout(TIFF* tif) {
  uint16_t bits = 0, spp = 1, format = SAMPLEFORMAT_UINT, planar = PLANARCONFIG_CONTIG, photometric = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) return std::nullopt;
  if (bits != 16 || format != SAMPLEFORMAT_UINT || spp == 0 || (planar != PLANARCONFIG_CONTIG && spp > 1)) {
    return std::nullopt;
  }
  if (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE) {
    return Native16{spp, photometric == PHOTOMETRIC_MINISWHITE, false};
  }
  if (photometric == PHOTOMETRIC_RGB && spp >= 3) return Native16{spp, false, true};
  return std::nullopt;
}

uint16_t grey_of(const uint16_t* px, const Native16& l) {
  if (l.rgb) return core::image::luminance16(px[0], px[1], px[2]);
  return l.white_is_zero ? static_cast<uint16_t>(65535 - px[0]) : px[0];
}

// Copies `rows` rows of `cols` pixels from a decoded strip or tile (`stride` samples per row)
// into the picture at (x0, y0), clipped to the picture.
void put_block(Grey16Image& out, const uint16_t* block, size_t stride, uint32_t x0, uint32_t y0, uint32_t cols,
               uint32_t rows, const Native16& l) {
  const uint32_t w = std::min(cols, out.width - x0), h = std::min(rows, out.height - y0);
  for (uint32_t y = 0; y < h; ++y) {
    const uint16_t* in = block + y * stride;
    uint16_t* o = out.pixels.data() + size_t{y0 + y} * out.width + x0;
    for (uint32_t x = 0; x < w; ++x) o[x] = grey_of(in + size_t{x} * l.samples_per_pixel, l);
  }
}

Result<std::vector<uint16_t>> block_buffer(tmsize_t bytes, const DecodeLimits& limits) {
  if (bytes <= 0) return invalid(kTiff, "invalid strip or tile size");
  if (static_cast<uint64_t>(bytes) > max_block_bytes(limits)) {
    return invalid(kTiff, "a strip or tile of " + std::to_string(bytes) + " bytes exceeds the limit");
  }
  try {
    return std::vector<uint16_t>(static_cast<size_t>(bytes) / 2 + 1);
  } catch (const std::bad_alloc&) {
    return Error(ErrorKind::OutOfMemory, "TIFF: no memory for a strip or tile");
  }
}

Status read_native16(TIFF* tif, MemoryFile& file, const Native16& l, const DecodeLimits& limits,
                     Grey16Image& out) {
  if (TIFFIsTiled(tif)) {
    uint32_t tw = 0, th = 0;
    if (!TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw) || !TIFFGetField(tif, TIFFTAG_TILELENGTH, &th) || tw == 0 ||
        th == 0) {
      return failure(file, "invalid tile size");
    }
    const tmsize_t tile_bytes = TIFFTileSize(tif);
    if (static_cast<uint64_t>(tile_bytes) < uint64_t{tw} * th * l.samples_per_pixel * 2) {
      return failure(file, "tile smaller than its declared size");
    }
    QRN_TRY(auto buf, block_buffer(tile_bytes, limits));
    for (uint32_t y = 0; y < out.height; y += th) {
      for (uint32_t x = 0; x < out.width; x += tw) {
        if (TIFFReadTile(tif, buf.data(), x, y, 0, 0) < 0) return failure(file, "unreadable tile");
        put_block(out, buf.data(), size_t{tw} * l.samples_per_pixel, x, y, tw, th, l);
        if (uint64_t{x} + tw > UINT32_MAX) break;
      }
      if (uint64_t{y} + th > UINT32_MAX) break;
    }
    return ok();
  }
  const tmsize_t line_bytes = TIFFScanlineSize(tif);
  if (static_cast<uint64_t>(line_bytes) < uint64_t{out.width} * l.samples_per_pixel * 2) {
    return failure(file, "row smaller than its declared size");
  }
  QRN_TRY(auto buf, block_buffer(line_bytes, limits));
  for (uint32_t y = 0; y < out.height; ++y) {
    if (TIFFReadScanline(tif, buf.data(), y, 0) < 0) return failure(file, "unreadable row");
    put_block(out, buf.data(), 0, 0, y, out.width, 1, l);
  }
  return ok();
}

Result<Rgba8Image> read_rgba8(Opened& o, MemoryFile& file) {
  char why[1024] = {};
  if (!TIFFRGBAImageOK(o.tif.get(), why)) return invalid(kTiff, why);
  QRN_TRY(Rgba8Image image, allocate_rgba8(kTiff, o.width, o.height));
  static_assert(sizeof(uint32_t) == 4);
  auto* raster = reinterpret_cast<uint32_t*>(image.pixels.data());
  if (!TIFFReadRGBAImageOriented(o.tif.get(), o.width, o.height, raster, ORIENTATION_TOPLEFT, 1)) {
    return failure(file, "unreadable picture data");
  }
  // The raster holds 0xAABBGGRR words: already R, G, B, A bytes on a little-endian machine.
  if constexpr (std::endian::native == std::endian::big) {
    for (size_t i = 0; i < image.pixel_count(); ++i) raster[i] = __builtin_bswap32(raster[i]);
  }
  unpremultiply(image.pixels.data(), image.pixel_count());
  return image;
}

}  // namespace

Result<Rgba8Image> decode_tiff_rgba8(ByteSpan bytes, const DecodeLimits& limits) {
  MemoryFile file{bytes.data(), bytes.size(), 0, {}};
  QRN_TRY(Opened o, open(file, limits));
  return read_rgba8(o, file);
}

uint16_t tiff_bits_per_sample(ByteSpan bytes) {
  MemoryFile file{bytes.data(), bytes.size(), 0, {}};
  auto o = open(file, DecodeLimits{});
  if (!o) return 0;
  uint16_t bits = 0;
  TIFFGetFieldDefaulted(o->tif.get(), TIFFTAG_BITSPERSAMPLE, &bits);
  return bits;
}

Result<Grey16Image> decode_tiff_grey16(ByteSpan bytes, const DecodeLimits& limits) {
  MemoryFile file{bytes.data(), bytes.size(), 0, {}};
  QRN_TRY(Opened o, open(file, limits));
  if (const auto layout = native16_layout(o.tif.get())) {
    QRN_TRY(Grey16Image image, allocate_grey16(kTiff, o.width, o.height));
    QRN_CHECK(read_native16(o.tif.get(), file, *layout, limits, image));
    return image;
  }
  QRN_TRY(Rgba8Image rgba, read_rgba8(o, file));
  try {
    return core::image::grey16_from_rgba8(rgba);
  } catch (const std::bad_alloc&) {
    return Error(ErrorKind::OutOfMemory, "TIFF: no memory for the grey picture");
  }
}

}  // namespace quarrend::io::image::detail
