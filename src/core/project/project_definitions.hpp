// The project's definitions (`ProjectDefinitions`): every property of a project that is not per
// cell — name and map size, height range and sea level, the layer definition lists with their
// display orders, placed objects, spawn, stand points, seed, node graph, paths and export steps —
// described once, in one field table. `TerrainProject` holds them as its base; the project file's
// meta record is the same struct under its stored name.
//
// The table drives: the record form (`fields`, record.hpp) that the meta record stores, project
// copies (`copy_definitions`, used by `TerrainProject::clone`), the meta record of a save and
// opening a file (io/project_file/meta.hpp, apply_meta.hpp), and the tests' project comparison.
// Adding a property is its member with its default below plus one line in `definitions`, in the
// place of its key in the stored order.
//
// Sections: record · field table · copies.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/codec/record.hpp"
#include "core/layers/combined.hpp"
#include "core/layers/materials.hpp"
#include "core/layers/objects.hpp"
#include "core/layers/resources.hpp"
#include "core/nodes/node_graph.hpp"
#include "core/path/path_set.hpp"
#include "core/project/stand_point.hpp"

namespace quarrend::core {

// Where a definition goes beyond the project and its copies.
enum class Stored : uint8_t {
  InMeta,   // in the project file's meta record; opening a file takes it over
  MapSize,  // in the meta record; opening a file sizes the project's planes by it instead
  Nowhere,  // kept with the project and its copies only
};

struct ProjectDefinitions {
  // ---- record ---------------------------------------------------------------------------------

  std::string name = "Untitled terrain";
  uint64_t width = 0;  // cells along x
  uint64_t depth = 0;  // cells along z
  int16_t min_height = -64;
  int16_t max_height = 320;
  int16_t water_level = 62;  // global sea level
  std::vector<Material> materials;  // a cell's surface byte indexes it; never empty
  std::vector<GroundCover> ground_covers;
  std::vector<ObjectLayer> object_layers;
  std::vector<PlacedObject> placed_objects;
  std::vector<SchematicEntry> placed_schematics;  // what placed objects refer to by index
  std::vector<ResourceLayer> resource_layers;
  std::vector<FeatureLayer> feature_layers;
  std::vector<CombinedLayer> combined_layers;
  std::vector<BiomeDef> biome_defs;  // a cell's biome byte indexes it
  // Display orders: indices into their definition lists, not necessarily all of them.
  std::vector<uint64_t> material_order;
  std::vector<uint64_t> cover_order;
  std::vector<uint64_t> object_order;
  std::vector<uint64_t> resource_order;
  std::vector<uint64_t> feature_order;
  std::vector<uint64_t> combined_order;
  std::vector<uint64_t> biome_order;
  std::vector<uint64_t> annotation_order;  // of the 16 annotation ids
  uint64_t spawn_x = 0;  // stored 0: not set
  uint64_t spawn_z = 0;  // stored 0: not set
  StandPoints stand_points{};
  int64_t seed = 0;
  NodeGraph node_graph;
  PathSet curve_paths;
  PathSet river_paths;
  std::optional<ExportSteps> export_steps;

  // ---- field table ----------------------------------------------------------------------------

  // Every definition once: f(key, member, presence, stored), in the meta record's stored order.
  // The key is the meta record's JSON key and the presence its reading rule (record.hpp); the
  // members' initialisers above are the defaults a meta without the key reads.
  template <class F>
  static void definitions(F&& f) {
    using D = ProjectDefinitions;
    f("name", &D::name, rec::required, Stored::InMeta);
    f("width", &D::width, rec::required, Stored::MapSize);
    f("height", &D::depth, rec::required, Stored::MapSize);  // the map's depth, not a vertical measure
    f("min_height", &D::min_height, rec::required, Stored::InMeta);
    f("max_height", &D::max_height, rec::required, Stored::InMeta);
    f("water_level", &D::water_level, rec::required, Stored::InMeta);
    f("materials", &D::materials, rec::required, Stored::InMeta);
    f("ground_covers", &D::ground_covers, rec::required, Stored::InMeta);
    f("object_layers", &D::object_layers, rec::required, Stored::InMeta);
    f("placed_objects", &D::placed_objects, rec::defaulted, Stored::InMeta);
    f("placed_schematics", &D::placed_schematics, rec::defaulted, Stored::InMeta);
    f("resource_layers", &D::resource_layers, rec::defaulted, Stored::InMeta);
    f("feature_layers", &D::feature_layers, rec::defaulted, Stored::InMeta);
    f("combined_layers", &D::combined_layers, rec::defaulted, Stored::InMeta);
    f("biome_defs", &D::biome_defs, rec::required, Stored::InMeta);
    f("material_order", &D::material_order, rec::defaulted, Stored::InMeta);
    f("cover_order", &D::cover_order, rec::defaulted, Stored::InMeta);
    f("object_order", &D::object_order, rec::defaulted, Stored::InMeta);
    f("resource_order", &D::resource_order, rec::defaulted, Stored::InMeta);
    f("feature_order", &D::feature_order, rec::defaulted, Stored::InMeta);
    f("combined_order", &D::combined_order, rec::defaulted, Stored::InMeta);
    f("biome_order", &D::biome_order, rec::defaulted, Stored::InMeta);
    f("annotation_order", &D::annotation_order, rec::defaulted, Stored::Nowhere);
    f("spawn_x", &D::spawn_x, rec::required, Stored::InMeta);
    f("spawn_z", &D::spawn_z, rec::required, Stored::InMeta);
    f("stand_points", &D::stand_points, rec::required, Stored::InMeta);
    f("seed", &D::seed, rec::defaulted, Stored::InMeta);
    f("node_graph", &D::node_graph, rec::defaulted, Stored::InMeta);
    f("curve_paths", &D::curve_paths, rec::defaulted, Stored::InMeta);
    f("river_paths", &D::river_paths, rec::defaulted, Stored::InMeta);
    f("export_steps", &D::export_steps, rec::defaulted, Stored::InMeta);
  }

  // The record form (record.hpp) holds the definitions the meta record stores.
  static constexpr std::string_view kRecordName = "ProjectDefinitions";
  template <class F>
  static void fields(F&& f) {
    definitions([&](std::string_view key, auto member, rec::Presence presence, Stored stored) {
      if (stored != Stored::Nowhere) f(key, member, presence);
    });
  }

  friend bool operator==(const ProjectDefinitions&, const ProjectDefinitions&) = default;
};

// ---- copies ---------------------------------------------------------------------------------------

// An independent copy of one definition: through the type's own `clone` where it has one.
template <class T>
T copy_of(const T& value) {
  if constexpr (requires { { value.clone() } -> std::same_as<T>; }) {
    return value.clone();
  } else {
    return value;
  }
}

// Which definitions a copy takes.
enum class CopyScope : uint8_t {
  All,     // every definition (a project's copy)
  Stored,  // those the meta record stores
};

// Copies the definitions of `from` in `scope` into `to`; the others of `to` keep their values.
void copy_definitions(const ProjectDefinitions& from, ProjectDefinitions& to, CopyScope scope);

}  // namespace quarrend::core
