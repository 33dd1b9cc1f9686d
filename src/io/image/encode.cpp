// 8-bit RGB encoders by file extension. PNG goes through png.cpp; JPEG through libjpeg(-turbo),
// whose error handler must not return, so the function that sets the jump holds only plain data
// and the encoder's state and output live in the caller; TIFF through libtiff writing into memory
// with handlers of its own; WebP through libwebp's lossless one-call encoder.
//
// Sections: format choice · JPEG · TIFF · WebP · dispatch.
#include "io/image/encode.hpp"

#include <cstddef>
#include <cstdio>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>
#include <tiffio.h>
#include <webp/encode.h>

#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/platform/file.hpp"
#include "io/image/png.hpp"

namespace quarrend::io::image {
namespace {

// ---- format choice ----

std::string lower_extension(const std::filesystem::path& path) {
  // `extension()` keeps the leading dot and is empty for a name without one, so callers compare
  // against ".png", not "png". The lambda takes `unsigned char` because `std::tolower` is
  // undefined for negative values, which plain `char` can hold for non-ASCII bytes.
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

// Shared precondition of the JPEG, TIFF and WebP encoders. They step through `rgb` by width × 3
// without further bounds checks, so the exact length established here is what keeps their last row
// inside the buffer.
Status check_buffer(std::string_view format, uint32_t width, uint32_t height, ByteSpan rgb, uint32_t max_side) {
  if (width == 0 || height == 0) {
    return Error::invalid_data(std::string(format) + ": empty picture " + std::to_string(width) + "x" +
                               std::to_string(height));
  }
  if (width > max_side || height > max_side) {
    return Error::invalid_data(std::string(format) + ": " + std::to_string(width) + "x" + std::to_string(height) +
                               " exceeds the format's limit of " + std::to_string(max_side) + " pixels a side");
  }
  // Computed in 64 bits because large pictures pass 32: 40000 × 40000 × 3 is 4,800,000,000 bytes.
  const uint64_t expected = uint64_t{width} * height * 3;
  if (rgb.size() != expected) {
    return Error::invalid_data(std::string(format) + ": pixel buffer holds " + std::to_string(rgb.size()) +
                               " bytes, " + std::to_string(expected) + " expected");
  }
  return ok();
}

// ---- JPEG ----

constexpr int kJpegQuality = 95;
// The side limit libjpeg itself is normally built with, checked up front so that the error states
// the size and the limit.
constexpr uint32_t kJpegMaxSide = 65500;

// Must stay plain data: `longjmp` runs no destructors, and `encode_jpeg` clears the whole struct
// with `memset`.
struct JpegWrite {
  jpeg_compress_struct info;
  jpeg_error_mgr err;  // info.err points here; on_jpeg_error finds the state from it
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  // Set once the compressor exists; tells `JpegGuard` whether there is anything to destroy.
  bool created;
  unsigned char* out;  // malloc'd by libjpeg's memory destination
  unsigned long out_size;
};

[[noreturn]] void on_jpeg_error(j_common_ptr c) {
  // libjpeg passes only its own struct, whose `err` points at the member inside `JpegWrite`;
  // subtracting the member's offset gives the start of the enclosing state.
  auto* s = reinterpret_cast<JpegWrite*>(reinterpret_cast<char*>(c->err) - offsetof(JpegWrite, err));
  (*c->err->format_message)(c, s->message);
  // libjpeg requires that this handler not return. The message is formatted before the jump, since
  // `encode_jpeg` reads it afterwards.
  longjmp(s->jump, 1);
}

// Replaces the default, which prints warnings to stderr.
void on_jpeg_message(j_common_ptr) {}

// Returns false when any libjpeg call below fails, by way of the jump. Keep objects with
// destructors out of this function, because the jump would skip their cleanup.
bool jpeg_write_all(JpegWrite* s, const uint8_t* rgb, uint32_t width, uint32_t height) {
  // Has to precede the first libjpeg call: an error raised before the jump point is set would jump
  // through an unset buffer.
  if (setjmp(s->jump)) return false;
  // `jpeg_std_error` fills in all handlers, so the two overrides must follow it, and all of this
  // must precede `jpeg_create_compress`, which can already report errors.
  s->info.err = jpeg_std_error(&s->err);
  s->err.error_exit = on_jpeg_error;
  s->err.output_message = on_jpeg_message;
  jpeg_create_compress(&s->info);
  s->created = true;
  // With `out` null and `out_size` zero, libjpeg allocates the output buffer itself and enlarges
  // it as needed.
  jpeg_mem_dest(&s->info, &s->out, &s->out_size);
  s->info.image_width = width;
  s->info.image_height = height;
  s->info.input_components = 3;
  s->info.in_color_space = JCS_RGB;
  // Derives its settings from the input colour space, so that must be set first; it also resets
  // the quality, which is why that comes after.
  jpeg_set_defaults(&s->info);
  jpeg_set_quality(&s->info, kJpegQuality, TRUE);
  jpeg_start_compress(&s->info, TRUE);
  const size_t stride = size_t{width} * 3;
  // `jpeg_write_scanlines` advances `next_scanline`, so the loop needs no counter of its own.
  while (s->info.next_scanline < s->info.image_height) {
    // libjpeg takes rows as writable pointers but only reads them.
    JSAMPROW row = const_cast<uint8_t*>(rgb) + size_t{s->info.next_scanline} * stride;
    jpeg_write_scanlines(&s->info, &row, 1);
  }
  // Flushes the remaining data and stores the final buffer and length in `out` and `out_size`;
  // they describe the complete file only after this.
  jpeg_finish_compress(&s->info);
  return true;
}

struct JpegGuard {
  JpegWrite* s;
  ~JpegGuard() {
    if (s->created) jpeg_destroy_compress(&s->info);
    std::free(s->out);
  }
};

Result<Bytes> encode_jpeg(uint32_t width, uint32_t height, ByteSpan rgb) {
  QRN_CHECK(check_buffer("JPEG", width, height, rgb, kJpegMaxSide));
  JpegWrite s;
  // Must come before the guard, whose destructor reads `created` and `out` even if encoding fails
  // at its first step.
  std::memset(&s, 0, sizeof s);
  JpegGuard guard{&s};
  if (!jpeg_write_all(&s, rgb.data(), width, height)) return Error::other(std::string("JPEG: ") + s.message);
  // The bytes are copied into the result before the guard's destructor frees `out`.
  return Bytes(s.out, s.out + s.out_size);
}

// ---- TIFF ----

struct TiffOut {
  Bytes bytes;
  // May lie beyond the end of `bytes` after a seek; only a write makes the buffer grow.
  uint64_t pos = 0;
  // Set when the buffer cannot grow and never cleared, so a failure inside a libtiff call without
  // a result, such as `TIFFClose`, can still be noticed.
  bool failed = false;
  char message[256] = {};  // the first error libtiff reported
};

TiffOut* out_of(thandle_t h) { return static_cast<TiffOut*>(h); }

tmsize_t tiff_read(thandle_t h, void* buf, tmsize_t n) {
  TiffOut* f = out_of(h);
  if (n <= 0 || f->pos >= f->bytes.size()) return 0;
  // Cuts the read at the end of the data: with 10 bytes held, position 8 and a request for 4, it
  // copies 2 and moves to 10.
  const uint64_t count = std::min<uint64_t>(static_cast<uint64_t>(n), f->bytes.size() - f->pos);
  std::memcpy(buf, f->bytes.data() + f->pos, count);
  f->pos += count;
  return static_cast<tmsize_t>(count);
}

tmsize_t tiff_write(thandle_t h, void* buf, tmsize_t n) {
  TiffOut* f = out_of(h);
  if (n < 0) return -1;
  const uint64_t end = f->pos + static_cast<uint64_t>(n);
  try {
    // Grows only when the write passes the end, since libtiff also goes back to patch earlier
    // offsets. With 8 bytes held, position 4 and n = 10, the buffer becomes 14 bytes and bytes 4
    // to 7 are overwritten. No exception may leave this callback, as its caller is C code.
    if (end > f->bytes.size()) f->bytes.resize(end);
  } catch (...) {
    f->failed = true;
    return -1;
  }
  std::memcpy(f->bytes.data() + f->pos, buf, static_cast<size_t>(n));
  f->pos = end;
  return n;
}

toff_t tiff_seek(thandle_t h, toff_t offset, int whence) {
  TiffOut* f = out_of(h);
  uint64_t base = 0;
  if (whence == SEEK_CUR) base = f->pos;
  if (whence == SEEK_END) base = f->bytes.size();
  // `toff_t` is unsigned, so a sum past 64 bits would wrap to a small position; it is refused and
  // the position stays as it was.
  if (offset > UINT64_MAX - base) return static_cast<toff_t>(-1);
  f->pos = base + offset;
  return f->pos;
}

// Nothing to release: the buffer belongs to `encode_tiff`, which still reads it after the close.
int tiff_close(thandle_t) { return 0; }
toff_t tiff_size(thandle_t h) { return out_of(h)->bytes.size(); }
// Zero says that mapping is unavailable, so libtiff uses the read callback.
int tiff_map(thandle_t, void**, toff_t*) { return 0; }
void tiff_unmap(thandle_t, void*, toff_t) {}

int on_tiff_error(TIFF*, void* user, const char*, const char* fmt, va_list ap) {
  auto* f = static_cast<TiffOut*>(user);
  // Later errors are often consequences of the first, so only that one is kept, cut to fit the
  // array.
  if (f->message[0] == 0) std::vsnprintf(f->message, sizeof f->message, fmt, ap);
  return 1;  // handled: libtiff does not call the process-wide handler
}

int on_tiff_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

Error tiff_failure(const TiffOut& f, std::string_view fallback) {
  return Error::other("TIFF: " + std::string(f.message[0] ? std::string_view(f.message) : fallback));
}

struct TiffCloser {
  void operator()(TIFF* t) const { TIFFClose(t); }
};

Result<Bytes> encode_tiff(uint32_t width, uint32_t height, ByteSpan rgb) {
  QRN_CHECK(check_buffer("TIFF", width, height, rgb, UINT32_MAX));
  // Declared before `tif` so that it is destroyed after it: on an early return `TIFFClose` may
  // still write through the callbacks into this object.
  TiffOut out;
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) return Error(ErrorKind::OutOfMemory, "TIFF: no memory for the encoder");
  // Handlers set per open file keep concurrent encodes from sharing libtiff's process-wide ones.
  TIFFOpenOptionsSetErrorHandlerExtR(options, on_tiff_error, &out);
  TIFFOpenOptionsSetWarningHandlerExtR(options, on_tiff_warning, &out);
  // "8": BigTIFF past 4 GiB of pixels, which classic TIFF offsets cannot address.
  const bool big = uint64_t{width} * height * 3 >= (uint64_t{1} << 32) - (uint64_t{1} << 20);
  // The choice rests on the raw size, as the compressed size is not known yet, with 1 MiB held
  // back for headers and tables: 30000 × 30000 (2.7 GB) stays classic, 40000 × 40000 (4.8 GB)
  // becomes BigTIFF. "m" turns memory mapping off.
  std::unique_ptr<TIFF, TiffCloser> tif(TIFFClientOpenExt("memory", big ? "w8m" : "wm", &out, tiff_read, tiff_write,
                                                          tiff_seek, tiff_close, tiff_size, tiff_map, tiff_unmap,
                                                          options));
  // Freed before the null check so both outcomes release it; libtiff has taken over the handlers
  // by then.
  TIFFOpenOptionsFree(options);
  if (!tif) return tiff_failure(out, "cannot start the file");
  TIFF* t = tif.get();
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  // The default depends on the row size, so width, samples and bits must already be set.
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
  const size_t stride = size_t{width} * 3;
  for (uint32_t y = 0; y < height; ++y) {
    // libtiff takes rows as writable pointers but only reads them for contiguous RGB.
    if (TIFFWriteScanline(t, const_cast<uint8_t*>(rgb.data()) + y * stride, y, 0) < 0 || out.failed) {
      return tiff_failure(out, "cannot write row " + std::to_string(y));
    }
  }
  if (!TIFFWriteDirectory(t) || out.failed) return tiff_failure(out, "cannot finish the file");
  // Closing can still write, so it must happen before the bytes are moved out, and the flag is
  // checked once more because `TIFFClose` returns nothing.
  tif.reset();
  if (out.failed) return tiff_failure(out, "cannot finish the file");
  return std::move(out.bytes);
}

// ---- WebP ----

Result<Bytes> encode_webp(uint32_t width, uint32_t height, ByteSpan rgb) {
  // The limit of 16383 also keeps the casts below in range: the largest stride is 49149.
  QRN_CHECK(check_buffer("WebP", width, height, rgb, WEBP_MAX_DIMENSION));
  uint8_t* encoded = nullptr;
  const size_t size = WebPEncodeLosslessRGB(rgb.data(), static_cast<int>(width), static_cast<int>(height),
                                            static_cast<int>(width * 3), &encoded);
  if (size == 0 || encoded == nullptr) {
    WebPFree(encoded);
    return Error::other("WebP: the encoder failed");
  }
  // The encoder's buffer must be released with `WebPFree`, so the data is copied out first.
  Bytes out(encoded, encoded + size);
  WebPFree(encoded);
  return out;
}

}  // namespace

// ---- dispatch ----

Result<RgbFormat> rgb_format_for(const std::filesystem::path& path) {
  const std::string ext = lower_extension(path);
  if (ext == ".png") return RgbFormat::Png;
  if (ext == ".jpg" || ext == ".jpeg") return RgbFormat::Jpeg;
  if (ext == ".tif" || ext == ".tiff") return RgbFormat::Tiff;
  if (ext == ".webp") return RgbFormat::Webp;
  // Quotes the extension as the caller wrote it, not the lowered copy; it is empty for a name
  // without one.
  return Error::invalid_data("unsupported image extension \"" + path.extension().string() +
                             "\" (png, jpg, jpeg, tif, tiff or webp)");
}

Result<Bytes> encode_rgb8(RgbFormat format, uint32_t width, uint32_t height, ByteSpan rgb) {
  switch (format) {
    case RgbFormat::Png: return encode_png_rgb8(width, height, rgb);
    case RgbFormat::Jpeg: return encode_jpeg(width, height, rgb);
    case RgbFormat::Tiff: return encode_tiff(width, height, rgb);
    case RgbFormat::Webp: return encode_webp(width, height, rgb);
  }
  return Error::other("unknown image format");
}

Status write_rgb8(const std::filesystem::path& path, uint32_t width, uint32_t height, ByteSpan rgb) {
  // The extension is settled before any encoding work, and the target is touched only once the
  // complete file is in memory, so a failed encode leaves an existing file as it was.
  Result<RgbFormat> format = rgb_format_for(path);
  if (!format) return std::move(format).error().context(path.string());
  Result<Bytes> encoded = encode_rgb8(*format, width, height, rgb);
  if (!encoded) return std::move(encoded).error().context(path.string());
  return core::write_file_atomic(path, *encoded).context(path.string());
}

}  // namespace quarrend::io::image
