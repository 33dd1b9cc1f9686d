// The cell functions of the map API: the map's size and height limits, and reads and writes of
// one cell's height, surface, biome and water, each under the project lock for its own call
// (none where the run owns the project).
// Reads outside the map answer 0, writes there do nothing, written values are clamped.
#include <algorithm>
#include <cmath>

#include "core/project/water_level.hpp"
#include "scripting/api/fns.hpp"

namespace quarrend::scripting::api {

namespace {

constexpr int16_t kNoWater = core::kNoLocalWater;

// Stores a height within the project's limits; a NaN would pass the clamp, so it writes nothing.
[[gnu::always_inline]] inline void store_height(core::TerrainProject& p, uint64_t i, float v) {
  if (std::isnan(v)) return;
  const float lo = static_cast<float>(p.min_height);
  const float hi = static_cast<float>(p.max_height);
  p.set_height_at(i, std::min(hi, std::max(lo, v)));
}

// Inlined into each registration: a call per cell costs as much as the write.
[[gnu::always_inline]] inline void set_height(const MapHandle& m, INT x, INT z, float v) {
  ProjectLock lock(*m.project);
  core::TerrainProject& p = m.project->project;
  if (auto i = cell_index(p, x, z)) store_height(p, *i, v);
}

[[gnu::always_inline]] inline void add_height(const MapHandle& m, INT x, INT z, float d) {
  ProjectLock lock(*m.project);
  core::TerrainProject& p = m.project->project;
  auto i = cell_index(p, x, z);
  if (!i) return;
  // Whole-map heights: one look at the storage for the read and the write.
  if (core::DensePlanes* dense = p.planes.dense()) {
    float& h = dense->heights[*i];
    const float v = h + d;
    if (!std::isnan(v)) h = std::min(static_cast<float>(p.max_height), std::max(static_cast<float>(p.min_height), v));
    return;
  }
  store_height(p, *i, p.height_at(*i) + d);
}

uint8_t clamp_to_list(INT v, size_t size) { return static_cast<uint8_t>(size == 0 ? 0 : clamp_int(v, 0, static_cast<INT>(std::min<size_t>(size, 256) - 1))); }

// The project's water table but for raised water: a script reads back the level a cell stores
// (`set_water(x, z, 50)` answers 50 below a sea at 62), where the constraints, the views and the
// export see the higher of that and the sea.
INT water_of(const core::TerrainProject& p, uint64_t i) {
  const int16_t w = p.tile_water_at(i);
  if (core::is_drained(w) || w == core::kNoLocalWater) return core::water_level_of(w, p.water_level, p.height_at(i));
  return w;
}

}  // namespace

void register_cell_fns(rhai::Engine& engine) {
  add_fn(engine, "width", [](const MapHandle& m) {
    ProjectLock lock(*m.project);
    return static_cast<INT>(m.project->project.width);
  });
  add_fn(engine, "height", [](const MapHandle& m) {
    ProjectLock lock(*m.project);
    return static_cast<INT>(m.project->project.depth);
  });
  add_fn(engine, "water_level", [](const MapHandle& m) {
    ProjectLock lock(*m.project);
    return static_cast<INT>(m.project->project.water_level);
  });
  add_fn(engine, "min_height", [](const MapHandle& m) {
    ProjectLock lock(*m.project);
    return static_cast<INT>(m.project->project.min_height);
  });
  add_fn(engine, "max_height", [](const MapHandle& m) {
    ProjectLock lock(*m.project);
    return static_cast<INT>(m.project->project.max_height);
  });
  add_fn(engine, "get_height", [](const MapHandle& m, INT x, INT z) {
    ProjectLock lock(*m.project);
    const core::TerrainProject& p = m.project->project;
    auto i = cell_index(p, x, z);
    return i ? static_cast<FLOAT>(p.height_at(*i)) : 0.0;
  });
  add_fn(engine, "set_height", [](const MapHandle& m, INT x, INT z, FLOAT h) { set_height(m, x, z, static_cast<float>(h)); });
  add_fn(engine, "set_height", [](const MapHandle& m, INT x, INT z, INT h) { set_height(m, x, z, static_cast<float>(h)); });
  add_fn(engine, "add_height", [](const MapHandle& m, INT x, INT z, FLOAT d) { add_height(m, x, z, static_cast<float>(d)); });
  add_fn(engine, "add_height", [](const MapHandle& m, INT x, INT z, INT d) { add_height(m, x, z, static_cast<float>(d)); });
  add_fn(engine, "slope", [](const MapHandle& m, INT x, INT z) {
    ProjectLock lock(*m.project);
    const core::TerrainProject& p = m.project->project;
    if (!cell_index(p, x, z)) return 0.0;
    return static_cast<FLOAT>(p.slope_deg(static_cast<uint64_t>(x), static_cast<uint64_t>(z)));
  });
  add_fn(engine, "get_surface", [](const MapHandle& m, INT x, INT z) {
    ProjectLock lock(*m.project);
    const core::TerrainProject& p = m.project->project;
    auto i = cell_index(p, x, z);
    return i ? static_cast<INT>(p.surface_at(*i)) : INT{0};
  });
  add_fn(engine, "set_surface", [](const MapHandle& m, INT x, INT z, INT material) {
    ProjectLock lock(*m.project);
    core::TerrainProject& p = m.project->project;
    if (auto i = cell_index(p, x, z)) p.set_surface_at(*i, clamp_to_list(material, p.materials.size()));
  });
  add_fn(engine, "get_biome", [](const MapHandle& m, INT x, INT z) {
    ProjectLock lock(*m.project);
    const core::TerrainProject& p = m.project->project;
    auto i = cell_index(p, x, z);
    return i ? static_cast<INT>(p.biome_at(*i)) : INT{0};
  });
  add_fn(engine, "set_biome", [](const MapHandle& m, INT x, INT z, INT biome) {
    ProjectLock lock(*m.project);
    core::TerrainProject& p = m.project->project;
    if (auto i = cell_index(p, x, z)) p.set_biome_at(*i, clamp_to_list(biome, p.biome_defs.size()));
  });
  add_fn(engine, "get_water", [](const MapHandle& m, INT x, INT z) {
    ProjectLock lock(*m.project);
    const core::TerrainProject& p = m.project->project;
    auto i = cell_index(p, x, z);
    return i ? water_of(p, *i) : INT{0};
  });
  add_fn(engine, "set_water", [](const MapHandle& m, INT x, INT z, INT level) {
    ProjectLock lock(*m.project);
    core::TerrainProject& p = m.project->project;
    auto i = cell_index(p, x, z);
    if (!i) return;
    p.set_tile_water_at(*i, static_cast<int16_t>(clamp_int(level, p.min_height, p.max_height)));
    p.set_fluid_at(*i, 0);
  });
  add_fn(engine, "clear_water", [](const MapHandle& m, INT x, INT z) {
    ProjectLock lock(*m.project);
    core::TerrainProject& p = m.project->project;
    auto i = cell_index(p, x, z);
    if (!i) return;
    p.set_tile_water_at(*i, kNoWater);
    p.set_fluid_at(*i, 0);
  });
}

}  // namespace quarrend::scripting::api
