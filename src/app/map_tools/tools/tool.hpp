// The map tools by name. The options file, the commands, the key bindings and the agent tools
// keep the tools' one-byte numbers (commands/tool_def.hpp); they become a `Tool` where they enter
// and a number again where they leave.
#pragma once

#include <cstdint>

#include "app/kit/commands/tool_def.hpp"

namespace quarrend::app {

enum class Tool : uint8_t {
  Raise = tool_no::kRaise,
  Smooth = tool_no::kSmooth,
  Flatten = tool_no::kFlatten,
  Paint = tool_no::kPaint,
  SprayCan = tool_no::kSprayCan,
  Eyedropper = tool_no::kEyedropper,
  FloodFill = tool_no::kFloodFill,
  Sponge = tool_no::kSponge,
  GlobalPainter = tool_no::kGlobalPainter,
  Erosion = tool_no::kErosion,
  SpawnPoint = tool_no::kSpawnPoint,
  Ruler = tool_no::kRuler,
  River = tool_no::kRiver,
  Curve = tool_no::kCurve,
  Select = tool_no::kSelect,
  Eraser = tool_no::kEraser,
  PlaceObject = tool_no::kPlaceObject,
  Hand = tool_no::kHand,
  Annotation = tool_no::kAnnotation,
  Overlay = tool_no::kOverlay,
  Symmetry = tool_no::kSymmetry,
  None = kNoTool,
};

// The tool's number as stored and shown.
constexpr uint8_t tool_number(Tool tool) { return static_cast<uint8_t>(tool); }
// The tool a number names; a number past the table names none.
constexpr Tool tool_of(uint8_t number) { return number < kToolCount ? static_cast<Tool>(number) : Tool::None; }

// The tools that paint with the brush and show its cursor.
constexpr bool is_brush_tool(Tool tool) {
  return tool_number(tool) <= tool_number(Tool::SprayCan) || tool == Tool::Erosion || tool == Tool::Eraser;
}
// The path tools (river and curve).
constexpr bool is_path_tool(Tool tool) { return tool == Tool::River || tool == Tool::Curve; }

}  // namespace quarrend::app
