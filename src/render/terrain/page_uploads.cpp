// Page rectangles into texture uploads.
//
// Sections: smoothing · level rectangles · terrain planes · selection plane.
#include "render/terrain/page_uploads.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "core/numeric.hpp"
#include "core/project/batched_access.hpp"

namespace quarrend::render {
namespace {

using terrain3d::Upload;

// Rows of a level rectangle read by one task: an edit's few rows stay on the calling thread.
constexpr uint32_t kRowsPerTask = 16;

// ---- smoothing -----------------------------------------------------------------------------------

void put_le16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// ---- level rectangles ----------------------------------------------------------------------------

// The texels of one level that a page rectangle touches, with the cells they sample.
struct LevelRect {
  uint32_t level = 0;
  uint32_t i0 = 0, j0 = 0, width = 0, height = 0;
  std::vector<uint64_t> xs;  // sampled cell x of each texel column, non-decreasing
  uint64_t oz = 0;           // first cell row of the page
  uint64_t last_z = 0;       // the map's last row, for clamping

  uint64_t sampled_z(uint32_t j) const { return std::min(last_z, oz + (uint64_t{j0 + j} << level)); }
  size_t texels() const { return size_t{width} * height; }
};

LevelRect level_rect(uint64_t world_w, uint64_t world_h, const PageTarget& t, const CellRect& rect, uint32_t level) {
  const uint64_t ox = uint64_t{t.px} << terrain3d::kPageShift, oz = uint64_t{t.pz} << terrain3d::kPageShift;
  const uint64_t m = terrain3d::level_side(level) - 1;
  LevelRect r;
  r.level = level;
  r.i0 = static_cast<uint32_t>(std::min(m, (rect.x0 - ox) >> level));
  const uint32_t i1 = static_cast<uint32_t>(std::min(m, (rect.x1 - ox) >> level));
  r.j0 = static_cast<uint32_t>(std::min(m, (rect.z0 - oz) >> level));
  const uint32_t j1 = static_cast<uint32_t>(std::min(m, (rect.z1 - oz) >> level));
  r.width = i1 - r.i0 + 1;
  r.height = j1 - r.j0 + 1;
  r.oz = oz;
  r.last_z = world_h - 1;
  r.xs.resize(r.width);
  for (uint32_t i = 0; i < r.width; ++i) r.xs[i] = std::min(world_w - 1, ox + (uint64_t{r.i0 + i} << level));
  return r;
}

Upload empty_upload(const LevelRect& r, uint32_t plane, const terrain3d::LevelTarget& target, const PageTarget& t) {
  Upload u;
  u.texture = plane + (target.coarse ? terrain3d::kCoarsePlane : 0);
  u.layer = target.coarse ? t.page_index : *t.slot;
  u.level = target.mip;
  u.x = r.i0;
  u.z = r.j0;
  u.width = r.width;
  u.height = r.height;
  // Left unwritten here: its writer fills every byte.
  u.data.resize(r.texels() * terrain3d::bytes_per_texel(static_cast<terrain3d::PagePlane>(plane)));
  return u;
}

// Calls f(level rect, level target) for every stored level in increasing order, the coarse levels
// from the target's drop.
template <class F>
void for_stored_levels(uint64_t world_w, uint64_t world_h, const PageTarget& t, const CellRect& rect, F&& f) {
  for (uint32_t level = 0; level < terrain3d::kLevels; ++level) {
    const auto target = terrain3d::level_target(level, t.slot.has_value(), t.coarse_drop);
    if (!target) continue;
    f(level_rect(world_w, world_h, t, rect, level), *target);
  }
}

// ---- terrain planes ------------------------------------------------------------------------------

// The overlay texel of one cell: its visible layer instances in category and stack order, at most
// seven, then its biome.
void write_overlay(uint8_t* texel, const core::TerrainProject& project, const std::array<bool, 6>& kinds_present,
                   uint64_t cell, uint8_t biome) {
  uint32_t used = 0;
  for (uint32_t cat = 0; cat < terrain3d::OVERLAY_CATS.size() && used < terrain3d::kOverlaySlots; ++cat) {
    if (!kinds_present[cat]) continue;
    for (const core::LayerInst& inst : project.stack_at(terrain3d::OVERLAY_CATS[cat], static_cast<uint32_t>(cell))) {
      if (inst.id == 0 || inst.alpha == 0) continue;
      put_le16(texel + 2 * used, terrain3d::overlay_slot(cat, inst.id, inst.alpha));
      if (++used == terrain3d::kOverlaySlots) break;
    }
  }
  texel[terrain3d::kOverlayBiomeByte] = biome;
}

}  // namespace

std::vector<std::optional<uint32_t>> smooth_materials(std::span<const core::Material> materials) {
  std::vector<std::optional<uint32_t>> out;
  out.reserve(materials.size());
  for (const core::Material& m : materials) {
    if (m.smooth_raises_terrain()) {
      out.push_back(std::max<uint32_t>(m.smooth_steps, 1));
    } else {
      out.push_back(std::nullopt);
    }
  }
  return out;
}

int16_t height_texel(float height, std::optional<uint32_t> steps) {
  const int32_t r = core::round_saturating<int32_t>(height);
  int64_t c = 0;
  if (steps) {
    const int64_t n = *steps;
    const int64_t l = std::max<int64_t>(n, 1);
    const float frac = height - static_cast<float>(r) + 0.5f;
    const int32_t k = core::saturating_cast<int32_t>(std::floor(static_cast<float>(l) * frac));
    const int64_t q = k == std::numeric_limits<int32_t>::max() ? 16 : std::min<int64_t>(int64_t{k} + 1, l) * 16;
    c = (q + n / 2) / l - 16;
  }
  return static_cast<int16_t>(std::clamp<int64_t>(int64_t{r} * 16 + c, -32768, 32767));
}

void build_page_uploads(const core::TerrainProject& project, const PageTarget& target, const CellRect& rect,
                        std::vector<Upload>& out) {
  const uint64_t w = project.width;
  const auto steps = smooth_materials(project.materials);
  std::array<bool, 6> kinds_present{};
  for (size_t cat = 0; cat < kinds_present.size(); ++cat) {
    kinds_present[cat] = project.stacks[core::index_of(terrain3d::OVERLAY_CATS[cat])].entries() > 0;
  }
  for_stored_levels(w, project.depth, target, rect, [&](const LevelRect& r, const terrain3d::LevelTarget& lt) {
    using terrain3d::PagePlane;
    Upload heights = empty_upload(r, uint32_t(PagePlane::Heights), lt, target);
    Upload surface = empty_upload(r, uint32_t(PagePlane::Surface), lt, target);
    Upload water = empty_upload(r, uint32_t(PagePlane::TileWater), lt, target);
    Upload overlay = empty_upload(r, uint32_t(PagePlane::Overlay), lt, target);
    Upload fluid = empty_upload(r, uint32_t(PagePlane::Fluid), lt, target);
    // Rows are read side by side (the reads only share the project), each into its own texels:
    // a whole page, as a new map's first frame uploads, is a million cells. Each row is cleared
    // first by the task that writes it (the overlay's unused slots stay 0), so that the fresh
    // buffers are faulted in by the workers together. Isolated, so that the interface thread
    // waiting here takes none of a background job's work.
    const auto rows_of = [&](const tbb::blocked_range<uint32_t>& rows) {
      for (uint32_t j = rows.begin(); j < rows.end(); ++j) {
        const uint64_t z = r.sampled_z(j);
        const size_t row = size_t{j} * r.width;
        for (Upload* plane : {&heights, &surface, &water, &overlay, &fluid}) {
          const size_t bytes = plane->data.size() / r.height;
          std::memset(plane->data.data() + j * bytes, 0, bytes);
        }
        // with_row_cells reports a tile it cannot load itself and answers that run blank.
        (void)core::with_row_cells(project, z, r.xs,
                                   [&](size_t k, uint8_t s, int16_t wl, uint8_t f, uint8_t b, float h) {
                                     const size_t t = row + k;
                                     const std::optional<uint32_t> st = s < steps.size() ? steps[s] : std::nullopt;
                                     put_le16(&heights.data[2 * t], static_cast<uint16_t>(height_texel(h, st)));
                                     surface.data[t] = s;
                                     put_le16(&water.data[2 * t], static_cast<uint16_t>(wl));
                                     write_overlay(&overlay.data[16 * t], project, kinds_present, r.xs[k] + z * w, b);
                                     fluid.data[t] = f;
                                   });
      }
    };
    tbb::this_task_arena::isolate(
        [&] { tbb::parallel_for(tbb::blocked_range<uint32_t>(0, r.height, kRowsPerTask), rows_of); });
    out.push_back(std::move(heights));
    out.push_back(std::move(surface));
    out.push_back(std::move(water));
    out.push_back(std::move(overlay));
    out.push_back(std::move(fluid));
  });
}

// ---- selection plane -----------------------------------------------------------------------------

void build_selection_uploads(uint64_t world_w, uint64_t world_h, const PageTarget& target, const CellRect& rect,
                             const SelectionCells& selection, std::vector<Upload>& out) {
  for_stored_levels(world_w, world_h, target, rect, [&](const LevelRect& r, const terrain3d::LevelTarget& lt) {
    Upload u = empty_upload(r, uint32_t(terrain3d::PagePlane::Selection), lt, target);
    if (selection.empty()) {
      std::memset(u.data.data(), 0, u.data.size());
    } else {
      for (uint32_t j = 0; j < r.height; ++j) {
        const uint64_t base = r.sampled_z(j) * world_w;
        for (uint32_t i = 0; i < r.width; ++i) {
          u.data[size_t{j} * r.width + i] = selection.contains(static_cast<uint32_t>(base + r.xs[i])) ? 1 : 0;
        }
      }
    }
    out.push_back(std::move(u));
  });
}

}  // namespace quarrend::render
