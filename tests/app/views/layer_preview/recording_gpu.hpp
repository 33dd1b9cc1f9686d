// A preview renderer that renders nothing and records what the panes asked of it: the palettes
// built and uploaded, the frames rendered with their cameras, the schematics prepared and the
// picks, which answer with a set hit.
#pragma once

#include <optional>
#include <vector>

#include "app/views/layer_preview/preview_gpu.hpp"

namespace quarrend::app::layer_preview::test {

class RecordingGpu final : public PreviewGpu {
 public:
  uint32_t max_texture_layers() const override { return layer_limit; }
  render::PaletteMesh scene_palette(const core::preview::PreviewScene& scene, uint32_t max_layers) override {
    palette_builds.push_back(max_layers);
    render::PaletteMesh mesh;
    mesh.entries.resize(scene.palette.size());
    return mesh;
  }
  std::vector<render::VoxelInstance> scene_instances(const core::preview::PreviewScene& scene,
                                                     const render::PaletteMesh&) override {
    return std::vector<render::VoxelInstance>(scene.voxels.size());
  }
  bool holds_palette(uint64_t signature) const override { return held == signature; }
  void set_palette(const render::PaletteMesh&, uint64_t signature) override {
    held = signature;
    uploads.push_back(signature);
  }
  std::optional<ImTextureID> render(const OrbitView& view, std::span<const render::VoxelInstance> instances,
                                    uint32_t width, uint32_t height) override {
    renders.push_back({view, instances.size(), width, height});
    return std::nullopt;
  }
  void ensure_textures(const core::Schematic& schematic) override { ensured.push_back(schematic.size); }
  SchematicDraw schematic_instances(const core::Schematic& schematic, bool) override {
    SchematicDraw d;
    d.center = {schematic.size[0] * 0.5f, schematic.size[1] * 0.5f, schematic.size[2] * 0.5f};
    return d;
  }
  std::optional<VoxelHit> pick_voxel(const core::Schematic& schematic, std::array<float, 2> ndc,
                                     const OrbitView& view) override {
    picks.push_back({schematic.size, ndc, view});
    return hit;
  }

  struct Render {
    OrbitView view;
    size_t instances = 0;
    uint32_t width = 0, height = 0;
  };
  struct Pick {
    std::array<uint16_t, 3> size{};
    std::array<float, 2> ndc{};
    OrbitView view;
  };
  uint32_t layer_limit = 1;
  std::vector<uint32_t> palette_builds;
  std::optional<uint64_t> held;
  std::vector<uint64_t> uploads;
  std::vector<Render> renders;
  std::vector<std::array<uint16_t, 3>> ensured;
  std::vector<Pick> picks;
  std::optional<VoxelHit> hit;
};

}  // namespace quarrend::app::layer_preview::test
