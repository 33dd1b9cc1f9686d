/*
 * Chains three steps, reading the file, decoding it to RGBA8 and widening the bytes to floats, and
 * stops at the first that fails.
 */
#include "io/image/load_image_any.hpp"

#include <new>

#include "core/platform/file.hpp"

namespace quarrend::io::images {

LoadedImage image_from_rgba8(const core::image::Rgba8Image& rgba) {
  LoadedImage out{std::vector<std::array<float, 4>>(rgba.pixel_count()), rgba.width, rgba.height};
  const uint8_t* p = rgba.pixels.data();
  for (auto& px : out.pixels) {
    // One pointer runs through all the source bytes, so `rgba.pixels` must hold four per pixel;
    // 255 becomes 1.0 and 51 becomes 0.2.
    for (float& c : px) c = static_cast<float>(*p++) / 255.0f;
  }
  return out;
}

Result<LoadedImage> load_image_any(const std::filesystem::path& path, const image::DecodeLimits& limits) {
  const auto context = [&] { return "lecture image " + path.string(); };
  auto bytes = core::read_whole_file(path, limits.max_file_bytes);
  if (!bytes) return std::move(bytes).error().context(context());
  auto rgba = image::decode_rgba8(*bytes, limits);
  if (!rgba) return std::move(rgba).error().context(context());
  // Floats take 16 bytes a pixel beside the 4 still held in `rgba`: 2^28 pixels need 4 GiB more,
  // so a failed allocation is turned into an error here.
  try {
    return image_from_rgba8(*rgba);
  } catch (const std::bad_alloc&) {
    return Error(ErrorKind::OutOfMemory, "no memory for the picture's float pixels").context(context());
  }
}

}  // namespace quarrend::io::images
