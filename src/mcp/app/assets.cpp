// The asset and placed-object tools of the agent interface: browsing the schematic library,
// adding schematics to object layers and removing them, listing, placing and removing single
// schematics (one undo step each), and the layer library (list, save, import). Every path an agent
// gives is checked on its text before anything is read or written, so it never leaves its library.
// UI thread only; files are read inside the call.
//
// Sections: library helpers · argument readers · schematics_library · layer_add_schematic ·
// layer_remove_schematic · object_list · object_place · object_remove · layer_library · the rows.
#include "app/map_tools/tools/state.hpp"
#include "mcp/app/handlers.hpp"
#include "mcp/app/assets.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <limits>

#include "app/agent/door/door.hpp"
#include "app/windows/layer_library_window/library_ops.hpp"
#include "app/map_tools/tools/state.hpp"
#include "core/platform/app_dirs.hpp"
#include "core/platform/file.hpp"
#include "core/text/case.hpp"
#include "core/text/utf8.hpp"
#include "io/import/asset_library/asset_library.hpp"
#include "io/import/schematic/load_any.hpp"
#include "io/project_file/layer_file.hpp"
#include "io/project_file/layer_library.hpp"
#include "io/project_file/library_paths.hpp"
#include "mcp/app/ops.hpp"
#include "mcp/app/palettes.hpp"
#include "mcp/app/tool_args.hpp"

