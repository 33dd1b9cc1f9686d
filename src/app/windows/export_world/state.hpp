// The Minecraft export window's state: the record the window edits, and the overwrite question
// with the folder it asked about. The application object holds one; the window's functions
// (export_window.hpp) take it with the context.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/layers/combined.hpp"
#include "core/worldgen/world_generator.hpp"

namespace quarrend::app {

// The Minecraft export window's record (empty while the window is closed).
struct ExportDialog {
  std::string world_name;
  core::ExportSteps steps;
  std::optional<std::filesystem::path> dest;
  core::worldgen::WorldGenerator generator;
  bool apply_nodes = false;
  bool dry_run = false;    // only the agent tool sets it
  bool from_agent = false;  // only the agent tool sets it
  uint8_t version = 0;      // row of TargetVersion, 0..2
};

struct ExportWorldState {
  std::optional<ExportDialog> dialog;  // the window, open while present
  bool overwrite_pending = false;
  std::optional<std::filesystem::path> overwrite_folder;
};

}  // namespace quarrend::app
