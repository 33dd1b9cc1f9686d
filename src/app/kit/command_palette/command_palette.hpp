// The command palette's matching and its rows: `fold` normalizes text (full lower-casing, then
// the common Latin accents and ligatures spelled out), `fuzzy_score` ranks a query against a text
// by greedy in-order matching with run bonuses, and `palette_rows` builds the ranked list the
// palette shows this frame. The key-binding editor's search uses the same two functions.
//
// fuzzy_score, for the text "File Save": "sa" scores 1 + 6 = 7 (a run), "fs" scores (1 + 4) + 1 = 6
// (the first character matches at index 0), "x" does not match.
//
// Pure; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/kit/commands/command.hpp"
#include "app/kit/keymap/keymap.hpp"
#include "core/platform/localization.hpp"

namespace quarrend::app::command_palette {

// The text lower-cased with full Unicode case mapping, then ß → "ss", æ → "ae", œ → "oe" and the
// accented Latin-1 letters to their base letter; everything else passes through.
std::u32string fold(std::string_view text);

// Absent when the query does not match; 0 for an empty query.
std::optional<int32_t> fuzzy_score(std::string_view text, std::string_view query);

struct PaletteRow {
  Command command;
  std::string label;
  std::string group;
  std::optional<std::string> shortcut;
  int32_t score = 0;
};

// What the rows depend on besides the query.
struct PaletteContext {
  const core::localization::Locale& locale;
  const Keymap& keymap;
  bool export_running = false;
  bool can_undo = false;
  bool can_redo = false;
};

// The offered commands (at most 79) that match the query, by score, then label bytes.
std::vector<PaletteRow> palette_rows(std::string_view query, const PaletteContext& ctx);

}  // namespace quarrend::app::command_palette
