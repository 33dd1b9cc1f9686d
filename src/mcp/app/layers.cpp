// The layer definition tools of the agent interface: create, delete, replace, read and reorder one
// definition of a kind in its own JSON form, list a kind, and search the known blocks. Every block
// a new definition names is checked against the enabled block sources before anything changes.
// UI thread only.
//
// Sections: object-layer schematics · argument readers · layer_create ·
// layer_delete · layer_update · layer_get · layer_move · palette_list · block_search · the rows.
#include "mcp/app/handlers.hpp"
#include "mcp/app/layers.hpp"

#include <algorithm>
#include <filesystem>

#include "app/agent/door/door.hpp"
#include "core/codec/record_json.hpp"
#include "mcp/app/assets.hpp"
#include "mcp/app/blocks.hpp"
#include "mcp/app/ops.hpp"
#include "mcp/app/tool_args.hpp"
#include "render/block_provider.hpp"

namespace quarrend::mcp::layers {

using core::json::Array;
using core::json::Object;
using core::json::Value;

// ---- object-layer schematics --------------------------------------------------------------------

Status load_schematics(core::ObjectLayer& layer, const core::ObjectLayer* previous) {
  for (core::SchematicEntry& entry : layer.schematics) {
    const core::SchematicEntry* match = nullptr;
    if (previous) {
      for (const core::SchematicEntry& old : previous->schematics) {
        const bool same = entry.source_path.empty() ? old.source_path.empty() && old.name == entry.name
                                                    : old.source_path == entry.source_path;
        if (same) {
          match = &old;
          break;
        }
      }
    }
    if (match && match->schematic) {
      entry.schematic = match->schematic;  // shared and never changed in place: as good as a copy
      continue;
    }
    QRN_TRY(core::Schematic read, assets::load_schematic(entry.source_path));
    entry.schematic = std::make_shared<const core::Schematic>(std::move(read));
  }
  return ok();
}

Value schematics_status(const core::ObjectLayer& layer) {
  Array out;
  const std::vector<core::SchematicEntry>& list = layer.schematics;
  for (size_t i = 0; i < list.size(); ++i) {
    const core::SchematicEntry& e = list[i];
    std::string source = "embedded in the project";
    if (!e.source_path.empty()) {
      std::error_code ec;
      const std::filesystem::file_status status = std::filesystem::status(e.source_path, ec);
      source = !ec && std::filesystem::exists(status) ? "file" : "embedded, source file missing";
    }
    Value duplicate;
    for (size_t j = 0; j < i; ++j) {
      if (list[j].name == e.name && list[j].source_path == e.source_path) {
        duplicate = Value(static_cast<uint64_t>(j));
        break;
      }
    }
    Object row;
    row.insert("duplicate_of", std::move(duplicate));
    row.insert("index", Value(static_cast<uint64_t>(i)));
    row.insert("loaded", Value(e.schematic != nullptr));
    row.insert("name", Value(e.name));
    row.insert("source", Value(std::move(source)));
    out.push_back(Value(std::move(row)));
  }
  return Value(std::move(out));
}

}  // namespace quarrend::mcp::layers