namespace quarrend::mcp::assets {

namespace fs = std::filesystem;
using core::json::Value;

// ---- library helpers ----------------------------------------------------------------------------

Result<fs::path> inside_library(std::string_view relative) {
  const fs::path rel(relative);
  if (rel.has_root_path()) return Error::other(std::string(kOutside));
  for (const fs::path& part : rel) {
    if (part == "." || part == "..") return Error::other(std::string(kOutside));
  }
  // The libraries' own rule as well, so the agent and the windows refuse the same paths.
  if (!io::library::folder_inside(fs::path("/library"), rel)) return Error::other(std::string(kOutside));
  return rel;
}

Result<fs::path> library_path(std::string_view relative) {
  const std::optional<fs::path> root = core::app_dirs::schematics_dir();
  if (!root) return Error::other("Schematic library unavailable.");
  QRN_TRY(const fs::path rel, inside_library(relative));
  return rel.empty() ? *root : *root / rel;
}

namespace {

// The text's lower case split at every code point that is not a letter or a digit.
std::vector<std::string> words_of(std::string_view text) {
  const std::string low = core::to_lower_unicode(text);
  std::vector<std::string> words;
  std::string word;
  int32_t i = 0;
  const auto length = static_cast<int32_t>(std::min<size_t>(low.size(), std::numeric_limits<int32_t>::max()));
  while (i < length) {
    const int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(low.data(), i, length, c);
    if (c >= 0 && u_isalnum(c)) {
      word.append(low, static_cast<size_t>(start), static_cast<size_t>(i - start));
      continue;
    }
    if (!word.empty()) words.push_back(std::move(word));
    word.clear();
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

}  // namespace

std::vector<std::string> filter_words(const Value& args) {
  const Value* filter = args::lookup(args, "filter", args::ArgType::Text);
  if (!filter || !filter->is_string()) return {};
  return words_of(filter->as_string());
}

bool matches_words(std::string_view name, const std::vector<std::string>& words) {
  if (words.empty()) return true;
  const std::vector<std::string> own = words_of(name);
  return std::all_of(words.begin(), words.end(), [&](const std::string& w) {
    return std::any_of(own.begin(), own.end(), [&](const std::string& o) { return o.starts_with(w); });
  });
}

Result<core::Schematic> load_schematic(const fs::path& path) {
  // Schematic files are compressed block volumes; no real one comes near this.
  constexpr uint64_t kMaxBytes = uint64_t{1} << 31;
  Result<Bytes> bytes = core::read_whole_file(path, kMaxBytes);
  if (!bytes) return Error::other("Cannot read: " + bytes.error().to_string());
  const std::string file = path.filename().string();
  const fs::path name = file.empty() || !utf8::is_valid(file) ? fs::path("schematic") : path.filename();
  Result<core::Schematic> read = io::schems::load_schematic_any_bytes(name, ByteSpan(*bytes));
  if (!read) return Error::other("Cannot read schematic: " + read.error().to_string());
  return read;
}

uint64_t next_layer_id(const core::ProjectDefinitions& project, const core::ExportedLayer& layer) {
  const auto kind = static_cast<layers::Palette>(layer.kind_index());
  const size_t length = layers::with_palette(project, kind, [](const auto& list, const auto&) { return list.size(); });
  return layers::one_based(kind) ? length + 1 : length;
}

}  // namespace quarrend::mcp::assets

namespace quarrend::mcp {
namespace {

namespace fs = std::filesystem;
using app::McpOutcome;
using app::McpReply;
using app::AgentDoor;
using core::json::Array;
using core::json::Object;
using core::json::Value;

// ---- argument readers ---------------------------------------------------------------------------

using args::arg;
using args::int_arg;
using args::path_arg;
using args::string_arg;

McpReply error(std::string text) { return McpReply(std::move(text)); }

constexpr std::string_view kMissingPath = "Missing field 'path' (see schematics_library).";

// A path as the agent reads it: lossy UTF-8 with forward slashes.
std::string shown(const fs::path& path) {
  std::string text = utf8::lossy(path.string());
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

std::string file_stem(const fs::path& path) {
  const std::string stem = path.stem().string();
  return stem.empty() || !utf8::is_valid(stem) ? std::string("schematic") : stem;
}

core::SchematicEntry entry_for(const fs::path& path, core::Schematic schematic, float weight) {
  core::SchematicEntry entry;
  entry.name = file_stem(path);
  entry.source_path = utf8::lossy(path.string());
  entry.schematic = std::make_shared<const core::Schematic>(std::move(schematic));
  entry.weight = weight;
  entry.trunk_variation = core::TrunkVariation{false, 3};
  return entry;
}

// ---- schematics_library -------------------------------------------------------------------------

McpOutcome schematics_library(const AgentDoor&, const Value& args) {
  const std::string folder = args::row_text(args, "folder");
  Result<fs::path> rel = assets::inside_library(folder);
  if (!rel) return error(rel.error().to_string());
  const std::vector<std::string> words = assets::filter_words(args);
  const int64_t size = args::row_int(args, "page_size");
  const int64_t page = args::row_int(args, "page");
  const fs::path root = core::app_dirs::schematics_dir().value_or(fs::path());

  Array folders;
  std::vector<std::string> schematics;
  for (const io::asset_library::LibraryEntry& entry : io::asset_library::scan_library_dir(*rel)) {
    const std::string path = shown(entry.path.lexically_relative(root));
    if (entry.is_folder) {
      Object row;
      row.insert("children", Value(static_cast<uint64_t>(entry.count)));
      row.insert("path", Value(path));
      folders.push_back(Value(std::move(row)));
    } else if (assets::matches_words(entry.name, words)) {
      schematics.push_back(path);
    }
  }
  const auto total = static_cast<uint64_t>(schematics.size());
  const auto per = static_cast<uint64_t>(size);
  const uint64_t skip = static_cast<uint64_t>(page - 1) > total / per ? total : static_cast<uint64_t>(page - 1) * per;
  Array shown_page;
  for (uint64_t i = skip; i < total && i - skip < per; ++i) shown_page.push_back(Value(std::move(schematics[i])));
  Object out;
  out.insert("folder", Value(folder));
  out.insert("folders", Value(std::move(folders)));
  out.insert("page", Value(page));
  out.insert("pages", Value(std::max<uint64_t>(1, (total + per - 1) / per)));
  out.insert("schematics", Value(std::move(shown_page)));
  out.insert("total", Value(total));
  out.insert("usage", Value("Pass a schematic path to layer_add_schematic or object_place; a folder path to "
                            "layer_add_schematic adds every schematic it holds."));
  return app::mcp_json_out(Value(std::move(out)));
}

// ---- layer_add_schematic ------------------------------------------------------------------------

McpOutcome layer_add_schematic(const AgentDoor& door, const Value& args) {
  const Result<int64_t> layer_id = args::needed_int(args, "layer_id", "Missing field 'layer_id' (object layer, 1-based).");
  if (!layer_id) return error(layer_id.error().message());
  const std::optional<std::string> path = path_arg(args);
  if (!path) return error(std::string(kMissingPath));
  Result<fs::path> full = assets::library_path(*path);
  if (!full) return error(full.error().to_string());
  const auto weight = static_cast<float>(args::row_number(args, "weight"));

  std::vector<fs::path> files;
  std::error_code ec;
  if (!fs::is_directory(*full, ec)) {
    files.push_back(*full);
  } else {
    const std::vector<std::string> words = assets::filter_words(args);
    for (const io::asset_library::LibraryEntry& entry : io::asset_library::scan_library_dir(*assets::inside_library(*path))) {
      if (!entry.is_folder && assets::matches_words(entry.name, words)) files.push_back(entry.path);
    }
    if (files.empty()) return error("No schematic matches in this folder.");
  }
  // Everything is read before anything changes: a bad file adds nothing.
  std::vector<core::SchematicEntry> entries;
  for (const fs::path& file : files) {
    Result<core::Schematic> read = assets::load_schematic(file);
    if (!read) return error(read.error().to_string());
    entries.push_back(entry_for(file, std::move(*read), weight));
  }
  core::TerrainProject* p = door.ctx.project_mut();
  if (!p) return app::mcp_busy();
  const std::string id = std::to_string(*layer_id);
  if (static_cast<uint64_t>(*layer_id) > p->object_layers.size()) return error("Object layer " + id + " not found.");
  std::vector<core::SchematicEntry>& list = p->object_layers[static_cast<size_t>(*layer_id - 1)].schematics;
  const std::string first = entries.front().name;
  const size_t added = entries.size();
  std::move(entries.begin(), entries.end(), std::back_inserter(list));
  door.ctx.layers_changed = true;
  door.ctx.dirty = true;
  const std::string in_total = std::to_string(list.size());
  if (added == 1) return app::mcp_ok("'" + first + "' added to layer " + id + "; " + in_total + " schematic(s) in total.");
  return app::mcp_ok(std::to_string(added) + " schematics added to layer " + id + "; " + in_total + " in total.");
}

// ---- layer_remove_schematic ---------------------------------------------------------------------

McpOutcome layer_remove_schematic(const AgentDoor& door, const Value& args) {
  constexpr std::string_view kBoth = "Fields 'layer_id' and 'index' are required.";
  const Result<int64_t> layer_id = args::needed_int(args, "layer_id", kBoth);
  if (!layer_id) return error(layer_id.error().message());
  const Result<int64_t> index = args::needed_int(args, "index", kBoth);
  if (!index) return error(index.error().message());
  core::TerrainProject* p = door.ctx.project_mut();
  if (!p) return app::mcp_busy();
  const std::string id = std::to_string(*layer_id);
  if (static_cast<uint64_t>(*layer_id) > p->object_layers.size()) return error("Object layer " + id + " not found.");
  std::vector<core::SchematicEntry>& list = p->object_layers[static_cast<size_t>(*layer_id - 1)].schematics;
  if (static_cast<uint64_t>(*index) >= list.size()) return error("Schematic index out of range.");
  const std::string name = list[static_cast<size_t>(*index)].name;
  list.erase(list.begin() + static_cast<ptrdiff_t>(*index));
  door.ctx.layers_changed = true;
  door.ctx.dirty = true;
  return app::mcp_ok("'" + name + "' removed from layer " + id + ".");
}

// ---- object_list --------------------------------------------------------------------------------

McpOutcome object_list(const AgentDoor& door, const Value&) {
  const core::TerrainProject& p = *door.ctx.project;
  Array objects;
  for (size_t i = 0; i < p.placed_objects.size(); ++i) {
    const core::PlacedObject& o = p.placed_objects[i];
    Object row;
    row.insert("index", Value(static_cast<uint64_t>(i)));
    row.insert("rotation", Value(unsigned{o.rotation}));
    row.insert("schematic", o.schem_idx < p.placed_schematics.size() ? Value(p.placed_schematics[o.schem_idx].name)
                                                                     : Value(nullptr));
    row.insert("x", Value(int64_t{o.x}));
    row.insert("y_offset", Value(int64_t{o.y_offset}));
    row.insert("z", Value(int64_t{o.z}));
    objects.push_back(Value(std::move(row)));
  }
  Object out;
  out.insert("count", Value(static_cast<uint64_t>(objects.size())));
  out.insert("objects", Value(std::move(objects)));
  return app::mcp_json_out(Value(std::move(out)));
}

// ---- object_place -------------------------------------------------------------------------------

McpOutcome object_place(const AgentDoor& door, const Value& args) {
  const std::optional<std::string> path = path_arg(args);
  if (!path) return error(std::string(kMissingPath));
  const std::optional<int64_t> x = int_arg(args, "x");
  const std::optional<int64_t> z = int_arg(args, "z");
  const core::TerrainProject& current = *door.ctx.project;
  if (!x || !z) return error("Coordinates are outside the map: 'x' and 'z' (the cell) are required.");
  if (*x < 0 || *z < 0 || static_cast<uint64_t>(*x) >= current.width || static_cast<uint64_t>(*z) >= current.depth) {
    return error("Coordinates are outside the map: (" + std::to_string(*x) + ", " + std::to_string(*z) +
                 ") is not within x 0.." + std::to_string(current.width - 1) + ", z 0.." +
                 std::to_string(current.depth - 1) + ".");
  }
  Result<fs::path> full = assets::library_path(*path);
  if (!full) return error(full.error().to_string());
  const std::string source = utf8::lossy(full->string());

  const auto known = std::find_if(current.placed_schematics.begin(), current.placed_schematics.end(),
                                  [&](const core::SchematicEntry& e) { return e.source_path == source; });
  auto schem_idx = static_cast<uint32_t>(known - current.placed_schematics.begin());
  if (known == current.placed_schematics.end()) {
    Result<core::Schematic> read = assets::load_schematic(*full);
    if (!read) return error(read.error().to_string());
    core::TerrainProject* p = door.ctx.project_mut();
    if (!p) return app::mcp_busy();
    schem_idx = static_cast<uint32_t>(p->placed_schematics.size());
    p->placed_schematics.push_back(entry_for(*full, std::move(*read), 1.0f));
  }
  std::vector<core::PlacedObject> before = current.placed_objects;
  core::TerrainProject* p = door.ctx.project_mut();
  if (!p) return app::mcp_busy();
  core::PlacedObject placed;
  placed.schem_idx = schem_idx;
  placed.x = static_cast<int32_t>(*x);
  placed.z = static_cast<int32_t>(*z);
  placed.y_offset = static_cast<int32_t>(args::row_int(args, "y_offset"));
  placed.rotation = static_cast<uint8_t>(args::row_int(args, "rotation") & 3);
  p->placed_objects.push_back(placed);
  ++p->placed_revision;
  door.push_placed_step(std::move(before));
  door.ctx.layers_changed = true;
  door.ctx.dirty = true;
  return app::mcp_ok("Object placed at (" + std::to_string(*x) + ", " + std::to_string(*z) + "), index " +
                     std::to_string(p->placed_objects.size() - 1) + ".");
}

// ---- object_remove ------------------------------------------------------------------------------

McpOutcome object_remove(const AgentDoor& door, const Value& args) {
  const std::optional<int64_t> index = int_arg(args, "index");
  if (!index || *index < 0) return error("Missing field 'index'.");
  if (static_cast<uint64_t>(*index) >= door.ctx.project->placed_objects.size()) return error("Index out of range.");
  std::vector<core::PlacedObject> before = door.ctx.project->placed_objects;
  core::TerrainProject* p = door.ctx.project_mut();
  if (!p) return app::mcp_busy();
  p->placed_objects.erase(p->placed_objects.begin() + static_cast<ptrdiff_t>(*index));
  ++p->placed_revision;
  door.push_placed_step(std::move(before));
  door.placing.placed_selected.reset();
  door.ctx.layers_changed = true;
  door.ctx.dirty = true;
  return app::mcp_ok("Object " + std::to_string(*index) + " removed.");
}

// ---- layer_library ------------------------------------------------------------------------------

std::string_view kind_word(const core::ExportedLayer& layer) { return layers::kPaletteWords[layer.kind_index()]; }

uint64_t id_of(const app::ActiveLayer& layer) {
  if (const auto* m = std::get_if<app::active::Material>(&layer)) return m->index;
  if (const auto* b = std::get_if<app::active::Biome>(&layer)) return b->index;
  if (const auto* s = std::get_if<app::active::Stack>(&layer)) return s->id;
  return 0;
}

std::string library_rel(const fs::path& path) { return shown(io::layer_library::rel_path(path)); }

McpOutcome library_list() {
  Array entries;
  for (const io::layer_library::LayerEntry& entry : io::layer_library::scan_all()) {
    Object row;
    row.insert("kind", Value(core::rec::UnitEnum<io::LayerTag>::names[static_cast<size_t>(entry.header.kind)]));
    row.insert("name", Value(entry.header.name));
    row.insert("path", Value(library_rel(entry.path)));
    entries.push_back(Value(std::move(row)));
  }
  Object out;
  out.insert("count", Value(static_cast<uint64_t>(entries.size())));
  out.insert("entries", Value(std::move(entries)));
  return app::mcp_json_out(Value(std::move(out)));
}

McpOutcome library_save(const AgentDoor& door, const Value& args) {
  Result<app::ActiveLayer> target = layers::layer_target(*door.ctx.project, args);
  if (!target) return error(target.error().to_string());
  std::optional<core::ExportedLayer> layer = door.exported_layer_for(*target);
  if (!layer) return error("This layer cannot be saved to the library.");
  Result<fs::path> folder = assets::inside_library(args::row_text(args, "folder"));
  if (!folder) return error(folder.error().to_string());
  Result<fs::path> saved = io::layer_library::save_entry_in(*folder, *layer);
  if (!saved) return error("Cannot save: " + saved.error().to_string());
  return app::mcp_ok("Layer '" + layer->name() + "' saved: " + library_rel(*saved));
}

// The library file the call names by "path" or by "name".
Result<fs::path> import_file(const Value& args) {
  if (const std::optional<std::string> path = path_arg(args)) {
    const std::optional<fs::path> root = io::layer_library::root();
    if (!root) return Error::other("Layer library unavailable.");
    QRN_TRY(const fs::path rel, assets::inside_library(*path));
    return *root / rel;
  }
  const std::optional<std::string> name = string_arg(args, "name");
  if (!name) return Error::other("Missing field 'path' or 'name'.");
  std::vector<fs::path> found;
  for (const io::layer_library::LayerEntry& entry : io::layer_library::scan_all()) {
    if (entry.header.name == *name) found.push_back(entry.path);
  }
  if (found.empty()) return Error::other("Layer '" + *name + "' is not in the library.");
  if (found.size() > 1) {
    std::string among;
    for (const fs::path& p : found) among += (among.empty() ? "" : ", ") + library_rel(p);
    return Error::other("Several layers named '" + *name + "': pick a 'path' among " + among + ".");
  }
  return found.front();
}

McpOutcome library_import(const AgentDoor& door, const Value& args) {
  Result<fs::path> file = import_file(args);
  if (!file) return error(file.error().to_string());
  Result<core::ExportedLayer> read = io::load_layer(*file);
  if (!read) return error("Cannot read: " + read.error().to_string());
  const std::string name = read->name();
  const std::string kind(kind_word(*read));
  const app::layer_library_window::ProjectSlot slot = door.ctx.project_slot(*read);
  using SlotKind = app::layer_library_window::ProjectSlot::Kind;
  const std::string where = kind + " " + std::to_string(id_of(slot.layer));
  if (slot.kind == SlotKind::Identical) return app::mcp_ok("Layer '" + name + "' is already in the project: " + where + ".");
  const std::string conflict = string_arg(args, "on_conflict").value_or("");
  if (slot.kind == SlotKind::Clash && conflict.empty()) {
    return error("A different layer '" + name + "' is already in the project (" + where +
                 "): pass on_conflict 'replace' or 'copy'.");
  }
  if (slot.kind == SlotKind::Clash && conflict == "replace") {
    if (!door.replace_imported_layer(slot.layer, std::move(*read))) return error("Replacement of '" + name + "' rejected.");
    door.ctx.dirty = true;
    return app::mcp_ok("Layer '" + name + "' replaced in the project: " + where + ".");
  }
  const uint64_t id = assets::next_layer_id(*door.ctx.project, *read);
  if (!door.add_imported_layer(std::move(*read))) return error("Import of '" + name + "' rejected (palette full?).");
  door.ctx.dirty = true;
  return app::mcp_ok("Layer '" + name + "' imported into the project: " + kind + " " + std::to_string(id) + ".");
}

McpOutcome layer_library(const AgentDoor& door, const Value& args) {
  const std::string action = args::row_text(args, "action");
  if (action == "list") return library_list();
  if (action == "save") return library_save(door, args);
  if (action == "import") return library_import(door, args);
  return error("Unknown action: " + action + " (list, import or save)");
}

}  // namespace

// ---- the handlers the catalogue names -----------------------------------------------------------------------------------

namespace tools {

app::McpOutcome object_list(const app::AgentDoor& door, const core::json::Value& args) { return mcp::object_list(door, args); }
app::McpOutcome object_place(const app::AgentDoor& door, const core::json::Value& args) { return mcp::object_place(door, args); }
app::McpOutcome object_remove(const app::AgentDoor& door, const core::json::Value& args) { return mcp::object_remove(door, args); }
app::McpOutcome layer_library(const app::AgentDoor& door, const core::json::Value& args) { return mcp::layer_library(door, args); }
app::McpOutcome schematics_library(const app::AgentDoor& door, const core::json::Value& args) { return mcp::schematics_library(door, args); }
app::McpOutcome layer_add_schematic(const app::AgentDoor& door, const core::json::Value& args) { return mcp::layer_add_schematic(door, args); }
app::McpOutcome layer_remove_schematic(const app::AgentDoor& door, const core::json::Value& args) { return mcp::layer_remove_schematic(door, args); }

}  // namespace tools

}  // namespace quarrend::mcp
