#include "app/tools/tool_entry.hpp"

#include <variant>

namespace quarrend::app::tools {

const core::brush::Brush* current_brush(const std::vector<core::brush::BrushGroup>& groups, size_t group,
                                        size_t index) {
  if (group < groups.size()) {
    const std::vector<core::brush::Brush>& brushes = groups[group].brushes;
    if (index < brushes.size()) return &brushes[index];
  }
  if (groups.empty() || groups.front().brushes.empty()) return nullptr;
  // The first group's second brush; a group of one offers its only brush.
  const std::vector<core::brush::Brush>& first = groups.front().brushes;
  return &first[first.size() > 1 ? 1 : 0];
}

const core::brush::Brush* current_brush(const ToolsState& tools) {
  return current_brush(tools.brush_groups, tools.brush_group_index, tools.brush_index);
}

RulerInput ruler_input(const ViewResponse& response, const std::optional<std::array<float, 2>>& pointer,
                       const std::optional<std::pair<int64_t, int64_t>>& hovered_cell) {
  RulerInput in;
  in.primary_down = response.primary_down;
  in.contains_pointer = response.contains_pointer;
  in.hovered = response.hovered;
  in.dragged_primary = response.dragged_primary;
  in.secondary_clicked = response.secondary_clicked;
  if (pointer) in.pointer = ImVec2((*pointer)[0], (*pointer)[1]);
  in.hovered_cell = hovered_cell;
  return in;
}

view2d::StrokeInput stroke_input(const ViewResponse& response, bool primary, bool secondary,
                                 const std::optional<std::pair<int64_t, int64_t>>& hovered_cell) {
  view2d::StrokeInput in;
  in.primary = primary;
  in.secondary = secondary;
  in.pressed_on_view = response.held;
  in.dragged = response.dragged;
  in.any_down = response.any_down;
  if (hovered_cell) in.hovered = *hovered_cell;
  in.dt = ImGui::GetIO().DeltaTime;
  return in;
}

bool handle_brush_wheel(ToolsState& tools) { return tools.brush_wheel_hook ? tools.brush_wheel_hook() : false; }
void handle_select_input(ToolsState&, AppContext&, const ViewResponse&, const ViewContext&) {}
void handle_float_input(ToolsState&, AppContext&, const ViewResponse&, const ViewContext&) {}
void handle_path_input(ToolsState&, AppContext&, const ViewResponse&, const ViewContext&, const CellToScreen&,
                       std::optional<std::array<float, 2>>) {}
void handle_place_object_input_2d(ToolsState&, AppContext&, const ViewResponse&, float, float, float) {}
void handle_place_object_input_3d(ToolsState&, AppContext&, const ViewResponse&, const render::math::Mat4&, ImVec2,
                                  ImVec2) {}
void handle_annotation_input(ToolsState&, AppContext&, const ViewResponse&) {}
void handle_overlay_input_2d(ToolsState&, AppContext&, const ViewResponse&, float, float, float) {}
void draw_path_overlay(const ToolsState&, Painter&, const ViewContext&, const CellToScreen&) {}
void draw_float_overlay(const ToolsState&, Painter&, const ViewContext&) {}

bool pick_eyedropper_entry(ToolsState& tools, AppContext& ctx, const EyedropperEntry& entry) {
  tools.active_layer = entry.layer;
  bool switched = false;
  if (const auto* stack = std::get_if<active::Stack>(&entry.layer); stack && stack->kind == core::LayerKind::Annotation) {
    ctx.options.annotation_color = stack->id > 0 ? stack->id - 1 : 0;
    ctx.options_dirty = true;
    tools.tool = Tool::Annotation;
    switched = true;
  }
  ctx.set_status(ctx.locale.getf("brush_stroke.picked", {entry.name}));
  tools.eyedropper_pick.reset();
  return switched;
}

}  // namespace quarrend::app::tools
