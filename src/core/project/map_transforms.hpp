// Operations that change a whole map at once: raising or lowering every height, changing the
// world's vertical extent, cutting the map to a window (or extending it) at any offset, and
// scaling it to new dimensions by nearest-cell sampling. The world-edit worker applies them to a
// copy of the project in that order; the agent tools call them one at a time.
//
// None of them gives up half-way on a paging fault: a tile that cannot be loaded reads as blank
// (crop, resample) or ends the height pass (offset, bounds), is reported once per process, and the
// operation still finishes everything else it does. It then returns the error, so that no caller
// takes a map built partly from blank stand-in cells for the real one.
//
// Concurrency: each takes the project exclusively and runs on the calling thread. The progress
// counter is only ever raised, atomically; the thread that owns it may read it at any time.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/project/terrain_project.hpp"
#include "core/result.hpp"

namespace quarrend::core {

// Every height h becomes h + offset clamped into [min_height, max_height], in 32-bit floats; a
// NaN height stays NaN. Offset 0 changes nothing, the range flag included. Otherwise the range
// becomes stale. A paged tile that cannot be loaded ends the pass with its error (the tiles before
// it in row order keep their change).
[[nodiscard]] Status offset_heights(TerrainProject& project, int16_t offset);

// Sets the vertical extent to [min, max] (a minimum above the maximum is lowered to the maximum),
// clamps every height into it (NaN stays NaN) and the sea level too, and rebuilds the vanilla
// preset layers for the new extent. Runs in full even when the bounds do not change. The height
// pass meets faults like offset_heights; the rest is done in any case.
[[nodiscard]] Status set_height_bounds(TerrainProject& project, int16_t min, int16_t max);

// Makes the map the max(width, 1) × max(depth, 1) window whose cell (0, 0) is old cell (x0, z0).
// New cells outside the old map take height `fill` (clamped into the bounds), no local water and
// 0 elsewhere, and no stacks. Placed objects outside the window are removed; paths, bookmarks and
// the spawn move with the map (the spawn clamped into it, paths and bookmarks not). The planes
// become dense; the range becomes stale. The same size at offset (0, 0) changes nothing.
// `progress`, when given, gains 1 per new row.
//
// Fails without any change when the new size is more than cell indices address, or when memory
// for its planes cannot be had; fails after the change when some old cells could not be read
// (they became blank).
[[nodiscard]] Status crop_with_progress(TerrainProject& project, uint64_t width, uint64_t depth, int64_t x0,
                                        int64_t z0, int16_t fill, std::atomic<uint64_t>* progress);

// Scales the map to max(width, 1) × max(depth, 1) cells: each new cell copies the planes and
// stacks of its nearest old cell, the four map corners keeping their old corners. The spawn is
// scaled likewise; placed objects, paths and bookmarks keep their old coordinates. The planes
// become dense; the range becomes stale. The same size changes nothing. `progress`, when given,
// gains 1 per new row. Fails like crop_with_progress.
[[nodiscard]] Status resample_with_progress(TerrainProject& project, uint64_t width, uint64_t depth,
                                            std::atomic<uint64_t>* progress);

// The old coordinate that new coordinate `n` of a side scaled from `old_len` to `new_len` cells
// samples: round(n / (new_len - 1) * (old_len - 1)) in 32-bit floats, halves away from zero,
// limited to old_len - 1; 0 when either side is shorter than 2.
uint64_t resample_source(uint64_t n, uint64_t new_len, uint64_t old_len);

}  // namespace quarrend::core
