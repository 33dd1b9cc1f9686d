// The GPU side of the terrain renderer that does not depend on the open project: on one device
// and for one colour-target format, the three shader modules' seven pipelines, the three bind
// group layouts and samplers, the shared patch and blocky meshes and the instance buffers of the
// block-model meshes. What depends on the project (page textures, page table, block textures,
// per-view uniforms and bind groups) starts absent and is made by the frame upload on first use.
//
// Created and used on the thread that owns the device; needs no lock of its own.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "render/gpu/gpu.hpp"

namespace quarrend::render::terrain3d {

// One level-of-detail patch of 64 × 64 steps with its skirts: (x, z, skirt flag) per vertex.
struct PatchMesh {
  std::vector<float> vertices;  // 3 floats a vertex
  std::vector<uint32_t> indices;
};
PatchMesh build_patch_mesh();

// The same patch as cubes: per cell a flat top and four walls. Ten floats a vertex: corner (2),
// sample_self (2), sample_other (2), role, normal (3).
struct BlockyMesh {
  std::vector<float> vertices;
  std::vector<uint32_t> indices;
};
BlockyMesh build_blocky_mesh();

inline constexpr uint32_t kPatchIndexCount = 26112;
inline constexpr uint32_t kBlockyIndexCount = 122880;
inline constexpr uint64_t kVoxelInstanceBytes = 36;
inline constexpr uint64_t kStartInstances = 4096;

// Block-model meshes of placed objects or ground covers, filled by the upload.
struct ModelMeshes {
  gpu::Buffer vertices;
  gpu::Buffer indices;
  std::vector<std::array<uint32_t, 2>> ranges;  // first index, end index per mesh
  std::vector<std::array<uint32_t, 3>> draws;   // mesh number, first instance, end instance
};

struct InstanceBuffer {
  gpu::Buffer buffer;
  uint64_t capacity = 0;  // in instances
  uint32_t count = 0;     // uploaded last
  uint64_t stamp = 0;     // change stamp of the uploaded input
};

// A view's uniforms and bind groups; made by the frame upload.
struct ViewGpu {};

struct TerrainGpu {
  gpu::TextureFormat format = gpu::TextureFormat::Rgba8Unorm;

  gpu::RenderPipeline terrain, blocky, water, map2d, sky, ghost_voxel, billboard;
  gpu::BindGroupLayout terrain_layout, billboard_layout, block_model_layout;
  gpu::Sampler block_tex_sampler, billboard_sampler, ghost_voxel_sampler;

  gpu::Buffer patch_vertices, patch_indices;
  uint32_t patch_index_count = 0;
  gpu::Buffer blocky_vertices, blocky_indices;
  uint32_t blocky_index_count = 0;

  ModelMeshes object_meshes;
  ModelMeshes cover_meshes;
  InstanceBuffer ghost_instances;
  InstanceBuffer cover_instances;

  std::map<uint32_t, ViewGpu> views;
  // The device's texture-array layer limit: the upload never allocates more fine slots.
  uint32_t max_layers = 0;
  uint64_t stamp = 0;

  // Creates everything on `device` for colour targets of `format`. Never fails by itself: a
  // rejected shader or pipeline goes to the device's uncaptured-error callback.
  static TerrainGpu make(const gpu::Device& device, gpu::TextureFormat format);

  // The pipelines in creation order.
  std::array<const gpu::RenderPipeline*, 7> pipelines() const {
    return {&terrain, &water, &map2d, &sky, &blocky, &billboard, &ghost_voxel};
  }
};

}  // namespace quarrend::render::terrain3d
