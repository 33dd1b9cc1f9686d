// The tools' entry points the terrain views call, over the tools' state and the context. The
// editing tools themselves are not here yet: these keep their final signatures and take their
// input without changing anything until the tools arrive in this folder.
#pragma once

#include <imgui.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "app/map_tools/eyedropper/eyedropper_popup.hpp"
#include "app/kit/shell/app_context.hpp"
#include "app/kit/shell/app_host.hpp"
#include "app/map_tools/tools/brush_stroke.hpp"
#include "app/map_tools/tools/state.hpp"
#include "app/map_tools/tools/overlay_box.hpp"
#include "app/kit/view_kit/painter.hpp"
#include "app/kit/view_kit/view_input.hpp"
#include "app/kit/view_kit/view_kind.hpp"
#include "core/edit/brushes/brush.hpp"
#include "render/math.hpp"

namespace quarrend::app::tools {


// The ruler's input in a view for this frame from its response, the pointer and the hovered
// cell; the view adds where the ends show (`map` or `screen_of`).
RulerInput ruler_input(const ViewResponse& response, const std::optional<std::array<float, 2>>& pointer,
                       const std::optional<std::pair<int64_t, int64_t>>& hovered_cell);
// The brush stroke's input in a view for this frame: the brush bindings' state (`primary`,
// `secondary`), the response, the hovered cell and the toolkit's frame time.
view2d::StrokeInput stroke_input(const ViewResponse& response, bool primary, bool secondary,
                                 const std::optional<std::pair<int64_t, int64_t>>& hovered_cell);
// A wheel turn with a brush modifier over a view changes the brush; true when it did (the view
// then does not zoom).
bool handle_brush_wheel(ToolsState& tools, AppContext& ctx, const InputFrame& input);
// The floating tool options inside a view, kept clear of the view's tool palette
// (tool_options.cpp).
void draw_tool_options_overlay(ToolsState& tools, AppContext& ctx, ImVec2 view_min, ImVec2 view_max, ViewKind kind,
                               const std::optional<tool_options::OverlayBox>& palette);

// Selection, path, placement, annotation and overlay tools (no effect until those tools arrive).
inline bool has_float(const ToolsState& tools) { return tools.content.floating.has_value(); }
inline bool selection_has_cells(const AppContext& ctx) { return !ctx.selection.empty(); }
inline uint64_t selection_cell_count(const AppContext& ctx) {
  return ctx.selection.empty() ? 0 : ctx.selection.mask->count();
}
// The selection tool's pointer rule for this frame (shape drawing; the float's grab once it exists).
void handle_select_input(ToolsState& tools, AppContext& ctx, const ViewResponse& response, const ViewContext& view,
                         const std::optional<std::pair<int64_t, int64_t>>& hovered_cell);
// The float's pointer rule: the 2D view reads the map point under the pointer, a 3D view the
// hovered cell's centre.
void handle_float_input(ToolsState& tools, AppContext& ctx, const ViewResponse& response, const ViewContext& view,
                        const std::optional<std::pair<int64_t, int64_t>>& hovered_cell = std::nullopt);
void handle_path_input(ToolsState& tools, AppContext& ctx, const ViewResponse& response, const ViewContext& view,
                       const CellToScreen& to_screen, std::optional<std::array<float, 2>> pointer_cell);
// The placement tool in the 2D and 3D views (`hovered_cell`: the cell a new or dragged object takes).
void handle_place_object_input_2d(ToolsState& tools, AppContext& ctx, const ViewResponse& response, float origin_x,
                                  float origin_y, float points_per_cell,
                                  const std::optional<std::pair<int64_t, int64_t>>& hovered_cell);
void handle_place_object_input_3d(ToolsState& tools, AppContext& ctx, const ViewResponse& response,
                                  const render::math::Mat4& view_proj, ImVec2 view_min, ImVec2 view_max,
                                  const std::optional<std::pair<int64_t, int64_t>>& hovered_cell);
void handle_annotation_input(ToolsState& tools, AppContext& ctx, const ViewResponse& response,
                             const std::optional<std::pair<int64_t, int64_t>>& hovered_cell);
void handle_overlay_input_2d(ToolsState& tools, AppContext& ctx, const ViewResponse& response, float origin_x,
                             float origin_y, float points_per_cell);
void draw_path_overlay(const ToolsState& tools, const AppContext& ctx, Painter& painter, const ViewContext& view,
                       const CellToScreen& to_screen);
// The float's frame, height gizmo, scale and turn, or the idle selection's frame.
void draw_float_overlay(const ToolsState& tools, AppContext& ctx, Painter& painter, const ViewContext& view);
// The cells the annotation text would cover at the pointer.
std::vector<std::pair<int64_t, int64_t>> annotation_text_preview_cells(const AppContext& ctx,
                                                                       const std::optional<std::pair<int64_t, int64_t>>& hovered_cell);

// Makes a pick-list entry the active layer (an annotation also becomes the annotation tool's
// colour and tool) and says so in the status line; the pick list closes. True when the tool
// changed (a floating paste must be dropped first).
bool pick_eyedropper_entry(ToolsState& tools, AppContext& ctx, const EyedropperEntry& entry);

}  // namespace quarrend::app::tools
