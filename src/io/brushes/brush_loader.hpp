// Brush groups from the data folder's `brushes` folder: "Built-in" first (the six stored pictures,
// written there when missing), then "Custom" (pictures lying directly in `brushes`), then one group
// per sub-folder that yields a brush, in byte order of the folder names.
//
// Loading never fails and never reports: unreadable folders, unwritable files and pictures that do
// not decode are skipped; the worst outcome is "Built-in" holding the four procedural brushes.
// Pictures are decoded by content under a pixel bound checked before any allocation, so a hostile
// file in the folder can neither crash the load nor exhaust memory.
//
// Runs on the interface thread (start-up and the Brushes tab's reload); touches only the files.
#pragma once

#include <filesystem>
#include <vector>

#include "core/edit/brushes/brush.hpp"
#include "core/result.hpp"
#include "io/image/decode.hpp"

namespace quarrend::io::brushes {

// The bound on brush pictures: 4096 × 4096 pixels, 64 MiB of file.
image::DecodeLimits brush_decode_limits();

// One picture file as a brush named after the file's stem ("brush" when that is not UTF-8).
[[nodiscard]] Result<core::brush::Brush> load_brush_png(const std::filesystem::path& path);

// The groups as described above; never empty, group 0 is "Built-in" with at least one brush.
std::vector<core::brush::BrushGroup> load_brush_groups();

// Writes the six stored pictures into "brushes/Built-in" where they are missing, as the load does
// first: a start does it ahead, so that its load only reads them.
void seed_builtin_brushes();

}  // namespace quarrend::io::brushes
