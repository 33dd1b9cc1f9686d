// GIF through giflib, first frame only: the frame is drawn at its place on the logical screen,
// which starts transparent; the frame's transparent index and pixels outside the frame stay so.
// giflib reports errors by return codes, read here record by record so that later frames are
// never decoded nor held.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "io/image/formats.hpp"

namespace quarrend::io::image::detail {
namespace {

constexpr std::string_view kGif = "GIF";

struct GifInput {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

int read_fn(GifFileType* gif, GifByteType* out, int n) {
  auto* in = static_cast<GifInput*>(gif->UserData);
  if (n <= 0) return 0;
  const size_t count = std::min(static_cast<size_t>(n), in->size - in->pos);
  std::memcpy(out, in->data + in->pos, count);
  in->pos += count;
  return static_cast<int>(count);
}

struct GifCloser {
  void operator()(GifFileType* g) const {
    int error = 0;
    DGifCloseFile(g, &error);
  }
};

Error gif_error(int code) {
  const char* text = GifErrorString(code);
  return invalid(kGif, text ? text : "error " + std::to_string(code));
}

struct Frame {
  int left, top, width, height;
  bool interlaced;
  const ColorMapObject* colours;
  int transparent;  // colour index, or -1
};

// Rows of an interlaced frame come in four passes: every 8th from 0, every 8th from 4, every 4th
// from 2, every 2nd from 1.
int row_of(int line, int height, bool interlaced) {
  if (!interlaced) return line;
  static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    const int in_pass = kStart[pass] < height ? (height - kStart[pass] + kStep[pass] - 1) / kStep[pass] : 0;
    if (line < in_pass) return kStart[pass] + line * kStep[pass];
    line -= in_pass;
  }
  return -1;
}

Status draw_frame(GifFileType* gif, const Frame& f, Rgba8Image& canvas) {
  std::vector<GifPixelType> line;
  try {
    line.resize(static_cast<size_t>(f.width));
  } catch (const std::bad_alloc&) {
    return Error(ErrorKind::OutOfMemory, "GIF: no memory for a row");
  }
  for (int i = 0; i < f.height; ++i) {
    if (DGifGetLine(gif, line.data(), f.width) == GIF_ERROR) return gif_error(gif->Error);
    const int64_t y = int64_t{f.top} + row_of(i, f.height, f.interlaced);
    if (y < 0 || y >= canvas.height) continue;
    for (int x = 0; x < f.width; ++x) {
      const int64_t cx = int64_t{f.left} + x;
      const int index = line[static_cast<size_t>(x)];
      if (cx >= canvas.width || index == f.transparent || index >= f.colours->ColorCount) continue;
      const GifColorType& c = f.colours->Colors[index];
      uint8_t* p = canvas.pixels.data() + (static_cast<size_t>(y) * canvas.width + static_cast<size_t>(cx)) * 4;
      p[0] = c.Red, p[1] = c.Green, p[2] = c.Blue, p[3] = 255;
    }
  }
  return ok();
}

}  // namespace

Result<Rgba8Image> decode_gif_rgba8(ByteSpan bytes, const DecodeLimits& limits) {
  GifInput input{bytes.data(), bytes.size(), 0};
  int error = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&input, read_fn, &error));
  if (!gif) return gif_error(error);
  const int sw = gif->SWidth, sh = gif->SHeight;
  QRN_CHECK(check_size(kGif, static_cast<uint64_t>(std::max(sw, 0)), static_cast<uint64_t>(std::max(sh, 0)), limits));
  int transparent = -1;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return gif_error(gif->Error);
    if (type == TERMINATE_RECORD_TYPE) return invalid(kGif, "the file holds no picture");
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif.get(), &code, &ext) == GIF_ERROR) return gif_error(gif->Error);
      // Graphics control: [size 4] [flags] [delay lo] [delay hi] [transparent index].
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) transparent = (ext[1] & 1) ? ext[4] : -1;
      while (ext) {
        if (DGifGetExtensionNext(gif.get(), &ext) == GIF_ERROR) return gif_error(gif->Error);
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return gif_error(gif->Error);
    const GifImageDesc& d = gif->Image;
    const ColorMapObject* colours = d.ColorMap ? d.ColorMap : gif->SColorMap;
    if (!colours) return invalid(kGif, "the first frame has no colour table");
    if (d.Width <= 0 || d.Height <= 0) return invalid(kGif, "the first frame is empty");
    QRN_TRY(Rgba8Image canvas, allocate_rgba8(kGif, static_cast<uint32_t>(sw), static_cast<uint32_t>(sh)));
    QRN_CHECK(draw_frame(gif.get(), {d.Left, d.Top, d.Width, d.Height, d.Interlace, colours, transparent}, canvas));
    return canvas;
  }
}

}  // namespace quarrend::io::image::detail
