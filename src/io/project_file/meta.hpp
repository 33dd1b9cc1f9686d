// The project meta record (`Meta`): everything of a project that is not per cell — name and size,
// height range and sea level, every layer definition list with its display order, the placed
// objects and their schematic entries, spawn, the nine stand points, seed, node graph, both path
// sets and the export switches. It is stored in the meta slot of a project file as compact JSON
// (the 30 keys in declaration order) compressed as one zstd frame.
//
// The stored record differs from the project in two ways: every schematic entry is written with an
// empty `source_path`, and no loaded block volume is part of it (those travel as object blobs).
//
// A float that holds no number (NaN, an infinity) is written as null, which reads back as NaN, so
// such a value never makes a meta that cannot be read again.
//
// `build_meta_blob` only reads the project and may run on the save thread while the interface
// keeps the project; `decode_meta` and the migration work on their caller's data only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.hpp"
#include "core/codec/json_value.hpp"
#include "core/codec/record.hpp"
#include "core/layers/combined.hpp"
#include "core/layers/materials.hpp"
#include "core/layers/objects.hpp"
#include "core/layers/resources.hpp"
#include "core/nodes/node_graph.hpp"
#include "core/path/path_set.hpp"
#include "core/project/stand_point.hpp"
#include "core/project/terrain_project.hpp"
#include "core/result.hpp"

namespace quarrend::io {

struct Meta {
  std::string name;
  uint64_t width = 0;   // cells along x
  uint64_t height = 0;  // cells along z (the map's depth, not a vertical measure)
  int16_t min_height = 0;
  int16_t max_height = 0;
  int16_t water_level = 0;
  std::vector<core::Material> materials;
  std::vector<core::GroundCover> ground_covers;
  std::vector<core::ObjectLayer> object_layers;
  std::vector<core::PlacedObject> placed_objects;
  std::vector<core::SchematicEntry> placed_schematics;
  std::vector<core::ResourceLayer> resource_layers;
  std::vector<core::FeatureLayer> feature_layers;
  std::vector<core::CombinedLayer> combined_layers;
  std::vector<core::BiomeDef> biome_defs;
  std::vector<uint64_t> material_order;
  std::vector<uint64_t> cover_order;
  std::vector<uint64_t> object_order;
  std::vector<uint64_t> resource_order;
  std::vector<uint64_t> feature_order;
  std::vector<uint64_t> combined_order;
  std::vector<uint64_t> biome_order;
  uint64_t spawn_x = 0;  // 0: not set
  uint64_t spawn_z = 0;  // 0: not set
  core::StandPoints stand_points{};
  int64_t seed = 0;
  core::NodeGraph node_graph;
  core::PathSet curve_paths;
  core::PathSet river_paths;
  std::optional<core::ExportSteps> export_steps;

  static constexpr std::string_view kRecordName = "Meta";
  template <class F>
  static void fields(F&& f) {
    f("name", &Meta::name, core::rec::required);
    f("width", &Meta::width, core::rec::required);
    f("height", &Meta::height, core::rec::required);
    f("min_height", &Meta::min_height, core::rec::required);
    f("max_height", &Meta::max_height, core::rec::required);
    f("water_level", &Meta::water_level, core::rec::required);
    f("materials", &Meta::materials, core::rec::required);
    f("ground_covers", &Meta::ground_covers, core::rec::required);
    f("object_layers", &Meta::object_layers, core::rec::required);
    f("placed_objects", &Meta::placed_objects, core::rec::defaulted);
    f("placed_schematics", &Meta::placed_schematics, core::rec::defaulted);
    f("resource_layers", &Meta::resource_layers, core::rec::defaulted);
    f("feature_layers", &Meta::feature_layers, core::rec::defaulted);
    f("combined_layers", &Meta::combined_layers, core::rec::defaulted);
    f("biome_defs", &Meta::biome_defs, core::rec::required);
    f("material_order", &Meta::material_order, core::rec::defaulted);
    f("cover_order", &Meta::cover_order, core::rec::defaulted);
    f("object_order", &Meta::object_order, core::rec::defaulted);
    f("resource_order", &Meta::resource_order, core::rec::defaulted);
    f("feature_order", &Meta::feature_order, core::rec::defaulted);
    f("combined_order", &Meta::combined_order, core::rec::defaulted);
    f("biome_order", &Meta::biome_order, core::rec::defaulted);
    f("spawn_x", &Meta::spawn_x, core::rec::required);
    f("spawn_z", &Meta::spawn_z, core::rec::required);
    f("stand_points", &Meta::stand_points, core::rec::required);
    f("seed", &Meta::seed, core::rec::defaulted);
    f("node_graph", &Meta::node_graph, core::rec::defaulted);
    f("curve_paths", &Meta::curve_paths, core::rec::defaulted);
    f("river_paths", &Meta::river_paths, core::rec::defaulted);
    f("export_steps", &Meta::export_steps, core::rec::defaulted);
  }
  friend bool operator==(const Meta&, const Meta&) = default;
};

// The longest meta text, written or read: a save refuses a longer one rather than write a file
// that cannot be opened, and a load stops decompressing there.
inline constexpr uint64_t kMaxMetaBytes = uint64_t{64} << 20;

// The meta of a project as stored: lists copied, schematic entries without source path and block
// volume.
Meta meta_of(const core::TerrainProject& project);

// The compressed meta slot of a project: compact JSON in one zstd frame at level 3. A text longer
// than kMaxMetaBytes and a compressor failure are errors; the project is never changed.
[[nodiscard]] Result<Bytes> build_meta_blob(const core::TerrainProject& project);

// The meta of decompressed slot bytes written by a file of format `version`. JSON text is read as
// the current record (after the ground-cover migration for versions 0 and 1); a JSON text that is
// not a valid meta fails with the record reader's error. Bytes that are not JSON are the legacy
// fixed-width record chain, which this build does not read: they fail with "meta illisible (json:
// <parser message>) (fixed-width: <reason>)".
[[nodiscard]] Result<Meta> decode_meta(ByteSpan bytes, uint32_t version);

// Moves the air share of each ground cover's blocks into its `placement`, for metas written before
// covers had a placement: in every object of the top-level "ground_covers" array whose "blocks" is
// a non-empty array, when the weights of the non-air entries sum to more than 0 and less than all
// weights, the air entries are removed and "placement" becomes kept ÷ total. Entries without a
// numeric "weight" weigh 0; an entry is air when its "block" text names air. Anything of another
// shape is left alone. Never fails.
void migrate_cover_air_to_placement(core::json::Value& meta);

}  // namespace quarrend::io
