// The GPU side of the preview panes, as the panes use it: the window's schematic and scene
// preview renderer together with its device and queue. The panes keep their scene, camera and
// cache themselves and hand the renderer plain data; where no renderer exists (no GPU device, or
// a headless run) the panes hold none and draw nothing. Tests record through a fake.
//
// UI thread only; every call runs inside the frame on the window's device.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <imgui.h>

#include "core/preview/preview_scene.hpp"
#include "core/schematic/schematic.hpp"
#include "render/block_model_mesh.hpp"

namespace quarrend::app::layer_preview {

// The orbit camera of one rendered frame: the eye sits `distance` from `target` along
// (cos pitch · cos yaw, sin pitch, cos pitch · sin yaw), vertical field of view 50°.
struct OrbitView {
  std::array<float, 3> target{};
  float yaw = 0.0f;
  float pitch = 0.0f;
  float distance = 0.0f;
  float aspect = 1.0f;
  friend bool operator==(const OrbitView&, const OrbitView&) = default;
};

// A schematic's instances as the renderer draws them, with the volume's centre.
struct SchematicDraw {
  std::vector<render::VoxelInstance> instances;
  std::array<float, 3> center{};
};

// One voxel of a schematic under the pointer.
struct VoxelHit {
  std::array<int32_t, 3> pos{};
  uint16_t palette_index = 0;
  friend bool operator==(const VoxelHit&, const VoxelHit&) = default;
};

class PreviewGpu {
 public:
  virtual ~PreviewGpu() = default;

  // ---- scenes of layer definitions
  // The device's limit of texture array layers.
  virtual uint32_t max_texture_layers() const = 0;
  // The scene's palette as block meshes and texture cells, within `max_layers` texture layers.
  virtual render::PaletteMesh scene_palette(const core::preview::PreviewScene& scene, uint32_t max_layers) = 0;
  // The scene's voxels as instances of that palette.
  virtual std::vector<render::VoxelInstance> scene_instances(const core::preview::PreviewScene& scene,
                                                             const render::PaletteMesh& palette) = 0;
  // Whether the renderer already holds the palette of that signature.
  virtual bool holds_palette(uint64_t signature) const = 0;
  virtual void set_palette(const render::PaletteMesh& palette, uint64_t signature) = 0;
  // Renders the instances with the camera into a target of width × height pixels; the texture to
  // paint, none when the frame could not be rendered.
  virtual std::optional<ImTextureID> render(const OrbitView& view, std::span<const render::VoxelInstance> instances,
                                            uint32_t width, uint32_t height) = 0;

  // ---- schematics
  // Rebuilds the palette meshes and textures only when the schematic's palette changed.
  virtual void ensure_textures(const core::Schematic& schematic) = 0;
  // Block textures and colours when `textured`, else one neutral colour.
  virtual SchematicDraw schematic_instances(const core::Schematic& schematic, bool textured) = 0;
  // The first solid voxel along the ray through normalized device coordinates `ndc` of a frame
  // rendered with `view`.
  virtual std::optional<VoxelHit> pick_voxel(const core::Schematic& schematic, std::array<float, 2> ndc,
                                             const OrbitView& view) = 0;
};

}  // namespace quarrend::app::layer_preview
