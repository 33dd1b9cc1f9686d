// The export windows' shared parts and the Minecraft export window's plain logic: the folder the
// pickers start in, the window's record, its target-version rows, the generator menu with its
// flat-preset table, the validation of step by step, the layer-name checkboxes' list rule, and the
// texts the export job writes (version text, generator word, settings line).
//
// Everything here is plain code over the record, so the window's behaviour is tested without
// drawing it; the drawing is export_window.cpp. Each export kind keeps its record and
// helpers in its own section here. Any thread may call these.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/windows/export_world/state.hpp"
#include "core/layers/combined.hpp"
#include "core/project/terrain_project.hpp"
#include "core/result.hpp"
#include "core/worldgen/target_version.hpp"
#include "core/worldgen/world_generator.hpp"

namespace quarrend::app::export_world {

// The folder the export windows' pickers start in when no destination is chosen: the parent of
// "/src", that is the root; "." should that have no parent.
std::filesystem::path project_root();
// Where a folder picker opens: the destination chosen before (the last export's folder when the
// dialog opened with it), else the home folder, else the project root.
std::filesystem::path folder_picker_start(const std::optional<std::filesystem::path>& dest);

// ---- Minecraft world ------------------------------------------------------------------------

// Where the flat-preset link of the window leads: a page that explains and builds presets.
inline constexpr std::string_view kFlatPresetPage = "https://minecraft.wiki/w/Superflat";

struct FlatPresetEntry {
  std::string_view name;
  std::string_view text;
};
// The generator menu's presets, in menu order.
extern const std::array<FlatPresetEntry, 9> kFlatPresets;
// The preset whose text equals `text` exactly.
std::optional<std::string_view> preset_name_for(std::string_view text);

// The row of a saved version text: its family's row, 0 when none or unknown.
uint8_t version_row(const std::optional<std::string>& saved);
// The version text of a row: "1.20.1", "1.20.5", "26.1" (rows past 2 read as 2).
std::string_view version_text(uint8_t row);
core::worldgen::TargetVersion target_of(uint8_t row);

// The generator menu: the kinds in order (void, vanilla, endless ocean, superflat, custom).
inline constexpr size_t kGeneratorKinds = 5;
// Whether the menu shows entry `kind` selected: the generator's kind, and for custom only when
// its text is no preset's.
bool generator_entry_selected(const core::worldgen::WorldGenerator& generator, size_t kind);
// A click on entry `kind`: the selected entry keeps its value (height, text); another gives its
// fresh value (superflat at height 64, custom with an empty text).
void choose_generator(core::worldgen::WorldGenerator& generator, size_t kind);
// The closed menu's label key, or for a custom generator whose text is a preset's, the preset's
// name (returned with `is_key` false).
struct GeneratorLabel {
  std::string_view text;
  bool is_key = true;
};
GeneratorLabel generator_label(const core::worldgen::WorldGenerator& generator);
// "void", "minecraft", "ocean", "superflat", "custom".
std::string_view generator_word(const core::worldgen::WorldGenerator& generator);

// What keeps Export disabled, first first; `message` is what the window shows (a localization
// key, or the preset parser's own text, which is never shown for a blank preset).
struct Validation {
  bool blocked = false;
  std::optional<std::string> message;
  bool message_is_key = true;
};
Validation validate(const ExportDialog& dialog);

// The checkbox rule of a layer name: ticked when listed; ticking appends it, unticking removes
// every equal entry.
bool name_listed(const std::vector<std::string>& list, std::string_view name);
void set_name_listed(std::vector<std::string>& list, std::string_view name, bool listed);

// The world's folder name and folder: sanitize_folder_name of the world name under `dest`.
std::string world_folder_name(const ExportDialog& dialog);
// None without a destination.
std::optional<std::filesystem::path> world_folder(const ExportDialog& dialog);

// The agent's settings line: "Settings: Minecraft 1.20.5, generator void, node graph not applied,
// files written."
std::string settings_line(const ExportDialog& dialog, bool graph_applied);

// The number of 16 × 16 chunks of a map.
uint64_t chunk_count(uint64_t width, uint64_t depth);

// The first line of a summary (up to the first line feed, a carriage return before it removed).
std::string first_line(std::string_view text);

}  // namespace quarrend::app::export_world
