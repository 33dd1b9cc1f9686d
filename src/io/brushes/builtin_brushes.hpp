// The six built-in brush pictures (data/brushes/*.png, written by data/brushes/generate.py), built
// into the program by cmake/embedded_data.cmake. They are written into the data folder's
// brushes/Built-in on first use and decoded from here when there is no data folder.
#pragma once

#include <span>
#include <string_view>

namespace quarrend::io::brushes {

// One stored picture: its name without ".png" ("Soft_circle") and its PNG bytes.
struct BuiltinBrushImage {
  std::string_view name;
  std::string_view png;
};

// In their fixed order: Soft_circle, Hard_circle, Soft_square, Hard_square, Noisy_circle,
// Eroded_circle.
extern const std::span<const BuiltinBrushImage> kBuiltinBrushImages;

}  // namespace quarrend::io::brushes
