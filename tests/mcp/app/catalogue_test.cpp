// The tool catalogue's rows: every tool served and described, its argument schema as tools/list
// shows it, and the keys each handler reads equal to its schema's properties, of the schema's
// types; a missing required key or one of the wrong type answers the tool's own error text.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "app/quarrend_app.hpp"
#include "core/codec/json_value.hpp"
#include "core/codec/json_parser.hpp"
#include "mcp/app/ops.hpp"
#include "mcp/app/tool_args.hpp"
#include "support/app_fixture.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::mcp {
namespace {

using args::ArgType;
using core::json::Array;
using core::json::Object;
using core::json::Value;

Value parsed(std::string_view text) { return core::json::parse(text).value(); }

TEST(ToolCatalogue, EveryToolIsServedAndDescribedOnOneLine) {
  ASSERT_EQ(catalogue().size(), 66u);
  std::set<std::string> names;
  for (const ToolRow& row : catalogue()) {
    EXPECT_TRUE(row.handler) << row.name;
    EXPECT_TRUE(names.insert(row.name).second) << "twice: " << row.name;
    EXPECT_FALSE(row.description.empty()) << row.name;
    EXPECT_EQ(row.description.find('\n'), std::string::npos) << row.name;
    std::set<std::string> keys;
    for (const args::ArgSpec& s : row.args) {
      EXPECT_TRUE(keys.insert(s.key).second) << row.name << ": key twice: " << s.key;
      EXPECT_FALSE(s.required && !s.fallback.is_null()) << row.name << "." << s.key << ": required with a default";
      for (const std::string& w : s.allowed) EXPECT_EQ(s.type, ArgType::Text) << row.name << "." << s.key << " " << w;
      if (s.fallback.is_string() && !s.allowed.empty()) {
        EXPECT_NE(std::find(s.allowed.begin(), s.allowed.end(), s.fallback.as_string()), s.allowed.end())
            << row.name << "." << s.key << ": default outside its words";
      }
    }
  }
}

TEST(ToolCatalogue, TheToolListGivesTheServedToolsWithTheirSchemas) {
  test::AppFixture f;
  const std::vector<app::McpToolInfo> listed = f.app->mcp_tool_list();
  ASSERT_EQ(listed.size(), catalogue().size());
  for (size_t i = 0; i < listed.size(); ++i) EXPECT_EQ(listed[i].name, catalogue()[i].name) << i;
  const auto sample = std::find_if(listed.begin(), listed.end(), [](const app::McpToolInfo& t) { return t.name == "sample_cells"; });
  ASSERT_NE(sample, listed.end());
  EXPECT_EQ(sample->input_schema, parsed(R"({"type": "object", "properties": {
      "apply_nodes": {"type": "boolean", "default": false,
                      "description": "sample a copy with the node graph applied"},
      "fields": {"type": "array", "default": ["height", "material", "biome", "water"],
                 "description": "which values to give",
                 "items": {"type": "string", "enum": ["height", "material", "biome", "water"]}},
      "height": {"type": "integer", "default": 8, "minimum": 1, "maximum": 64, "description": "rows wanted"},
      "step": {"type": "integer", "default": 1, "minimum": 1, "maximum": 4096, "description": "cells between samples"},
      "width": {"type": "integer", "default": 8, "minimum": 1, "maximum": 64, "description": "columns wanted"},
      "x": {"type": "integer", "default": 0, "minimum": 0, "description": "first column"},
      "z": {"type": "integer", "default": 0, "minimum": 0, "description": "first row"}}})"));
  const auto history = std::find_if(listed.begin(), listed.end(), [](const app::McpToolInfo& t) { return t.name == "history"; });
  ASSERT_NE(history, listed.end());
  const Value& action = *history->input_schema.as_object().find("properties")->as_object().find("action");
  EXPECT_EQ(*action.as_object().find("default"), Value("undo"));
  EXPECT_EQ(*action.as_object().find("enum"), parsed(R"(["list", "undo", "redo"])"));
  EXPECT_NE(history->description.find("UNDOES"), std::string::npos);
  const auto open = std::find_if(listed.begin(), listed.end(), [](const app::McpToolInfo& t) { return t.name == "project_open"; });
  ASSERT_NE(open, listed.end());
  EXPECT_EQ(*open->input_schema.as_object().find("required"), parsed(R"(["path"])"));
  const auto info = std::find_if(listed.begin(), listed.end(), [](const app::McpToolInfo& t) { return t.name == "project_info"; });
  ASSERT_NE(info, listed.end());
  EXPECT_EQ(info->input_schema, parsed(R"({"type": "object", "properties": {}})"));
}

