// The draws of one terrain view: in 3D blocky near patches, smooth patches, sky, water, covers,
// placed objects and billboards; in the map views the map and billboards.
#include <algorithm>

#include "render/terrain/terrain_gpu.hpp"

namespace quarrend::render::terrain3d {
namespace {

// A pipeline set for the draws after it; a pipeline's state turns the scissor off, so the rows a
// paint is kept to are set again after it.
void use_pipeline(gpu::RenderPass& pass, const gpu::RenderPipeline& pipeline, const TerrainGpu::PaintRows* rows) {
  pass.set_pipeline(pipeline);
  if (rows) pass.set_scissor_rect(0, rows->first, rows->width, rows->count);
}

// The block models of one kind (covers or placed objects), by their draw list: the tiled ones
// only where the view's frustum meets their tile.
void draw_models(const TerrainGpu& t, gpu::RenderPass& pass, const ViewGpu& v, const gpu::BindGroup& group,
                 const ModelMeshes& meshes, const InstanceBuffer& instances, const TerrainGpu::PaintRows* rows) {
  use_pipeline(pass, t.ghost_voxel, rows);
  pass.set_bind_group(0, group);
  pass.set_vertex_buffer(0, meshes.vertices);
  pass.set_vertex_buffer(1, instances.buffer);
  pass.set_index_buffer(meshes.indices, gpu::IndexFormat::Uint32);
  for (const auto& [mesh, first, end] : model_tiles::draws_in_view(meshes.draws, meshes.boxes, v.view_proj)) {
    if (mesh >= meshes.ranges.size() || end <= first) continue;
    const auto [i0, i1] = meshes.ranges[mesh];
    pass.draw_indexed(i1 - i0, end - first, i0, 0, first);
  }
}

}  // namespace

std::vector<PaintStep> TerrainGpu::paint_steps(uint32_t view) const {
  const auto found = views.find(view);
  if (found == views.end() || !found->second.terrain_group) return {};
  return paint_steps_of(found->second);
}

std::vector<PaintStep> TerrainGpu::paint_steps_of(const ViewGpu& v) const {
  std::vector<PaintStep> steps;
  auto terrain_step = [&](PaintPass pass, uint32_t first, uint32_t end, uint32_t parts) {
    steps.push_back({pass, first, end, pass_parts(pass, parts)});
  };
  if (v.draw_mode == 1) {
    terrain_step(PaintPass::Map, 0, 0, v.parts);
  } else {
    const uint32_t total = v.patch_count;
    uint32_t first_smooth = 0;
    if (total > 0 && v.draw_mode == 2 && v.near_count > 0) {
      first_smooth = std::min(total, v.near_count);
      terrain_step(PaintPass::Blocky, 0, first_smooth, v.parts);
    }
    // The smooth patches in runs: those that stay clear of the map's border without its walls.
    uint32_t at = first_smooth;
    for (const auto& [end, reaches] : v.edge_runs) {
      const uint32_t stop = std::min(end, total);
      if (stop <= at) continue;
      terrain_step(PaintPass::Terrain, at, stop, reaches ? v.parts : v.parts & ~kPartMapEdge);
      at = stop;
    }
    if (at < total) terrain_step(PaintPass::Terrain, at, total, v.parts);
    // The sky after the ground, at the far plane and depth-tested: on a software rasteriser every
    // fragment costs, and the ground covers much of the view.
    terrain_step(PaintPass::Sky, 0, 0, v.parts);
    // The water over the patches that may show some, the blocky ones too.
    if (v.water_count > 0) terrain_step(PaintPass::Water, v.water_first, v.water_first + v.water_count, v.parts);
    if (v.covers && !cover_meshes.draws.empty() && v.cover_group) steps.push_back({PaintPass::Covers});
    if (ghost_instances.count != 0 && v.ghost_group) steps.push_back({PaintPass::Objects});
  }
  if (v.billboard_count != 0 && v.billboard_group) steps.push_back({PaintPass::Billboards, 0, v.billboard_count});
  return steps;
}

std::vector<PaintStep> TerrainGpu::paint_pieces(uint32_t view, uint32_t patches) const {
  const uint32_t most = std::max(patches, 1u);
  std::vector<PaintStep> pieces;
  for (const PaintStep& step : paint_steps(view)) {
    const bool runs = step.pass == PaintPass::Blocky || step.pass == PaintPass::Terrain || step.pass == PaintPass::Water;
    if (!runs || step.end - step.first <= most) {
      pieces.push_back(step);
      continue;
    }
    for (uint32_t first = step.first; first < step.end; first += std::min(most, step.end - first)) {
      PaintStep piece = step;
      piece.first = first;
      piece.end = first + std::min(most, step.end - first);
      pieces.push_back(piece);
    }
  }
  return pieces;
}

void TerrainGpu::paint(gpu::RenderPass& pass, uint32_t view) const { paint(pass, view, paint_steps(view)); }

void TerrainGpu::paint(gpu::RenderPass& pass, uint32_t view, std::span<const PaintStep> steps,
                       const PaintRows* rows) const {
  const auto found = views.find(view);
  if (steps.empty() || found == views.end() || !found->second.terrain_group) return;
  const ViewGpu& v = found->second;
  pass.set_bind_group(0, v.terrain_group);
  auto patches = [&](const gpu::RenderPipeline& pipeline, const gpu::Buffer& vertices, const gpu::Buffer& indices,
                     uint32_t index_count, const PaintStep& step) {
    use_pipeline(pass, pipeline, rows);
    pass.set_vertex_buffer(0, vertices);
    pass.set_vertex_buffer(1, v.terrain_instances);
    pass.set_index_buffer(indices, gpu::IndexFormat::Uint32);
    pass.draw_indexed(index_count, step.end - step.first, 0, 0, step.first);
  };
  for (const PaintStep& step : steps) {
    switch (step.pass) {
      case PaintPass::Map:
        use_pipeline(pass, program(step.pass, step.parts), rows);
        pass.draw(4);
        break;
      case PaintPass::Sky:
        use_pipeline(pass, program(step.pass, step.parts), rows);
        pass.draw(3);
        break;
      case PaintPass::Blocky:
        patches(program(step.pass, step.parts), blocky_vertices, blocky_indices, blocky_index_count, step);
        break;
      case PaintPass::Terrain:
      case PaintPass::Water:
        patches(program(step.pass, step.parts), patch_vertices, patch_indices, patch_index_count, step);
        break;
      case PaintPass::Covers:
        draw_models(*this, pass, v, v.cover_group, cover_meshes, cover_instances, rows);
        break;
      case PaintPass::Objects:
        draw_models(*this, pass, v, v.ghost_group, object_meshes, ghost_instances, rows);
        break;
      case PaintPass::Billboards:
        use_pipeline(pass, billboard, rows);
        pass.set_bind_group(0, v.billboard_group);
        pass.set_vertex_buffer(0, v.billboard_instances);
        pass.draw(4, step.end);
        break;
    }
  }
}

}  // namespace quarrend::render::terrain3d
