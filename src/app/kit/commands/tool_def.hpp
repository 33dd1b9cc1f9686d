// The tool palette's fixed table: 21 map tools in palette order, each with its icon, its text keys
// and the tool number it selects, and the lookup by tool number.
//
// Tool numbers are one byte: 0 raise, 1 smooth, 2 flatten, 3 paint, 4 spray can, 5 eyedropper,
// 6 flood fill, 7 sponge, 8 global painter, 9 erosion, 10 spawn point, 11 ruler, 12 river,
// 13 curve, 14 select, 15 eraser, 16 place object, 17 hand (the tool after start), 18 annotation,
// 19 overlay, 20 symmetry; 255 is no tool.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarrend::app {

inline constexpr uint8_t kNoTool = 255;

// The tool numbers by name, for code that acts on the current tool.
namespace tool_no {
inline constexpr uint8_t kRaise = 0, kSmooth = 1, kFlatten = 2, kPaint = 3, kSprayCan = 4, kEyedropper = 5,
                         kFloodFill = 6, kSponge = 7, kGlobalPainter = 8, kErosion = 9, kSpawnPoint = 10,
                         kRuler = 11, kRiver = 12, kCurve = 13, kSelect = 14, kEraser = 15, kPlaceObject = 16,
                         kHand = 17, kAnnotation = 18, kOverlay = 19, kSymmetry = 20;
}  // namespace tool_no
inline constexpr size_t kToolCount = 21;

struct ToolDef {
  std::string_view icon;       // icon file name under assets/icons, e.g. "raise.svg"
  std::string_view id;         // "raise", "spray_can", ...
  std::string_view label_key;  // tooltip: "tool." + id
  std::string_view name_key;   // name in command lists: "tool_name." + id
  std::string_view desc_key;   // description under the tools grid: "tool_desc." + id
  bool shortcut = true;        // offered as a tool-selection action (all 21 are)
  std::optional<uint8_t> tool; // the tool number it selects (present on all 21)

  // The URI the image loader knows the icon by: "bytes://../../assets/icons/" + icon.
  std::string icon_uri() const;
};

// The palette order: hand, raise, smooth, flatten, erosion, paint, spray can, eraser, eyedropper,
// flood fill, sponge, global painter, spawn point, ruler, symmetry, select, river, curve, place
// schematic, annotation, image overlay.
const std::array<ToolDef, kToolCount>& tool_defs();

// The entry of a tool number 0..20 (callers test for kNoTool first).
const ToolDef& tool_def(uint8_t tool);

}  // namespace quarrend::app
