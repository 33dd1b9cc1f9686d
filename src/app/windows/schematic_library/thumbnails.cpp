#include "app/windows/schematic_library/thumbnails.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "app/windows/schematic_library/model.hpp"
#include "core/image/resize_triangle.hpp"
#include "core/platform/file.hpp"
#include "io/image/decode.hpp"
#include "io/image/png.hpp"
#include "io/import/schematic/blueprint.hpp"
#include "io/import/schematic/schematic_nbt.hpp"
#include "io/project_file/library_paths.hpp"

namespace quarrend::app::schematic_library {

namespace fs = std::filesystem;

std::optional<Bytes> encode_rgba_png(uint32_t width, uint32_t height, ByteSpan rgba) {
  if (width == 0 || height == 0 || rgba.size() != uint64_t{width} * height * 4) return std::nullopt;
  core::image::Rgba8Image image{width, height, std::vector<uint8_t>(rgba.begin(), rgba.end())};
  Result<Bytes> png = io::image::encode_png_rgba8(image);
  if (!png) return std::nullopt;
  return std::move(*png);
}

namespace {

std::optional<render::Thumbnail> render_shot(ThumbGpu gpu, const core::Schematic& schematic) {
  if (!gpu.usable()) return std::nullopt;
  const render::BillboardSnapshotJob job = render::billboard::snapshot_job(schematic);
  Result<render::Thumbnail> shot = gpu.snapshot->render_thumbnail(gpu.state->device, gpu.state->queue, job);
  if (!shot || shot->width == 0 || shot->height == 0) return std::nullopt;
  return std::move(*shot);
}

std::optional<render::UiTexture> upload(render::UiTextureStore* textures, const fs::path& path, uint32_t width,
                                        uint32_t height, std::span<const uint8_t> rgba) {
  if (!textures) return std::nullopt;
  Result<render::UiTexture> tex =
      textures->set(thumb_texture_name(path), width, height, rgba, render::TextureFilter::Linear);
  if (!tex) return std::nullopt;
  return *tex;
}

std::optional<render::UiTexture> produce(const fs::path& path, ThumbGpu gpu, render::UiTextureStore* textures) {
  if (io::library::has_extension(path, "bp")) {
    if (std::optional<core::image::Rgba8Image> pic = embedded_picture(path)) {
      if (auto tex = upload(textures, path, pic->width, pic->height, pic->pixels)) return tex;
    }
  }
  Result<core::Schematic> schematic = load_library_schematic(path);
  if (!schematic) return std::nullopt;
  const std::optional<render::Thumbnail> shot = render_shot(gpu, *schematic);
  if (!shot) return std::nullopt;
  return upload(textures, path, shot->width, shot->height, shot->rgba);
}

}  // namespace

std::optional<Bytes> render_schem_thumbnail_png(ThumbGpu gpu, const core::Schematic& schematic) {
  const std::optional<render::Thumbnail> shot = render_shot(gpu, schematic);
  if (!shot) return std::nullopt;
  const Bytes flipped = io::schems::flip_rgba_rows(shot->width, shot->height, shot->rgba);
  return encode_rgba_png(shot->width, shot->height, flipped);
}

std::optional<core::image::Rgba8Image> embedded_picture(const fs::path& path) {
  Result<Bytes> file = io::schems::read_schematic_file(path, io::schems::memory_budget());
  if (!file) return std::nullopt;
  const std::optional<Bytes> png = io::schems::read_thumbnail_bytes(*file);
  if (!png) return std::nullopt;
  io::image::DecodeLimits limits;
  limits.max_pixels = kEmbeddedMaxPixels;
  Result<core::image::Rgba8Image> decoded = io::image::decode_rgba8(*png, limits);
  if (!decoded || decoded->width == 0 || decoded->height == 0) return std::nullopt;
  core::image::Rgba8Image pic = std::move(*decoded);
  const uint32_t longest = std::max(pic.width, pic.height);
  if (longest > kEmbeddedFit) {
    const double k = static_cast<double>(kEmbeddedFit) / longest;
    const auto w = static_cast<uint32_t>(std::max(1.0, std::round(pic.width * k)));
    const auto h = static_cast<uint32_t>(std::max(1.0, std::round(pic.height * k)));
    pic = core::image::resize_triangle(pic, w, h);
  }
  // Blueprints store their picture bottom row first.
  pic.pixels = io::schems::flip_rgba_rows(pic.width, pic.height, pic.pixels);
  if (pic.width < kEmbeddedMin || pic.height < kEmbeddedMin) return std::nullopt;
  return pic;
}

void ensure_library_thumbnails(SchematicLibraryState& lib, ThumbGpu gpu, render::UiTextureStore* textures,
                               const std::function<void()>& repaint) {
  std::vector<fs::path> todo;
  for (const LibraryEntry& e : lib.entries) {
    if (todo.size() == kThumbsPerFrame) break;
    if (!e.is_folder && !lib.thumbs.contains(e.path)) todo.push_back(e.path);
  }
  if (todo.empty()) return;
  for (const fs::path& path : todo) lib.thumbs.emplace(path, produce(path, gpu, textures));
  const bool more = std::any_of(lib.entries.begin(), lib.entries.end(),
                                [&](const LibraryEntry& e) { return !e.is_folder && !lib.thumbs.contains(e.path); });
  if (more && repaint) repaint();
}

}  // namespace quarrend::app::schematic_library
