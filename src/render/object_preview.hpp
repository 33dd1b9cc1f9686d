// The orbit object preview: `ObjectPreview` draws a voxel object (a schematic, a layer's preview
// scene, a voxelized model) with its real block models and textures into a 512 × 512 offscreen
// target that the GUI shows as an image, over a sky. One instanced draw per distinct block model.
//
// Beside it, the helpers the snapshot renderer and the mesh preview share: the instance lists of
// schematics and preview scenes (bounded by what one instance buffer holds), the palette mesh of a
// preview scene, block texture cells uploaded as one 2D texture array, and the orbit camera.
//
// The instance lists and the camera: pure functions, any thread. The rest: the thread that owns
// the device.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <span>
#include <vector>

#include "core/preview/preview_scene.hpp"
#include "core/schematic/schematic.hpp"
#include "render/block_model_mesh.hpp"
#include "render/block_textures.hpp"
#include "render/gpu/gpu.hpp"
#include "render/math.hpp"

namespace quarrend::render {

namespace object_preview {

// The most instances one instance buffer holds (512 MiB of 36-byte instances).
inline constexpr size_t MAX_INSTANCES = (size_t{512} << 20) / sizeof(VoxelInstance);

// An object as instances, with the centre and size the orbit camera frames.
struct ObjectInstances {
  std::vector<VoxelInstance> instances;
  std::array<float, 3> center{};
  float size = 1.0f;
  // Non-air blocks left out because the list reached its bound (kept in storage order up to it).
  uint64_t dropped = 0;
};

// Every non-air block of the schematic (y, then z, then x) with its entry's layer and range (0, 0
// past `entries`), the origin block tinted red, a grass plate of width × length one level below
// the origin (the entry at position palette length), and a plain red marker cube at the origin
// when no block stands there. At most `max_instances` in all: blocks first, then the plate and
// marker while room remains.
ObjectInstances instances_for(const core::Schematic& schematic, std::span<const PaletteEntry> entries,
                              size_t max_instances = MAX_INSTANCES);
// The blocks alone: no origin colouring, plate or marker.
ObjectInstances instances_neutral(const core::Schematic& schematic, std::span<const PaletteEntry> entries,
                                  size_t max_instances = MAX_INSTANCES);
// One instance per scene voxel, at most `max_instances`, in voxel order.
std::vector<VoxelInstance> scene_instances(std::span<const core::preview::PreviewVoxel> voxels,
                                           std::span<const PaletteEntry> entries,
                                           size_t max_instances = MAX_INSTANCES);

// The palette mesh of a preview scene's palette: blocks (air names as air), colours as solid
// cubes, truncated blocks as slabs; a fresh disk provider, `budget` cells.
PaletteMesh scene_palette(const core::preview::PreviewScene& scene, uint32_t budget);

// A 16 × 16 texture array "block_textures", one layer per cell (at least one, at most the device's
// layer limit), RGBA8 (sRGB when `srgb`), viewed whole as a 2D array. A cell shorter than 1,024
// bytes leaves its layer blank.
gpu::TextureView build_texture_array(const gpu::Device& device, gpu::Queue& queue,
                                     std::span<const block_textures::Cell> cells, bool srgb);

// The view-projection of an eye at `distance` from `target` (angles in radians): perspective of
// 50° vertical field of view, depth 0 to 1, near 0.01 × distance within [0.05, 5], far
// max(4 × distance, 100).
math::Mat4 orbit_mvp(const std::array<float, 3>& target, float yaw, float pitch, float distance, float aspect);

// The light every preview uses: (0.45, 0.8, 0.55) normalised.
inline constexpr std::array<float, 3> kLight = {0.4205424f, 0.7476310f, 0.5139963f};

// A preview's shader text after the shared sky (vs_sky, and preview_sky for its fs_sky).
std::string with_sky(std::string_view shader);

// The colour and depth targets of an offscreen preview pass: side × side, colour sRGB RGBA8 (drawn
// into, shown by the GUI and copied out for read-back), depth 32-bit float.
struct Targets {
  gpu::Texture color, depth;
  gpu::TextureView color_view, depth_view;
};
// Both targets, labelled "<label>_color" and "<label>_depth".
Targets make_targets(const gpu::Device& device, const std::string& label, uint32_t side);

// What the block-model pipelines share (the terrain's placed objects draw with the same vertex
// buffers): the bind group layout (uniforms at 0 for both stages,
// the 2D texture array at 1 and its filtering sampler at 2 for the fragment stage), the two
// vertex buffers (MeshVertex per vertex, VoxelInstance per instance), the default clamped nearest
// sampler, and a render pipeline with one sRGB target and 32-bit float depth.
gpu::BindGroupLayoutDescriptor textured_layout(std::string label);
std::vector<gpu::VertexBufferLayout> block_model_buffers();
gpu::Sampler nearest_sampler(const gpu::Device& device, std::string label);
gpu::RenderPipeline make_pipeline(const gpu::Device& device, const gpu::ShaderModule& module,
                                  const gpu::BindGroupLayout& layout, std::string label, std::string vertex_entry,
                                  std::string fragment_entry, std::vector<gpu::VertexBufferLayout> buffers,
                                  bool depth_write, gpu::CompareFunction compare);

}  // namespace object_preview

// The 512 × 512 orbit preview of one pane.
class ObjectPreview {
 public:
  static constexpr uint32_t kSide = 512;
  static constexpr uint64_t kStartInstances = 4096;

