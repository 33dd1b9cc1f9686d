#include "app/windows/world_edit/world_edit_model.hpp"

#include <algorithm>

#include "core/platform/log.hpp"
#include "core/project/map_transforms.hpp"
#include "core/project/paging.hpp"
#include "render/terrain/page_budget.hpp"

namespace quarrend::app {
namespace {

constexpr uint64_t kMaxSide = 65536;

}  // namespace

WorldEditDialog WorldEditDialog::open(const core::TerrainProject& project) {
  WorldEditDialog d = values(project);
  d.preview = WorldEditPreview::sample(project);
  return d;
}

WorldEditDialog WorldEditDialog::values(const core::TerrainProject& project) {
  WorldEditDialog d;
  WorldEditSettings& s = d.settings;
  s.name = project.name;
  s.width = project.width;
  s.depth = project.depth;
  s.seed = static_cast<uint64_t>(project.seed);
  s.min_height = project.min_height;
  s.max_height = project.max_height;
  s.water_level = project.water_level;
  s.void_floor = project.min_height;
  return d;
}

std::pair<int64_t, int64_t> center_offsets(uint64_t old_width, uint64_t old_depth, uint64_t width, uint64_t depth) {
  // Sizes are at most 2^32 cells a side, so the signed differences cannot overflow; / truncates.
  const auto centre = [](uint64_t old_len, uint64_t len) {
    return (static_cast<int64_t>(old_len) - static_cast<int64_t>(len)) / 32 * 16;
  };
  return {centre(old_width, width), centre(old_depth, depth)};
}

bool frame_leaves_map(const WorldEditSettings& s, uint64_t old_width, uint64_t old_depth) {
  using i128 = __int128;
  return s.offset_x < 0 || s.offset_z < 0 || i128{s.offset_x} + s.width > i128{old_width} ||
         i128{s.offset_z} + s.depth > i128{old_depth};
}

std::optional<std::pair<int32_t, int32_t>> new_height_range(const WorldEditSettings& s, int16_t terrain_low,
                                                            int16_t terrain_high) {
  if (!s.valid()) return std::nullopt;
  const auto shifted = [&](int16_t h) {
    return std::clamp<int32_t>(int32_t{h} + s.height_offset, s.min_height, s.max_height);
  };
  return std::pair{shifted(terrain_low), shifted(terrain_high)};
}

namespace {

// The settings as the worker applies them (the size clamped to 1..65536, the offsets 0 in Scale
// mode) and whether they change the map's geometry.
std::pair<WorldEditSettings, bool> applied_settings(const WorldEditSettings& s, const core::TerrainProject& project) {
  WorldEditSettings a = s;
  a.width = std::clamp<uint64_t>(s.width, 1, kMaxSide);
  a.depth = std::clamp<uint64_t>(s.depth, 1, kMaxSide);
  a.offset_x = s.crop ? s.offset_x : 0;
  a.offset_z = s.crop ? s.offset_z : 0;
  const bool geometry = a.width != project.width || a.depth != project.depth || a.offset_x != 0 || a.offset_z != 0;
  return {std::move(a), geometry};
}

}  // namespace

std::pair<WorldEditRequest, bool> world_edit_request(const WorldEditDialog& d,
                                                     std::shared_ptr<const core::TerrainProject> project) {
  auto [settings, geometry] = applied_settings(d.settings, *project);
  WorldEditRequest r;
  r.settings = std::move(settings);
  r.project = std::move(project);
  return {std::move(r), geometry};
}

bool world_edit_fits(const WorldEditDialog& d, const core::TerrainProject& project,
                     const std::optional<core::planes::MemFigures>& figures) {
  const auto [a, geometry] = applied_settings(d.settings, project);
  // The views show the new size within the same memory budget as the planes.
  if (geometry && !render::terrain3d::view_fits(a.width, a.depth, figures)) return false;
  return core::rebuild_fits(project.width, project.depth, geometry ? a.width : 0, geometry ? a.depth : 0, figures);
}

Result<std::shared_ptr<core::TerrainProject>> apply_world_edit(const WorldEditRequest& request, io::Progress& progress) {
  const WorldEditSettings& r = request.settings;
  progress.start(r.depth);
  auto copy = request.project->clone();
  if (!copy) return std::move(copy).error().context("copying the project");
  auto p = std::make_shared<core::TerrainProject>(std::move(copy).value());
  p->name = r.name;
  p->water_level = r.water_level;
  const auto step = [](Status st, const char* what) -> Status {
    if (st) return ok();
    return std::move(st).error().context(what);
  };
  QRN_CHECK(step(core::set_height_bounds(*p, r.min_height, r.max_height), "setting the height bounds"));
  QRN_CHECK(step(core::offset_heights(*p, r.height_offset), "shifting the heights"));
  if (r.crop) {
    QRN_CHECK(step(core::crop_with_progress(*p, r.width, r.depth, r.offset_x, r.offset_z, r.void_floor, &progress.done),
                   "cropping the map"));
  } else {
    QRN_CHECK(step(core::resample_with_progress(*p, r.width, r.depth, &progress.done), "scaling the map"));
  }
  p->seed = static_cast<int64_t>(r.seed);
  if (auto warning = p->maybe_enable_paging()) core::log::info(*warning);
  p->range_dirty = true;
  progress.done.store(r.depth);
  return p;
}

}  // namespace quarrend::app
