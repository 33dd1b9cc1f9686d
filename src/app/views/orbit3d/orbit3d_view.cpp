// The 3D orbit view as the dock draws it: the camera turned by drags and the wheel, the cell under
// the pointer picked on the terrain, the pointer routed to the active tool, the terrain rendered
// by the renderer's view 0 into the view's target, and the tools' 3D overlays over it. The
// arithmetic lives in view3d.cpp; this file reads the toolkit and the state and carries the
// answers out.
//
// Sections: tool input · overlays · the view.
// Interface thread only.
#include "app/views/orbit3d/orbit3d_view.hpp"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

#include "app/map_tools/select_tool/ground_circle.hpp"
#include "app/map_tools/tools/brush_stroke.hpp"
#include "app/map_tools/tools/tool_entry.hpp"
#include "app/map_tools/tools/tools_panel.hpp"
#include "app/views/axes.hpp"
#include "app/views/hover.hpp"
#include "app/views/orbit3d/view3d.hpp"
#include "app/views/tool_overlays.hpp"
#include "app/views/view_bar_panels.hpp"
#include "app/kit/view_kit/view_input.hpp"
#include "app/views/view_textures.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "core/layers/annotations.hpp"
#include "core/objects/project_scatter.hpp"
#include "core/schematic/schematic.hpp"
#include "render/terrain/terrain_callback.hpp"

