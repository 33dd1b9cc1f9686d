// PNG through libpng. libpng reports errors by longjmp from its error callback back to the last
// setjmp; so every function below that sets the jump holds only plain data and raw pointers (no
// object with a destructor lives in a frame the jump can leave), and everything owning memory
// (the pixel buffers, the png structs' guard) lives in the callers, outside the jump's reach.
//
// Sections: shared callbacks; decoding (header, transforms, rows); encoding.
#include "io/image/png.hpp"

#include <png.h>

#include <bit>
#include <csetjmp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <type_traits>

#include "core/platform/file.hpp"
#include "io/image/formats.hpp"
#include "io/image/png_parallel.hpp"

namespace quarrend::io::image {
namespace {

constexpr std::string_view kPng = "PNG";

// ---- Shared callbacks ----

// What the callbacks of one read or write touch. Plain data, reachable from libpng by pointer.
struct PngIo {
  const uint8_t* in = nullptr;  // reading: the whole file
  size_t in_size = 0;
  size_t in_pos = 0;
  Bytes* out = nullptr;         // writing: the encoded bytes
  char message[256] = {};
};

PngIo* io_of(png_structp png) { return static_cast<PngIo*>(png_get_error_ptr(png)); }

[[noreturn]] void on_error(png_structp png, png_const_charp message) {
  std::snprintf(io_of(png)->message, sizeof io_of(png)->message, "%s", message ? message : "error");
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void on_read(png_structp png, png_bytep out, size_t n) {
  PngIo* io = io_of(png);
  if (io->in_size - io->in_pos < n) png_error(png, "the data ends early (truncated file)");
  std::memcpy(out, io->in + io->in_pos, n);
  io->in_pos += n;
}

bool append(Bytes* out, const uint8_t* data, size_t n) noexcept {
  try {
    out->insert(out->end(), data, data + n);
    return true;
  } catch (...) {
    return false;
  }
}

void on_write(png_structp png, png_bytep data, size_t n) {
  if (!append(io_of(png)->out, data, n)) png_error(png, "no memory for the encoded picture");
}

void on_flush(png_structp) {}

// ---- Decoding ----

enum class Target { Rgba8, Grey16 };

struct ReadGuard {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~ReadGuard() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

struct Layout {
  uint32_t width = 0;
  uint32_t height = 0;
  int passes = 1;
  size_t row_bytes = 0;
};

// Reads the chunks before the image data. Returns false when libpng failed (message in io).
bool read_header(png_structp png, png_infop info, Layout* layout) {
  if (setjmp(png_jmpbuf(png))) return false;
  // Our own limit is on width × height (checked by the caller); libpng's per-side default of one
  // million would refuse long thin pictures that fit in it.
  png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
  png_read_info(png, info);
  layout->width = png_get_image_width(png, info);
  layout->height = png_get_image_height(png, info);
  return true;
}

// Asks libpng for rows in the target's layout: RGBA8, or native-endian 16-bit grey.
bool set_transforms(png_structp png, png_infop info, Target target, Layout* layout) {
  if (setjmp(png_jmpbuf(png))) return false;
  const int colour = png_get_color_type(png, info);
  png_set_expand(png);  // palette to RGB, grey under 8 bits to 8, tRNS to alpha
  if (target == Target::Rgba8) {
    png_set_scale_16(png);
    if ((colour & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);  // only where there is no alpha
  } else {
    // libpng's default weights sum to one, so grey pictures stored as colour keep their values.
    if (colour & PNG_COLOR_MASK_COLOR) png_set_rgb_to_gray_fixed(png, PNG_ERROR_ACTION_NONE, -1, -1);
    png_set_strip_alpha(png);
    png_set_expand_16(png);  // 8-bit v becomes v * 257
    if constexpr (std::endian::native == std::endian::little) png_set_swap(png);
  }
  layout->passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  layout->row_bytes = png_get_rowbytes(png, info);
  return true;
}

// With interlace handling libpng wants every row once per pass; it merges the passes in place.
bool read_rows(png_structp png, const Layout* layout, uint8_t* pixels) {
  if (setjmp(png_jmpbuf(png))) return false;
  for (int pass = 0; pass < layout->passes; ++pass) {
    for (uint32_t y = 0; y < layout->height; ++y) {
      png_read_row(png, pixels + size_t{y} * layout->row_bytes, nullptr);
    }
  }
  return true;
}

template <class Image>
Result<Image> decode_png(ByteSpan bytes, const DecodeLimits& limits, Target target) {
  PngIo io;
  io.in = bytes.data();
  io.in_size = bytes.size();
  ReadGuard g;
  g.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &io, on_error, on_warning);
  if (g.png) g.info = png_create_info_struct(g.png);
  if (!g.png || !g.info) return Error(ErrorKind::OutOfMemory, "PNG: no memory for the decoder");
  png_set_read_fn(g.png, &io, on_read);

  auto failed = [&] { return detail::invalid(kPng, io.message); };
  Layout layout;
  if (!read_header(g.png, g.info, &layout)) return failed();
  QRN_CHECK(detail::check_size(kPng, layout.width, layout.height, limits));
  if (!set_transforms(g.png, g.info, target, &layout)) return failed();
  const size_t pixel_bytes = target == Target::Rgba8 ? 4 : 2;
  if (layout.row_bytes != size_t{layout.width} * pixel_bytes) {
    return detail::invalid(kPng, "unexpected row layout after conversion");
  }
  auto allocate = [&] {
    if constexpr (std::is_same_v<Image, Rgba8Image>) return detail::allocate_rgba8(kPng, layout.width, layout.height);
    else return detail::allocate_grey16(kPng, layout.width, layout.height);
  };
  QRN_TRY(Image image, allocate());
  if (!read_rows(g.png, &layout, reinterpret_cast<uint8_t*>(image.pixels.data()))) return failed();
  return image;
}

// ---- Encoding ----

struct WriteGuard {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~WriteGuard() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

struct EncodeJob {
  uint32_t width;
  uint32_t height;
  int bit_depth;
  int colour_type;
  size_t row_bytes;
  const uint8_t* pixels;
};

// The three steps of an encoding, each with its own jump: the header, any run of rows (a stream
// calls it once per band), the end. `rows` holds `count` rows of job->row_bytes.
bool write_header(png_structp png, png_infop info, const EncodeJob* job) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_set_IHDR(png, info, job->width, job->height, job->bit_depth, job->colour_type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  if (job->bit_depth == 16 && std::endian::native == std::endian::little) png_set_swap(png);
  return true;
}

bool write_rows(png_structp png, const EncodeJob* job, const uint8_t* rows, uint32_t count) {
  if (setjmp(png_jmpbuf(png))) return false;
  for (uint32_t y = 0; y < count; ++y) png_write_row(png, rows + size_t{y} * job->row_bytes);
  return true;
}

bool write_end(png_structp png) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_write_end(png, nullptr);
  return true;
}

bool write_all(png_structp png, png_infop info, const EncodeJob* job) {
  return write_header(png, info, job) && write_rows(png, job, job->pixels, job->height) && write_end(png);
}

Status check_sides(uint32_t width, uint32_t height) {
  if (width == 0 || height == 0) return Error::invalid_data("PNG: cannot encode an empty picture");
  if (width > PNG_UINT_31_MAX || height > PNG_UINT_31_MAX) return Error::invalid_data("PNG: picture too large to encode");
  return ok();
}

Result<Bytes> encode(const EncodeJob& job, size_t buffer_bytes) {
  QRN_CHECK(check_sides(job.width, job.height));
  if (buffer_bytes != job.row_bytes * job.height) {
    return Error::invalid_data("PNG: pixel buffer holds " + std::to_string(buffer_bytes) + " bytes, " +
                               std::to_string(job.row_bytes * job.height) + " expected");
  }
  if (buffer_bytes >= detail::kParallelPngBytes) {
    return detail::encode_png_in_bands(
        {job.width, job.height, job.bit_depth, job.colour_type, job.row_bytes, job.pixels});
  }
  Bytes out;
  PngIo io;
  io.out = &out;
  WriteGuard g;
  g.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &io, on_error, on_warning);
  if (g.png) g.info = png_create_info_struct(g.png);
  if (!g.png || !g.info) return Error(ErrorKind::OutOfMemory, "PNG: no memory for the encoder");
  png_set_write_fn(g.png, &io, on_write, on_flush);
  if (!write_all(g.png, g.info, &job)) return Error(ErrorKind::Other, std::string("PNG: ") + io.message);
  return out;
}

Status write_file(const std::filesystem::path& path, Result<Bytes> encoded) {
  if (!encoded) return std::move(encoded).error().context(path.string());
  return core::write_file_atomic(path, *encoded).context(path.string());
}

}  // namespace

namespace detail {

Result<Rgba8Image> decode_png_rgba8(ByteSpan bytes, const DecodeLimits& limits) {
  return decode_png<Rgba8Image>(bytes, limits, Target::Rgba8);
}

Result<Grey16Image> decode_png_grey16(ByteSpan bytes, const DecodeLimits& limits) {
  return decode_png<Grey16Image>(bytes, limits, Target::Grey16);
}

}  // namespace detail

Result<Bytes> encode_png_rgb8(uint32_t width, uint32_t height, ByteSpan rgb) {
  return encode({width, height, 8, PNG_COLOR_TYPE_RGB, size_t{width} * 3, rgb.data()}, rgb.size());
}

Result<Bytes> encode_png_rgba8(const core::image::Rgba8Image& image) {
  return encode({image.width, image.height, 8, PNG_COLOR_TYPE_RGBA, size_t{image.width} * 4, image.pixels.data()},
                image.pixels.size());
}

Result<Bytes> encode_png_grey16(const core::image::Grey16Image& image) {
  return encode({image.width, image.height, 16, PNG_COLOR_TYPE_GRAY, size_t{image.width} * 2,
                 reinterpret_cast<const uint8_t*>(image.pixels.data())},
                image.pixels.size() * 2);
}

Status write_png_rgb8(const std::filesystem::path& path, uint32_t width, uint32_t height, ByteSpan rgb) {
  return write_file(path, encode_png_rgb8(width, height, rgb));
}

Status write_png_rgba8(const std::filesystem::path& path, const core::image::Rgba8Image& image) {
  return write_file(path, encode_png_rgba8(image));
}

Status write_png_grey16(const std::filesystem::path& path, const core::image::Grey16Image& image) {
  return write_file(path, encode_png_grey16(image));
}

// ---- Streaming in bands ----

struct PngStream::State {
  std::filesystem::path path;
  std::filesystem::path tmp;
  core::File file;
  EncodeJob job{};
  uint32_t rows = 0;
  Bytes pending;  // encoded, not yet in the file
  // A picture as large as the whole-picture encoder encodes in bands is streamed in the same
  // bands, so the file is the same; a smaller one goes through libpng.
  std::optional<detail::PngBandWriter> bands;
  PngIo io;
  WriteGuard g;
  bool failed = false;
  bool finished = false;

