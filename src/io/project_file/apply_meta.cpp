#include "io/project_file/apply_meta.hpp"

#include <numeric>
#include <utility>

#include "core/layers/defaults.hpp"

namespace quarrend::io {
namespace {

template <class T, class Defaults>
std::vector<T> or_defaults(std::vector<T>&& list, Defaults&& defaults) {
  if (list.empty()) return defaults();
  return std::move(list);
}

std::vector<uint64_t> fitted_order(std::vector<uint64_t>&& order, size_t n) {
  if (order.size() == n) return std::move(order);
  std::vector<uint64_t> identity(n);
  std::iota(identity.begin(), identity.end(), uint64_t{0});
  return identity;
}

}  // namespace

void apply_meta(core::TerrainProject& p, Meta m) {
  p.name = std::move(m.name);
  p.min_height = m.min_height;
  p.max_height = m.max_height;
  p.water_level = m.water_level;
  p.materials = or_defaults(std::move(m.materials), core::layers::default_materials);
  for (core::Material& material : p.materials) material.smooth_blocks.resize(material.blocks.size());
  p.ground_covers = or_defaults(std::move(m.ground_covers), core::layers::default_ground_covers);
  p.biome_defs = or_defaults(std::move(m.biome_defs), core::layers::default_biomes);
  p.object_layers = std::move(m.object_layers);
  p.placed_objects = std::move(m.placed_objects);
  p.placed_schematics = std::move(m.placed_schematics);
  p.resource_layers = std::move(m.resource_layers);
  p.feature_layers = std::move(m.feature_layers);
  p.combined_layers = std::move(m.combined_layers);

  p.material_order = fitted_order(std::move(m.material_order), p.materials.size());
  p.cover_order = fitted_order(std::move(m.cover_order), p.ground_covers.size());
  p.object_order = fitted_order(std::move(m.object_order), p.object_layers.size());
  p.resource_order = fitted_order(std::move(m.resource_order), p.resource_layers.size());
  p.feature_order = fitted_order(std::move(m.feature_order), p.feature_layers.size());
  p.combined_order = fitted_order(std::move(m.combined_order), p.combined_layers.size());
  p.biome_order = fitted_order(std::move(m.biome_order), p.biome_defs.size());

  p.spawn_x = m.spawn_x != 0 ? m.spawn_x : m.width / 2;
  p.spawn_z = m.spawn_z != 0 ? m.spawn_z : m.height / 2;
  p.stand_points = m.stand_points;
  p.seed = m.seed;
  // The graph is taken as stored, wires and input counts alike: which node kinds take a variable
  // number of inputs is the business of the node-kind catalogue, not of the file.
  p.node_graph = std::move(m.node_graph);
  p.curve_paths = std::move(m.curve_paths);
  p.river_paths = std::move(m.river_paths);
  p.export_steps = std::move(m.export_steps);
}

}  // namespace quarrend::io
