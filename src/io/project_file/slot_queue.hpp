// Region slots encoded on the pool's workers and handed to one writer in order, at most a window of
// slots ahead of it, so that what a save holds stays bounded by the window however many slots it
// writes: the full save writes every slot of the map this way, the incremental save the slots of
// its changed regions.
//
// Runs on the save thread; only reads the project (shared, not changed meanwhile).
#pragma once

#include <cstdint>
#include <functional>

#include "core/bytes.hpp"
#include "core/project/terrain_project.hpp"
#include "core/result.hpp"

namespace quarrend::io {

// One slot of a region: its plane and the region's place in the grid.
struct RegionSlotRef {
  uint64_t plane = 0;
  uint64_t rx = 0, rz = 0;
};

// Encodes slots 0 … total - 1 (`slot_of(k)` names slot k) and calls `write(k, bytes)` for each in
// increasing k on the calling thread, which also encodes while the slot it must write next is not
// ready; workers run at most `window` slots ahead of the last one written. The output is the one a
// single thread gives. The first failure in slot order stops it and is returned: an encoding's
// (anything it throws becomes "not enough memory to encode region (x, z) slot p" or "encoding
// region (x, z) slot p: …") or a write's; nothing after it is written.
[[nodiscard]] Status encode_slots_in_order(const core::TerrainProject& project, uint64_t total, uint64_t window,
                                           const std::function<RegionSlotRef(uint64_t)>& slot_of,
                                           const std::function<Status(uint64_t, Bytes&)>& write);

// How much a save writes before it hands the written bytes to the system for writing out, so that
// the file's dirty pages never pile up (inside a memory group they count against it) and the final
// sync has little left to do.
inline constexpr uint64_t kWritebackStep = uint64_t{8} << 20;

// The window a save runs with: sixteen slots for each of the pool's threads.
uint64_t save_window();

}  // namespace quarrend::io
