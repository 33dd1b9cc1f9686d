// The canvas's drawing layer on ImGui 1.86, which has no layer transform: everything between
// `begin` and `end` is laid out and drawn in drawing coordinates (graph units × the draw scale),
// and `end` maps the vertices and clip rectangles it added to the screen
// (screen = drawing × k + origin). While the layer is open the pointer ImGui reads is mapped back
// into drawing coordinates, so widgets on the canvas react where they are drawn.
//
// Popups must be opened after `end` (ImGui places them at the pointer). UI thread only.
#pragma once

#include <imgui.h>

#include <optional>
#include <string_view>

namespace quarrend::app::nodes_panel {

class CanvasLayer {
 public:
  // Opens the layer on `list` with the transform and the visible rectangle (drawing coordinates).
  void begin(ImDrawList* list, ImVec2 origin, float k, ImVec2 visible_min, ImVec2 visible_max);
  // Maps what was drawn to the screen, restores the pointer and the clip rectangle.
  void end();
  bool open() const { return list_ != nullptr; }

  ImVec2 to_drawing(ImVec2 screen) const { return {(screen.x - origin_.x) / k_, (screen.y - origin_.y) / k_}; }
  ImVec2 to_screen(ImVec2 d) const { return {d.x * k_ + origin_.x, d.y * k_ + origin_.y}; }
  // The pointer in drawing coordinates; none when ImGui does not know it.
  std::optional<ImVec2> pointer() const;
  // Where the primary button went down, in drawing coordinates.
  ImVec2 press_pos(int button) const;
  ImDrawList* list() const { return list_; }
  // The pointer on the screen, as it was when the layer was opened.
  ImVec2 screen_pointer() const { return saved_mouse_; }
  int first_vertex() const { return vtx_start_; }
  int first_command() const { return cmd_start_; }

 private:
  ImDrawList* list_ = nullptr;
  ImVec2 origin_{};
  float k_ = 1.0f;
  int vtx_start_ = 0;
  int cmd_start_ = 0;
  ImVec2 saved_mouse_{};
};

// A tooltip at the pointer on the screen. ImGui places a tooltip where it reads the pointer, which
// an open layer maps into drawing coordinates: a tooltip set there would stand as far from the
// pointer as the drawing's origin is from the screen's. Without a layer (or a closed one) it is
// ImGui's own.
void canvas_tooltip(const CanvasLayer* layer, std::string_view text);

// One interaction area on the canvas, with ImGui's item functions under `id`: hover, click,
// secondary click, drag start, drag and release, where a drag is never a click.
struct AreaResponse {
  bool hovered = false;
  bool clicked = false;
  bool secondary_clicked = false;
  bool drag_started = false;
  bool dragged = false;
  bool released = false;
};
AreaResponse sense_area(const char* id, ImVec2 min, ImVec2 max);

}  // namespace quarrend::app::nodes_panel
