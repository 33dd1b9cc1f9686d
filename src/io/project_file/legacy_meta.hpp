// The meta slot of project files written by earlier versions of the program: not JSON but a chain
// of fixed-width records (core/codec/fixed.hpp) — the legacy meta record `MetaV0`, then the node
// graph, then an optional `ExportSteps` — and its conversion into the current `Meta`. Only ever
// read; the program writes the current JSON meta.
//
// Reading the chain: each part is read from where the previous one stopped, by a bounded reader
// whose byte budget is the whole slot length. A `MetaV0` that cannot be read fails the chain. A
// graph or export steps that cannot be read take their defaults (the empty graph, none), and the
// project still opens; but when their bytes are present and do not decode, the chain reports it
// as a warning, since the next save would otherwise drop the graph without the user knowing. A
// chain that simply ends after `MetaV0` (or after the graph) is normal and reports nothing.
//
// Pure values and functions; safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.hpp"
#include "core/codec/record.hpp"
#include "core/layers/block.hpp"
#include "core/layers/combined.hpp"
#include "core/layers/materials.hpp"
#include "core/layers/objects.hpp"
#include "core/layers/resources.hpp"
#include "core/layers/rgb.hpp"
#include "core/project/stand_point.hpp"
#include "core/result.hpp"
#include "io/project_file/legacy_layers.hpp"
#include "io/project_file/meta_record.hpp"

namespace quarrend::io {

// `Material` without its smoothing fields.
struct MaterialV0 {
  std::string name;
  core::Rgb color{};
  std::vector<core::BlockMix> blocks;
  core::Disposition distribution;

  static constexpr std::string_view kRecordName = "MaterialV0";
  template <class F>
  static void fields(F&& f) {
    f("name", &MaterialV0::name, core::rec::required);
    f("color", &MaterialV0::color, core::rec::required);
    f("blocks", &MaterialV0::blocks, core::rec::required);
    f("distribution", &MaterialV0::distribution, core::rec::required);
  }
  // Smoothing off, no smoothing blocks, the default height property, 8 steps.
  core::Material into_material() &&;
  friend bool operator==(const MaterialV0&, const MaterialV0&) = default;
};

// `GroundCover` without `smooth_prop`, `smooth_steps` and `placement`.
struct GroundCoverV0 {
  std::string name;
  core::Rgb color{};
  std::vector<core::BlockMix> blocks;
  int16_t offset = 0;
  int16_t thickness = 1;
  bool smooth = false;
  bool tall = false;
  core::Disposition distribution;

  static constexpr std::string_view kRecordName = "GroundCoverV0";
  template <class F>
  static void fields(F&& f) {
    f("name", &GroundCoverV0::name, core::rec::required);
    f("color", &GroundCoverV0::color, core::rec::required);
    f("blocks", &GroundCoverV0::blocks, core::rec::required);
    f("offset", &GroundCoverV0::offset, core::rec::required);
    f("thickness", &GroundCoverV0::thickness, core::rec::required);
    f("smooth", &GroundCoverV0::smooth, core::rec::required);
    f("tall", &GroundCoverV0::tall, core::rec::required);
    f("distribution", &GroundCoverV0::distribution, core::rec::required);
  }
  // The default height property and 8 steps; placement 1.0, the blocks kept as they are (air
  // entries included: the air-to-placement migration is for JSON metas only).
  core::GroundCover into_cover() &&;
  friend bool operator==(const GroundCoverV0&, const GroundCoverV0&) = default;
};

// The first 26 fields of the current meta, with the legacy layer records. `height` is the map's
// extent along z (the current record's `depth`).
struct MetaV0 {
  std::string name;
  uint64_t width = 0;
  uint64_t height = 0;
  int16_t min_height = 0;
  int16_t max_height = 0;
  int16_t water_level = 0;
  std::vector<MaterialV0> materials;
  std::vector<GroundCoverV0> ground_covers;
  std::vector<ObjectLayerV2> object_layers;
  std::vector<core::PlacedObject> placed_objects;
  std::vector<SchematicEntryV2> placed_schematics;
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
  uint64_t spawn_x = 0;
  uint64_t spawn_z = 0;
  core::StandPoints stand_points{};  // nine optional records, no count
  int64_t seed = 0;

  static constexpr std::string_view kRecordName = "MetaV0";
  template <class F>
  static void fields(F&& f) {
    namespace rec = core::rec;
    f("name", &MetaV0::name, rec::required);
    f("width", &MetaV0::width, rec::required);
    f("height", &MetaV0::height, rec::required);
    f("min_height", &MetaV0::min_height, rec::required);
    f("max_height", &MetaV0::max_height, rec::required);
    f("water_level", &MetaV0::water_level, rec::required);
    f("materials", &MetaV0::materials, rec::required);
    f("ground_covers", &MetaV0::ground_covers, rec::required);
    f("object_layers", &MetaV0::object_layers, rec::required);
    f("placed_objects", &MetaV0::placed_objects, rec::required);
    f("placed_schematics", &MetaV0::placed_schematics, rec::required);
    f("resource_layers", &MetaV0::resource_layers, rec::required);
    f("feature_layers", &MetaV0::feature_layers, rec::required);
    f("combined_layers", &MetaV0::combined_layers, rec::required);
    f("biome_defs", &MetaV0::biome_defs, rec::required);
    f("material_order", &MetaV0::material_order, rec::required);
    f("cover_order", &MetaV0::cover_order, rec::required);
    f("object_order", &MetaV0::object_order, rec::required);
    f("resource_order", &MetaV0::resource_order, rec::required);
    f("feature_order", &MetaV0::feature_order, rec::required);
    f("combined_order", &MetaV0::combined_order, rec::required);
    f("biome_order", &MetaV0::biome_order, rec::required);
    f("spawn_x", &MetaV0::spawn_x, rec::required);
    f("spawn_z", &MetaV0::spawn_z, rec::required);
    f("stand_points", &MetaV0::stand_points, rec::required);
    f("seed", &MetaV0::seed, rec::required);
  }
  friend bool operator==(const MetaV0&, const MetaV0&) = default;
};

// What the chain held, converted: the meta (with the graph and export steps in place, or their
// defaults) and the warnings of parts that were present but could not be read.
struct LegacyMeta {
  Meta meta;
  std::vector<std::string> warnings;
};

// Reads the chain over the decompressed slot bytes. Fails only when `MetaV0` cannot be read, with
// the fixed-width reader's message.
[[nodiscard]] Result<LegacyMeta> read_legacy_meta(ByteSpan bytes);

// The current meta of a legacy record, field by field; the graph empty, no export steps, both
// path sets at their defaults.
Meta meta_from(MetaV0&& old);

}  // namespace quarrend::io
