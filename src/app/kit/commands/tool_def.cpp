#include "app/kit/commands/tool_def.hpp"

#include <cassert>

namespace quarrend::app {
namespace {

#define QRN_TOOL(icon, id, number) \
  ToolDef { icon, id, "tool." id, "tool_name." id, "tool_desc." id, true, uint8_t{number} }

constexpr std::array<ToolDef, kToolCount> kTools = {
    QRN_TOOL("hand.svg", "hand", 17),
    QRN_TOOL("raise.svg", "raise", 0),
    QRN_TOOL("smooth.svg", "smooth", 1),
    QRN_TOOL("flatten.svg", "flatten", 2),
    QRN_TOOL("erosion.svg", "erosion", 9),
    QRN_TOOL("paint.svg", "paint", 3),
    QRN_TOOL("spray.svg", "spray_can", 4),
    QRN_TOOL("eraser.svg", "eraser", 15),
    QRN_TOOL("eyedropper.svg", "eyedropper", 5),
    QRN_TOOL("floodfill.svg", "flood_fill", 6),
    QRN_TOOL("sponge.svg", "sponge", 7),
    QRN_TOOL("global.svg", "global_painter", 8),
    QRN_TOOL("center.svg", "spawn_point", 10),
    QRN_TOOL("ruler.svg", "ruler", 11),
    QRN_TOOL("symmetry.svg", "symmetry", 20),
    QRN_TOOL("select.svg", "select", 14),
    QRN_TOOL("river.svg", "river", 12),
    QRN_TOOL("curve.svg", "curve", 13),
    QRN_TOOL("place_object.svg", "place_object", 16),
    QRN_TOOL("annotation.svg", "annotation", 18),
    QRN_TOOL("overlay.svg", "overlay", 19),
};

#undef QRN_TOOL

// Palette positions by tool number, for constant-time lookup.
constexpr std::array<uint8_t, kToolCount> kByNumber = [] {
  std::array<uint8_t, kToolCount> at{};
  for (size_t i = 0; i < kTools.size(); ++i) at[*kTools[i].tool] = static_cast<uint8_t>(i);
  return at;
}();

}  // namespace

std::string ToolDef::icon_uri() const { return "bytes://../../assets/icons/" + std::string(icon); }

const std::array<ToolDef, kToolCount>& tool_defs() { return kTools; }

const ToolDef& tool_def(uint8_t tool) {
  assert(tool < kToolCount && "tool_def takes a tool number 0..20");
  return kTools[kByNumber[tool]];
}

}  // namespace quarrend::app