namespace quarrend::mcp {
namespace {

using app::McpOutcome;
using app::McpReply;
using app::AgentDoor;
using core::json::Array;
using core::json::Object;
using core::json::Value;
using layers::Palette;

// ---- argument readers ---------------------------------------------------------------------------

using args::arg;

std::string kind_word(const Value& args) {
  return args::string_arg(args, "kind").value_or(std::string());
}

// An id read strictly: a JSON integer from 0 to 2^63 - 1, nothing else.
std::optional<int64_t> strict_id(const Value& args) {
  const Value* v = args::lookup(args, "id", args::ArgType::Integer);
  if (!v || v->is_negative_integer()) return std::nullopt;
  return v->as_i64();
}

McpReply error(std::string text) { return McpReply(std::move(text)); }

constexpr std::string_view kMissingId = "Missing field 'id'.";
constexpr std::string_view kMissingDefinition = "Missing field 'definition'.";
constexpr std::string_view kOutOfRange = "Id out of range.";

// The enabled block sources' ids (none without a provider).
const std::vector<std::string>& known_ids(const AgentDoor& door) {
  static const std::vector<std::string> kNone;
  return door.block_provider ? door.block_provider->all_ids() : kNone;
}

std::optional<std::string> check_blocks(const AgentDoor& door, const Value& definition) {
  return unknown_blocks::refusal(definition, known_ids(door));
}

template <class T>
Result<T> parse_definition(const Value& definition) {
  Result<T> read = core::rec::from_json_value<T>(Value(definition));
  if (!read) return Error::other("Invalid definition: " + read.error().to_string());
  return read;
}

void refresh_whole_map(const AgentDoor& door) {
  const core::TerrainProject& p = *door.ctx.project;
  door.after_external_edit(0, 0, p.width == 0 ? 0 : p.width - 1, p.depth == 0 ? 0 : p.depth - 1);
}

// ---- layer_create -------------------------------------------------------------------------------

McpOutcome layer_create(const AgentDoor& door, const Value& args) {
  const std::string word = kind_word(args);
  Result<Palette> kind = layers::parse_palette(word);
  if (!kind) return error(kind.error().to_string());
  const Value* definition = arg(args, "definition");
  if (!definition) return error(std::string(kMissingDefinition));
  if (std::optional<std::string> refused = check_blocks(door, *definition)) return error(std::move(*refused));
  const size_t length = layers::with_palette(*door.ctx.project, *kind, [](const auto& list, const auto&) { return list.size(); });
  if (length >= layers::most_of(*kind)) return error("This category is full.");
  core::TerrainProject* p = door.ctx.project_mut();
  if (!p) return app::mcp_busy();
  return layers::with_palette(*p, *kind, [&](auto& list, std::vector<uint64_t>& order) -> McpOutcome {
    using Record = typename std::decay_t<decltype(list)>::value_type;
    Result<Record> record = parse_definition<Record>(*definition);
    if (!record) return error(record.error().to_string());
    if constexpr (std::is_same_v<Record, core::ObjectLayer>) {
      if (Status loaded = layers::load_schematics(*record, nullptr); !loaded) return error(loaded.error().to_string());
      door.ctx.layers_changed = true;
    }
    const std::string name = record->name;
    list.push_back(std::move(*record));
    order.push_back(list.size() - 1);
    door.ctx.dirty = true;
    const uint64_t id = layers::one_based(*kind) ? list.size() : list.size() - 1;
    return app::mcp_ok("Layer '" + name + "' created in " + word + ", id " + std::to_string(id) + ".");
  });
}

// ---- layer_delete -------------------------------------------------------------------------------

McpOutcome layer_delete(const AgentDoor& door, const Value& args) {
  const std::string word = kind_word(args);
  Result<Palette> kind = layers::parse_palette(word);
  if (!kind) return error(kind.error().to_string());
  const std::optional<int64_t> id = strict_id(args);
  if (!id) return error(std::string(kMissingId));
  if (*id == 0) return error("Entry 0 cannot be deleted.");
  const size_t length = layers::with_palette(*door.ctx.project, *kind, [](const auto& list, const auto&) { return list.size(); });
  Result<size_t> index = layers::palette_index(*kind, *id, length);
  if (!index) return error(index.error().to_string());
  if (!door.ctx.project_mut()) return app::mcp_busy();
  const Status deleted = door.delete_layer(layers::active_of(*kind, *index));
  const size_t after = layers::with_palette(*door.ctx.project, *kind, [](const auto& list, const auto&) { return list.size(); });
  if (after == length) return error("Layer " + word + " " + std::to_string(*id) + " was not deleted: " + deleted.error().to_string());
  refresh_whole_map(door);
  // The definition is gone, but some cells kept their old numbers: say so rather than report success.
  if (!deleted) {
    return error("Layer " + word + " " + std::to_string(*id) + " deleted, but not every cell followed: " +
                 deleted.error().to_string());
  }
  return app::mcp_ok("Layer " + word + " " + std::to_string(*id) + " deleted.");
}

// ---- layer_update -------------------------------------------------------------------------------

McpOutcome layer_update(const AgentDoor& door, const Value& args) {
  const std::string word = kind_word(args);
  Result<Palette> kind = layers::parse_palette(word);
  if (!kind) return error(kind.error().to_string());
  const std::optional<int64_t> id = strict_id(args);
  if (!id) return error(std::string(kMissingId));
  const Value* definition = arg(args, "definition");
  if (!definition) return error(std::string(kMissingDefinition));
  if (std::optional<std::string> refused = check_blocks(door, *definition)) return error(std::move(*refused));
  if (layers::one_based(*kind) && *id == 0) return error(std::string(kOutOfRange));
  const auto index = static_cast<uint64_t>(layers::one_based(*kind) ? *id - 1 : *id);
  core::TerrainProject* p = door.ctx.project_mut();
  if (!p) return app::mcp_busy();
  return layers::with_palette(*p, *kind, [&](auto& list, std::vector<uint64_t>&) -> McpOutcome {
    using Record = typename std::decay_t<decltype(list)>::value_type;
    Result<Record> record = parse_definition<Record>(*definition);
    if (!record) return error(record.error().to_string());
    if (index >= list.size()) return error(std::string(kOutOfRange));
    if constexpr (std::is_same_v<Record, core::ObjectLayer>) {
      if (Status loaded = layers::load_schematics(*record, &list[index]); !loaded) return error(loaded.error().to_string());
      door.ctx.layers_changed = true;
    }
    const std::string name = record->name;
    list[index] = std::move(*record);
    refresh_whole_map(door);
    door.ctx.dirty = true;
    return app::mcp_ok("Layer " + word + " " + std::to_string(*id) + " replaced by '" + name + "'.");
  });
}

// ---- layer_get ----------------------------------------------------------------------------------

McpOutcome layer_get(const AgentDoor& door, const Value& args) {
  const std::string word = kind_word(args);
  Result<Palette> kind = layers::parse_palette(word);
  if (!kind) return error(kind.error().to_string());
  const int64_t id = args::i64(args, "id", -1);
  const core::TerrainProject& p = *door.ctx.project;
  return layers::with_palette(p, *kind, [&](const auto& list, const auto&) -> McpOutcome {
    Result<size_t> index = layers::palette_index(*kind, id, list.size());
    if (!index) return error(index.error().to_string());
    const auto& record = list[*index];
    Object out;
    out.insert("definition", core::rec::to_json_value(record));
    out.insert("id", Value(id));
    out.insert("kind", Value(word));
    out.insert("usage", Value("Edit 'definition', then send it back whole to layer_update."));
    if constexpr (std::is_same_v<std::decay_t<decltype(record)>, core::ObjectLayer>) {
      out.insert("schematics_status", layers::schematics_status(record));
    }
    return app::mcp_json_out(Value(std::move(out)));
  });
}

// ---- layer_move ---------------------------------------------------------------------------------

McpOutcome layer_move(const AgentDoor& door, const Value& args) {
  const std::string word = kind_word(args);
  Result<Palette> kind = layers::parse_palette(word);
  if (!kind) return error(kind.error().to_string());
  const int64_t id = args::i64(args, "id", -1);
  const size_t length = layers::with_palette(*door.ctx.project, *kind, [](const auto& list, const auto&) { return list.size(); });
  Result<size_t> index = layers::palette_index(*kind, id, length);
  if (!index) return error(index.error().to_string());
  core::TerrainProject* p = door.ctx.project_mut();
  if (!p) return app::mcp_busy();
  const int64_t wanted = args::row_int(args, "position");
  const size_t position = layers::with_palette(*p, *kind, [&](const auto&, std::vector<uint64_t>& order) {
    std::erase(order, static_cast<uint64_t>(*index));
    const size_t at = std::min(static_cast<size_t>(std::max<int64_t>(wanted, 0)), order.size());
    order.insert(order.begin() + static_cast<ptrdiff_t>(at), *index);
    return at;
  });
  door.ctx.dirty = true;
  return app::mcp_ok("Layer " + word + " " + std::to_string(id) + " moved to position " + std::to_string(position) +
                     " of the list.");
}

// ---- palette_list -------------------------------------------------------------------------------

template <class Record>
Object palette_entry(const Record& record, uint64_t id) {
  Object row;
  row.insert("id", Value(id));
  row.insert("name", Value(record.name));
  if constexpr (std::is_same_v<Record, core::BiomeDef>) {
    row.insert("minecraft", Value(record.id));
  } else {
    row.insert("color", Value(Array{Value(unsigned{record.color[0]}), Value(unsigned{record.color[1]}),
                                    Value(unsigned{record.color[2]})}));
  }
  if constexpr (std::is_same_v<Record, core::ObjectLayer>) row.insert("density", Value(static_cast<double>(record.density)));
  return row;
}

McpOutcome palette_list(const AgentDoor& door, const Value& args) {
  const std::string word = args::row_text(args, "kind");
  Result<Palette> kind = layers::parse_palette(word);
  if (!kind) return error(kind.error().to_string());
  const bool from_one = layers::one_based(*kind);
  Array entries = layers::with_palette(*door.ctx.project, *kind, [&](const auto& list, const auto&) {
    Array rows;
    for (size_t i = 0; i < list.size(); ++i) rows.push_back(Value(palette_entry(list[i], i + (from_one ? 1 : 0))));
    return rows;
  });
  Object out;
  out.insert("count", Value(static_cast<uint64_t>(entries.size())));
  out.insert("entries", Value(std::move(entries)));
  out.insert("kind", Value(word));
  out.insert("one_based", Value(from_one));
  return app::mcp_json_out(Value(std::move(out)));
}

// ---- block_search -------------------------------------------------------------------------------

// Stands in for an application without a provider: no block at all.
render::BlockProvider& no_blocks() {
  struct None final : render::BlockProvider {
    std::optional<render::block_textures::Cell> cell_for_block(std::string_view) override { return std::nullopt; }
    std::optional<render::block_textures::Cell> cell_for_top(std::string_view) override { return std::nullopt; }
  };
  static None none;
  return none;
}

McpOutcome block_search(const AgentDoor& door, const Value& args) {
  const blocks::SearchQuery query = blocks::read_search(args);
  if (!door.block_provider) return app::mcp_json_out(blocks::search(query, no_blocks()));
  return app::mcp_json_out(blocks::search(query, *door.block_provider));
}

}  // namespace

// ---- the handlers the catalogue names -----------------------------------------------------------------------------------

namespace tools {

app::McpOutcome layer_create(const app::AgentDoor& door, const core::json::Value& args) { return mcp::layer_create(door, args); }
app::McpOutcome layer_delete(const app::AgentDoor& door, const core::json::Value& args) { return mcp::layer_delete(door, args); }
app::McpOutcome layer_update(const app::AgentDoor& door, const core::json::Value& args) { return mcp::layer_update(door, args); }
app::McpOutcome layer_get(const app::AgentDoor& door, const core::json::Value& args) { return mcp::layer_get(door, args); }
app::McpOutcome layer_move(const app::AgentDoor& door, const core::json::Value& args) { return mcp::layer_move(door, args); }
app::McpOutcome palette_list(const app::AgentDoor& door, const core::json::Value& args) { return mcp::palette_list(door, args); }
app::McpOutcome block_search(const app::AgentDoor& door, const core::json::Value& args) { return mcp::block_search(door, args); }

}  // namespace tools

}  // namespace quarrend::mcp
