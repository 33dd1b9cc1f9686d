// The heightmap export window's state: its record, present while the window is open (the
// application's `dialogs.heightmap_export`). The window's functions (export_heightmap_window.hpp)
// take it with the context.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quarrend::app {

// The heightmap export window's record; absent while the window is closed.
struct ExportHeightmapDialog {
  std::string file_name;
  std::optional<std::filesystem::path> dest;
  bool water_as_elevation = false;
  bool normalize = false;
};
}  // namespace quarrend::app
