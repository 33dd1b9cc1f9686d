/*
 * Upgrades the project metadata of older files to the current Meta. The input is one buffer with
 * up to three records end to end: the old metadata, the node graph and the export steps, each read
 * from where the previous reader stopped. Failure in the first fails the whole read, while damage
 * in the other two still lets the project open. The converters move from the old records, which
 * are spent afterwards.
 */
#include "io/project_file/legacy_meta.hpp"

#include <utility>

#include "core/codec/fixed.hpp"
#include "core/codec/record_fixed.hpp"
#include "core/platform/log.hpp"

namespace quarrend::io {
namespace {

namespace rec = core::rec;
namespace fixed = core::fixed;

}  // namespace

// Callable only on an rvalue, since it empties the lists it takes over. The result has smoothing
// off and no smooth blocks; the prop and the 8 steps are defaults.
core::Material MaterialV0::into_material() && {
  core::Material m;
  m.name = std::move(name);
  m.color = color;
  m.blocks = std::move(blocks);
  m.distribution = std::move(distribution);
  m.smooth = false;
  m.smooth_blocks.clear();
  m.smooth_prop = core::layers::default_smooth_prop();
  m.smooth_steps = 8;
  return m;
}

core::GroundCover GroundCoverV0::into_cover() && {
  core::GroundCover c;
  c.name = std::move(name);
  c.color = color;
  c.blocks = std::move(blocks);
  c.offset = offset;
  c.thickness = thickness;
  // Unlike a material, an old cover brings its own smooth flag, which is kept; only the prop, the
  // steps and the placement are filled in.
  c.smooth = smooth;
  c.tall = tall;
  c.distribution = std::move(distribution);
  c.smooth_prop = core::layers::default_smooth_prop();
  c.smooth_steps = 8;
  c.placement = 1.0f;
  return c;
}

Meta meta_from(MetaV0&& old) {
  Meta m;
  m.name = std::move(old.name);
  m.width = old.width;
  // What the old record calls height is the current depth; the vertical bounds come separately
  // from min_height and max_height.
  m.depth = old.height;
  m.min_height = old.min_height;
  m.max_height = old.max_height;
  m.water_level = old.water_level;
  m.materials.reserve(old.materials.size());
  for (MaterialV0& v : old.materials) m.materials.push_back(std::move(v).into_material());
  m.ground_covers.reserve(old.ground_covers.size());
  for (GroundCoverV0& v : old.ground_covers) m.ground_covers.push_back(std::move(v).into_cover());
  m.object_layers.reserve(old.object_layers.size());
  for (ObjectLayerV2& v : old.object_layers) m.object_layers.push_back(object_layer_from(std::move(v)));
  m.placed_objects = std::move(old.placed_objects);
  m.placed_schematics.reserve(old.placed_schematics.size());
  for (SchematicEntryV2& v : old.placed_schematics) m.placed_schematics.push_back(schematic_entry_from(std::move(v)));
  m.resource_layers = std::move(old.resource_layers);
  m.feature_layers = std::move(old.feature_layers);
  m.combined_layers = std::move(old.combined_layers);
  m.biome_defs = std::move(old.biome_defs);
  m.material_order = std::move(old.material_order);
  m.cover_order = std::move(old.cover_order);
  m.object_order = std::move(old.object_order);
  m.resource_order = std::move(old.resource_order);
  m.feature_order = std::move(old.feature_order);
  m.combined_order = std::move(old.combined_order);
  m.biome_order = std::move(old.biome_order);
  m.spawn_x = old.spawn_x;
  m.spawn_z = old.spawn_z;
  m.stand_points = std::move(old.stand_points);
  m.seed = old.seed;
  // Empty for now: read_legacy_meta replaces the graph and the export steps when the bytes after
  // the old record decode. The two path sets stay empty.
  m.node_graph = core::NodeGraph{};
  m.curve_paths = core::PathSet{};
  m.river_paths = core::PathSet{};
  m.export_steps.reset();
  return m;
}

Result<LegacyMeta> read_legacy_meta(ByteSpan bytes) {
  const uint64_t budget = bytes.size();
  fixed::Reader meta_reader = fixed::Reader::bounded(bytes, 0, budget);
  QRN_TRY(MetaV0 old, rec::decode<MetaV0>(meta_reader));
  LegacyMeta out{meta_from(std::move(old)), {}};

  // A chain that ends here (or after the graph) is an older file's normal form, not damage.
  size_t at = meta_reader.position();
  if (at == bytes.size()) return out;
  fixed::Reader graph_reader = fixed::Reader::bounded(bytes, at, budget);
  Result<core::NodeGraph> graph = rec::decode<core::NodeGraph>(graph_reader);
  // The export steps are read from where the graph read stopped, also when it failed part-way.
  at = graph_reader.position();
  if (graph) {
    out.meta.node_graph = std::move(graph).value();
  } else {
    // The empty graph set by meta_from stays in place; the reason goes both to the log and to the
    // caller's warnings.
    const std::string why = graph.error().to_string();
    core::log::info("[load] the node graph of an older project file could not be read, the project opens without it: " +
                    why);
    out.warnings.push_back("The node graph of this older project file could not be read (" + why +
                           "); the project opens with an empty graph, and saving it stores the empty graph.");
  }
  // With 1000 bytes, metadata ending at 600 and a graph ending at 900, the steps are read from
  // 900. Had the graph ended at 1000, the result would be returned here without steps.
  if (at == bytes.size()) return out;

  fixed::Reader steps_reader = fixed::Reader::bounded(bytes, at, budget);
  Result<std::optional<core::ExportSteps>> steps = rec::decode<std::optional<core::ExportSteps>>(steps_reader);
  if (steps) {
    // Decoding can succeed and still give an empty optional, which means the file stored no steps
    // and is no reason for a warning.
    out.meta.export_steps = std::move(steps).value();
  } else if (graph) {
    // After a damaged graph the steps start at an arbitrary byte; the graph's warning says enough.
    const std::string why = steps.error().to_string();
    core::log::info(
        "[load] the export steps of an older project file could not be read, the project opens without them: " + why);
    out.warnings.push_back("The export steps of this older project file could not be read (" + why +
                           "); the project opens without them.");
  }
  return out;
}

}  // namespace quarrend::io
