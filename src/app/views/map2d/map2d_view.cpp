// The 2D map view and the minimap as the dock draws them: the map rendered by the terrain
// renderer into the view's target and shown as an image, the overlays over it, and the pointer
// turned into zoom, pan, hovered cell, ruler edits and brush strokes. The arithmetic lives in
// view2d.cpp; this file reads the toolkit and the state and carries the answers out.
//
// Sections: shared pieces · tool input · tool overlays · 2D view · minimap.
// Interface thread only.
#include "app/views/map2d/map2d_view.hpp"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cmath>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "app/kit/keymap/input_frame.hpp"
#include "app/map_tools/overlays/image_overlay.hpp"
#include "app/map_tools/overlays/overlay_tool.hpp"
#include "app/map_tools/tools/brush_stroke.hpp"
#include "app/map_tools/tools/tool_entry.hpp"
#include "app/map_tools/tools/tools_panel.hpp"
#include "app/views/axes.hpp"
#include "app/views/hover.hpp"
#include "app/views/tool_overlays.hpp"
#include "app/kit/view_kit/view2d.hpp"
#include "app/views/view_bar_panels.hpp"
#include "app/kit/view_kit/view_input.hpp"
#include "app/views/view_textures.hpp"
#include "app/kit/view_kit/viewport_helpers.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "core/layers/annotations.hpp"
#include "core/platform/log.hpp"
#include "render/terrain/terrain_callback.hpp"

