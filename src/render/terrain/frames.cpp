// Frame preparation of the views: the parts every frame shares, the top-down frames and the 3D
// frames.
//
// Sections: shared steps · top-down frames · 3D frames.
#include <algorithm>
#include <cmath>
#include <tuple>

#include "render/terrain/lod.hpp"
#include "render/terrain/terrain_renderer.hpp"

namespace quarrend::render {
namespace {

float f(uint64_t v) { return static_cast<float>(v); }
float flag(bool on) { return on ? 1.0f : 0.0f; }

// The height range every patch box and map page box spans.
std::pair<float, float> height_span(const core::TerrainProject& project) {
  return {std::min<float>(project.min_height, -64.0f), std::max<float>(project.max_height, 320.0f)};
}

}  // namespace

// ---- shared steps ---------------------------------------------------------------------------------

std::vector<terrain3d::Upload> TerrainRenderer::drain_frame_uploads(const core::TerrainProject& project,
                                                                    const SelectionCells* selection,
                                                                    bool skip_pending) {
  static const SelectionCells kNone;
  std::vector<terrain3d::Upload> uploads = drain_dirty_uploads(project, skip_pending);
  std::vector<terrain3d::Upload> more = drain_selection_uploads(selection ? *selection : kNone, skip_pending);
  uploads.insert(uploads.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  residency.resolve_pending(dirty_pages, selection_dirty_pages);
  return uploads;
}

void TerrainRenderer::hand_over(uint32_t view, const ViewFrame& frame, std::vector<terrain3d::Upload>& uploads) {
  const bool writes_fine = std::any_of(uploads.begin(), uploads.end(), [](const terrain3d::Upload& u) {
    return (u.texture & terrain3d::kCoarsePlane) == 0;
  });
  std::lock_guard lock(shared->mutex);
  Shared& s = shared->shared;
  // Page textures or a fine set being made, or a fine set these uploads start, are taken in a
  // later frame: the views paint again until then.
  fine_owed = s.pages_making || s.fine_state == FineState::Making || (writes_fine && s.fine_state == FineState::StandIn && plan &&
                                                     terrain3d::fine_set_beside(plan->fine_slots));
  s.uploads_handed += uploads.size();
  s.uploads.insert(s.uploads.end(), std::make_move_iterator(uploads.begin()), std::make_move_iterator(uploads.end()));
  if (s.page_table_generation != residency.page_table_generation) {
    s.page_table = shown_page_table();
    s.page_table_generation = residency.page_table_generation;
  }
  s.views[view] = frame;
}

void TerrainRenderer::update_billboards(const core::TerrainProject& project, const LayerVisibility& visibility, bool on) {
  if (on) {
    ensure_billboards(project, visibility);
  } else {
    clear_billboards();
  }
}

Uniforms TerrainRenderer::base_uniforms(const core::TerrainProject& project, const LayerVisibility& visibility) const {
  Uniforms u;
  u.set_colors(project, visibility);
  u.a = {f(world_w), f(world_h), f(pages_x), f(terrain3d::kPageSide)};
  u.g = {static_cast<float>(plan_drop()), 0.0f, 0.0f, 0.0f};
  u.mat_mix = mat_mix;
  u.mat_cum = mat_cum;
  return u;
}

// ---- top-down frames ------------------------------------------------------------------------------

bool TerrainRenderer::prepare_map(const core::TerrainProject& project, const MapFrameRequest& request) {
  if (project.width != world_w || project.depth != world_h) reset(project);
  ensure_block_textures(project);
  update_billboards(project, request.visibility, request.billboards);

  // Only the levels the fine slots hold want residency; coarser views live on the coarse pyramid.
  if (request.lod_2d < static_cast<float>(terrain3d::FINE_MIPS)) {
    const int t = request.lod_2d > 0.0f ? static_cast<int>(request.lod_2d) : 0;  // NaN gives 0
    const float margin = static_cast<float>(1 << t);
    const auto [y0, y1] = height_span(project);
    for (uint64_t pz = 0; pz < pages_z; ++pz) {
      for (uint64_t px = 0; px < pages_x; ++px) {
        const float x = f(px << terrain3d::kPageShift) - margin, z = f(pz << terrain3d::kPageShift) - margin;
        if (!aabb_visible(request.view_proj, x, z, f(terrain3d::kPageSide) + 2.0f * margin, y0, y1)) continue;
        residency.touch(static_cast<uint32_t>(px), static_cast<uint32_t>(pz), dirty_pages, selection_dirty_pages);
      }
    }
  }
  // The main map view leads the drain order; the minimap and the colour map drain around the
  // last view the user looked through.
  if (request.view == kViewMap) {
    const auto [y0, y1] = height_span(project);
    drain_focus = map_focus(request.view_proj, y0, y1);
  }
  std::vector<terrain3d::Upload> uploads = drain_frame_uploads(project, request.selection);

  ViewFrame frame;
  Uniforms& u = frame.uniforms;
  u = base_uniforms(project, request.visibility);
  u.mvp = request.view_proj;
  u.b = {static_cast<float>(project.water_level), 0.0f, request.lod_2d, request.contour_step};
  u.c = {request.sun[0], request.sun[1], request.sun[2], flag(request.object_tint)};
  u.d = {flag(request.textures), 0.0f, flag(request.visibility.liquids[0]), request.selection_tint};
  u.f = {flag(request.visibility.liquids[1]), 1.0f, static_cast<float>(project.min_height), selection_phase};
  u.inv_mvp = math::identity();
  frame.draw_mode = 1;
  frame.bb_right = {1.0f, 0.0f, 0.0f};
  frame.bb_up = {0.0f, 0.0f, 1.0f};
  frame.is_map = true;
  if (request.billboards) {
    frame.billboards = top_billboards;
    frame.billboard_version = billboard_generation;
  }
  hand_over(request.view, frame, uploads);
  return !dirty_pages.empty() || !selection_dirty_pages.empty() || fine_owed;
}

// ---- 3D frames ------------------------------------------------------------------------------------

bool TerrainRenderer::prepare(const core::TerrainProject& project, FrameRequest& request) {
  if (project.width != world_w || project.depth != world_h) reset(project);
  ensure_block_textures(project);
  // A one-shot picture without billboards leaves the views' billboards alone: cleared, they would
  // be built again, all of them, in the next frame of a view that shows them.
  if (request.view != kViewSnapshot || request.billboards) {
    update_billboards(project, request.visibility, request.billboards);
  }
  // A one-shot picture without cover models leaves the views' models alone, as it does their
  // billboards, and only leaves them out of its own drawing: cleared, they would be built again, all
  // of them, in the next frame of a view that shows them, and every view would paint again.
  const bool own_covers = request.view != kViewSnapshot || request.cover_models;
  const bool covers_waiting = own_covers && update_covers(project, request);

  ViewFrame frame;
  const auto [y0, y1] = height_span(project);
  const LodRoot root = lod_root(world_w, world_h);
  bool software = false;
  {
    std::lock_guard lock(shared->mutex);
    software = shared->shared.software_raster;
  }
  const LodWalk walk{world_w,        world_h,      request.view_proj, request.eye[0],
                     request.eye[2], request.lod_factor, y0, y1,
                     request.focal_px, request.eye[1], software ? kSoftwareQuadScale : 1.0f, request.finest_level};
  select_recursive(walk, root.depth, 0, 0, root.side, frame.patches);

  // Fine patches need the pages their footprint, widened by one quad, meets.
  if (world_w > 0 && world_h > 0 && request.claim_fine_slots) {
    for (const terrain3d::Instance& p : frame.patches) {
      if (p.lod >= terrain3d::COARSE_LOD) continue;
      auto span = [&](float origin, uint64_t limit) {
        const float lo = std::max(origin - p.lod_step, 0.0f);
        const float hi = std::min(origin + 65.0f * p.lod_step, f(limit - 1));
        return std::pair{static_cast<uint64_t>(lo) >> terrain3d::kPageShift, static_cast<uint64_t>(hi) >> terrain3d::kPageShift};
      };
      const auto [px0, px1] = span(p.origin[0], world_w);
      const auto [pz0, pz1] = span(p.origin[1], world_h);
      for (uint64_t pz = pz0; pz <= pz1; ++pz) {
        for (uint64_t px = px0; px <= px1; ++px) {
          residency.touch(static_cast<uint32_t>(px), static_cast<uint32_t>(pz), dirty_pages, selection_dirty_pages);
        }
      }
    }
  }
  const bool skip_pending = !request.claim_fine_slots;
  if (request.view == kViewOrbit || request.view == kViewFirstPerson) {
    drain_focus = DrainFocus{request.view_proj, request.eye[0], request.eye[2], y0, y1};
  }
  std::vector<terrain3d::Upload> uploads = drain_frame_uploads(project, request.selection, skip_pending);

  // Near patches first (the blocky ones), then every patch from the nearest to the farthest: the
  // ground hides itself front to back, so the rasteriser's depth test rejects hidden fragments
  // before they are shaded.
  {
    auto dist2 = [&](float x, float z) {
      const float dx = x - request.eye[0], dz = z - request.eye[2];
      return dx * dx + dz * dz;
    };
    const float near = 64.0f * request.blocky_distance;
    auto is_near = [&](const terrain3d::Instance& p) {
      return request.blocky_distance > 0.0f && dist2(p.origin[0] + 32.0f, p.origin[1] + 32.0f) < near * near;
    };
    auto centre2 = [&](const terrain3d::Instance& p) {
      const float half = 0.5f * static_cast<float>(terrain3d::kPatchQuads) * p.lod_step;
      return dist2(p.origin[0] + half, p.origin[1] + half);
    };
    if (frame.patches.size() >= 2) {
      std::stable_sort(frame.patches.begin(), frame.patches.end(), [&](const auto& a, const auto& b) {
        const bool na = is_near(a), nb = is_near(b);
        if (na != nb) return na;
        return centre2(a) < centre2(b);
      });
    }
    while (frame.near_count < frame.patches.size() && is_near(frame.patches[frame.near_count])) ++frame.near_count;
  }
  frame.draw_mode = frame.near_count > 0 ? 2 : 0;
  frame.covers = own_covers;
  {
    const WaterShown shown{static_cast<float>(project.water_level), request.visibility.liquids[0],
                           request.visibility.liquids[1]};
    const auto read_from = std::chrono::steady_clock::now();
    const std::chrono::nanoseconds water_left =
        water_budget == std::chrono::nanoseconds::max() ? water_budget : water_budget - water_spent;
    const std::vector<bool> wet = water_blocks.wet_patches(
        project, frame.patches, shown, request.water_cells.value_or(kWaterCellsPerFrame), water_left);
    water_spent += std::chrono::steady_clock::now() - read_from;
    water_owed = water_blocks.stale_left();
    for (size_t k = 0; k < frame.patches.size(); ++k) {
      if (wet[k]) frame.water.push_back(frame.patches[k]);
    }
  }

  if (request.view == kViewOrbit || request.view == kViewFirstPerson) {
    const Vec3 r = request.bb_right;
    const float len = std::max(std::sqrt(r[0] * r[0] + r[2] * r[2]), 0.000001f);
    request.bb_right = {r[0] / len, 0.0f, r[2] / len};
    request.bb_up = {0.0f, 1.0f, 0.0f};
  }
  frame.bb_right = request.bb_right;
  frame.bb_up = request.bb_up;
  frame.eye = request.eye;
  std::tie(frame.billboards, frame.billboard_version) =
      cull_billboards(request.view, request.eye, request.billboard_distance, request.billboards, request.spawn_marker);

  Uniforms& u = frame.uniforms;
  u = base_uniforms(project, request.visibility);
  u.mvp = request.view_proj;
  u.b = {static_cast<float>(project.water_level), 8.0f, 0.0f, 0.0f};
  u.c = {request.sun[0], request.sun[1], request.sun[2], flag(request.object_tint)};
  u.d = {flag(request.textures), y0, flag(request.visibility.liquids[0]), request.selection_tint};
  u.e = {request.eye[0], request.eye[1], request.eye[2], flag(request.view == kViewFirstPerson)};
  u.f = {flag(request.visibility.liquids[1]), flag(request.cover_tint), static_cast<float>(project.min_height),
         selection_phase};
  u.inv_mvp = math::invert(request.view_proj);
  hand_over(request.view, frame, uploads);
  if (skip_pending) return owes_settled(dirty_pages) || owes_settled(selection_dirty_pages) || covers_waiting || fine_owed;
  return !dirty_pages.empty() || !selection_dirty_pages.empty() || covers_waiting || fine_owed;
}

}  // namespace quarrend::render
