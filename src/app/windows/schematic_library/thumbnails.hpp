// Pictures of schematic files: the library tiles' thumbnails, made a few per frame and kept in the
// window's cache for the rest of the run, and the PNG thumbnail written into blueprint files.
//
// A blueprint's own embedded picture is used when it decodes to at least 32 × 32 (shrunk to fit
// 512 × 512, rows put back top first); otherwise the schematic is rendered offscreen with the
// snapshot renderer. Embedded pictures come from outside: they are decoded under a pixel bound
// checked before any pixel is allocated, so a picture declaring a huge size falls through to the
// rendered one instead of allocating. No failure is reported: a file without a picture keeps an
// empty cache value (a blank tile) and is not tried again while its key stays.
//
// Pixel buffers are 8-bit RGBA, rows top first, except blueprint thumbnails, stored bottom first.
//
// UI thread only: rendering blocks it until the image is read back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "app/windows/schematic_library/state.hpp"
#include "core/bytes.hpp"
#include "core/image/image.hpp"
#include "core/schematic/schematic.hpp"
#include "render/billboard_snapshot.hpp"
#include "render/render_state.hpp"
#include "render/ui_textures.hpp"

namespace quarrend::app::schematic_library {

// Thumbnails produced per frame.
inline constexpr size_t kThumbsPerFrame = 4;
// Embedded pictures: the side they are shrunk to fit, the smallest side used, and the most pixels
// a picture may declare (larger ones are refused before decoding).
inline constexpr uint32_t kEmbeddedFit = 512;
inline constexpr uint32_t kEmbeddedMin = 32;
inline constexpr uint64_t kEmbeddedMaxPixels = uint64_t{4096} * 4096;

// What rendering needs; both present or nothing is rendered.
struct ThumbGpu {
  render::RenderState* state = nullptr;
  render::SnapshotRenderer* snapshot = nullptr;
  bool usable() const { return state != nullptr && snapshot != nullptr; }
};

// An 8-bit RGBA PNG in a fresh buffer; none when the encoder fails (a size that does not match
// the bytes included).
std::optional<Bytes> encode_rgba_png(uint32_t width, uint32_t height, ByteSpan rgba);

// The schematic rendered offscreen, rows reversed for a blueprint and encoded; none without a
// renderer or when rendering or encoding fails.
std::optional<Bytes> render_schem_thumbnail_png(ThumbGpu gpu, const core::Schematic& schematic);

// A blueprint file's embedded picture ready to show: decoded, shrunk to fit 512 × 512 when larger,
// rows top first; none for any failure or a picture under 32 in either side.
std::optional<core::image::Rgba8Image> embedded_picture(const std::filesystem::path& path);

// The frame's production: the first 4 listed files without a cache key get a value; while files
// without one remain, `repaint` is called so the next frame follows without input.
void ensure_library_thumbnails(SchematicLibraryState& lib, ThumbGpu gpu, render::UiTextureStore* textures,
                               const std::function<void()>& repaint);

}  // namespace quarrend::app::schematic_library