namespace quarrend::app::map2d {
namespace {

// ---- shared pieces ----------------------------------------------------------------------------

constexpr float kZoomRate = 0.002f;
// Points of the 2D brush outline, one per direction around the centre.
constexpr int kOutlineDirections = 64;

const Action& action(std::string_view id) {
  // The views' actions are fixed ids of the key-binding table; a missing one is a bug.
  static std::map<std::string, Action, std::less<>> cache;
  auto it = cache.find(id);
  if (it == cache.end()) {
    const std::optional<Action> found = Action::from_id(id);
    assert(found && "view action missing from the key-binding table");
    it = cache.emplace(std::string(id), *found).first;
  }
  return it->second;
}

// The 2D view's cell-to-screen rule for the path tools: every cell has a screen point.
CellToScreen map_cell_to_screen(const MapTransform& map) {
  return [map](int64_t x, int64_t z) -> std::optional<ImVec2> { return ruler::cell_to_screen(map, Cell{x, z}); };
}

// The target's pixel size for a rectangle of points.
std::pair<uint32_t, uint32_t> pixel_size(ImVec2 min, ImVec2 max) {
  const ImVec2 scale = ImGui::GetIO().DisplayFramebufferScale;
  const auto px = [](float v) { return static_cast<uint32_t>(std::max(0.0f, std::round(v))); };
  return {px((max.x - min.x) * scale.x), px((max.y - min.y) * scale.y)};
}


render::MapFrameRequest map_request(const AppContext& ctx, const ViewDeps& deps, uint32_t view,
                                    const render::math::Mat4& matrix, float scale, bool contours) {
  const ToolsState& tools = deps.tools;
  render::MapFrameRequest request;
  request.view = view;
  request.view_proj = matrix;
  request.visibility = deps.visibility;
  request.sun = viewport_helpers::sun_direction(ctx.options.sun_time, ctx.options.sun_azimuth);
  request.lod_2d = view2d::lod_2d(scale);
  request.contour_step = contours && ctx.options.show_contours ? static_cast<float>(ctx.options.contour_step) : 0.0f;
  request.selection = ctx.selection.mask.get();
  request.selection_tint = (tools.tool == Tool::Select || ctx.options.show_selection_overlay) && tools::selection_has_cells(ctx) ? 1.0f : 0.0f;
  request.billboards = ctx.options.object_render != core::ObjectRender::Color;
  request.object_tint = ctx.options.object_render != core::ObjectRender::Billboard;
  request.textures = ctx.options.show_block_textures;
  return request;
}

// Renders a top-down view into its target and shows it over the rectangle.
void show_map_view(const AppContext& ctx, const ViewDeps& deps, render::ViewTarget& target,
                   const render::MapFrameRequest& request, ImVec2 min, ImVec2 max) {
  if (!ctx.project) return;
  // While the live preview holds a project with the graph's sinks applied, the map shows it.
  const core::TerrainProject& drawn = ctx.preview_project ? *ctx.preview_project : *ctx.project;
  if (deps.renderer.prepare_map(drawn, request) && deps.host) deps.host->request_repaint();
  if (!deps.render_state) return;
  const auto [w, h] = pixel_size(min, max);
  if (!target.ensure(deps.render_state->device, w, h)) return;
  deps.paint_queue.push(target, render::TerrainCallback::unless_shown(deps.renderer, request.view, target), {},
                        render::ShownArea{min.x, min.y, max.x, max.y});
  ImGui::GetWindowDrawList()->AddImage(reinterpret_cast<ImTextureID>(target.image_id()), min, max);
}

// ---- tool input -------------------------------------------------------------------------------

void dispatch_tool(Map2dState& state, AppContext& ctx, const ViewDeps& deps, const ViewResponse& response,
                   const view2d::Geometry& g, InputFrame& input) {
  ToolsState& tools = deps.tools;
  const MapTransform map = g.transform();
  const uint64_t W = ctx.project->width, D = ctx.project->depth;
  switch (tools.tool) {
    case Tool::Ruler: {
      RulerInput in = tools::ruler_input(response, deps.pointer_pos, deps.hovered_cell);
      in.map = map;
      ruler::handle_input(tools.ruler, in);
      return;
    }
    case Tool::Hand:
      if (response.dragged && (ctx.keymap.dragged(input, true, input.mods, action("tool.brush_primary")) ||
                               ctx.keymap.dragged(input, true, input.mods, action("tool.brush_secondary")))) {
        state.pan[0] += response.drag_delta.x;
        state.pan[1] += response.drag_delta.y;
      }
      return;
    case Tool::Symmetry: {
      const auto at = [&](const std::optional<std::pair<int64_t, int64_t>>& c) -> std::optional<ImVec2> {
        if (!c) return std::nullopt;
        return ruler::cell_to_screen(map, *c);
      };
      tools::handle_symmetry_input(tools.symmetry, response, at(tools.symmetry.centre), at(tools.symmetry.axis),
                                   deps.hovered_cell);
      return;
    }
    case Tool::River:
    case Tool::Curve: {
      std::optional<std::array<float, 2>> cell;
      if (response.hovered && deps.pointer_pos) {
        const std::array<float, 2> c = map.cell_at((*deps.pointer_pos)[0], (*deps.pointer_pos)[1]);
        if (c[0] >= 0 && c[1] >= 0 && c[0] < static_cast<float>(W) && c[1] < static_cast<float>(D)) cell = c;
      }
      const CellToScreen to_screen = map_cell_to_screen(map);
      tools::handle_path_input(tools, ctx, response, map, to_screen, cell);
      return;
    }
    case Tool::Select:
      if (tools::has_float(tools)) {
        tools::handle_float_input(tools, ctx, response, map);
      } else {
        tools::handle_select_input(tools, ctx, response, map, deps.hovered_cell);
      }
      return;
    case Tool::PlaceObject: tools::handle_place_object_input_2d(tools, ctx, response, g.origin.x, g.origin.y, g.scale, deps.hovered_cell); return;
    case Tool::Annotation: tools::handle_annotation_input(tools, ctx, response, deps.hovered_cell); return;
    case Tool::Overlay: tools::handle_overlay_input_2d(tools, ctx, response, g.origin.x, g.origin.y, g.scale); return;
    default: break;
  }
  const view2d::StrokeInput in =
      tools::stroke_input(response, ctx.keymap.down_loose(input, action("tool.brush_primary")),
                          ctx.keymap.down_loose(input, action("tool.brush_secondary")), deps.hovered_cell);
  tools::apply_stroke_actions(tools, ctx, deps, view2d::stroke_frame(tools.stroke, in, ViewKind::TwoD));
}

// ---- tool overlays ----------------------------------------------------------------------------

void draw_brush_cursor(Map2dState& state, const AppContext& ctx, const ViewDeps& deps, Painter& painter,
                       const MapTransform& map, const Cell& cell) {
  const ToolsState& tools = deps.tools;
  const core::brush::Brush* brush = tools::current_brush(tools);
  if (!brush) return;
  const ImU32 colour = tools::brush_color(tools, ctx);
  const view2d::BrushCursorKey key{tools.brush_group_index, tools.brush_index, static_cast<int32_t>(std::lround(ctx.options.brush_rotation))};
  const float theta = ctx.options.brush_rotation * std::numbers::pi_v<float> / 180.0f;
  const float reach = brush->reach_factor(theta);
  if (!state.brush_cursor || state.brush_cursor->key != key) {
    state.brush_cursor.reset();
    const std::vector<uint8_t> pixels = view2d::brush_cursor_pixels(*brush, theta, colour);
    if (deps.ui_textures) {
      Result<render::UiTexture> t =
          deps.ui_textures->set("brush_cursor", view2d::kBrushCursorSide, view2d::kBrushCursorSide, pixels, render::TextureFilter::Linear);
      if (t) state.brush_cursor = Map2dState::BrushCursorCache{key, reinterpret_cast<ImTextureID>(t->id)};
    }
  }
  const std::array<float, 2> c = map.cell_centre(cell.first, cell.second);
  const float radius = static_cast<float>(ctx.options.brush_radius) * map.points_per_cell;
  const float half = radius * reach;
  if (state.brush_cursor) painter.image(state.brush_cursor->texture, ImVec2(c[0] - half, c[1] - half), ImVec2(c[0] + half, c[1] + half), IM_COL32_WHITE);
  // The outline follows the mask's edge, so a square brush shows a square and a disc a circle.
  std::vector<ImVec2> outline;
  for (const std::array<float, 2>& p : viewport_helpers::brush_outline(*brush, theta, kOutlineDirections)) {
    outline.emplace_back(c[0] + p[0] * radius, c[1] + p[1] * radius);
  }
  painter.closed_outline(outline, scale_premultiplied(colour, 0.75f), 1.5f);
}

void draw_image_overlays(const ViewDeps& deps, Painter& painter, const view2d::Geometry& g) {
  ToolsState& tools = deps.tools;
  for (ImageOverlay& o : tools.overlays) {
    // A hidden overlay keeps its new picture until it is shown.
    if (!o.placement.visible) continue;
    if (!o.image.pixels.empty() && deps.ui_textures) {
      Result<render::UiTexture> t =
          overlay::upload(*deps.ui_textures, o.texture_name(), o.image, deps.ui_textures->max_texture_side());
      o.image = {};
      if (t) {
        o.texture = *t;
      } else {
        o.texture.reset();
        core::log::info("[overlay] " + o.name + ": " + t.error().to_string());
      }
    }
    if (!o.texture) continue;
    overlay::paint_quad(painter, reinterpret_cast<ImTextureID>(o.texture->id), o.corners(g.origin.x, g.origin.y, g.scale),
                        1.0f - o.placement.transparency / 100.0f);
  }
}

void draw_selection_preview(const AppContext& ctx, const ViewDeps& deps, Painter& painter, const MapTransform& map) {
  const SelectionState& s = ctx.selection;
  const SelectShape shape = select_shape_of(ctx.options.select_shape);
  const bool circle = shape == SelectShape::Circle;
  if (s.drawing) {
    const ImU32 colour = s.removing ? IM_COL32(200, 71, 71, 200) : IM_COL32(200, 157, 39, 200);
    const float z = map.points_per_cell;
    const auto centre = [&](const Cell& c) {
      const std::array<float, 2> p = map.cell_centre(c.first, c.second);
      return ImVec2(p[0], p[1]);
    };
    if (shape == SelectShape::Rectangle && s.drag_start && deps.hovered_cell) {
      const int64_t x0 = std::min(s.drag_start->first, deps.hovered_cell->first);
      const int64_t x1 = std::max(s.drag_start->first, deps.hovered_cell->first) + 1;
      const int64_t z0 = std::min(s.drag_start->second, deps.hovered_cell->second);
      const int64_t z1 = std::max(s.drag_start->second, deps.hovered_cell->second) + 1;
      painter.rect(ImVec2(map.origin_x + static_cast<float>(x0) * z, map.origin_y + static_cast<float>(z0) * z),
                   ImVec2(map.origin_x + static_cast<float>(x1) * z, map.origin_y + static_cast<float>(z1) * z), colour, 1.5f);
    } else if (circle && deps.hovered_cell) {
      painter.circle(centre(*deps.hovered_cell), static_cast<float>(ctx.options.brush_radius) * z, colour, 1.5f);
    } else if (shape == SelectShape::Lasso) {
      for (size_t i = 1; i < s.lasso_points.size(); ++i) {
        painter.line(centre(s.lasso_points[i - 1]), centre(s.lasso_points[i]), colour, 1.5f);
      }
    }
  }
  if (!deps.hovered_cell) return;
  const std::array<float, 2> c = map.cell_centre(deps.hovered_cell->first, deps.hovered_cell->second);
  if (!s.drawing && (circle || tools::selection_cell_count(ctx) == 0)) {
    const float radius = circle ? static_cast<float>(ctx.options.brush_radius) * map.points_per_cell : 5.0f;
    painter.circle(ImVec2(c[0], c[1]), radius, IM_COL32(80, 63, 16, 80), 1.5f);
  }
  if (const uint64_t n = tools::selection_cell_count(ctx); n > 0) {
    constexpr float kSize = 11.0f;
    painter.text_left(ImVec2(c[0] + 12.0f, c[1] - 12.0f - kSize / 2), tool_overlays::area_label(n), kSize,
                      IM_COL32(200, 157, 39, 200));
  }
}

void draw_annotation_preview(const AppContext& ctx, const ViewDeps& deps, Painter& painter, const MapTransform& map) {
  const annotation::AnnotationGesture& g = deps.tools.annotation;
  // A colour index past the table previews in its first colour (the painted id still follows it).
  const uint64_t index = ctx.options.annotation_color < 16 ? ctx.options.annotation_color : 0;
  const core::Rgb rgb = g.active && g.erasing ? core::Rgb{220, 78, 78} : core::ANNOTATION_PALETTE[index].color;
  const auto at = [&](uint8_t alpha) { return IM_COL32(rgb[0], rgb[1], rgb[2], alpha); };
  const auto centre = [&](const Cell& cell) {
    const std::array<float, 2> m = map.cell_centre(cell.first, cell.second);
    return ImVec2(m[0], m[1]);
  };
  const uint64_t shape = ctx.options.annotation_shape > 3 ? 0 : ctx.options.annotation_shape;
  if (g.active && shape == 2) {
    for (size_t i = 1; i < g.lasso.size(); ++i) painter.line(centre(g.lasso[i - 1]), centre(g.lasso[i]), at(220), 1.5f);
  }
  if (!deps.hovered_cell) return;
  const ImVec2 c = centre(*deps.hovered_cell);
  if (g.active && shape == 0 && g.start) {
    const float z = map.points_per_cell;
    const auto x0 = static_cast<float>(std::min(g.start->first, deps.hovered_cell->first));
    const auto x1 = static_cast<float>(std::max(g.start->first, deps.hovered_cell->first) + 1);
    const auto z0 = static_cast<float>(std::min(g.start->second, deps.hovered_cell->second));
    const auto z1 = static_cast<float>(std::max(g.start->second, deps.hovered_cell->second) + 1);
    painter.rect(ImVec2(map.origin_x + x0 * z, map.origin_y + z0 * z), ImVec2(map.origin_x + x1 * z, map.origin_y + z1 * z),
                 at(220), 1.5f);
    return;
  }
  if (g.active && shape == 2) return;
  switch (shape) {
    case 3:
      for (const Cell& cell : tools::annotation_text_preview_cells(ctx, deps.hovered_cell)) {
        const ImVec2 m = centre(cell);
        const float half = map.points_per_cell / 2;
        painter.rect_fill(ImVec2(m.x - half, m.y - half), ImVec2(m.x + half, m.y + half), at(150));
      }
      return;
    case 1: painter.circle(c, static_cast<float>(ctx.options.brush_radius) * map.points_per_cell, at(120), 1.5f); return;
    default: painter.circle(c, 5.0f, at(120), 1.5f); return;
  }
}

void draw_placed_object_marker(const AppContext& ctx, const ViewDeps& deps, Painter& painter, const MapTransform& map) {
  const ToolsState& tools = deps.tools;
  if (!tools.placed_selected || *tools.placed_selected >= ctx.project->placed_objects.size()) return;
  const core::PlacedObject& o = ctx.project->placed_objects[*tools.placed_selected];
  const std::array<float, 2> c = map.cell_centre(o.x, o.z);
  painter.circle_fill(ImVec2(c[0], c[1]), 5.0f, IM_COL32(120, 200, 255, 255));
  painter.circle(ImVec2(c[0], c[1]), 7.0f, IM_COL32_WHITE, 1.5f);
}

void draw_symmetry_overlay(const AppContext& ctx, const ViewDeps& deps, Painter& painter, const MapTransform& map,
                           bool brush_tool) {
  const ToolsState& tools = deps.tools;
  if (!tools.symmetry.centre) return;
  const ImU32 line_colour = IM_COL32(255, 200, 50, 70);
  const ImVec2 c = ruler::cell_to_screen(map, *tools.symmetry.centre);
  std::optional<ImVec2> a;
  if (tools.symmetry.axis) {
    a = ruler::cell_to_screen(map, *tools.symmetry.axis);
    ImVec2 d(a->x - c.x, a->y - c.y);
    const float len = std::hypot(d.x, d.y);
    d = len > 0.0f ? ImVec2(d.x / len, d.y / len) : ImVec2(0, 0);
    painter.line(ImVec2(c.x - 4000 * d.x, c.y - 4000 * d.y), ImVec2(a->x + 4000 * d.x, a->y + 4000 * d.y), line_colour, 1.0f);
  }
  if (tools.tool == Tool::Symmetry) {
    ruler::draw_handle(painter, ruler::AMBER, tools.symmetry.centre_selected, c);
    if (a) ruler::draw_handle(painter, ruler::AMBER, tools.symmetry.axis_selected, *a);
  } else {
    painter.circle_fill(c, 2.5f, line_colour);
    if (a) painter.circle_fill(*a, 2.5f, line_colour);
  }
  if (!deps.hovered_cell || !(tools.tool == Tool::Symmetry || brush_tool)) return;
  const std::vector<SymmetryImage> images = tools.symmetry.images(deps.hovered_cell->first, deps.hovered_cell->second, ctx.options.brush_rotation);
  const float radius = static_cast<float>(ctx.options.brush_radius) * map.points_per_cell;
  for (size_t i = 1; i < images.size(); ++i) {
    const ImVec2 centre = ruler::cell_to_screen(map, Cell{images[i].x, images[i].z});
    std::array<ImVec2, 32> ring;
    for (size_t k = 0; k < ring.size(); ++k) {
      const float t = static_cast<float>(k) * 2.0f * std::numbers::pi_v<float> / 32.0f;
      ring[k] = ImVec2(centre.x + radius * std::cos(t), centre.y + radius * std::sin(t));
    }
    painter.closed_outline(ring, IM_COL32(255, 255, 255, 60), 1.0f);
  }
}

}  // namespace

// ---- 2D view ----------------------------------------------------------------------------------

void draw_view(Map2dState& state, AppContext& ctx, const ViewDeps& deps) {
  ToolsState& tools = deps.tools;
  // 1. Nothing while a world export holds the project.
  if (deps.export_running || !ctx.project) return;
  // 2. The widget.
  const ViewResponse response = allocate_terrain_view("view2d");
  widgets::named_item(false, "view2d");
  const ImVec2 min = response.min, max = response.max;
  if (response.hovered) deps.hovered_view = ViewKind::TwoD;
  // 3. The painter, clipped to the widget; 4. the pointer.
  ImDrawList* list = ImGui::GetWindowDrawList();
  const std::optional<ImVec2> pointer = open_view_pass(list, response, kViewBackground, deps.pointer_pos);
  if (deps.preparing) {
    draw_view_hint(list, min, max, ctx.locale.get("view.preparing").str());
    list->PopClipRect();
    return;
  }
  ImGuiPainter painter(list);
  // 5. Geometry and rendering.
  const uint64_t W = ctx.project->width, D = ctx.project->depth;
  const view2d::Geometry g = view2d::geometry(min, max, W, D, state.zoom, state.pan);
  state.scale = g.scale;
  state.visible_cells = g.visible;
  show_map_view(ctx, deps, state.target, map_request(ctx, deps, render::kViewMap, view2d::map_matrix(g, min, max), g.scale, true), min, max);
  // 6. Overlays.
  draw_map_overlays(state, ctx, deps, painter, g);
  // 7. Zoom, pan and the hovered cell.
  InputFrame& input = view_input(deps);
  if (response.hovered && !tools::handle_brush_wheel(tools, ctx, input)) {
    const float delta = ctx.keymap.zoom_delta(input, action("view.zoom_2d_in"), action("view.zoom_2d_out"));
    const view2d::ZoomResult z = view2d::wheel_zoom(min, max, W, D, state.zoom, state.pan, delta, pointer);
    state.zoom = z.zoom;
    state.pan = z.pan;
  }
  if (response.dragged && ctx.keymap.dragged(input, true, input.mods, action("view.pan_2d"))) {
    state.pan[0] += response.drag_delta.x;
    state.pan[1] += response.drag_delta.y;
  }
  if (response.hovered && pointer) {
    if (const std::optional<Cell> cell = view2d::hovered_cell(g, W, D, *pointer)) deps.hovered_cell = *cell;
  }
  // 8. Tool overlays.
  draw_tool_overlays(state, ctx, deps, painter, response, g);
  list->PopClipRect();
  // 9. The popup click guard.
  const bool popup_open = tools.clipboard_popup.has_value() || tools.eyedropper_pick.has_value();
  if (view2d::popup_click_closes(popup_open, response.clicked || response.secondary_clicked, tools.eyedropper_guard)) {
    tools.clipboard_popup.reset();
    tools.eyedropper_pick.reset();
    return;
  }
  // 10. Tool input.
  dispatch_tool(state, ctx, deps, response, g, input);
  // 11. Read-out, view bar, tool overlays.
  hover::draw_hud(*ctx.project, ctx.locale, deps.hovered_cell, list, min, max);
  if (view_bar::draw_bar(ctx, deps.ui_textures, min, max, ViewKind::TwoD)) recenter(state);
  if (ctx.options.show_tools_overlay) {
    const auto palette = tools_panel::draw_tools_overlay(tools, ctx, deps.ui_textures, min, max, ViewKind::TwoD);
    tools::draw_tool_options_overlay(tools, ctx, min, max, ViewKind::TwoD, palette);
  }
}

void draw_map_overlays(Map2dState& state, const AppContext& ctx, const ViewDeps& deps, Painter& painter,
                       const view2d::Geometry& g) {
  const ToolsState& tools = deps.tools;
  const ImVec2 origin = g.origin, map_max = g.map_max;
  painter.rect(origin, map_max, IM_COL32(120, 120, 120, 255), 1.0f);
  const float spacing = static_cast<float>(ctx.options.grid_step) * g.scale;
  if (ctx.options.show_grid && spacing >= 6.0f) {
    const ImVec2 vis_min(origin.x + g.visible[0] * g.scale, origin.y + g.visible[1] * g.scale);
    const ImVec2 vis_max(origin.x + g.visible[2] * g.scale, origin.y + g.visible[3] * g.scale);
    const ImU32 colour = IM_COL32(160, 160, 160, 24);
    for (float k = std::max(0.0f, std::ceil((vis_min.x - origin.x) / spacing)); origin.x + k * spacing <= vis_max.x; k += 1.0f)
      painter.line(ImVec2(origin.x + k * spacing, vis_min.y), ImVec2(origin.x + k * spacing, vis_max.y), colour, 1.0f);
    for (float k = std::max(0.0f, std::ceil((vis_min.y - origin.y) / spacing)); origin.y + k * spacing <= vis_max.y; k += 1.0f)
      painter.line(ImVec2(vis_min.x, origin.y + k * spacing), ImVec2(vis_max.x, origin.y + k * spacing), colour, 1.0f);
  }
  if (ctx.options.show_axes) axes::draw_axes_2d(painter, origin.x, origin.y, map_max.x, map_max.y);
  if (deps.live_preview && state.node_preview_texture) {
    painter.image(reinterpret_cast<ImTextureID>(state.node_preview_texture->id), origin, map_max, IM_COL32_WHITE);
  }
  if (ctx.options.show_image_overlays) draw_image_overlays(deps, painter, g);
  if (tools.tool == Tool::Overlay) {
    const overlay::OverlayView view{g.origin.x, g.origin.y, g.scale, ctx.project->width, ctx.project->depth,
                                    ctx.options.show_image_overlays};
    if (const std::optional<FloatFrame> frame = overlay::selected_frame(tools, view)) selection::paint_frame(painter, *frame);
  }
  if (ctx.options.show_spawn || tools.tool == Tool::SpawnPoint) {
    if (const std::optional<ImTextureID> head = view_textures::spawn_head_texture(deps.ui_textures)) {
      const std::array<float, 2> c = g.transform().cell_centre(static_cast<int64_t>(ctx.project->spawn_x),
                                                               static_cast<int64_t>(ctx.project->spawn_z));
      const float half = std::clamp(3.0f * g.scale, 16.0f, 48.0f) * 0.5f;
      painter.image(*head, ImVec2(c[0] - half, c[1] - half), ImVec2(c[0] + half, c[1] + half), IM_COL32_WHITE);
    }
  }
}

void draw_tool_overlays(Map2dState& state, AppContext& ctx, const ViewDeps& deps, Painter& painter,
                        const ViewResponse& response, const view2d::Geometry& g) {
  const ToolsState& tools = deps.tools;
  const MapTransform map = g.transform();
  const bool brush_tool = is_brush_tool(tools.tool);
  // The hovered cell outlives the pointer's stay over the view; the cursor does not.
  if (brush_tool && response.hovered && deps.hovered_cell) draw_brush_cursor(state, ctx, deps, painter, map, *deps.hovered_cell);
  ruler::draw_measurements_2d(painter, tools.ruler, map, *ctx.project, tools.tool == Tool::Ruler, deps.hovered_cell);
  draw_symmetry_overlay(ctx, deps, painter, map, brush_tool);
  if (tools.tool == Tool::River || tools.tool == Tool::Curve) {
    const CellToScreen to_screen = map_cell_to_screen(map);
    tools::draw_path_overlay(tools, ctx, painter, map, to_screen);
  }
  if (tools.tool == Tool::Select && !tools::has_float(tools)) draw_selection_preview(ctx, deps, painter, map);
  if (tools.tool == Tool::Annotation) draw_annotation_preview(ctx, deps, painter, map);
  if (tools.tool == Tool::PlaceObject) draw_placed_object_marker(ctx, deps, painter, map);
  tools::draw_float_overlay(tools, ctx, painter, map);
  if (tools.tool != Tool::None && response.hovered && deps.pointer_pos) {
    if (const std::optional<ImTextureID> icon = tools_panel::tool_icon(deps.ui_textures, tools.tool)) {
      const ImVec2 p((*deps.pointer_pos)[0], (*deps.pointer_pos)[1]);
      painter.image(*icon, ImVec2(p.x - 12, p.y - 12), ImVec2(p.x + 12, p.y + 12), IM_COL32_WHITE);
    }
  }
}

// ---- minimap ----------------------------------------------------------------------------------

void draw_minimap(Map2dState& state, AppContext& ctx, const ViewDeps& deps) {
  if (deps.export_running || !ctx.project) return;
  const uint64_t W = ctx.project->width, D = ctx.project->depth;
  const float s = view2d::minimap_scale(W, D, ImGui::GetContentRegionAvail());
  const ImVec2 size(std::max(1.0f, static_cast<float>(W) * s), std::max(1.0f, static_cast<float>(D) * s));
  ImGui::InvisibleButton("minimap", size,
                         ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight |
                             ImGuiButtonFlags_MouseButtonMiddle);
  const ViewResponse response = last_item_response();
  widgets::named_item(false, "minimap");
  const ImVec2 min = response.min, max = response.max;
  ImDrawList* list = ImGui::GetWindowDrawList();
  ImGuiPainter painter(list);
  painter.rect_fill(min, max, kViewBackground);
  if (deps.preparing) return;
  show_map_view(ctx, deps, state.minimap_target, map_request(ctx, deps, render::kViewMinimap, view2d::minimap_matrix(W, D), s, false), min, max);

  const ImGuiIO& io = ImGui::GetIO();
  const bool held = response.held;
  if (!held) state.minimap_camera_drag = false;
  const std::optional<ImVec2> pointer = ImGui::IsMousePosValid() ? std::optional<ImVec2>(io.MousePos) : std::nullopt;
  if (held && pointer) {
    const std::array<float, 2> c = view2d::minimap_cell(min, s, W, D, *pointer);
    const ImVec2 marker(deps.fp_camera.position[0] * s + min.x, deps.fp_camera.position[2] * s + min.y);
    if ((deps.fov_placed && std::hypot(marker.x - pointer->x, marker.y - pointer->y) < 8.0f) || state.minimap_camera_drag) {
      deps.fp_camera.position[0] = c[0];
      deps.fp_camera.position[2] = c[1];
      state.minimap_camera_drag = true;
    } else if (state.visible_cells) {
      state.pan = view2d::centre_on(state.pan, state.scale, *state.visible_cells, c);
    }
  }
  if (response.hovered && pointer) {
    const float delta = ctx.keymap.zoom_delta(view_input(deps), action("view.zoom_2d_in"), action("view.zoom_2d_out"));
    const view2d::ZoomResult z =
        view2d::minimap_zoom(state.zoom, state.pan, state.scale, W, D, delta, view2d::minimap_cell(min, s, W, D, *pointer));
    state.zoom = z.zoom;
    state.pan = z.pan;
  }
  // A 2D view zoomed out sees past the map's edges: its frame and the marker stay on the map.
  list->PushClipRect(min, max, true);
  if (state.visible_cells) {
    const std::array<float, 4>& v = *state.visible_cells;
    if (v[2] > v[0] && v[3] > v[1]) {
      painter.rect(ImVec2(min.x + s * v[0], min.y + s * v[1]), ImVec2(min.x + s * v[2], min.y + s * v[3]), IM_COL32_WHITE, 1.5f);
    }
  }
  if (deps.fov_placed) {
    const ImVec2 m(deps.fp_camera.position[0] * s + min.x, deps.fp_camera.position[2] * s + min.y);
    const ImU32 green = IM_COL32(0, 200, 0, 255);
    painter.circle_fill(m, 4.0f, green);
    painter.circle(m, 4.5f, IM_COL32_WHITE, 1.5f);
    painter.line(m, ImVec2(m.x + 18.0f * std::cos(deps.fp_camera.yaw), m.y + 18.0f * std::sin(deps.fp_camera.yaw)), green, 2.0f);
  }
  list->PopClipRect();
}

void recenter(Map2dState& state) {
  state.zoom = 1.0f;
  state.pan = {0.0f, 0.0f};
}

}  // namespace quarrend::app::map2d
