// Frames of the top-down views: residency of the fine pages on screen, the frame's uploads and
// its uniform block.
#include <algorithm>
#include <cmath>

#include "render/terrain/lod.hpp"
#include "render/terrain/terrain_renderer.hpp"

namespace quarrend::render {
namespace {

float f(uint64_t v) { return static_cast<float>(v); }
float flag(bool on) { return on ? 1.0f : 0.0f; }

}  // namespace

bool TerrainRenderer::prepare_map(const core::TerrainProject& project, const MapFrameRequest& request) {
  if (project.width != world_w || project.depth != world_h) reset(project);
  ensure_block_textures(project);

  Uniforms u;
  u.set_colors(project, request.visibility);

  // Only the levels the fine slots hold want residency; coarser views live on the coarse pyramid.
  if (request.lod_2d < static_cast<float>(terrain3d::FINE_MIPS)) {
    const int t = request.lod_2d > 0.0f ? static_cast<int>(request.lod_2d) : 0;  // NaN gives 0
    const float margin = static_cast<float>(1 << t);
    const float y0 = std::min<float>(project.min_height, -64.0f), y1 = std::max<float>(project.max_height, 320.0f);
    for (uint64_t pz = 0; pz < pages_z; ++pz) {
      for (uint64_t px = 0; px < pages_x; ++px) {
        const float x = f(px << terrain3d::kPageShift) - margin, z = f(pz << terrain3d::kPageShift) - margin;
        if (!aabb_visible(request.view_proj, x, z, f(terrain3d::kPageSide) + 2.0f * margin, y0, y1)) continue;
        residency.touch(static_cast<uint32_t>(px), static_cast<uint32_t>(pz), dirty_pages, selection_dirty_pages);
      }
    }
  }

  std::vector<terrain3d::Upload> uploads = drain_dirty_uploads(project);
  static const SelectionCells kNone;
  std::vector<terrain3d::Upload> selection = drain_selection_uploads(request.selection ? *request.selection : kNone);
  residency.resolve_pending(dirty_pages, selection_dirty_pages);

  u.mvp = request.view_proj;
  u.a = {f(world_w), f(world_h), f(pages_x), f(terrain3d::kPageSide)};
  u.b = {static_cast<float>(project.water_level), 0.0f, request.lod_2d, request.contour_step};
  u.c = {request.sun[0], request.sun[1], request.sun[2], flag(request.object_tint)};
  u.d = {flag(request.textures), 0.0f, flag(request.visibility.liquids[0]), request.selection_tint};
  u.e = {0.0f, 0.0f, 0.0f, 0.0f};
  u.f = {flag(request.visibility.liquids[1]), 1.0f, static_cast<float>(project.min_height), selection_phase};
  u.g = {static_cast<float>(terrain3d::coarse_drop()), 0.0f, 0.0f, 0.0f};
  u.mat_mix = mat_mix;
  u.mat_cum = mat_cum;
  u.inv_mvp = math::identity();

  std::lock_guard lock(shared->mutex);
  Shared& s = shared->shared;
  for (std::vector<terrain3d::Upload>* list : {&uploads, &selection}) {
    s.uploads.insert(s.uploads.end(), std::make_move_iterator(list->begin()), std::make_move_iterator(list->end()));
  }
  if (s.page_table_generation != residency.page_table_generation) {
    s.page_table = residency.page_table;
    s.page_table_generation = residency.page_table_generation;
  }
  ViewFrame& frame = s.views[request.view];
  frame = ViewFrame{};
  frame.uniforms = u;
  frame.draw_mode = 1;
  frame.bb_right = {1.0f, 0.0f, 0.0f};
  frame.bb_up = {0.0f, 0.0f, 1.0f};
  frame.is_map = true;
  return !dirty_pages.empty() || !selection_dirty_pages.empty();
}

}  // namespace quarrend::render