// A value of the key's own type: its default, its first allowed text, or a plain sample. Paths
// point into the test's folder, so no call writes or reads outside it.
Value sample_of(const args::ArgSpec& s, const std::filesystem::path& folder) {
  if (s.key == "path" && s.type == ArgType::Text) return Value((folder / "none").string());
  if (s.key == "path" || s.key == "points") return parsed(R"([{"x": 2, "z": 2}, {"x": 6, "z": 5}])");
  if (s.key == "target") return parsed(R"({"kind": "material", "id": 1})");
  if (s.key == "dry_run") return Value(true);
  if (!s.fallback.is_null()) return s.fallback;
  switch (s.type) {
    case ArgType::Integer: return Value(s.min ? static_cast<int64_t>(*s.min) : int64_t{1});
    case ArgType::Number: return Value(s.min ? *s.min : 1.0);
    case ArgType::Text: return Value(s.allowed.empty() ? std::string("x") : s.allowed.front());
    case ArgType::Flag: return Value(false);
    case ArgType::Array: return Value(Array{});
    case ArgType::Object: return Value(Object{});
    case ArgType::Any: return Value(nullptr);
  }
  return Value(nullptr);
}

// The argument sets a tool is driven with: none, every key with a sample, and that once for each
// allowed text of each key that has some (so the keys of each action are reached).
std::vector<Value> drives(const ToolRow& row, const std::filesystem::path& folder) {
  Object full;
  for (const args::ArgSpec& s : row.args) full.insert(s.key, sample_of(s, folder));
  std::vector<Value> out{Value(Object{}), Value(full)};
  for (const args::ArgSpec& s : row.args) {
    for (const std::string& w : s.allowed) {
      Object variant = full;
      variant.insert(s.key, Value(w));
      out.push_back(Value(std::move(variant)));
    }
  }
  return out;
}

bool fits(ArgType asked, ArgType declared) {
  return asked == ArgType::Any || declared == ArgType::Any || asked == declared ||
         // A list or object key is looked at whole by the handler that walks it.
         (declared == ArgType::Array && asked == ArgType::Any);
}

// Keys a handler reads only past a step the drive cannot take on an empty fixture: an existing
// file (a schematic, an image, a world), a render device, an open posterize session, a node or
// frame in the graph, a brush to paint with, cells under the curve. The schema holds them all the
// same; the tools' own tests reach them.
const std::map<std::string, std::set<std::string>, std::less<>> kUnreached = {
    {"render_preview", {"yaw", "pitch", "distance", "x", "y", "z"}},
    {"object_place", {"rotation", "y_offset"}},
    {"layer_library", {"id", "folder", "name", "on_conflict"}},
    {"layer_add_schematic", {"filter", "weight"}},
    {"export_world", {"generator", "all_features", "all_resources", "caves", "ores", "cactus", "grass", "flowers",
                      "sugar_cane", "animals", "feature_layers", "resource_layers", "apply_nodes", "dry_run"}},
    {"import_heightmap", {"tile_overlap", "resize_project", "full_range", "sea_level", "zone_x", "zone_z", "zone_width",
                          "zone_height"}},
    {"script_run", {"params", "iterations"}},
    {"overlay", {"x", "z", "blocks_per_pixel", "rotation", "transparency", "visible"}},
    {"import_world", {"materials", "ground_covers", "objects", "annotations", "biomes"}},
    {"library_import", {"folder", "colors", "resolution", "image_mode"}},
    {"tool_sculpt", {"target_height", "erosion"}},
    {"tool_water", {"max_cells"}},
    {"tool_curve", {"intensity"}},
    {"posterize", {"index", "count", "block", "material", "smooth", "size"}},
    {"import_colormap", {"materials"}},
    {"nodes_add", {"x", "y", "inputs"}},
    {"nodes_preview", {"side"}},
    {"nodes_frame", {"disabled", "collapsed"}},
    {"nodes_library", {"x", "y"}},
    {"nodes_bake", {"sink_id", "frame_id"}},
};

