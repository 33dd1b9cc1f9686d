// When the ground-cover models of the 3D views are rebuilt: on a change of the covers, the terrain
// or the radius, or a move of 16 cells; a changing radius (a slider being dragged) waits 100 ms.
#include <cmath>

#include "core/codec/record_fixed.hpp"
#include "render/terrain/renderer_covers.hpp"
#include "render/terrain/terrain_renderer.hpp"

namespace quarrend::render {
namespace {

// Over the covers' show flag and mask and every field of every cover that shapes its models.
uint64_t covers_signature(const core::TerrainProject& project, const LayerVisibility& visibility) {
  const size_t kind = core::index_of(core::LayerKind::GroundCover);
  core::rec::Fnv1a h;
  h.boolean(visibility.show_kinds[kind]);
  h.count(visibility.kinds[kind].size());
  for (bool b : visibility.kinds[kind]) h.boolean(b);
  h.count(project.ground_covers.size());
  for (const core::GroundCover& c : project.ground_covers) {
    h.raw(c.color);
    h.count(c.blocks.size());
    for (const core::BlockMix& b : c.blocks) {
      h.string(b.block);
      h.f32(b.weight);
      h.count(b.properties.size());
      for (const core::BlockProperty& p : b.properties) {
        h.string(p.name);
        h.u8(static_cast<uint8_t>(p.kind));
        h.boolean(p.random);
        h.boolean(p.height);
        h.string(p.value);
      }
    }
    h.i16(c.offset);
    h.i16(c.thickness);
    h.boolean(c.smooth);
    h.boolean(c.tall);
    h.string(core::disposition_text(c.distribution));
    h.string(c.smooth_prop);
    h.u8(c.smooth_steps);
    h.f32(c.placement);
  }
  return h.value();
}

}  // namespace

bool TerrainRenderer::update_covers(const core::TerrainProject& project, const FrameRequest& request) {
  auto publish = [&](std::vector<VoxelInstance> instances) {
    std::lock_guard lock(shared->mutex);
    shared->shared.cover_instances.items = std::move(instances);
    ++shared->shared.cover_instances.generation;
  };
  if (!request.cover_models) {
    if (cover_radius >= 0.0f) {
      cover_radius = -1.0f;
      cover_anchor = kNoAnchor;
      publish({});
    }
    return false;
  }
  const uint64_t signature = covers_signature(project, request.visibility);
  const bool moved = !(std::fabs(request.eye[0] - cover_anchor[0]) < 16.0f && std::fabs(request.eye[2] - cover_anchor[2]) < 16.0f);
  if (!covers_dirty && signature == cover_signature && request.cover_distance == cover_radius && !moved) {
    cover_hold.reset();
    return false;
  }
  if (request.cover_distance != cover_radius && cover_radius >= 0.0f) {
    const auto now = clock();
    if (!cover_hold || cover_hold->first != request.cover_distance) {
      cover_hold = std::pair{request.cover_distance, now};
      return true;
    }
    if (std::chrono::duration_cast<std::chrono::milliseconds>(now - cover_hold->second).count() <= 99) return true;
  }
  cover_hold.reset();
  covers_dirty = false;
  cover_signature = signature;
  cover_radius = request.cover_distance;
  cover_anchor = request.eye;
  const uint64_t mesh_signature = renderer_covers::mesh_signature(project.ground_covers);
  if (cover_mesh_signature != mesh_signature) {
    cover_mesh_signature = mesh_signature;
    auto provider = block_provider();
    renderer_covers::CoverMesh built = renderer_covers::build_mesh(project.ground_covers, *provider);
    cover_bases = std::move(built.bases);
    cover_entries = std::move(built.entries);
    std::lock_guard lock(shared->mutex);
    shared->shared.cover_mesh.mesh = std::move(built.mesh);
    ++shared->shared.cover_mesh.generation;
  }
  publish(renderer_covers::build_instances(project, request.eye, request.cover_distance, request.visibility,
                                           cover_bases, cover_entries, max_instances));
  return false;
}

}  // namespace quarrend::render
