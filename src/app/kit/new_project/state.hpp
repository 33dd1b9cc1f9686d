// The new-project dialog's state: the record it edits and the worker receives, held while the
// dialog is open. The application object holds one; the dialog's functions
// (new_project_window.hpp) take it with the context.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quarrend::app {

enum class TerrainKind : uint8_t { Default = 0, Flat = 1, Void = 2 };

// The new-project dialog's record: what the dialog edits and the worker receives.
struct NewProjectSettings {
  std::string name = "Untitled terrain";
  uint64_t width = 1024;
  uint64_t length = 1024;
  int16_t min_height = -64;
  int16_t max_height = 320;
  int16_t flat_height = 60;
  int16_t sea_level = 62;
  TerrainKind terrain = TerrainKind::Default;
};
// Ground height and sea level moved into [min, max(max, min)], as the dialog does every frame.
void clamp_new_project_levels(NewProjectSettings& settings);

struct NewProjectState {
  std::optional<NewProjectSettings> dialog;  // the dialog, open while present
};

}  // namespace quarrend::app
