// The riverbed profile editor: a preset chooser and a canvas that draws the river's cross-section
// to scale (sky, water, earth, the bed line, the water line's handle and the profile's points on
// both banks), where points are dragged, added by double click, removed by secondary click, and
// the water line is dragged in whole blocks below the bank. And the "Riverbed profile" window
// that holds it for the river tool's defaults.
//
// The canvas geometry and the edits are pure functions (`Canvas`, `drag_point`, `add_point`,
// `drag_water`) so that they can be checked without drawing.
// UI thread only.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/map_tools/paths/state.hpp"
#include "app/kit/shell/app_context.hpp"
#include "core/path/path_set.hpp"

namespace quarrend::app::river_profile {

// The canvas's scale for a channel `width` cells wide and `depth` blocks deep.
struct Canvas {
  float left = 0, top = 0, right = 0, bottom = 0;
  float cx = 0;      // the centre line's x
  float d = 2;       // depth drawn, at least 2 blocks
  float s = 1;       // pixels per block
  float sx = 1;      // pixels per profile unit (half the channel width)
  float y_bank = 0;  // the bank level
  float y_bed = 0;   // the bed's bottom

  static Canvas make(ImVec2 min, ImVec2 max, float width, float depth);
  float x_of(float u, float side) const { return cx + side * u * sx; }
  float y_of(float v) const { return y_bed - v * d * s; }
  // Blocks between the bank and the water surface: from the water line, else 1.
  float water_blocks(std::optional<float> water) const;
  float y_water(std::optional<float> water) const { return y_bank + water_blocks(water) * s; }
};

// Interior point k dragged to the pointer: kept 0.02 from its neighbours (none when they leave
// no room).
std::optional<core::RiverProfile> drag_point(const core::RiverProfile& profile, size_t k, ImVec2 pointer,
                                             const Canvas& c);
// A point added at the pointer: none when eight exist, on the centre line, past the edge or within
// 0.02 of an existing point.
std::optional<core::RiverProfile> add_point(const core::RiverProfile& profile, ImVec2 pointer, const Canvas& c);
// Interior point k removed.
core::RiverProfile remove_point(const core::RiverProfile& profile, size_t k);
// The water line for the pointer's height, moved in whole blocks; none when the blocks are
// unchanged.
std::optional<float> drag_water(std::optional<float> water, float pointer_y, const Canvas& c);
// The water handle's label: "-" and the blocks below the bank.
std::string water_label(float blocks);

// One vertical gradient segment at `x` appended to a mesh of columns; from the second column on,
// the two triangles joining it to the previous one.
struct Mesh {
  std::vector<ImVec2> pos;
  std::vector<ImU32> col;
  std::vector<uint32_t> idx;
};
void strip(Mesh& mesh, uint32_t column, ImU32 top_colour, ImU32 bottom_colour, float x, float top_y, float bottom_y);

// Draws the editor; true when the profile or the water line changed this frame.
bool profile_editor(const char* id, core::RiverProfile& profile, std::optional<float>& water,
                    const std::function<std::string(std::string_view)>& label, float width, float depth);

// The "Riverbed profile" window while it is open and the river tool is the current tool.
void draw_river_profile_window(paths::PathsState& paths, bool river_tool, const AppContext& ctx);

}  // namespace quarrend::app::river_profile
