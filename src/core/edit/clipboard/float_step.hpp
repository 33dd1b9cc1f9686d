// A floating paste's next look worked out off the project (`float_step`), on a region held apart
// from it, so that a worker can do it while the window goes on showing the project as it is.
//
// Reads the project only: many readers may share it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "core/edit/clipboard/clipboard.hpp"
#include "core/edit/clipboard/region_backup.hpp"

namespace quarrend::core {

// A floating paste at one transform.
struct FloatStepInput {
  std::shared_ptr<const ClipboardData> data;
  std::optional<std::pair<uint64_t, uint64_t>> source;  // lifted content's origin cell
  PasteTransform transform;
  HeightBlend blend = HeightBlend::Merge;
  RegionBackup::Area region;  // the map rectangle the float writes (source and destination)
};

struct FloatStep {
  RegionBackup under;  // the terrain without the float, over the region widened by a cell
  RegionBackup shown;  // the same rectangle with the float lifted and pasted
};

// The terrain without the float is read from `previous` (what the float's last look covered,
// kept from before it was written) where that holds it, and from the project elsewhere. Writing
// `shown` into the project after restoring `previous` gives exactly what restoring `previous`,
// lifting and pasting into the project would.
FloatStep float_step(const TerrainProject& project, const RegionBackup* previous, const FloatStepInput& in);

// The rectangle widened by one cell on each side where the map goes on.
RegionBackup::Area widened(RegionBackup::Area a, uint64_t map_w, uint64_t map_d);

}  // namespace quarrend::core
