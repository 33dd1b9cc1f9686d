/*
 * Turns a project into the compressed JSON of its meta slot, and slot bytes back into a meta.
 * Saving copies the stored definitions, swaps in the caller's overrides, then serializes, checks
 * the length and compresses. Loading expects bytes already decompressed and tries JSON first; only
 * text that does not parse goes to the fixed-width reader. Covers from format versions 0 and 1 are
 * migrated on the parsed tree, before it becomes a record.
 */
#include "io/project_file/meta.hpp"

#include <string>

#include "core/codec/json_parser.hpp"
#include "core/codec/record_json_define.hpp"
#include "core/codec/zstd.hpp"
#include "core/schematic/schematic.hpp"
#include "io/project_file/legacy_meta.hpp"

// The meta record's JSON codec, compiled here once.
QRN_JSON_COMPILED_ONCE(quarrend::io::Meta);

namespace quarrend::io {
namespace {

namespace json = core::json;
namespace rec = core::rec;

// Schematic entries as the meta stores them.
std::vector<core::SchematicEntry> stored_entries(const std::vector<core::SchematicEntry>& entries) {
  std::vector<core::SchematicEntry> out;
  out.reserve(entries.size());
  for (const core::SchematicEntry& e : entries) {
    // A fresh entry receives just these three fields; whatever else the source entry carries is
    // left behind and stays at its default.
    core::SchematicEntry s;
    s.name = e.name;
    s.weight = e.weight;
    s.trunk_variation = e.trunk_variation;
    out.push_back(std::move(s));
  }
  return out;
}

bool is_air_entry(const json::Value& entry) {
  if (!entry.is_object()) return false;
  const json::Value* block = entry.as_object().find("block");
  return block != nullptr && block->is_string() && core::schematic::is_air_name(block->as_string());
}

double weight_of(const json::Value& entry) {
  if (!entry.is_object()) return 0.0;
  const json::Value* w = entry.as_object().find("weight");
  return w != nullptr && w->is_number() ? w->as_double() : 0.0;
}

void migrate_cover(json::Value& cover) {
  if (!cover.is_object()) return;
  json::Value* blocks = cover.as_object().find("blocks");
  if (blocks == nullptr || !blocks->is_array() || blocks->as_array().empty()) return;
  double total = 0.0;
  double kept = 0.0;
  for (const json::Value& entry : blocks->as_array()) {
    const double w = weight_of(entry);
    total += w;
    if (!is_air_entry(entry)) kept += w;
  }
  // Both sums add in the same order, so without air they are exactly equal and the cover is left
  // alone. So is a cover that is all air (kept is 0), which would otherwise lose all its blocks. A
  // second run finds no air and changes nothing.
  if (!(kept > 0.0 && kept < total)) return;
  json::Array solid;
  for (json::Value& entry : blocks->as_array()) {
    if (!is_air_entry(entry)) solid.push_back(std::move(entry));
  }
  *blocks = json::Value(std::move(solid));
  // Weights of 3 for stone and 1 for air give 3 / 4 = 0.75. Inserted last, since adding a member
  // could invalidate `blocks`, which points into the same object.
  cover.as_object().insert("placement", json::Value(kept / total));
}

}  // namespace

Meta meta_of(const core::TerrainProject& p) {
  Meta m;
  core::copy_definitions(p, m, core::CopyScope::Stored);
  for (core::ObjectLayer& layer : m.object_layers) layer.schematics = stored_entries(layer.schematics);
  m.placed_schematics = stored_entries(m.placed_schematics);
  return m;
}

Result<Bytes> build_meta_blob(const core::TerrainProject& project, MetaOverrides overrides) {
  Meta meta = meta_of(project);
  if (overrides.graph) meta.node_graph = *overrides.graph;
  if (overrides.river_paths) meta.river_paths = *overrides.river_paths;
  if (overrides.curve_paths) meta.curve_paths = *overrides.curve_paths;
  const std::string text = rec::to_json_text(meta);
  // Measured before compression, because loading applies the same limit to the decompressed text;
  // exactly 67,108,864 bytes still pass.
  if (text.size() > kMaxMetaBytes) {
    return Error(ErrorKind::Unsupported, "the project's meta record takes " + std::to_string(text.size()) +
                                             " bytes, more than the " + std::to_string(kMaxMetaBytes) +
                                             " a project file holds");
  }
  return core::zstd::compress(as_bytes(text));
}

Result<Meta> decode_meta(ByteSpan bytes, uint32_t version, std::vector<std::string>* warnings) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  json::ParseOptions options;
  // A key that appears twice takes its last value instead of failing the load.
  options.duplicates = json::Duplicates::KeepLast;
  options.max_bytes = static_cast<size_t>(kMaxMetaBytes);
  Result<json::Value> tree = json::parse(text, options);
  // Once the text parses as JSON, an error from the record reader is final and the fixed-width
  // chain is not tried.
  if (tree) {
    if (version <= 1) migrate_cover_air_to_placement(*tree);
    return rec::from_json_value<Meta>(std::move(tree).value(), json::ReadContext{.positions = true});
  }
  // Not JSON: the fixed-width chain of older files, read whatever the format version says (and
  // without the cover migration, which concerns JSON metas only).
  Result<LegacyMeta> legacy = read_legacy_meta(bytes);
  if (!legacy) {
    return Error::invalid_data("meta illisible (json: " + tree.error().to_string() + ") (fixed-width: " +
                               legacy.error().to_string() + ")");
  }
  if (warnings) {
    for (std::string& w : legacy->warnings) warnings->push_back(std::move(w));
  }
  return std::move(legacy->meta);
}

void migrate_cover_air_to_placement(json::Value& meta) {
  if (!meta.is_object()) return;
  json::Value* covers = meta.as_object().find("ground_covers");
  if (covers == nullptr || !covers->is_array()) return;
  for (json::Value& cover : covers->as_array()) migrate_cover(cover);
}

}  // namespace quarrend::io
