// The model and picture import window's state and its pure rules: what is imported, the initial
// values of a model and of a picture, the bounding sphere the source pane orbits, the debounced
// preview step, the picture's display image, the output size shown above the voxelized pane and
// the shared orbit both panes turn.
//
//   model_state / image_state     a fresh window for a loaded mesh or picture
//   step_preview                  every frame while the preview is stale: wait 200 ms, then voxelize
//   mark_changed                  a setting changed: the wait starts again
//   output_size                   x, y, z blocks, none when unknown
//   apply_orbit                   a drag turns, the wheel zooms
//
// UI thread only; voxelizing runs on the caller's thread inside the frame.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "app/kit/platform/clock.hpp"
#include "app/kit/shell/app_context.hpp"
#include "core/image/image.hpp"
#include "core/result.hpp"
#include "core/schematic/schematic.hpp"
#include "io/image/load_image_any.hpp"
#include "io/models/mesh.hpp"
#include "io/voxelizer/voxelizer.hpp"
#include "render/object_preview.hpp"
#include "render/ui_textures.hpp"

namespace quarrend::app::model_import {

using io::voxelizer::ImageMode;
using ImportImage = io::images::LoadedImage;
// What is imported: a model's mesh or a picture.
using ImportContent = std::variant<io::models::Mesh, ImportImage>;

// The picture's display texture in the interface's store.
inline constexpr const char* kImageTexture = "model_import_image";
// Settings must rest this long before the preview is voxelized.
inline constexpr int64_t kDebounceMs = 200;
// The display image's longest side.
inline constexpr uint32_t kDisplaySide = 2048;
// The resolution slider's end for a model, and for anything.
inline constexpr uint32_t kModelMaxResolution = 64;
inline constexpr uint32_t kSliderCeiling = 4096;
// The orbit's limits.
inline constexpr float kOrbitRate = 0.01f;
inline constexpr float kPitchLimit = 1.4f;
inline constexpr float kZoomRate = 0.002f;
inline constexpr float kMinZoom = 0.2f;
inline constexpr float kMaxZoom = 5.0f;

struct ModelImportState {
  std::optional<render::UiTexture> texture;
  std::filesystem::path source_file;
  std::filesystem::path target_folder;  // relative to the library root; empty: the root
  ImportContent content;
  std::optional<core::Schematic> preview;
  std::optional<std::string> error;
  platform::TimePoint changed_at{};
  uint32_t resolution = 8;
  float yaw = 0.7853982f;
  float pitch = 0.5f;
  float zoom = 1.0f;
  std::array<float, 3> center{};
  float radius = 1.0f;
  bool has_colors = false;
  bool use_colors = false;
  ImageMode image_mode = ImageMode::Upright;
  bool preview_stale = true;
  // The preview's instances for the object renderer, made on its first draw.
  std::optional<render::object_preview::ObjectInstances> preview_instances;

  bool is_image() const { return std::holds_alternative<ImportImage>(content); }
};

struct BoundingSphere {
  std::array<float, 3> center{};
  float radius = 1.0f;
};

// Min and max over the positions that are numbers: the centre between them and half the
// diagonal, at least 0.5; (0, 0, 0) and 1 when no position counts.
BoundingSphere bounding_sphere(const io::models::Mesh& mesh);

// A model at resolution 8, coloured when the mesh has one colour per position.
ModelImportState model_state(std::filesystem::path source, std::filesystem::path folder, io::models::Mesh mesh,
                             platform::TimePoint now);
// A picture at resolution 64, lying flat, coloured.
ModelImportState image_state(std::filesystem::path source, std::filesystem::path folder, ImportImage image,
                             platform::TimePoint now);

// A setting changed: the preview is stale and the 200 ms wait starts again at `now`.
void mark_changed(ModelImportState& state, platform::TimePoint now);

// The content voxelized with the current settings; a failure carries the voxelizer's chain.
[[nodiscard]] Result<core::Schematic> voxelize(const ModelImportState& state);

// One frame of the debounced preview while it is stale. Before 200 ms have passed it shows the
// wait on the status bar ("Voxelizing…", elapsed of 200) and returns true: the caller asks for
// another frame. Then it voxelizes, keeps the result or the error text, hides the progress and
// returns false. A fresh preview returns false at once.
bool step_preview(ModelImportState& state, AppContext& ctx, platform::TimePoint now);

// The picture shrunk by whole steps until its longest side is at most 2048, nearest pixel, each
// channel rounded to 8 bits; empty (0 × 0) for a zero side or a pixel count that does not match.
core::image::Rgba8Image image_color_image(const ImportImage& image);

// The blocks a w × h picture gives at `resolution` (x, y, z); none for a zero side.
std::optional<std::array<uint32_t, 3>> picture_output_size(uint32_t width, uint32_t height, uint32_t resolution,
                                                           ImageMode mode);
// The window's size line: the mesh's grid or the picture's rule; none when unknown.
std::optional<std::array<uint32_t, 3>> output_size(const ModelImportState& state);

// M of the resolution rule: 64 for a model, the picture's smaller side (at least 1).
uint32_t resolution_limit(const ModelImportState& state);
// The slider's end: min(M, 4096).
uint32_t slider_limit(const ModelImportState& state);

// One frame of pointer input on a pane: its drag movement in points and, while hovered, the
// vertical scroll in points.
struct OrbitInput {
  bool dragged = false;
  float dx = 0.0f;
  float dy = 0.0f;
  bool hovered = false;
  float scroll = 0.0f;
};
// Turns (yaw free, pitch within ±1.4) while dragged, zooms (0.2 to 5) while hovered.
void apply_orbit(ModelImportState& state, const OrbitInput& input);

}  // namespace quarrend::app::model_import
