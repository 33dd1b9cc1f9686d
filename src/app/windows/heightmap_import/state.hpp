// The heightmap import window's state: the dialog record while the window is open. The
// application object holds one; the window's functions (heightmap_import_window.hpp) take it with
// the context.
#pragma once

#include <optional>

#include "app/windows/heightmap_import/heightmap_import_model.hpp"

namespace quarrend::app {

struct HeightmapImportState {
  std::optional<HeightmapImportDialog> dialog;  // the window, open while present
  // A paged map's samples for the zone canvas while a worker reads them; let go with the window.
  std::optional<PreviewRead> world_read;
};

}  // namespace quarrend::app
