// PNG encoding: 8-bit RGB, 8-bit RGBA and 16-bit grey, into memory or into a file replaced
// atomically, and 8-bit RGB or 16-bit grey written band by band into such a file. (PNG decoding is reached
// through decode.hpp like every other format.)
//
// Stateless: any number of threads may encode at once; one PngStream is used by one thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "core/bytes.hpp"
#include "core/image/image.hpp"
#include "core/result.hpp"

namespace quarrend::io::image {

// `rgb` holds width × height × 3 bytes, rows from the top. A buffer of another length or a zero
// side is refused.
[[nodiscard]] Result<Bytes> encode_png_rgb8(uint32_t width, uint32_t height, ByteSpan rgb);
[[nodiscard]] Result<Bytes> encode_png_rgba8(const core::image::Rgba8Image& image);
[[nodiscard]] Result<Bytes> encode_png_grey16(const core::image::Grey16Image& image);

// The same written to `path` through core::write_file_atomic; errors carry the path.
[[nodiscard]] Status write_png_rgb8(const std::filesystem::path& path, uint32_t width, uint32_t height,
                                    ByteSpan rgb);
[[nodiscard]] Status write_png_rgba8(const std::filesystem::path& path, const core::image::Rgba8Image& image);
[[nodiscard]] Status write_png_grey16(const std::filesystem::path& path, const core::image::Grey16Image& image);

// The pixels of a picture written through a PngStream.
enum class PngPixels {
  Rgb8,    // 3 bytes a pixel, as encode_png_rgb8 takes them
  Grey16,  // one 16-bit sample a pixel in the machine's order, as encode_png_grey16 takes them
};

// A PNG written rows first to last, a band of rows at a time, so that a picture too large for
// memory never has to be whole: each band is compressed and its bytes go to the file before the
// next band is asked for. The stream, and so the file, is the same as encode_png_rgb8 (or
// encode_png_grey16) makes of the whole picture. The file is written under temp_path_for(path)
// and renamed over `path` by finish() alone: a stream dropped or failed before that leaves what
// was there before and removes its temporary file.
class PngStream {
 public:
  PngStream(PngStream&&) noexcept;
  PngStream& operator=(PngStream&&) noexcept;
  ~PngStream();

  // Refuses a zero side or one beyond PNG's limit, and a temporary file that cannot be made.
  [[nodiscard]] static Result<PngStream> create(const std::filesystem::path& path, uint32_t width, uint32_t height,
                                                PngPixels pixels = PngPixels::Rgb8);
  // The next rows, whole rows of row_bytes(); more rows than the picture has are refused.
  [[nodiscard]] Status write_rows(ByteSpan rows);
  // Ends the picture, syncs and renames the file over the target; refused until every row was
  // written. After a failure of any call the stream takes nothing more.
  [[nodiscard]] Status finish();

  uint32_t rows_written() const;
  // The bytes of one row as write_rows takes it: width × 3, or width × 2 for grey.
  size_t row_bytes() const;

 private:
  struct State;
  explicit PngStream(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// The colour map's writers name the stream by the pixels they give it.
using PngRgbStream = PngStream;

}  // namespace quarrend::io::image
