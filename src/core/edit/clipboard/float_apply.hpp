// The undo step of applying a floating paste whose look is already in the project: worked out
// from the project as it is and the backup of the terrain under the look, without writing the
// project, so that a worker can do it while the window goes on drawing.
//
// Reads the project only: many readers may share it (no writer meanwhile).
#pragma once

#include <optional>

#include "core/edit/clipboard/region_backup.hpp"
#include "core/edit/edit_changes.hpp"
#include "core/edit/undo/patch.hpp"
#include "core/project/terrain_project.hpp"

namespace quarrend::core {

// The step a tiles capture of `rect` gives when it is taken of the project with `under` written
// back (its unread cells left as they are) and closed over the project as it is now: the tiles
// `rect` meets whose slots differ, before and after. None when no tile differs. Tiles that
// cannot be carved or encoded are counted in `lost` and left out.
std::optional<TiledPatch> float_apply_patch(const TerrainProject& project, const RegionBackup& under, CellRect rect,
                                            Losses& lost);

}  // namespace quarrend::core