namespace quarrend::app::orbit3d {
namespace {

const Action kOrbit{InputAction::Orbit3d};
const Action kPan{InputAction::Pan3d};
const Action kZoomIn{InputAction::Zoom3dIn};
const Action kZoomOut{InputAction::Zoom3dOut};
const Action kBrushPrimary{InputAction::BrushPrimary};
const Action kBrushSecondary{InputAction::BrushSecondary};

constexpr ImU32 kRulerHovered = IM_COL32(255, 200, 50, 200);
constexpr ImU32 kRulerFaint = IM_COL32(255, 200, 50, 80);
constexpr ImU32 kSymmetryLine = IM_COL32(255, 200, 50, 70);
constexpr ImU32 kImageRing = IM_COL32(255, 255, 255, 60);
constexpr ImU32 kHandleLine = IM_COL32(120, 200, 255, 255);
constexpr ImU32 kHandleTop = IM_COL32(140, 255, 170, 255);
constexpr ImU32 kAreaLabel = IM_COL32(255, 200, 50, 255);

// The 3D variant of the cell-to-screen rule (cell centre at its ground level), copied into the
// rule so that a handler may keep it past this frame. The rule watches the project without owning
// it: an owner more would make every edit of the tools it is handed find the project shared and
// refuse it as busy.
CellToScreen projector(const render::math::Mat4& vp, ImVec2 min, ImVec2 max,
                       const std::shared_ptr<const core::TerrainProject>& project) {
  return [vp, min, max, watched = std::weak_ptr<const core::TerrainProject>(project)](
             int64_t x, int64_t z) -> std::optional<ImVec2> {
    const std::shared_ptr<const core::TerrainProject> now = watched.lock();
    if (!now) return std::nullopt;
    return ruler::cell_to_screen_3d(vp, min, max, *now, x, z);
  };
}

ImU32 with_alpha(core::Rgb c, int alpha) { return IM_COL32(c[0], c[1], c[2], alpha); }

// ---- tool input -----------------------------------------------------------------------------------

void dispatch_tool(AppContext& ctx, const ViewDeps& deps, const ViewResponse& response, const render::math::Mat4& vp,
                   InputFrame& input) {
  ToolsState& tools = deps.tools;
  const ImVec2 min = response.min, max = response.max;
  const View3dContext context{vp, min, max};
  const CellToScreen to_screen = projector(vp, min, max, ctx.project);
  switch (tools.tool) {
    case Tool::Ruler: {
      RulerInput in = tools::ruler_input(response, deps.pointer_pos, deps.hovered_cell);
      in.screen_of = [&to_screen](const Cell& c) { return to_screen(c.first, c.second); };
      ruler::handle_input(tools.ruler, in);
      return;
    }
    case Tool::River:
    case Tool::Curve: {
      std::optional<std::array<float, 2>> cell;
      if (deps.hovered_cell) {
        cell = std::array<float, 2>{static_cast<float>(deps.hovered_cell->first) + 0.5f,
                                    static_cast<float>(deps.hovered_cell->second) + 0.5f};
      }
      tools::handle_path_input(tools, ctx, response, context, to_screen, cell);
      return;
    }
    case Tool::Select:
      if (tools::has_float(tools)) {
        tools::handle_float_input(tools, ctx, response, context, deps.hovered_cell);
      } else {
        tools::handle_select_input(tools, ctx, response, context, deps.hovered_cell);
      }
      return;
    case Tool::PlaceObject: tools::handle_place_object_input_3d(tools, ctx, response, vp, min, max, deps.hovered_cell); return;
    case Tool::Hand:
      if (ctx.keymap.dragged(input, response.dragged, input.mods, kBrushPrimary)) {
        view3d::pan(deps.orbit_camera, response.drag_delta);
      } else if (ctx.keymap.dragged(input, response.dragged, input.mods, kBrushSecondary)) {
        view3d::orbit(deps.orbit_camera, response.drag_delta);
      }
      return;
    case Tool::Annotation: tools::handle_annotation_input(tools, ctx, response, deps.hovered_cell); return;
    case Tool::Symmetry: {
      const auto at = [&](const std::optional<Cell>& c) -> std::optional<ImVec2> {
        return c ? to_screen(c->first, c->second) : std::nullopt;
      };
      tools::handle_symmetry_input(tools.symmetry, response, at(tools.symmetry.centre), at(tools.symmetry.axis),
                                   deps.hovered_cell);
      return;
    }
    default: break;
  }
  const view2d::StrokeInput in = tools::stroke_input(response, ctx.keymap.down_loose(input, kBrushPrimary),
                                                     ctx.keymap.down_loose(input, kBrushSecondary), deps.hovered_cell);
  tools::apply_stroke_actions(tools, ctx, deps, view3d::stroke_frame(tools.stroke, in));
}

// ---- overlays -------------------------------------------------------------------------------------

void draw_ground_quad(const AppContext& ctx, Painter& painter, const render::math::Mat4& vp, ImVec2 min, ImVec2 max,
                      const Cell& cell, ImU32 colour) {
  const core::TerrainProject& map = *ctx.project;
  if (cell.first < 0 || cell.second < 0 || static_cast<uint64_t>(cell.first) >= map.width ||
      static_cast<uint64_t>(cell.second) >= map.depth) {
    return;
  }
  const float y = viewport_helpers::ground_level(map, cell.first, cell.second);
  const float x0 = static_cast<float>(cell.first), z0 = static_cast<float>(cell.second);
  std::array<ImVec2, 4> quad;
  const std::array<std::array<float, 2>, 4> corners{{{x0, z0}, {x0 + 1, z0}, {x0 + 1, z0 + 1}, {x0, z0 + 1}}};
  for (size_t k = 0; k < 4; ++k) {
    const auto s = viewport_helpers::project_to_screen(vp, min, max, corners[k][0], y, corners[k][1]);
    if (!s) return;
    quad[k] = *s;
  }
  painter.convex_fill(quad, colour);
}

void draw_symmetry(const AppContext& ctx, const ViewDeps& deps, Painter& painter, const render::math::Mat4& vp, ImVec2 min,
                   ImVec2 max, bool show_images) {
  const ToolsState& tools = deps.tools;
  if (!tools.symmetry.centre) return;
  const core::TerrainProject& map = *ctx.project;
  const auto screen = [&](const Cell& c) { return ruler::cell_to_screen_3d(vp, min, max, map, c.first, c.second); };
  const std::optional<ImVec2> c = screen(*tools.symmetry.centre);
  const std::optional<ImVec2> a = tools.symmetry.axis ? screen(*tools.symmetry.axis) : std::nullopt;
  if (c && a) {
    ImVec2 d(a->x - c->x, a->y - c->y);
    const float len = std::hypot(d.x, d.y);
    d = len > 0.0f ? ImVec2(d.x / len, d.y / len) : ImVec2(0, 0);
    painter.line(ImVec2(c->x - 4000 * d.x, c->y - 4000 * d.y), ImVec2(a->x + 4000 * d.x, a->y + 4000 * d.y), kSymmetryLine,
                 1.0f);
  }
  for (const auto& [p, selected] : {std::pair{c, tools.symmetry.centre_selected}, std::pair{a, tools.symmetry.axis_selected}}) {
    if (!p) continue;
    if (tools.tool == Tool::Symmetry) {
      ruler::draw_handle(painter, ruler::AMBER, selected, *p);
    } else {
      painter.circle_fill(*p, 2.5f, kSymmetryLine);
    }
  }
  if (!show_images || !deps.hovered_cell) return;
  // 5. Every image but the cell itself, ringed on the ground.
  const std::vector<SymmetryImage> images = tools.symmetry.images(deps.hovered_cell->first, deps.hovered_cell->second, ctx.options.brush_rotation);
  const float radius = static_cast<float>(ctx.options.brush_radius);
  const float w = static_cast<float>(map.width), d = static_cast<float>(map.depth);
  for (size_t i = 1; i < images.size(); ++i) {
    std::vector<ImVec2> ring;
    ring.reserve(32);
    for (int k = 0; k < 32; ++k) {
      const float t = static_cast<float>(k) * 2.0f * std::numbers::pi_v<float> / 32.0f;
      const float px = std::clamp(static_cast<float>(images[i].x) + 0.5f + radius * std::cos(t), 0.0f, w);
      const float pz = std::clamp(static_cast<float>(images[i].z) + 0.5f + radius * std::sin(t), 0.0f, d);
      // The level of the cell the point falls in (the far edges read their last cells).
      const float y = viewport_helpers::ground_level(map, static_cast<int64_t>(px), static_cast<int64_t>(pz));
      if (const auto s = viewport_helpers::project_to_screen(vp, min, max, px, y, pz)) ring.push_back(*s);
    }
    if (ring.size() >= 2) painter.closed_outline(ring, kImageRing, 1.0f);
  }
}

void draw_overlays(AppContext& ctx, const ViewDeps& deps, Painter& painter, const ViewResponse& response,
                   const render::math::Mat4& vp) {
  const ToolsState& tools = deps.tools;
  const core::TerrainProject& map = *ctx.project;
  const ImVec2 min = response.min, max = response.max;
  const render::ScreenRect rect{min.x, min.y, max.x, max.y};
  const bool brush_tool = is_brush_tool(tools.tool);
  ImDrawList* list = ImGui::GetWindowDrawList();
  // 1. Brush cursor, while the pointer is over this view (the hovered cell stays when it leaves).
  if (brush_tool && response.hovered && deps.hovered_cell) {
    if (const core::brush::Brush* brush = tools::current_brush(tools)) {
      viewport_helpers::draw_brush_cursor(painter, min, max, vp, deps.hovered_cell->first, deps.hovered_cell->second,
                                          ctx.options.brush_radius, ctx.options.brush_rotation, *brush, map, tools::brush_color(tools, ctx));
    }
  }
  // 2. Axes along the map's edges at its lowest height.
  if (ctx.options.show_axes) {
    const float y = static_cast<float>(ctx.height_range.first);
    axes::draw_straight_axis(painter, vp, min, max, static_cast<float>(map.width), 0.0f, axes::X_COLOUR, "X", y);
    axes::draw_straight_axis(painter, vp, min, max, 0.0f, static_cast<float>(map.depth), axes::Z_COLOUR, "Z", y);
  }
  // 3 – 5.
  draw_ruler(ctx, deps, painter, vp, min, max);
  draw_symmetry(ctx, deps, painter, vp, min, max, brush_tool || tools.tool == Tool::Symmetry);
  // 6, 7.
  const View3dContext context{vp, min, max};
  tools::draw_float_overlay(tools, ctx, painter, context);
  if (tools.tool == Tool::River || tools.tool == Tool::Curve) tools::draw_path_overlay(tools, ctx, painter, context, projector(vp, min, max, ctx.project));
  // 8. The selection's circle follows the pointer (shapes being drawn come with the selection tool).
  const float radius = static_cast<float>(ctx.options.brush_radius);
  if (tools.tool == Tool::Select && !tools::has_float(tools) && select_shape_of(tools.select_shape) == SelectShape::Circle && deps.hovered_cell) {
    selection::draw_ground_circle_3d(list, map, vp, rect, deps.hovered_cell->first, deps.hovered_cell->second, radius,
                                     from_premultiplied(200, 157, 39, 200), 1.5f);
  }
  // 9. Annotation previews.
  if (tools.tool == Tool::Annotation) {
    const core::Rgb c = ctx.options.annotation_color < core::ANNOTATION_PALETTE.size()
                            ? core::ANNOTATION_PALETTE[ctx.options.annotation_color].color
                            : core::Rgb{220, 60, 50};
    if (ctx.options.annotation_shape == 3) {
      for (const Cell& cell : tools::annotation_text_preview_cells(ctx, deps.hovered_cell)) draw_ground_quad(ctx, painter, vp, min, max, cell, with_alpha(c, 150));
    } else if (ctx.options.annotation_shape == 1 && deps.hovered_cell) {
      selection::draw_ground_circle_3d(list, map, vp, rect, deps.hovered_cell->first, deps.hovered_cell->second, radius,
                                       with_alpha(c, 220), 1.5f);
    }
  }
  // 10. The selected area beside the pointer.
  if (tools.tool == Tool::Select && tools::selection_has_cells(ctx) && response.hovered && deps.pointer_pos) {
    const std::string label = tool_overlays::area_label(tools::selection_cell_count(ctx));
    const ImVec2 at((*deps.pointer_pos)[0] + 14.0f, (*deps.pointer_pos)[1] - 14.0f - 6.0f);
    painter.text_left(at, label, 12.0f, kAreaLabel);
  }
  // 11. The selected placed object's handle.
  if (tools.tool == Tool::PlaceObject && tools.placed_selected && *tools.placed_selected < map.placed_objects.size()) {
    const core::PlacedObject& o = map.placed_objects[*tools.placed_selected];
    uint32_t height = 0;
    if (o.schem_idx < map.placed_schematics.size() && map.placed_schematics[o.schem_idx].schematic) {
      height = map.placed_schematics[o.schem_idx].schematic->size[1];
    }
    const view3d::HandleEnds ends = view3d::place_handle(o.x, o.z, core::objects::ground_height(o, map), o.y_offset, height);
    const auto base = viewport_helpers::project_to_screen(vp, min, max, ends.base[0], ends.base[1], ends.base[2]);
    const auto top = viewport_helpers::project_to_screen(vp, min, max, ends.top[0], ends.top[1], ends.top[2]);
    if (base && top) {
      painter.line(*base, *top, kHandleLine, 2.0f);
      painter.circle_fill(*base, 6.0f, kHandleLine);
      painter.circle(*base, 6.0f, IM_COL32_WHITE, 1.5f);
      painter.circle_fill(*top, 6.0f, kHandleTop);
      painter.circle(*top, 6.0f, IM_COL32_WHITE, 1.5f);
    }
  }
  // 12. The tool's icon at the pointer.
  if (tools.tool != Tool::None && response.hovered && deps.pointer_pos) {
    if (const std::optional<ImTextureID> icon = tools_panel::tool_icon(deps.ui_textures, tools.tool)) {
      const ImVec2 p((*deps.pointer_pos)[0], (*deps.pointer_pos)[1]);
      painter.image(*icon, ImVec2(p.x - 12, p.y - 12), ImVec2(p.x + 12, p.y + 12), IM_COL32_WHITE);
    }
  }
  // 13. The spawn marker.
  if ((ctx.options.show_spawn || tools.tool == Tool::SpawnPoint) && map.width > 0 && map.depth > 0) {
    const auto sx = static_cast<int64_t>(std::min<uint64_t>(map.spawn_x, map.width - 1));
    const auto sz = static_cast<int64_t>(std::min<uint64_t>(map.spawn_z, map.depth - 1));
    const float y = viewport_helpers::ground_level(map, sx, sz) + 1.0f;
    const auto at = viewport_helpers::project_to_screen(vp, min, max, static_cast<float>(sx) + 0.5f, y,
                                                        static_cast<float>(sz) + 0.5f);
    if (at) {
      if (const std::optional<ImTextureID> head = view_textures::spawn_head_texture(deps.ui_textures)) {
        painter.image(*head, ImVec2(at->x - 14, at->y - 14), ImVec2(at->x + 14, at->y + 14), IM_COL32_WHITE);
      }
    }
  }
  // 14. The compass.
  if (ctx.options.show_compass) {
    const render::Vec3 eye = deps.orbit_camera.eye();
    const render::Vec3& t = deps.orbit_camera.target;
    std::array<float, 3> f{t[0] - eye[0], t[1] - eye[1], t[2] - eye[2]};
    const float len = std::max(std::hypot(f[0], f[1], f[2]), 1e-6f);
    for (float& v : f) v /= len;
    viewport3d::draw_compass(painter, min, max, f,
                             {ctx.locale.get("compass.n").str(), ctx.locale.get("compass.s").str(),
                              ctx.locale.get("compass.e").str(), ctx.locale.get("compass.w").str()});
  }
}

}  // namespace

// ---- the view -------------------------------------------------------------------------------------

void draw_view(Orbit3dState& state, AppContext& ctx, const ViewDeps& deps) {
  ToolsState& tools = deps.tools;
  // 1. Nothing while a world export holds the project.
  if (deps.export_running || !ctx.project) return;
  // Held until the tools' input: an adoption meanwhile cannot free the map being read.
  std::shared_ptr<const core::TerrainProject> shown = ctx.project;
  const core::TerrainProject& map = *shown;
  // 2. The widget, sensing clicks and drags of every button.
  const ViewResponse response = allocate_terrain_view("view3d");
  widgets::named_item(false, "view3d");
  const ImVec2 min = response.min, max = response.max;
  if (response.hovered) deps.hovered_view = ViewKind::ThreeD;
  // 3. The painter, clipped to the widget, and the pointer.
  ImDrawList* list = ImGui::GetWindowDrawList();
  const std::optional<ImVec2> pointer = open_view_pass(list, response, kViewBackground, deps.pointer_pos);
  if (deps.preparing) {
    draw_view_hint(list, min, max, ctx.locale.get("view.preparing").str());
    list->PopClipRect();
    return;
  }
  ImGuiPainter painter(list);
  const uint64_t W = map.width, D = map.depth;
  InputFrame& input = view_input(deps);
  // 4. Camera drag: pan wins when both share a button.
  if (ctx.keymap.dragged(input, response.dragged, input.mods, kPan)) {
    view3d::pan(deps.orbit_camera, response.drag_delta);
  } else if (ctx.keymap.dragged(input, response.dragged, input.mods, kOrbit)) {
    view3d::orbit(deps.orbit_camera, response.drag_delta);
  }
  // 5. Zoom. ImGui 1.86 reports no pinch or magnification factor, so the pinch share is none.
  if (response.hovered && !tools::handle_brush_wheel(tools, ctx, input)) {
    view3d::zoom(deps.orbit_camera, view3d::zoom_amount(ctx.keymap.zoom_delta(input, kZoomIn, kZoomOut), 1.0f), W, D);
  }
  // 6. The pick, throttled while this view's stroke holds still.
  const render::ScreenRect rect{min.x, min.y, max.x, max.y};
  const bool owned = tools.stroke.active && tools.stroke.view == ViewKind::ThreeD;
  switch (view3d::pick_step(state.pick_at, response.hovered, pointer, owned)) {
    case view3d::PickAction::Keep: break;
    case view3d::PickAction::Clear: deps.hovered_cell.reset(); break;
    case view3d::PickAction::Pick: {
      const render::Ray ray = deps.orbit_camera.ray_through(rect, {pointer->x, pointer->y});
      deps.hovered_cell = render::camera::pick_terrain(map, ray.origin, ray.dir, 6.0f * deps.orbit_camera.distance);
      break;
    }
  }
  // 7.
  const float aspect = std::max((max.x - min.x) / std::max(max.y - min.y, 1e-6f), 0.1f);
  const render::math::Mat4 vp = deps.orbit_camera.view_proj(aspect);
  // 8. A click while a popup is open closes it and ends the pass (the opening click excepted).
  const bool popup_open = tools.clipboard_popup.has_value() || tools.eyedropper_pick.has_value();
  if (view2d::popup_click_closes(popup_open, response.clicked || response.secondary_clicked, tools.eyedropper_guard)) {
    tools.clipboard_popup.reset();
    tools.eyedropper_pick.reset();
    list->PopClipRect();
    return;
  }
  // 9. The tools edit the project in place only while the context alone holds it, so the pass
  // lets go of its own hold first and takes the project again afterwards (a tool may have replaced
  // it): `map` is not read past this point.
  shown.reset();
  dispatch_tool(ctx, deps, response, vp, input);
  // The live preview's project, the graph's sinks applied, is drawn while it exists.
  shown = ctx.preview_project ? ctx.preview_project : std::shared_ptr<const core::TerrainProject>(ctx.project);
  if (!shown) {
    list->PopClipRect();
    return;
  }
  const core::TerrainProject& drawn = *shown;
  // 10. The frame of view 0.
  render::FrameRequest request = view3d::frame_request(
      view3d::FrameInputs{&ctx.options, deps.governor_level, tools.tool, tools::selection_has_cells(ctx)}, deps.orbit_camera, vp);
  request.visibility = deps.visibility;
  request.selection = ctx.selection.mask.get();
  const ImVec2 scale = ImGui::GetIO().DisplayFramebufferScale;
  const auto pw = static_cast<uint32_t>(std::max(1.0f, std::round((max.x - min.x) * scale.x)));
  const auto ph = static_cast<uint32_t>(std::max(1.0f, std::round((max.y - min.y) * scale.y)));
  // The terrain's detail follows the pixels the view has.
  request.focal_px = 0.5f * static_cast<float>(ph) * render::Camera3D::kFocal;
  if (deps.renderer.prepare(drawn, request) && deps.host) deps.host->request_repaint();
  if (deps.render_state) {
    if (state.target.ensure(deps.render_state->device, pw, ph)) {
      list->AddImage(reinterpret_cast<ImTextureID>(state.target.image_id()), min, max);
      deps.paint_queue.push(state.target, render::TerrainCallback::unless_shown(deps.renderer, render::kViewOrbit, state.target),
                            render::gpu::Color{20 / 255.0, 24 / 255.0, 28 / 255.0, 1.0},
                            render::ShownArea{min.x, min.y, max.x, max.y});
    }
  }
  // 11.
  draw_overlays(ctx, deps, painter, response, vp);
  list->PopClipRect();
  hover::draw_hud(drawn, ctx.locale, deps.hovered_cell, list, min, max);
  if (view_bar::draw_bar(ctx, deps.ui_textures, min, max, ViewKind::ThreeD)) recenter(deps.orbit_camera, drawn);
  if (ctx.options.show_tools_overlay) {
    const auto palette = tools_panel::draw_tools_overlay(tools, ctx, deps.ui_textures, min, max, ViewKind::ThreeD);
    tools::draw_tool_options_overlay(tools, ctx, min, max, ViewKind::ThreeD, palette);
  }
}

void draw_ruler(const AppContext& ctx, const ViewDeps& deps, Painter& painter, const render::math::Mat4& vp, ImVec2 min,
                ImVec2 max) {
  const ToolsState& tools = deps.tools;
  const core::TerrainProject& map = *ctx.project;
  std::optional<size_t> hovered;
  if (tools.tool == Tool::Ruler && deps.hovered_cell) hovered = ruler::highlighted(tools.ruler, *deps.hovered_cell);
  const auto screen = [&](const std::optional<Cell>& c) -> std::optional<ImVec2> {
    return c ? ruler::cell_to_screen_3d(vp, min, max, map, c->first, c->second) : std::nullopt;
  };
  for (size_t i = 0; i < tools.ruler.measurements.size(); ++i) {
    const RulerMeasurement& m = tools.ruler.measurements[i];
    const bool hot = hovered == i;
    const ImU32 colour = hot ? kRulerHovered : kRulerFaint;
    const std::optional<ImVec2> a = screen(m.a), b = screen(m.b);
    if (a && b) painter.line(*a, *b, colour, hot ? 2.0f : 1.0f);
    for (const auto& [end, p] : {std::pair{RulerEnd::A, a}, std::pair{RulerEnd::B, b}}) {
      if (!p) continue;
      if (hot) {
        const bool dragged = tools.ruler.drag && tools.ruler.drag->index == i && tools.ruler.drag->end == end;
        ruler::draw_handle(painter, ruler::AMBER, dragged, *p);
      } else {
        painter.circle_fill(*p, 3.0f, colour);
      }
    }
    if (!hot || !a || !b) continue;
    const auto h = [&](const Cell& c) {
      return static_cast<double>(map.height_at(static_cast<uint64_t>(c.first) + static_cast<uint64_t>(c.second) * map.width));
    };
    const double dx = static_cast<double>(m.b->first - m.a->first), dz = static_cast<double>(m.b->second - m.a->second);
    const double dy = h(*m.b) - h(*m.a);
    const double flat = std::sqrt(dx * dx + dz * dz);
    ruler::draw_distance_panel(painter, ImVec2((a->x + b->x) * 0.5f, (a->y + b->y) * 0.5f - 22.0f), flat, dy,
                               std::sqrt(flat * flat + dy * dy));
  }
}

void recenter(render::Camera3D& camera, const core::TerrainProject& project) {
  const float width = static_cast<float>(project.width);
  const float length = static_cast<float>(project.depth);
  camera.yaw = std::numbers::pi_v<float> / 4.0f;
  camera.pitch = 0.6f;
  camera.distance = 1.4f * std::max(width, length);
  camera.target = {width * 0.5f, static_cast<float>(project.water_level), length * 0.5f};
}

}  // namespace quarrend::app::orbit3d
