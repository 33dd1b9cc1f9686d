#include "app/map_tools/tools/tool_entry.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include "app/map_tools/annotation/annotation_tool.hpp"
#include "app/map_tools/brush_wheel/brush_wheel.hpp"
#include "app/map_tools/paths/path_overlay.hpp"
#include "app/map_tools/paths/path_tool.hpp"
#include "app/map_tools/overlays/overlay_tool.hpp"
#include "app/map_tools/place_object/place_object.hpp"
#include "app/map_tools/select_tool/float_frame.hpp"
#include "app/map_tools/select_tool/float_wheel.hpp"
#include "app/map_tools/select_tool/select_tool.hpp"
#include "app/map_tools/tools/brush_stroke.hpp"

namespace quarrend::app::tools {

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

bool handle_brush_wheel(ToolsState& tools, AppContext& ctx, const InputFrame& input) {
  if (tools.brush_wheel_hook) return tools.brush_wheel_hook();
  const bool brush = is_symmetric_tool(tools.tool) || tools.tool == Tool::Annotation ||
                     (tools.tool == Tool::Select && !has_float(tools) && select_shape_of(tools.select_shape) == SelectShape::Circle);
  if (brush) {
    const bool text = tools.tool == Tool::Annotation && ctx.options.annotation_shape == 3;
    if (!brush::apply_brush_wheel(ctx.options, input, text)) return false;
    ctx.options_dirty = true;
    return true;
  }
  if (tools.tool != Tool::Select) return false;
  // The selection's own branch: with a modifier the turn belongs to the selection, scaling and
  // turning it as floating content (lifted into one first when it only scales or turns).
  if (!has_float(tools) && ctx.selection.empty()) return false;
  if (!(input.mods.ctrl || input.mods.alt || input.mods.shift)) return false;
  const brush::WheelSums s = brush::wheel_by_modifier(input);
  if (!has_float(tools)) {
    if (s.ctrl == 0.0f && s.alt == 0.0f) return true;
    const std::vector<core::ClipboardEntry> all{core::ClipboardEntry{core::ClipboardEntry::All{}}};
    const core::brush::ConstraintSet constraints = selection::without_selection_rows(build_constraints(tools, ctx));
    if (!selection::float_selection(tools.content, ctx, tools.options_hooks.renderer, all, true, false, constraints)) {
      return true;
    }
  }
  if (FloatState* f = tools.content.floating ? &*tools.content.floating : nullptr) {
    selection::wheel_float(*f, s.ctrl, s.alt, s.shift);
  }
  return true;
}
namespace {

// The frame of the idle selection: its bounds at scale 1, no rotation.
std::optional<FloatFrame> selection_frame(AppContext& ctx, const ViewContext& view) {
  const auto b = selection::selection_bounds(ctx);
  if (!b || !ctx.project) return std::nullopt;
  core::PasteTransform t;
  t.center_x = static_cast<float>(b->min_x + b->max_x + 1) / 2;
  t.center_z = static_cast<float>(b->min_z + b->max_z + 1) / 2;
  return selection::frame_for(b->max_x - b->min_x + 1, b->max_z - b->min_z + 1, t,
                              selection::map_point_to_screen(*ctx.project, view));
}

bool near_pointer(ImVec2 p, ImVec2 pointer) {
  const float dx = p.x - pointer.x, dy = p.y - pointer.y;
  return dx * dx + dy * dy <= selection::kPickRadius * selection::kPickRadius;
}

}  // namespace

void handle_select_input(ToolsState& tools, AppContext& ctx, const ViewResponse& response, const ViewContext& view,
                         const std::optional<std::pair<int64_t, int64_t>>& hovered_cell) {
  if (!ctx.project) return;
  // A press on the selection or its frame grabs its outline as a float that commits on release.
  const std::optional<ImVec2> pointer = hover_pointer();
  if (!ctx.selection.drawing && pointer && response.primary_down && !ImGui::GetIO().KeyShift) {
    if (const std::optional<FloatFrame> frame = selection_frame(ctx, view)) {
      bool hit = near_pointer(frame->knob, *pointer) ||
                 std::any_of(frame->handles.begin(), frame->handles.end(),
                             [&](const FloatFrame::Handle& h) { return near_pointer(h.pos, *pointer); });
      if (!hit && select_shape_of(tools.select_shape) != SelectShape::Circle && hovered_cell) {
        hit = selection::selection_contains(ctx, hovered_cell->first, hovered_cell->second);
      }
      if (hit) {
        if (response.drag_started &&
            selection::float_selection(tools.content, ctx, tools.options_hooks.renderer, {}, false, true, {})) {
          handle_float_input(tools, ctx, response, view, hovered_cell);
        }
        return;
      }
    }
  }
  selection::SelectInput in;
  in.primary = response.primary_down;
  in.secondary = response.secondary_down;
  in.over_view = response.contains_pointer;
  in.hovered = hovered_cell;
  const core::brush::ConstraintSet constraints =
      ctx.selection.drawing || in.primary || in.secondary ? selection::without_selection_rows(build_constraints(tools, ctx))
                                                           : core::brush::ConstraintSet{};
  selection::select_frame(ctx, tools.options_hooks.renderer, select_shape_of(tools.select_shape),
                          static_cast<uint32_t>(std::clamp<uint64_t>(ctx.options.brush_radius, 1, UINT32_MAX)), in, constraints);
}
void handle_float_input(ToolsState& tools, AppContext& ctx, const ViewResponse& response, const ViewContext& view,
                        const std::optional<std::pair<int64_t, int64_t>>& hovered_cell) {
  if (!tools.content.floating || !ctx.project) return;
  FloatState& f = *tools.content.floating;
  if (selection::float_ending(tools.content)) return;  // being applied or cancelled: the pointer has no say

  const std::optional<FloatFrame> frame = selection::frame_for(f.data->width, f.data->depth, f.transform,
                                                               selection::map_point_to_screen(*ctx.project, view));
  if (!frame) return;  // the float shows no frame here (a corner behind the eye): the pointer is not its own
  if (response.secondary_clicked) {
    selection::cancel_float_beside(tools.content, ctx, tools.options_hooks.renderer);
    ctx.set_status(ctx.locale.get("clipboard.cancelled").str());
    return;
  }
  selection::FloatPointer in;
  in.drag_started = response.drag_started;
  in.dragged = response.dragged;
  in.drag_stopped = response.drag_stopped;
  in.primary_down = response.primary_down;
  in.shift = ImGui::GetIO().KeyShift;
  in.pointer = hover_pointer();
  if (const auto* map = std::get_if<MapTransform>(&view)) {
    if (in.pointer) in.map_point = map->cell_at(in.pointer->x, in.pointer->y);
  } else if (hovered_cell) {
    in.map_point = std::array<float, 2>{static_cast<float>(hovered_cell->first) + 0.5f,
                                        static_cast<float>(hovered_cell->second) + 0.5f};
  }
  selection::float_pointer(f, in, *frame, selection::height_gizmo(f, *ctx.project, view));
}
void handle_path_input(ToolsState& tools, AppContext& ctx, const ViewResponse& response, const ViewContext& view,
                       const CellToScreen&, std::optional<std::array<float, 2>> pointer_cell) {
  paths::view_input(tools.paths, tools.tool == Tool::Curve, ctx, response, view, pointer_cell);
}
namespace {

place_object::PlacePointer place_pointer(const ViewResponse& response,
                                         const std::optional<std::pair<int64_t, int64_t>>& hovered_cell) {
  place_object::PlacePointer in;
  in.pressed = response.clicked;
  in.primary_down = response.primary_down;
  in.secondary_clicked = response.secondary_clicked;
  in.hovered = response.hovered;
  in.pointer = hover_pointer();
  in.hovered_cell = hovered_cell;
  return in;
}

}  // namespace

void handle_place_object_input_2d(ToolsState& tools, AppContext& ctx, const ViewResponse& response, float origin_x,
                                  float origin_y, float points_per_cell,
                                  const std::optional<std::pair<int64_t, int64_t>>& hovered_cell) {
  place_object::input_2d(tools, ctx, place_pointer(response, hovered_cell), origin_x, origin_y, points_per_cell);
}
void handle_place_object_input_3d(ToolsState& tools, AppContext& ctx, const ViewResponse& response,
                                  const render::math::Mat4& view_proj, ImVec2 view_min, ImVec2 view_max,
                                  const std::optional<std::pair<int64_t, int64_t>>& hovered_cell) {
  place_object::input_3d(tools, ctx, place_pointer(response, hovered_cell), view_proj, view_min, view_max);
}
void handle_annotation_input(ToolsState& tools, AppContext& ctx, const ViewResponse& response,
                             const std::optional<std::pair<int64_t, int64_t>>& hovered_cell) {
  annotation::AnnotationInput in{response.primary_down, response.secondary_down, response.contains_pointer, hovered_cell};
  annotation::annotation_frame(tools.annotation, ctx, tools.options_hooks.renderer, in, [&] {
    tools.stroke_open = true;
    finish_stroke(tools, ctx);
  });
}

std::vector<std::pair<int64_t, int64_t>> annotation_text_preview_cells(const AppContext& ctx,
                                                                       const std::optional<std::pair<int64_t, int64_t>>& hovered_cell) {
  return annotation::text_preview_cells(ctx.options, hovered_cell, ctx.project ? ctx.project->width : 0,
                                        ctx.project ? ctx.project->depth : 0);
}
void handle_overlay_input_2d(ToolsState& tools, AppContext& ctx, const ViewResponse& response, float origin_x,
                             float origin_y, float points_per_cell) {
  if (!ctx.project) return;
  const ImGuiIO& io = ImGui::GetIO();
  overlay::OverlayPointer in;
  in.press = (response.drag_started && response.primary_down) || response.clicked;
  in.drag = response.dragged && response.primary_down;
  in.drag_stopped = response.drag_stopped;
  in.shift = io.KeyShift;
  in.hover = hover_pointer();
  in.press_at = response.primary_down ? std::optional<ImVec2>(io.MouseClickedPos[ImGuiMouseButton_Left]) : in.hover;
  const overlay::OverlayView view{origin_x, origin_y, points_per_cell, ctx.project->width, ctx.project->depth,
                                  ctx.options.show_image_overlays};
  overlay::overlay_pointer(tools, view, in);
}
void draw_path_overlay(const ToolsState& tools, const AppContext& ctx, Painter& painter, const ViewContext& view,
                       const CellToScreen&) {
  const bool curve = tools.tool == Tool::Curve;
  const auto colour = curve && tools.options_hooks.active_layer ? tools.options_hooks.active_layer().colour
                                                                : paths::kRiverColour;
  paths::draw_overlay(painter, paths::active(tools.paths, curve), !curve, paths::projector_for(view, ctx.project), colour);
}
void draw_float_overlay(const ToolsState& tools, AppContext& ctx, Painter& painter, const ViewContext& view) {
  if (!ctx.project) return;
  std::optional<FloatFrame> frame;
  const std::optional<FloatState>& f = tools.content.floating;
  if (f) {
    frame = selection::frame_for(f->data->width, f->data->depth, f->transform,
                                 selection::map_point_to_screen(*ctx.project, view));
  } else if (tools.tool == Tool::Select && !ctx.selection.drawing) {
    frame = selection_frame(ctx, view);
  }
  if (!frame) return;
  selection::paint_frame(painter, *frame);
  if (!f) return;
  selection::paint_float_marks(painter, *frame, *f, selection::height_gizmo(*f, *ctx.project, view),
                               ctx.locale.get("clipboard.height_short").str());
}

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
