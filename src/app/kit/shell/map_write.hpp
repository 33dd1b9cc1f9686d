// The whole-map writes made a share per frame (`MapWriteJob`): started into their slot, stepped
// once a frame with the frame's share of time, and written to the end at once when the program
// ends, so that a map is never left half written behind a history that says otherwise.
// UI thread only.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "app/kit/shell/app_context.hpp"
#include "core/edit/undo/patch.hpp"

namespace quarrend::app {

// The part of a frame a share of the write may take: the frame still draws at about 30 a second.
inline constexpr std::chrono::milliseconds kMapWriteShare{30};

// Puts the write in its slot, holding the document's project, and shows its progress. No other
// write may be in the slot, and the project must be the document's alone (`project_mut`).
void start_map_write(AppContext& ctx, MapWriteJob job);
// Writes one share; once everything is written the slot is emptied, its hold let go, the progress
// cleared and `done` run. True when the write ended in this call.
bool step_map_write(AppContext& ctx, std::chrono::nanoseconds budget = kMapWriteShare);
// Writes what is left of a running write at once and takes it in, as its last step would.
void finish_map_write(AppContext& ctx);

// The whole-map write of a planned change a share per frame: `write` (held by `owner`, which the
// job keeps alive) is stepped until whole, then `done` takes the change in.
MapWriteJob packed_map_write(std::shared_ptr<const void> owner, std::optional<core::PackedWrite>& write,
                             std::function<void(core::TerrainProject&)> done);

}  // namespace quarrend::app
