// JPEG through libjpeg(-turbo). Its error handler must not return, so ours longjmps back to the
// function that set the jump; those functions hold only plain data, and the decoder state and the
// pixel buffer live in the caller, outside the jump's reach. A source that ends before the picture
// does is an error here, where libjpeg alone would pad it with grey and only warn.
#include <cstddef>
#include <cstdio>
// jpeglib.h needs size_t and FILE declared before it.
#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstring>

#include "io/image/formats.hpp"

namespace quarrend::io::image::detail {
namespace {

constexpr std::string_view kJpeg = "JPEG";
// A progressive picture may declare any number of scans, each costing a pass over the image.
constexpr int kMaxScans = 1000;

struct JpegState {
  jpeg_decompress_struct info;
  jpeg_error_mgr err;        // info.err points here; on_error finds the state from it
  jpeg_source_mgr source;
  jpeg_progress_mgr progress;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  bool created;
};

JpegState* state_of(j_common_ptr c) {
  return reinterpret_cast<JpegState*>(reinterpret_cast<char*>(c->err) - offsetof(JpegState, err));
}

[[noreturn]] void on_error_exit(j_common_ptr c) {
  JpegState* s = state_of(c);
  (*c->err->format_message)(c, s->message);
  longjmp(s->jump, 1);
}

void on_output_message(j_common_ptr) {}

void on_progress(j_common_ptr c) {
  auto* d = reinterpret_cast<j_decompress_ptr>(c);
  if (d->input_scan_number > kMaxScans) {
    JpegState* s = state_of(c);
    std::snprintf(s->message, sizeof s->message, "more than %d scans", kMaxScans);
    longjmp(s->jump, 1);
  }
}

void init_source(j_decompress_ptr) {}
void term_source(j_decompress_ptr) {}

boolean fill_input_buffer(j_decompress_ptr c) {
  ERREXIT(c, JERR_INPUT_EOF);
  return FALSE;
}

void skip_input_data(j_decompress_ptr c, long n) {
  if (n <= 0) return;
  if (static_cast<unsigned long>(n) > c->src->bytes_in_buffer) ERREXIT(c, JERR_INPUT_EOF);
  c->src->next_input_byte += n;
  c->src->bytes_in_buffer -= static_cast<size_t>(n);
}

// Creates the decoder and reads the header. Returns false with the message set on failure.
bool read_header(JpegState* s, const uint8_t* data, size_t size) {
  if (setjmp(s->jump)) return false;
  s->info.err = jpeg_std_error(&s->err);
  s->err.error_exit = on_error_exit;
  s->err.output_message = on_output_message;
  jpeg_create_decompress(&s->info);
  s->created = true;
  s->source.next_input_byte = data;
  s->source.bytes_in_buffer = size;
  s->source.init_source = init_source;
  s->source.fill_input_buffer = fill_input_buffer;
  s->source.skip_input_data = skip_input_data;
  s->source.resync_to_restart = jpeg_resync_to_restart;
  s->source.term_source = term_source;
  s->info.src = &s->source;
  s->progress.progress_monitor = on_progress;
  s->info.progress = &s->progress;
  jpeg_read_header(&s->info, TRUE);
  return true;
}

// Decodes into `pixels` (width × height × 4 bytes): RGBA, or CMYK for the caller to convert.
bool read_pixels(JpegState* s, bool cmyk, uint8_t* pixels, uint32_t width, uint32_t height) {
  if (setjmp(s->jump)) return false;
  s->info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  jpeg_start_decompress(&s->info);
  if (s->info.output_components != 4) {
    std::snprintf(s->message, sizeof s->message, "unexpected output of %d components", s->info.output_components);
    return false;
  }
  if (s->info.output_width != width || s->info.output_height != height) {
    std::snprintf(s->message, sizeof s->message, "output size differs from the declared size");
    return false;
  }
  const size_t stride = size_t{s->info.output_width} * 4;
  while (s->info.output_scanline < s->info.output_height) {
    JSAMPROW row = pixels + size_t{s->info.output_scanline} * stride;
    jpeg_read_scanlines(&s->info, &row, 1);
  }
  return true;
}

// Adobe writes CMYK inverted (0 = full ink); others write it plain.
void cmyk_to_rgba(uint8_t* p, size_t pixels, bool inverted) {
  for (size_t i = 0; i < pixels; ++i, p += 4) {
    unsigned c = p[0], m = p[1], y = p[2], k = p[3];
    if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
    p[0] = static_cast<uint8_t>((c * k + 127) / 255);
    p[1] = static_cast<uint8_t>((m * k + 127) / 255);
    p[2] = static_cast<uint8_t>((y * k + 127) / 255);
    p[3] = 255;
  }
}

struct Guard {
  JpegState* s;
  ~Guard() {
    if (s->created) jpeg_destroy_decompress(&s->info);
  }
};

}  // namespace

Result<Rgba8Image> decode_jpeg_rgba8(ByteSpan bytes, const DecodeLimits& limits) {
  JpegState s;
  std::memset(&s, 0, sizeof s);
  Guard guard{&s};
  if (!read_header(&s, bytes.data(), bytes.size())) return invalid(kJpeg, s.message);
  QRN_CHECK(check_size(kJpeg, s.info.image_width, s.info.image_height, limits));
  const bool cmyk = s.info.jpeg_color_space == JCS_CMYK || s.info.jpeg_color_space == JCS_YCCK;
  QRN_TRY(Rgba8Image image, allocate_rgba8(kJpeg, s.info.image_width, s.info.image_height));
  if (!read_pixels(&s, cmyk, image.pixels.data(), image.width, image.height)) return invalid(kJpeg, s.message);
  if (cmyk) cmyk_to_rgba(image.pixels.data(), image.pixel_count(), s.info.saw_Adobe_marker);
  return image;
}

}  // namespace quarrend::io::image::detail
