#include "app/windows/export_world/export_model.hpp"

#include <algorithm>
#include <cstdlib>

#include "app/kit/shell/project_files.hpp"
#include "core/node_eval/apply.hpp"
#include "core/project/layer_management.hpp"
#include "core/text/unicode_space.hpp"
#include "io/anvil/level_dat.hpp"

namespace quarrend::app::export_world {

using core::worldgen::TargetVersion;
using core::worldgen::WorldGenerator;

std::filesystem::path project_root() {
  const std::filesystem::path src("/src");
  return src.has_parent_path() ? src.parent_path() : std::filesystem::path(".");
}

std::filesystem::path folder_picker_start(const std::optional<std::filesystem::path>& dest) {
  if (dest && !dest->empty()) return *dest;
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return std::filesystem::path(home);
  return project_root();
}

// ---- Minecraft world ------------------------------------------------------------------------

const std::array<FlatPresetEntry, 9> kFlatPresets = {{
    {"Classic Flat", "minecraft:bedrock,2*minecraft:dirt,minecraft:grass_block;minecraft:plains"},
    {"Tunnelers' Dream",
     "minecraft:bedrock,230*minecraft:stone,5*minecraft:dirt,minecraft:grass_block;minecraft:windswept_hills"},
    {"Water World",
     "minecraft:bedrock,64*minecraft:deepslate,5*minecraft:stone,5*minecraft:dirt,5*minecraft:gravel,90*minecraft:"
     "water;minecraft:deep_ocean"},
    {"Overworld", "minecraft:bedrock,59*minecraft:stone,3*minecraft:dirt,minecraft:grass_block;minecraft:plains"},
    {"Snowy Kingdom",
     "minecraft:bedrock,59*minecraft:stone,3*minecraft:dirt,minecraft:grass_block,minecraft:snow;minecraft:snowy_"
     "plains"},
    {"Bottomless Pit", "2*minecraft:cobblestone,3*minecraft:dirt,minecraft:grass_block;minecraft:plains"},
    {"Desert", "minecraft:bedrock,3*minecraft:stone,52*minecraft:sandstone,8*minecraft:sand;minecraft:desert"},
    {"Redstone Ready", "minecraft:bedrock,3*minecraft:stone,116*minecraft:sandstone;minecraft:desert"},
    {"The Void", "minecraft:air;minecraft:the_void"},
}};

std::optional<std::string_view> preset_name_for(std::string_view text) {
  for (const FlatPresetEntry& p : kFlatPresets) {
    if (p.text == text) return p.name;
  }
  return std::nullopt;
}

uint8_t version_row(const std::optional<std::string>& saved) {
  if (!saved) return 0;
  const std::optional<TargetVersion> target = TargetVersion::from_version_str(*saved);
  return target ? static_cast<uint8_t>(target->index()) : 0;
}

TargetVersion target_of(uint8_t row) {
  return TargetVersion(static_cast<TargetVersion::Family>(std::min<uint8_t>(row, TargetVersion::kCount - 1)));
}

std::string_view version_text(uint8_t row) { return target_of(row).version_name(); }

bool generator_entry_selected(const WorldGenerator& generator, size_t kind) {
  if (generator.index() != kind) return false;
  if (const auto* custom = std::get_if<WorldGenerator::Custom>(&generator.kind)) {
    return !preset_name_for(custom->layers);
  }
  return true;
}

void choose_generator(WorldGenerator& generator, size_t kind) {
  if (generator.index() == kind) return;
  std::optional<WorldGenerator> fresh = WorldGenerator::from_index(kind);
  if (!fresh) return;
  if (auto* flat = std::get_if<WorldGenerator::Superflat>(&fresh->kind)) flat->height = 64;
  generator = std::move(*fresh);
}

GeneratorLabel generator_label(const WorldGenerator& generator) {
  switch (generator.index()) {
    case 0: return {"dialog_export.void_world_option"};
    case 1: return {"dialog_export.vanilla_option"};
    case 2: return {"dialog_export.endless_ocean_option"};
    case 3: return {"dialog_export.superflat_option"};
    default: break;
  }
  const auto& custom = std::get<WorldGenerator::Custom>(generator.kind);
  if (auto name = preset_name_for(custom.layers)) return {*name, false};
  return {"dialog_export.custom_option"};
}

std::string_view generator_word(const WorldGenerator& generator) {
  static constexpr std::array<std::string_view, kGeneratorKinds> kWords = {"void", "minecraft", "ocean", "superflat",
                                                                           "custom"};
  return kWords[std::min(generator.index(), kGeneratorKinds - 1)];
}

Validation validate(const ExportDialog& dialog) {
  Validation out;
  const bool no_name = core::trim_unicode_space(dialog.world_name).empty();
  const bool no_dest = !dialog.dest && !dialog.dry_run;
  std::optional<std::string> preset_error;
  bool blank_preset = false;
  if (const auto* custom = std::get_if<WorldGenerator::Custom>(&dialog.generator.kind)) {
    Result<io::anvil::FlatPreset> parsed = io::anvil::parse_flat_preset(custom->layers);
    if (!parsed) preset_error = parsed.error().to_string();
    blank_preset = core::trim_unicode_space(custom->layers).empty();
  }
  out.blocked = no_name || no_dest || preset_error;
  if (no_name) {
    out.message = "dialog_export.empty_name";
  } else if (no_dest) {
    out.message = "dialog_export.empty_path";
  } else if (preset_error && !blank_preset) {
    out.message = std::move(preset_error);
    out.message_is_key = false;
  }
  return out;
}

bool name_listed(const std::vector<std::string>& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

void set_name_listed(std::vector<std::string>& list, std::string_view name, bool listed) {
  if (listed) {
    list.emplace_back(name);
    return;
  }
  std::erase(list, name);
}

std::string world_folder_name(const ExportDialog& dialog) { return files::sanitize_folder_name(dialog.world_name); }

std::optional<std::filesystem::path> world_folder(const ExportDialog& dialog) {
  if (!dialog.dest) return std::nullopt;
  return *dialog.dest / world_folder_name(dialog);
}

std::string settings_line(const ExportDialog& dialog, bool graph_applied) {
  return "Settings: Minecraft " + std::string(version_text(dialog.version)) + ", generator " +
         std::string(generator_word(dialog.generator)) + ", node graph " + (graph_applied ? "applied" : "not applied") +
         ", " + (dialog.dry_run ? "dry run" : "files written") + ".";
}

uint64_t chunk_count(uint64_t width, uint64_t depth) { return ((width + 15) / 16) * ((depth + 15) / 16); }

std::string first_line(std::string_view text) {
  std::string_view line = text.substr(0, text.find('\n'));
  if (line.size() < text.size() && !line.empty() && line.back() == '\r') line.remove_suffix(1);
  return std::string(line);
}

}  // namespace quarrend::app::export_world
