// The heightmap import window's state: the dialog record while the window is open, and the
// pictures' decode before it opens. The application object holds one; the window's functions
// (heightmap_import_window.hpp) take it with the context.
#pragma once

#include <atomic>
#include <memory>
#include <optional>

#include "app/kit/jobs/job.hpp"
#include "app/windows/heightmap_import/heightmap_import_model.hpp"

namespace quarrend::app {

// What the picked pictures open once decoded: the dialog, or none when the tiles differ in size.
struct HeightmapOpening {
  std::optional<HeightmapImportDialog> dialog;
};

// Big pictures decoded on a worker, so the window keeps drawing: the frames show its progress and
// open the dialog when it ends. Let go (the program closing, another project opened), it raises
// the worker's stop flag, which the decoding reads between its steps.
using HeightmapDecodeJob = StopOnDropJob<HeightmapOpening>;

struct HeightmapImportState {
  std::optional<HeightmapImportDialog> dialog;  // the window, open while present
  // A paged map's samples for the zone canvas while a worker reads them; let go with the window.
  std::optional<PreviewRead> world_read;
  // The picked pictures while a worker decodes them; the window opens when it ends.
  std::optional<HeightmapDecodeJob> decode;
};

}  // namespace quarrend::app