  ~State() {
    if (finished) return;
    std::error_code ec;
    std::filesystem::remove(tmp, ec);
  }

  // What libpng reported, with the path; the stream takes nothing more.
  Error fail(Error error) {
    failed = true;
    return std::move(error).context(path.string());
  }
  Error png_failure() { return fail(Error(ErrorKind::Other, std::string("PNG: ") + io.message)); }

  // The encoded bytes so far go to the file, so that memory holds at most one band's.
  Status drain() {
    if (pending.empty()) return ok();
    Status written = file.write(pending);
    pending.clear();
    if (!written) return fail(std::move(written).error());
    return ok();
  }
};

PngStream::PngStream(std::unique_ptr<State> state) : state_(std::move(state)) {}
PngStream::PngStream(PngStream&&) noexcept = default;
PngStream& PngStream::operator=(PngStream&&) noexcept = default;
PngStream::~PngStream() = default;

Result<PngStream> PngStream::create(const std::filesystem::path& path, uint32_t width, uint32_t height,
                                   PngPixels pixels) {
  if (Status sides = check_sides(width, height); !sides) return std::move(sides).error().context(path.string());
  auto s = std::make_unique<State>();
  s->path = path;
  s->tmp = core::temp_path_for(path);
  s->job = pixels == PngPixels::Grey16 ? EncodeJob{width, height, 16, PNG_COLOR_TYPE_GRAY, size_t{width} * 2, nullptr}
                                       : EncodeJob{width, height, 8, PNG_COLOR_TYPE_RGB, size_t{width} * 3, nullptr};
  Result<core::File> file = core::File::open(s->tmp, core::File::Mode::Create);
  if (!file) return std::move(file).error().context(path.string());
  s->file = std::move(*file);
  // The same choice as encode() makes for the whole picture.
  if (s->job.row_bytes * height >= detail::kParallelPngBytes) {
    s->bands.emplace(
        detail::PngRows{width, height, s->job.bit_depth, s->job.colour_type, s->job.row_bytes, nullptr});
    s->pending = s->bands->header();
    QRN_CHECK(s->drain());
    return PngStream(std::move(s));
  }
  s->io.out = &s->pending;
  s->g.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &s->io, on_error, on_warning);
  if (s->g.png) s->g.info = png_create_info_struct(s->g.png);
  if (!s->g.png || !s->g.info) return s->fail(Error(ErrorKind::OutOfMemory, "PNG: no memory for the encoder"));
  png_set_write_fn(s->g.png, &s->io, on_write, on_flush);
  if (!write_header(s->g.png, s->g.info, &s->job)) return s->png_failure();
  QRN_CHECK(s->drain());
  return PngStream(std::move(s));
}

Status PngStream::write_rows(ByteSpan rows) {
  State& s = *state_;
  if (s.failed) return Error::other("PNG: the stream failed before").context(s.path.string());
  const size_t row = s.job.row_bytes;
  if (rows.size() % row != 0 || rows.size() / row > s.job.height - s.rows) {
    return s.fail(Error::invalid_data("PNG: " + std::to_string(rows.size()) + " bytes are not whole rows of " +
                                      std::to_string(row) + " within the " + std::to_string(s.job.height - s.rows) +
                                      " rows left"));
  }
  const auto count = static_cast<uint32_t>(rows.size() / row);
  if (s.bands) {
    Result<Bytes> chunks = s.bands->add_rows(rows.data(), count);
    if (!chunks) return s.fail(std::move(chunks).error());
    s.pending = std::move(*chunks);
  } else if (!image::write_rows(s.g.png, &s.job, rows.data(), count)) {
    return s.png_failure();
  }
  s.rows += count;
  return s.drain();
}

Status PngStream::finish() {
  State& s = *state_;
  if (s.failed) return Error::other("PNG: the stream failed before").context(s.path.string());
  if (s.rows != s.job.height) {
    return s.fail(Error::invalid_data("PNG: " + std::to_string(s.rows) + " of " + std::to_string(s.job.height) +
                                      " rows written"));
  }
  if (s.bands) {
    s.pending = s.bands->end();
  } else if (!write_end(s.g.png)) {
    return s.png_failure();
  }
  QRN_CHECK(s.drain());
  if (Status synced = s.file.sync(); !synced) return s.fail(std::move(synced).error());
  if (Status closed = s.file.close(); !closed) return s.fail(std::move(closed).error());
  if (::rename(s.tmp.c_str(), s.path.c_str()) != 0) {
    return s.fail(Error::from_errno(errno, "renaming " + s.tmp.string() + " to " + s.path.string()));
  }
  s.finished = true;
  return ok();
}

uint32_t PngStream::rows_written() const { return state_->rows; }

size_t PngStream::row_bytes() const { return state_->job.row_bytes; }

}  // namespace quarrend::io::image
