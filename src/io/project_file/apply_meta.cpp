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
  // Every stored definition is taken over as it is; the map size is the loader's business, and
  // what the file does not keep stays as the project had it.
  core::ProjectDefinitions::definitions([&](std::string_view, auto member, core::rec::Presence, core::Stored stored) {
    if (stored == core::Stored::InMeta) p.*member = std::move(m.*member);
  });

  // Then the repairs of what a file may carry. The graph keeps its wires as stored; the port
  // counts of its variadic nodes are brought in line with them.
  p.node_graph.sync_variadic_ports();
  p.materials = or_defaults(std::move(p.materials), core::layers::default_materials);
  for (core::Material& material : p.materials) material.smooth_blocks.resize(material.blocks.size());
  p.ground_covers = or_defaults(std::move(p.ground_covers), core::layers::default_ground_covers);
  p.biome_defs = or_defaults(std::move(p.biome_defs), core::layers::default_biomes);

  p.material_order = fitted_order(std::move(p.material_order), p.materials.size());
  p.cover_order = fitted_order(std::move(p.cover_order), p.ground_covers.size());
  p.object_order = fitted_order(std::move(p.object_order), p.object_layers.size());
  p.resource_order = fitted_order(std::move(p.resource_order), p.resource_layers.size());
  p.feature_order = fitted_order(std::move(p.feature_order), p.feature_layers.size());
  p.combined_order = fitted_order(std::move(p.combined_order), p.combined_layers.size());
  p.biome_order = fitted_order(std::move(p.biome_order), p.biome_defs.size());

  if (p.spawn_x == 0) p.spawn_x = m.width / 2;
  if (p.spawn_z == 0) p.spawn_z = m.depth / 2;
}

}  // namespace quarrend::io
