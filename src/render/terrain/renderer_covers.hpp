// The ground-cover models of the 3D views: the mesh of every block of every ground cover, and the
// instances that stack each cover's blocks on the cells around the eye. All randomness is a
// function of the cell and the cover id, so a cell keeps its blocks from one rebuild to the next.
//
// Concurrency: both builds are called from the user-interface thread; the instance build spreads
// its rows over the work-stealing pool and only reads the project and the tables it is given. The
// result never depends on the number of threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/project/terrain_project.hpp"
#include "render/block_model_mesh.hpp"
#include "render/block_provider.hpp"
#include "render/terrain/camera.hpp"
#include "render/terrain/layer_visibility.hpp"

namespace quarrend::render::renderer_covers {

// The most instances one instance buffer holds: the device's 512 MiB buffer of 36-byte records.
inline constexpr size_t MAX_INSTANCES = (size_t{512} << 20) / sizeof(VoxelInstance);
// Texture layers the cover models may take.
inline constexpr uint32_t COVER_LAYER_BUDGET = 1024;

struct CoverMesh {
  PaletteMesh mesh;
  std::vector<uint32_t> bases;        // per cover, its first entry in `entries`
  std::vector<PaletteEntry> entries;  // per block of every cover, covers in order
};

// The mesh of every cover's blocks (air names as `Air`), covers in list order.
CoverMesh build_mesh(std::span<const core::GroundCover> covers, BlockProvider& provider);

// The fields of the covers that shape the mesh: their number and block lists.
uint64_t mesh_signature(std::span<const core::GroundCover> covers);

// One instance per cover block to draw on every cell whose centre lies within `radius` of the
// eye, rows concatenated in z order, then sorted by range and, within a range, by tile from the
// nearest to the eye (model_tiles.hpp); at most `max_instances`, the first ones of the row order
// kept.
std::vector<VoxelInstance> build_instances(const core::TerrainProject& project, const Vec3& eye, float radius,
                                           const LayerVisibility& visibility, std::span<const uint32_t> bases,
                                           std::span<const PaletteEntry> entries,
                                           size_t max_instances = MAX_INSTANCES);

// The hash behind the random choices: a float in [0, 1).
float cover_hash(uint32_t s);

}  // namespace quarrend::render::renderer_covers
