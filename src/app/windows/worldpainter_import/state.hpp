// The WorldPainter import window's record, present while the window is open (the application's
// `dialogs.wp_import`). The window's functions (wp_import_window.hpp) take it with the context.
#pragma once

#include <filesystem>
#include <string>

#include "io/import/worldpainter/import_world.hpp"

namespace quarrend::app {

// The WorldPainter import window: the chosen world, its shown name and the content switches.
struct WpImportDialog {
  std::filesystem::path path;
  std::string name;
  io::worldpainter::WpImportOptions options;
};
}  // namespace quarrend::app