  static ObjectPreview make(const gpu::Device& device, gpu::Queue& queue);

  // Uploads a palette mesh: its texture cells (sRGB), geometry, entries and ranges.
  void set_palette(const gpu::Device& device, gpu::Queue& queue, const PaletteMesh& mesh,
                   std::optional<uint64_t> signature);
  // The schematic's palette plus grass (for the plate), rebuilt only when the palette's signature
  // changed or the block sources moved since the last upload.
  void ensure_textures(const gpu::Device& device, gpu::Queue& queue, const core::Schematic& schematic);
  // Clears, draws the sky and the instances (at most what the instance buffer can grow to hold)
  // seen through `mvp`; returns the colour target's GUI texture id.
  uintptr_t render(const gpu::Device& device, gpu::Queue& queue, const math::Mat4& mvp,
                   std::span<const VoxelInstance> instances);
  // Shrinks the instance buffer to one instance.
  void trim(const gpu::Device& device);

  // Whether the palette of that signature is uploaded and the block sources have not moved since.
  bool holds_palette(uint64_t signature) const;

  uintptr_t texture_id() const { return texture_id_; }
  const gpu::Texture& color_target() const { return targets_.color; }
  const std::vector<PaletteEntry>& entries() const { return entries_; }
  uint64_t instance_capacity() const { return capacity_; }
  // Palette uploads so far (set_palette calls).
  uint64_t palette_uploads() const { return uploads_; }
  // Instances the last render drew.
  uint64_t drawn_instances() const { return drawn_; }

 private:
  object_preview::Targets targets_;
  gpu::RenderPipeline voxels_, sky_;
  gpu::BindGroupLayout layout_;
  gpu::BindGroup group_;
  gpu::Sampler sampler_;
  gpu::Buffer uniforms_, vertices_, indices_, instance_buffer_;
  uint64_t capacity_ = 0;
  std::vector<std::pair<uint32_t, uint32_t>> ranges_;
  std::vector<PaletteEntry> entries_;
  std::vector<VoxelInstance> scratch_;
  std::optional<uint64_t> signature_;
  uint64_t generation_ = 0;
  uintptr_t texture_id_ = 0;
  uint64_t uploads_ = 0;
  uint64_t drawn_ = 0;
};

}  // namespace quarrend::render
