// The many-cell functions of the map API (surface and annotations through a mask, annotation ids
// pasted from a grid), the run's named outputs, progress and cancellation, and where the user's
// selection lies. A mask is read by the project's flat cell index; a value of at least 0.5 is set.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "core/edit/paint_ops.hpp"
#include "scripting/api/fns.hpp"

namespace quarrend::scripting::api {

namespace {

bool is_set(float v) { return v >= 0.5f; }  // NaN is never set

uint8_t material_of(const core::TerrainProject& p, INT m) {
  if (p.materials.empty()) return 0;
  return static_cast<uint8_t>(clamp_int(m, 0, static_cast<INT>(std::min<size_t>(p.materials.size(), 256) - 1)));
}

void paint_annotation(core::TerrainProject& p, uint64_t i, INT v) {
  if (v < 1) return;
  core::paint_ops::annotation_paint_cell(p, i % p.width, i / p.width, static_cast<uint8_t>(std::min<INT>(v, 16)), false);
}

// The rectangle clamped into the map, or none when nothing of it is left.
struct Rect {
  uint64_t x0, z0, x1, z1;
};
std::optional<Rect> clamp_rect(const core::TerrainProject& p, INT x0, INT z0, INT x1, INT z1) {
  if (p.width == 0 || p.depth == 0) return std::nullopt;
  const INT w = static_cast<INT>(p.width) - 1;
  const INT h = static_cast<INT>(p.depth) - 1;
  Rect r{static_cast<uint64_t>(clamp_int(x0, 0, w)), static_cast<uint64_t>(clamp_int(z0, 0, h)),
         static_cast<uint64_t>(clamp_int(x1, 0, w)), static_cast<uint64_t>(clamp_int(z1, 0, h))};
  if (r.x0 > r.x1 || r.z0 > r.z1) return std::nullopt;
  return r;
}

// Calls f(flat index, mask value) for the cells a mask reaches: every cell below the mask's length,
// or the rectangle's cells below it.
template <class F>
void for_mask_cells(const core::TerrainProject& p, const Map2d& mask, const std::optional<Rect>& rect, bool whole, F f) {
  const std::vector<float>& d = mask.data();
  if (whole) {
    const uint64_t n = std::min<uint64_t>(d.size(), p.width * p.depth);
    for (uint64_t i = 0; i < n; ++i) f(i, d[i]);
    return;
  }
  if (!rect) return;
  for (uint64_t z = rect->z0; z <= rect->z1; ++z) {
    for (uint64_t x = rect->x0; x <= rect->x1; ++x) {
      const uint64_t i = x + z * p.width;
      if (i < d.size()) f(i, d[i]);
    }
  }
}

void surface_mask(const MapHandle& m, const Map2d& mask, INT material, INT other, std::optional<std::array<INT, 4>> rect) {
  ProjectLock lock(*m.project);
  core::TerrainProject& p = m.project->project;
  const uint8_t set = material_of(p, material);
  const uint8_t unset = material_of(p, other);
  const auto r = rect ? clamp_rect(p, (*rect)[0], (*rect)[1], (*rect)[2], (*rect)[3]) : std::nullopt;
  for_mask_cells(p, mask, r, !rect, [&](uint64_t i, float v) { p.set_surface_at(i, is_set(v) ? set : unset); });
}

// `other` none: unset cells are skipped.
void annotation_mask(const MapHandle& m, const Map2d& mask, INT id, std::optional<INT> other, std::optional<std::array<INT, 4>> rect) {
  if (!other && id <= 0) return;
  ProjectLock lock(*m.project);
  core::TerrainProject& p = m.project->project;
  const auto r = rect ? clamp_rect(p, (*rect)[0], (*rect)[1], (*rect)[2], (*rect)[3]) : std::nullopt;
  for_mask_cells(p, mask, r, !rect, [&](uint64_t i, float v) {
    if (is_set(v)) {
      paint_annotation(p, i, id);
    } else if (other) {
      paint_annotation(p, i, *other);
    }
  });
}

// floor(v + 0.5) in 32-bit floats as an integer: NaN gives 0, huge values saturate.
INT rounded_id(float v) {
  const float f = std::floor(v + 0.5f);
  if (std::isnan(f)) return 0;
  if (f >= 9.2e18f) return std::numeric_limits<INT>::max();
  if (f <= -9.2e18f) return std::numeric_limits<INT>::min();
  return static_cast<INT>(f);
}

void annotation_ids(const MapHandle& m, const Map2d& ids, INT x, INT z) {
  ProjectLock lock(*m.project);
  core::TerrainProject& p = m.project->project;
  if (p.width == 0 || p.depth == 0) return;
  const std::vector<float>& d = ids.data();
  for (uint64_t r = 0; r < ids.height(); ++r) {
    for (uint64_t c = 0; c < ids.width(); ++c) {
      const uint64_t k = c + r * ids.width();
      if (k >= d.size()) return;
      // Offsets past the script integers' range land outside the map.
      INT tx = 0, tz = 0;
      if (__builtin_add_overflow(x, static_cast<INT>(c), &tx) || __builtin_add_overflow(z, static_cast<INT>(r), &tz)) continue;
      if (auto i = cell_index(p, tx, tz)) paint_annotation(p, *i, rounded_id(d[k]));
    }
  }
}

void store_output(const MapHandle& m, const std::string& id, OutputValue v) {
  std::lock_guard lock(m.outputs->mutex);
  m.outputs->values.insert_or_assign(id, std::move(v));
}

bool has_selection(const MapHandle& m) { return m.selection && !m.exclude_selection && !m.selection->empty(); }

rhai::Array selection_bounds(const MapHandle& m) {
  uint64_t w = 0, h = 0;
  {
    ProjectLock lock(*m.project);
    w = m.project->project.width;
    h = m.project->project.depth;
  }
  auto whole = [&] {
    return rhai::Array{INT{0}, INT{0}, static_cast<INT>(w > 0 ? w - 1 : 0), static_cast<INT>(h > 0 ? h - 1 : 0)};
  };
  if (!has_selection(m) || w == 0) return whole();
  const core::SelectionMask& sel = *m.selection;
  if (sel.width() == w && sel.depth() == h) {
    const auto b = sel.bounds();
    if (!b) return whole();
    return rhai::Array{static_cast<INT>(b->min_x), static_cast<INT>(b->min_z), static_cast<INT>(b->max_x), static_cast<INT>(b->max_z)};
  }
  // A selection of another size: its flat indices read against this map, those past it ignored.
  uint64_t x0 = UINT64_MAX, z0 = UINT64_MAX, x1 = 0, z1 = 0;
  for (uint32_t i : sel.indices()) {
    if (i >= w * h) continue;
    x0 = std::min(x0, i % w);
    x1 = std::max(x1, i % w);
    z0 = std::min(z0, i / w);
    z1 = std::max(z1, i / w);
  }
  if (x0 == UINT64_MAX) return whole();
  return rhai::Array{static_cast<INT>(x0), static_cast<INT>(z0), static_cast<INT>(x1), static_cast<INT>(z1)};
}

}  // namespace

void register_mask_fns(rhai::Engine& engine) {
  add_fn(engine, "set_surface_mask", [](const MapHandle& m, Map2d mask, INT material) { surface_mask(m, mask, material, 0, std::nullopt); });
  add_fn(engine, "set_surface_mask",
         [](const MapHandle& m, Map2d mask, INT material, INT other) { surface_mask(m, mask, material, other, std::nullopt); });
  add_fn(engine, "set_surface_mask", [](const MapHandle& m, Map2d mask, INT material, INT x0, INT z0, INT x1, INT z1) {
    surface_mask(m, mask, material, 0, std::array<INT, 4>{x0, z0, x1, z1});
  });
  add_fn(engine, "set_annotation_mask", [](const MapHandle& m, Map2d mask, INT id) { annotation_mask(m, mask, id, std::nullopt, std::nullopt); });
  add_fn(engine, "set_annotation_mask",
         [](const MapHandle& m, Map2d mask, INT id, INT other) { annotation_mask(m, mask, id, other, std::nullopt); });
  add_fn(engine, "set_annotation_mask", [](const MapHandle& m, Map2d mask, INT id, INT other, INT x0, INT z0, INT x1, INT z1) {
    annotation_mask(m, mask, id, other, std::array<INT, 4>{x0, z0, x1, z1});
  });
  add_fn(engine, "set_annotation_ids", [](const MapHandle& m, Map2d ids, INT x, INT z) { annotation_ids(m, ids, x, z); });
  add_fn(engine, "set_output", [](const MapHandle& m, const std::string& id, Map2d grid) { store_output(m, id, std::move(grid)); });
  add_fn(engine, "set_output_color", [](const MapHandle& m, const std::string& id, INT r, INT g, INT b) {
    store_output(m, id,
                 OutputColor{static_cast<uint8_t>(clamp_int(r, 0, 255)), static_cast<uint8_t>(clamp_int(g, 0, 255)),
                             static_cast<uint8_t>(clamp_int(b, 0, 255))});
  });
  add_fn(engine, "set_output_material", [](const MapHandle& m, const std::string& id, INT material) { store_output(m, id, OutputMaterial{material}); });
  add_fn(engine, "report_progress", [](const MapHandle& m, INT done, INT total, const std::string& text) {
    m.progress->done.store(static_cast<uint64_t>(std::max<INT>(done, 0)), std::memory_order_relaxed);
    m.progress->total.store(static_cast<uint64_t>(std::max<INT>(total, 1)), std::memory_order_relaxed);
    std::lock_guard lock(m.progress->status_mutex);
    m.progress->status = text;
  });
  add_fn(engine, "is_cancelled", [](const MapHandle& m) { return m.progress->is_cancelled(); });
  add_fn(engine, "has_selection", [](const MapHandle& m) { return has_selection(m); });
  add_fn(engine, "selection_bounds", [](const MapHandle& m) { return selection_bounds(m); });
}

}  // namespace quarrend::scripting::api
