// The draws of one terrain view: in 3D sky, blocky near patches, smooth patches, water, covers,
// placed objects and billboards; in the map views the map and billboards.
#include <algorithm>

#include "render/terrain/terrain_gpu.hpp"

namespace quarrend::render::terrain3d {
namespace {

// The block models of one kind (covers or placed objects), by their draw list.
void draw_models(const TerrainGpu& t, gpu::RenderPass& pass, const gpu::BindGroup& group, const ModelMeshes& meshes,
                 const InstanceBuffer& instances) {
  pass.set_pipeline(t.ghost_voxel);
  pass.set_bind_group(0, group);
  pass.set_vertex_buffer(0, meshes.vertices);
  pass.set_vertex_buffer(1, instances.buffer);
  pass.set_index_buffer(meshes.indices, gpu::IndexFormat::Uint32);
  for (const auto& [mesh, first, end] : meshes.draws) {
    if (mesh >= meshes.ranges.size() || end <= first) continue;
    const auto [i0, i1] = meshes.ranges[mesh];
    pass.draw_indexed(i1 - i0, end - first, i0, 0, first);
  }
}

}  // namespace

void TerrainGpu::paint(gpu::RenderPass& pass, uint32_t view) const {
  const auto found = views.find(view);
  if (found == views.end() || !found->second.terrain_group) return;
  const ViewGpu& v = found->second;
  pass.set_bind_group(0, v.terrain_group);
  if (v.draw_mode == 1) {
    pass.set_pipeline(map2d);
    pass.draw(4);
  } else {
    pass.set_pipeline(sky);
    pass.draw(3);
    const uint32_t total = v.patch_count;
    if (total > 0) {
      uint32_t first_smooth = 0;
      if (v.draw_mode == 2 && v.near_count > 0) {
        first_smooth = std::min(total, v.near_count);
        pass.set_pipeline(blocky);
        pass.set_vertex_buffer(0, blocky_vertices);
        pass.set_vertex_buffer(1, v.terrain_instances);
        pass.set_index_buffer(blocky_indices, gpu::IndexFormat::Uint32);
        pass.draw_indexed(blocky_index_count, first_smooth, 0, 0, 0);
      }
      pass.set_vertex_buffer(0, patch_vertices);
      pass.set_vertex_buffer(1, v.terrain_instances);
      pass.set_index_buffer(patch_indices, gpu::IndexFormat::Uint32);
      if (first_smooth < total) {
        pass.set_pipeline(terrain);
        pass.draw_indexed(patch_index_count, total - first_smooth, 0, 0, first_smooth);
      }
      pass.set_pipeline(water);
      pass.draw_indexed(patch_index_count, total, 0, 0, 0);
    }
    if (!cover_meshes.draws.empty() && v.cover_group) draw_models(*this, pass, v.cover_group, cover_meshes, cover_instances);
    if (ghost_instances.count != 0 && v.ghost_group) draw_models(*this, pass, v.ghost_group, object_meshes, ghost_instances);
  }
  if (v.billboard_count != 0 && v.billboard_group) {
    pass.set_pipeline(billboard);
    pass.set_bind_group(0, v.billboard_group);
    pass.set_vertex_buffer(0, v.billboard_instances);
    pass.draw(4, v.billboard_count);
  }
}

}  // namespace quarrend::render::terrain3d
