// The world export tool: the export window's record filled from the call's arguments and handed to
// the window's own start, so the job slot and its answer are the window's. The call is answered
// when the export job ends (summary, settings line, schematics report). UI thread only.
//
// Sections: layer lists · export_world · the rows.
#include "mcp/app/handlers.hpp"
#include "mcp/app/export.hpp"

#include <algorithm>
#include <filesystem>

#include "app/agent/door/door.hpp"
#include "app/windows/export_world/state.hpp"
#include "core/codec/fixed.hpp"
#include "core/codec/json_writer.hpp"
#include "core/worldgen/target_version.hpp"
#include "mcp/app/ops.hpp"
#include "mcp/app/tool_args.hpp"

namespace quarrend::mcp {

// ---- layer lists -----------------------------------------------------------------------------------

namespace world_export {

Result<std::vector<std::string>> layer_names(const core::json::Value* value, bool all,
                                             const std::vector<std::string>& project_layers,
                                             const std::vector<std::string>& stored) {
  if (all) return project_layers;
  std::vector<std::string> names;
  if (!value) {
    for (const std::string& name : stored) {
      if (std::find(project_layers.begin(), project_layers.end(), name) != project_layers.end()) names.push_back(name);
    }
    return names;
  }
  if (!value->is_array()) return Error::other("Layer lists expect names or ids.");
  for (const core::json::Value& item : value->as_array()) {
    if (item.is_string()) {
      if (std::find(project_layers.begin(), project_layers.end(), item.as_string()) != project_layers.end()) {
        names.push_back(item.as_string());
        continue;
      }
    } else if (item.is_integer() && !item.is_negative_integer()) {
      const std::optional<uint64_t> id = item.as_u64();
      if (id && *id >= 1 && *id <= project_layers.size()) {
        names.push_back(project_layers[*id - 1]);
        continue;
      }
    }
    return Error::other("Layer " + core::json::to_text(item) + " not found.");
  }
  return names;
}

}  // namespace world_export

namespace {

using app::McpOutcome;
using app::McpReply;
using app::AgentDoor;
using core::json::Value;
using core::worldgen::WorldGenerator;

McpReply error(std::string text) { return McpReply(std::move(text)); }

template <class List>
std::vector<std::string> names_of(const List& list) {
  std::vector<std::string> names;
  names.reserve(list.size());
  for (const auto& def : list) names.push_back(def.name);
  return names;
}

// ---- export_world -----------------------------------------------------------------------------------

// The world's name and the folder that receives it; none when the path has no last component (a
// root, "..") or that component is not UTF-8.
std::optional<std::pair<std::string, std::filesystem::path>> split_destination(const std::string& text) {
  std::filesystem::path path(text);
  // Trailing separators and "." components name the folder before them.
  while (!path.has_filename() || path.filename() == ".") {
    const std::filesystem::path parent = path.parent_path();
    if (parent == path || parent.empty()) return std::nullopt;
    path = parent;
  }
  std::string name = path.filename().string();
  if (name == ".." || !core::fixed::is_valid_utf8(name)) return std::nullopt;
  return std::make_pair(std::move(name), path.parent_path());
}

std::optional<WorldGenerator> named_generator(std::string_view name) {
  if (name == "void") return WorldGenerator{WorldGenerator::Void{}};
  if (name == "minecraft") return WorldGenerator{WorldGenerator::Vanilla{}};
  if (name == "ocean") return WorldGenerator{WorldGenerator::EndlessOcean{}};
  return std::nullopt;
}

// A switch: forced on, else the argument when it is a boolean, else the stored value.
bool switch_value(const Value& a, std::string_view key, bool forced, bool stored) {
  return forced || args::bool_arg(a, key).value_or(stored);
}

McpOutcome export_world(const AgentDoor& door, const Value& a) {
  if (door.export_running()) return error("An export is already running.");
  const std::optional<std::string> path = args::path_arg(a);
  if (!path) return error("Missing field 'path' (output folder).");
  std::optional<std::pair<std::string, std::filesystem::path>> destination = split_destination(*path);
  if (!destination) return error("Invalid output path.");

  // Missing: the stored choice, else the row's default.
  const std::optional<std::string> asked_version = args::string_arg(a, "version");
  const std::string version =
      asked_version ? *asked_version : door.ctx.options.export_version.value_or(args::row_text(a, "version"));
  const std::optional<core::worldgen::TargetVersion> target = core::worldgen::TargetVersion::from_version_str(version);
  if (!target) return error("Unknown Minecraft version: " + version + " (e.g. 1.20.1, 1.20.5, 26.1)");

  const std::optional<std::string> asked_generator = args::string_arg(a, "generator");
  const std::string generator_name = asked_generator.value_or(args::row_text(a, "generator"));
  std::optional<WorldGenerator> chosen = named_generator(generator_name);
  if (!chosen) return error("Unknown generator: " + generator_name + " (void, minecraft or ocean)");
  WorldGenerator generator = asked_generator ? std::move(*chosen) : door.ctx.options.generator.value_or(std::move(*chosen));

  const core::TerrainProject& project = *door.ctx.project;
  const core::ExportSteps stored = project.export_steps.value_or(core::ExportSteps{});
  const bool all_features = args::row_flag(a, "all_features");
  const bool all_resources = args::row_flag(a, "all_resources");
  core::ExportSteps steps;
  steps.vanilla_caves = switch_value(a, "caves", all_features, stored.vanilla_caves);
  steps.cactus = switch_value(a, "cactus", all_features, stored.cactus);
  steps.grass_patches = switch_value(a, "grass", all_features, stored.grass_patches);
  steps.flowers = switch_value(a, "flowers", all_features, stored.flowers);
  steps.sugar_cane = switch_value(a, "sugar_cane", all_features, stored.sugar_cane);
  steps.animals = switch_value(a, "animals", all_features, stored.animals);
  steps.vanilla_ores = switch_value(a, "ores", all_resources, stored.vanilla_ores);
  Result<std::vector<std::string>> features = world_export::layer_names(
      args::lookup(a, "feature_layers"), all_features, names_of(project.feature_layers), stored.feature_layers);
  if (!features) return error(features.error().to_string());
  Result<std::vector<std::string>> resources = world_export::layer_names(
      args::lookup(a, "resource_layers"), all_resources, names_of(project.resource_layers), stored.resource_layers);
  if (!resources) return error(resources.error().to_string());
  steps.feature_layers = std::move(*features);
  steps.resource_layers = std::move(*resources);

  app::ExportDialog dialog;
  dialog.world_name = std::move(destination->first);
  dialog.steps = std::move(steps);
  dialog.dest = std::move(destination->second);
  dialog.generator = std::move(generator);
  dialog.apply_nodes = args::row_flag(a, "apply_nodes");
  dialog.dry_run = args::row_flag(a, "dry_run");
  dialog.from_agent = true;
  dialog.version = static_cast<uint8_t>(target->index());
  door.start_export(std::move(dialog));
  if (!door.export_running()) return error("The export could not start.");
  return app::McpDeferred{app::McpJob::Export};
}

}  // namespace

// ---- the handlers the catalogue names ---------------------------------------------------------------------------------------

namespace tools {

app::McpOutcome export_world(const app::AgentDoor& door, const core::json::Value& args) { return mcp::export_world(door, args); }

}  // namespace tools

}  // namespace quarrend::mcp