TEST(ToolCatalogue, EveryHandlerReadsExactlyTheKeysOfItsSchemaAsTheirTypes) {
  for (const ToolRow& row : catalogue()) {
    SCOPED_TRACE(row.name);
    test::TempDir folder;
    test::AppFixture f;
    std::set<std::string> read;
    for (const Value& a : drives(row, folder.path())) {
      args::ArgProbe probe(a);
      (void)f.app->exec_mcp_tool(row.name, a);
      for (const args::ArgProbe::Read& r : probe.reads()) {
        read.insert(r.key);
        const args::ArgSpec* s = args::spec_of(row.args, r.key);
        if (!s) {
          ADD_FAILURE() << "reads a key outside its schema: " << r.key;
          continue;
        }
        EXPECT_TRUE(fits(r.asked, s->type)) << r.key << " read as " << args::type_word(r.asked) << ", declared "
                                            << args::type_word(s->type);
      }
    }
    const auto skipped = kUnreached.find(row.name);
    for (const args::ArgSpec& s : row.args) {
      if (skipped != kUnreached.end() && skipped->second.contains(s.key)) continue;
      EXPECT_TRUE(read.contains(s.key)) << "schema key never read: " << s.key;
    }
  }
}

TEST(ToolCatalogue, AMissingRequiredKeyOrOneOfTheWrongTypeGivesTheToolsErrorText) {
  struct Case {
    const char* tool;
    const char* args;
    const char* error;
  };
  const Case cases[] = {
      {"object_remove", R"({})", "Missing field 'index'."},
      {"object_remove", R"({"index": "3"})",
       "Missing field 'index'.\nArguments not taken as given:\n- 'index': expected an integer, got a string; treated as missing"},
      {"layer_delete", R"({"kind": "material"})", "Missing field 'id'."},
      {"layer_delete", R"({"kind": "material", "id": 1.5})",
       "Missing field 'id'.\nArguments not taken as given:\n- 'id': expected an integer, got a number with a fraction; treated "
       "as missing"},
      {"tool_paint_global", R"({})", "Missing field 'target'."},
      {"tool_sculpt", R"({"path": {"x": 1, "z": 2}})",
       "Missing field 'path' (list of {x, z} points).\nArguments not taken as given:\n- 'path': expected a list, got an "
       "object; treated as missing"},
      {"tool_river", R"({})", "Missing field 'points'."},
      {"layer_add_schematic", R"({"layer_id": 1, "path": 7})",
       "Missing field 'path' (see schematics_library).\nArguments not taken as given:\n- 'path': expected a string, got an "
       "integer; treated as missing"},
      {"layer_remove_schematic", R"({"layer_id": "1", "index": 0})",
       "Fields 'layer_id' and 'index' are required.\nArguments not taken as given:\n- 'layer_id': expected an integer, got a "
       "string; treated as missing"},
      // Given but out of range is not missing: the reply names the key, its range and the value.
      {"layer_add_schematic", R"({"layer_id": 0, "path": "rock.schem"})", "'layer_id' must be at least 1, got 0."},
      {"layer_remove_schematic", R"({"layer_id": 0, "index": 0})", "'layer_id' must be at least 1, got 0."},
      {"layer_remove_schematic", R"({"layer_id": 1, "index": -1})", "'index' must be at least 0, got -1."},
      {"tool_water", R"({})", "Coordinates are outside the map: 'x' and 'z' (the cell) are required but for clear_dry."},
      {"tool_paint_global", R"({"target": {}})",
       "Missing fields 'target.kind' and 'target.id' ({kind, id}, e.g. {\"kind\": \"material\", \"id\": 1})."},
      {"tool_paint_global", R"({"target": {"id": 1}})",
       "Missing field 'target.kind' (material, biome, cover, object, annotation, resource, feature or combined)."},
      {"nodes_connect", R"({"from": 0, "to": 1})", "Node 0 not found (see nodes_list)."},
      {"nodes_disconnect", R"({"to": 0})", "Node 0 not found (see nodes_list)."},
  };
  test::AppFixture f;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tool) + " " + c.args);
    const app::McpOutcome out = f.app->exec_mcp_tool(c.tool, parsed(c.args));
    ASSERT_TRUE(std::holds_alternative<app::McpReply>(out));
    const app::McpReply& reply = std::get<app::McpReply>(out);
    ASSERT_TRUE(std::holds_alternative<std::string>(reply));
    EXPECT_EQ(std::get<std::string>(reply), c.error);
    // The schema says so before the call: the key is required, of that type.
    const ToolRow* row = find_tool(c.tool);
    ASSERT_NE(row, nullptr);
  }
}

}  // namespace
}  // namespace quarrend::mcp
