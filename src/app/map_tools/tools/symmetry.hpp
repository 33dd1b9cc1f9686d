// The symmetry tool's guides (a centre and an optional second point of the mirror axis), the dab
// positions they give, and the tool's pointer and Delete rules over them. The views hand the
// pointer to `handle_symmetry_input` each frame while the symmetry tool is current.
//
// Interface thread.
#pragma once

#include <imgui.h>

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "app/kit/view_kit/view_input.hpp"

namespace quarrend::app {

// One dab position: cell x, cell z and the brush rotation in degrees.
struct SymmetryImage {
  int64_t x = 0;
  int64_t z = 0;
  float rotation = 0.0f;
  bool operator==(const SymmetryImage&) const = default;
};

struct SymmetryState {
  std::optional<std::pair<int64_t, int64_t>> centre;
  std::optional<std::pair<int64_t, int64_t>> axis;  // a second point: mirror mode
  uint32_t copies = 2;
  bool centre_selected = false;
  bool axis_selected = false;
  std::optional<size_t> dragged;

  // The dab positions of a dab at (x, z) with `rotation`; the first is the dab itself.
  std::vector<SymmetryImage> images(int64_t x, int64_t z, float rotation) const;

  // What the symmetry tool reads of one frame in a view: pointer positions in screen points, the
  // markers where the points show (none for a point that does not exist).
  struct Pointer {
    bool primary_pressed = false;    // the primary button went down over the view this frame
    bool primary_down = false;
    bool secondary_clicked = false;  // a secondary click (or long touch) on the view
    std::optional<std::array<float, 2>> pos;  // the pointer while the view is hovered
    std::optional<std::pair<int64_t, int64_t>> hovered_cell;
    std::optional<std::array<float, 2>> centre_marker, axis_marker;
  };
  // One frame of the tool: a press picks up a marker within 14 points (the axis first) or places
  // the missing point; a drag moves the picked point to the hovered cell; a secondary click
  // removes the marker under the pointer, or the whole symmetry away from both.
  void handle_pointer(const Pointer& in);
  // The Delete binding: the selected point goes (a removed centre hands its place to the axis)
  // and nothing stays selected. False when nothing was selected.
  bool delete_selected();
  // Removes the centre; the axis point, when there is one, becomes the centre.
  void remove_centre();
};

namespace tools {
// The symmetry tool's frame in a view: the markers' screen positions where the points exist, and
// the hovered cell.
void handle_symmetry_input(SymmetryState& symmetry, const ViewResponse& response, std::optional<ImVec2> centre,
                           std::optional<ImVec2> axis_point, std::optional<std::pair<int64_t, int64_t>> hovered_cell);
}  // namespace tools

}  // namespace quarrend::app
