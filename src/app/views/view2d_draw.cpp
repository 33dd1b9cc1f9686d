// The 2D map view and the minimap as the dock draws them: the map rendered by the terrain
// renderer into the view's target and shown as an image, the overlays over it, and the pointer
// turned into zoom, pan, hovered cell, ruler edits and brush strokes. The arithmetic lives in
// view2d.cpp; this file reads the toolkit and the application and carries the answers out.
//
// Sections: shared pieces · 2D view · tool overlays · minimap.
// Interface thread only.
#include <algorithm>
#include <cassert>
#include <chrono>
#include <cmath>
#include <map>
#include <numbers>
#include <string>

#include "app/platform/input_frame.hpp"
#include "app/quarrend_app.hpp"
#include "app/commands/tool_def.hpp"
#include "app/tools/tools_panel.hpp"
#include "app/overlays/image_overlay.hpp"
#include "app/views/axes.hpp"
#include "app/views/tool_overlays.hpp"
#include "app/views/view2d.hpp"
#include "app/views/view_textures.hpp"
#include "app/widgets/widgets.hpp"
#include "core/layers/annotations.hpp"
#include "core/platform/log.hpp"
#include "io/image/decode.hpp"
#include "render/terrain/terrain_callback.hpp"

namespace quarrend::app {
namespace {

// ---- shared pieces ----------------------------------------------------------------------------

constexpr ImU32 kViewBackground = IM_COL32(20, 24, 28, 255);
constexpr float kZoomRate = 0.002f;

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

}  // namespace

InputFrame& QuarrendApp::view_input() {
  if (frame_host) return frame_host->input();
  // Headless callers draw a view without the frame pass: read this frame from the toolkit.
  ImGuiInput probe;
  view_input_fallback = probe.begin_frame();
  view_input_fallback.toolkit = nullptr;
  return view_input_fallback;
}

render::MapFrameRequest QuarrendApp::map_request(uint32_t view, const render::math::Mat4& matrix, float scale,
                                                 bool contours) const {
  render::MapFrameRequest request;
  request.view = view;
  request.view_proj = matrix;
  request.visibility = layer_visibility();
  request.sun = viewport_helpers::sun_direction(options.sun_time, options.sun_azimuth);
  request.lod_2d = view2d::lod_2d(scale);
  request.contour_step = contours && options.show_contours ? static_cast<float>(options.contour_step) : 0.0f;
  request.selection_tint = (tool == tool_no::kSelect || options.show_selection_overlay) && selection_has_cells() ? 1.0f : 0.0f;
  request.billboards = options.object_render != core::ObjectRender::Color;
  request.object_tint = options.object_render != core::ObjectRender::Billboard;
  request.textures = options.show_block_textures;
  return request;
}

// Renders a top-down view into its target and shows it over the rectangle.
void QuarrendApp::show_map_view(render::ViewTarget& target, const render::MapFrameRequest& request, ImVec2 min,
                                ImVec2 max) {
  if (!project) return;
  if (renderer.prepare_map(*project, request) && frame_host) frame_host->request_repaint();
  if (!render_state) return;
  const auto [w, h] = pixel_size(min, max);
  if (!target.ensure(render_state->device, w, h)) return;
  paint_queue.push(target, render::TerrainCallback::of(renderer, request.view));
  ImGui::GetWindowDrawList()->AddImage(reinterpret_cast<ImTextureID>(target.image_id()), min, max);
}

// The spawn marker's picture, made once from the embedded head.
std::optional<ImTextureID> QuarrendApp::spawn_head_texture() {
  if (!ui_textures) return std::nullopt;
  if (const std::optional<render::UiTexture> t = ui_textures->find("spawn_head")) return reinterpret_cast<ImTextureID>(t->id);
  const std::string_view png = view_textures::file("steve.png");
  Result<core::image::Rgba8Image> head = io::image::decode_rgba8(quarrend::as_bytes(png));
  if (!head) return std::nullopt;
  Result<render::UiTexture> t = ui_textures->set("spawn_head", head->width, head->height, head->pixels,
                                                 render::TextureFilter::Nearest);
  if (!t) return std::nullopt;
  return reinterpret_cast<ImTextureID>(t->id);
}

// ---- 2D view ----------------------------------------------------------------------------------

void QuarrendApp::draw_2d_viewport() {
  // 1. Nothing while a world export holds the project.
  if (export_running() || !project) return;
  // 2. The widget.
  const ViewResponse response = allocate_terrain_view("view2d");
  widgets::named_item(false, "view2d");
  const ImVec2 min = response.min, max = response.max;
  if (response.hovered) hovered_view = ViewKind::TwoD;
  // 3. The painter, clipped to the widget; 4. the pointer.
  ImDrawList* list = ImGui::GetWindowDrawList();
  const std::optional<ImVec2> pointer = open_view_pass(list, response, kViewBackground, pointer_pos);
  ImGuiPainter painter(list);
  // 5. Geometry and rendering.
  const uint64_t W = project->width, D = project->depth;
  const view2d::Geometry g = view2d::geometry(min, max, W, D, view2d_zoom, view2d_pan);
  view2d_scale = g.scale;
  view2d_visible_cells = g.visible;
  show_map_view(view2d_target, map_request(render::kViewMap, view2d::map_matrix(g, min, max), g.scale, true), min, max);
  // 6. Overlays.
  draw_map_overlays(painter, g);
  // 7. Zoom, pan and the hovered cell.
  InputFrame& input = view_input();
  if (response.hovered && !handle_brush_wheel()) {
    const float delta = keymap.zoom_delta(input, action("view.zoom_2d_in"), action("view.zoom_2d_out"));
    const view2d::ZoomResult z = view2d::wheel_zoom(min, max, W, D, view2d_zoom, view2d_pan, delta, pointer);
    view2d_zoom = z.zoom;
    view2d_pan = z.pan;
  }
  if (response.dragged && keymap.dragged(input, true, input.mods, action("view.pan_2d"))) {
    view2d_pan[0] += response.drag_delta.x;
    view2d_pan[1] += response.drag_delta.y;
  }
  if (response.hovered && pointer) {
    if (const std::optional<Cell> cell = view2d::hovered_cell(g, W, D, *pointer)) hovered_cell = *cell;
  }
  // 8. Tool overlays.
  draw_tool_overlays_2d(painter, response, g);
  list->PopClipRect();
  // 9. The popup click guard.
  const bool popup_open = clipboard_popup.has_value() || eyedropper_pick.has_value();
  if (view2d::popup_click_closes(popup_open, response.clicked || response.secondary_clicked, eyedropper_guard)) {
    clipboard_popup.reset();
    eyedropper_pick.reset();
    return;
  }
  // 10. Tool input.
  dispatch_tool_2d(response, g, input);
  // 11. Read-out, view bar, tool overlays.
  draw_hover_hud(list, min, max);
  draw_view_bar(min, max, ViewKind::TwoD);
  if (options.show_tools_overlay) {
    draw_tools_overlay(min, max, ViewKind::TwoD);
    draw_tool_options_overlay(min, max, ViewKind::TwoD);
  }
}

void QuarrendApp::draw_map_overlays(Painter& painter, const view2d::Geometry& g) {
  const ImVec2 origin = g.origin, map_max = g.map_max;
  painter.rect(origin, map_max, IM_COL32(120, 120, 120, 255), 1.0f);
  const float spacing = static_cast<float>(options.grid_step) * g.scale;
  if (options.show_grid && spacing >= 6.0f) {
    const ImVec2 vis_min(origin.x + g.visible[0] * g.scale, origin.y + g.visible[1] * g.scale);
    const ImVec2 vis_max(origin.x + g.visible[2] * g.scale, origin.y + g.visible[3] * g.scale);
    const ImU32 colour = IM_COL32(160, 160, 160, 24);
    for (float k = std::max(0.0f, std::ceil((vis_min.x - origin.x) / spacing)); origin.x + k * spacing <= vis_max.x; k += 1.0f)
      painter.line(ImVec2(origin.x + k * spacing, vis_min.y), ImVec2(origin.x + k * spacing, vis_max.y), colour, 1.0f);
    for (float k = std::max(0.0f, std::ceil((vis_min.y - origin.y) / spacing)); origin.y + k * spacing <= vis_max.y; k += 1.0f)
      painter.line(ImVec2(vis_min.x, origin.y + k * spacing), ImVec2(vis_max.x, origin.y + k * spacing), colour, 1.0f);
  }
  if (options.show_axes) axes::draw_axes_2d(painter, origin.x, origin.y, map_max.x, map_max.y);
  if (live_preview && node_preview_texture) {
    painter.image(reinterpret_cast<ImTextureID>(node_preview_texture->id), origin, map_max, IM_COL32_WHITE);
  }
  if (options.show_image_overlays) draw_image_overlays_2d(painter, g);
  // The selected overlay's frame with its handles comes with the overlay tool's floating frame.
  if (options.show_spawn || tool == tool_no::kSpawnPoint) {
    if (const std::optional<ImTextureID> head = spawn_head_texture()) {
      const std::array<float, 2> c = g.transform().cell_centre(static_cast<int64_t>(project->spawn_x),
                                                               static_cast<int64_t>(project->spawn_z));
      const float half = std::clamp(3.0f * g.scale, 16.0f, 48.0f) * 0.5f;
      painter.image(*head, ImVec2(c[0] - half, c[1] - half), ImVec2(c[0] + half, c[1] + half), IM_COL32_WHITE);
    }
  }
}

void QuarrendApp::dispatch_tool_2d(const ViewResponse& response, const view2d::Geometry& g, InputFrame& input) {
  const MapTransform map = g.transform();
  const uint64_t W = project->width, D = project->depth;
  switch (tool) {
    case tool_no::kRuler: {
      RulerInput in;
      in.primary_down = response.primary_down;
      in.contains_pointer = response.contains_pointer;
      in.hovered = response.hovered;
      in.dragged_primary = response.dragged_primary;
      in.secondary_clicked = response.secondary_clicked;
      if (pointer_pos) in.pointer = ImVec2((*pointer_pos)[0], (*pointer_pos)[1]);
      in.hovered_cell = hovered_cell;
      in.map = map;
      ruler::handle_input(ruler, in);
      return;
    }
    case tool_no::kHand:
      if (response.dragged && (keymap.dragged(input, true, input.mods, action("tool.brush_primary")) ||
                               keymap.dragged(input, true, input.mods, action("tool.brush_secondary")))) {
        view2d_pan[0] += response.drag_delta.x;
        view2d_pan[1] += response.drag_delta.y;
      }
      return;
    case tool_no::kSymmetry: {
      const auto at = [&](const std::optional<std::pair<int64_t, int64_t>>& c) -> std::optional<ImVec2> {
        if (!c) return std::nullopt;
        return ruler::cell_to_screen(map, *c);
      };
      handle_symmetry_input(response, at(symmetry.centre), at(symmetry.axis));
      return;
    }
    case tool_no::kRiver:
    case tool_no::kCurve: {
      std::optional<std::array<float, 2>> cell;
      if (response.hovered && pointer_pos) {
        const std::array<float, 2> c = map.cell_at((*pointer_pos)[0], (*pointer_pos)[1]);
        if (c[0] >= 0 && c[1] >= 0 && c[0] < static_cast<float>(W) && c[1] < static_cast<float>(D)) cell = c;
      }
      const CellToScreen to_screen = map_cell_to_screen(map);
      handle_path_input(response, map, to_screen, cell);
      return;
    }
    case tool_no::kSelect:
      if (has_float()) {
        handle_float_input(response, map);
      } else {
        handle_select_input(response, map);
      }
      return;
    case tool_no::kPlaceObject: handle_place_object_input_2d(response, g.origin.x, g.origin.y, g.scale); return;
    case tool_no::kAnnotation: handle_annotation_input(response); return;
    case tool_no::kOverlay: handle_overlay_input_2d(response, g.origin.x, g.origin.y, g.scale); return;
    default: break;
  }
  view2d::StrokeInput in;
  in.primary = keymap.down_loose(input, action("tool.brush_primary"));
  in.secondary = keymap.down_loose(input, action("tool.brush_secondary"));
  in.pressed_on_view = response.held;
  in.dragged = response.dragged;
  in.any_down = response.any_down;
  if (hovered_cell) in.hovered = *hovered_cell;
  in.dt = ImGui::GetIO().DeltaTime;
  const view2d::StrokeActions actions = view2d::stroke_frame(stroke, in, ViewKind::TwoD);
  for (const view2d::Dab& dab : actions.dabs) apply_brush_stroke(dab.cell.first, dab.cell.second, dab.secondary);
  if (actions.finish) finish_stroke();
  if (actions.repaint_soon && frame_host) frame_host->request_repaint_after(std::chrono::milliseconds(1));
}

// ---- tool overlays ----------------------------------------------------------------------------

void QuarrendApp::draw_tool_overlays_2d(Painter& painter, const ViewResponse& response, const view2d::Geometry& g) {
  const MapTransform map = g.transform();
  const bool brush_tool = tool <= tool_no::kSprayCan || tool == tool_no::kErosion || tool == tool_no::kEraser;
  if (brush_tool && hovered_cell) draw_brush_cursor_2d(painter, map, *hovered_cell);
  ruler::draw_measurements_2d(painter, ruler, map, *project, tool == tool_no::kRuler, hovered_cell);
  draw_symmetry_overlay_2d(painter, map, brush_tool);
  if (tool == tool_no::kRiver || tool == tool_no::kCurve) {
    const CellToScreen to_screen = map_cell_to_screen(map);
    draw_path_overlay(painter, map, to_screen);
  }
  if (tool == tool_no::kSelect && !has_float()) draw_selection_preview_2d(painter, map);
  if (tool == tool_no::kAnnotation) draw_annotation_preview_2d(painter, map);
  if (tool == tool_no::kPlaceObject) draw_placed_object_marker_2d(painter, map);
  draw_float_overlay(painter, map);
  if (tool != quarrend::kNoTool && response.hovered && pointer_pos) {
    if (const std::optional<ImTextureID> icon = tools_panel::tool_icon(tool)) {
      const ImVec2 p((*pointer_pos)[0], (*pointer_pos)[1]);
      painter.image(*icon, ImVec2(p.x - 12, p.y - 12), ImVec2(p.x + 12, p.y + 12), IM_COL32_WHITE);
    }
  }
}

void QuarrendApp::draw_brush_cursor_2d(Painter& painter, const MapTransform& map, const Cell& cell) {
  const core::brush::Brush* brush = current_brush();
  if (!brush) return;
  const ImU32 colour = brush_color();
  const view2d::BrushCursorKey key{brush_group_index, brush_index, static_cast<int32_t>(std::lround(options.brush_rotation))};
  const float theta = options.brush_rotation * std::numbers::pi_v<float> / 180.0f;
  const float reach = brush->reach_factor(theta);
  if (!brush_cursor || brush_cursor->key != key) {
    brush_cursor.reset();
    const std::vector<uint8_t> pixels = view2d::brush_cursor_pixels(*brush, theta, colour);
    if (ui_textures) {
      Result<render::UiTexture> t =
          ui_textures->set("brush_cursor", view2d::kBrushCursorSide, view2d::kBrushCursorSide, pixels, render::TextureFilter::Linear);
      if (t) brush_cursor = BrushCursorCache{key, reinterpret_cast<ImTextureID>(t->id)};
    }
  }
  const std::array<float, 2> c = map.cell_centre(cell.first, cell.second);
  const float radius = static_cast<float>(options.brush_radius) * map.points_per_cell;
  const float half = radius * reach;
  if (brush_cursor) painter.image(brush_cursor->texture, ImVec2(c[0] - half, c[1] - half), ImVec2(c[0] + half, c[1] + half), IM_COL32_WHITE);
  painter.circle(ImVec2(c[0], c[1]), radius, scale_premultiplied(colour, 0.75f), 1.5f);
}

void QuarrendApp::draw_image_overlays_2d(Painter& painter, const view2d::Geometry& g) {
  for (ImageOverlay& o : overlays) {
    // A hidden overlay keeps its new picture until it is shown.
    if (!o.placement.visible) continue;
    if (!o.image.pixels.empty() && ui_textures) {
      Result<render::UiTexture> t =
          overlay::upload(*ui_textures, "overlay:" + o.name, o.image, ui_textures->max_texture_side());
      o.image = {};
      if (t) {
        o.texture = *t;
      } else {
        o.texture.reset();
        log::info("[overlay] " + o.name + ": " + t.error().to_string());
      }
    }
    if (!o.texture) continue;
    overlay::paint_quad(painter, reinterpret_cast<ImTextureID>(o.texture->id), o.corners(g.origin.x, g.origin.y, g.scale),
                        1.0f - o.placement.transparency / 100.0f);
  }
}

void QuarrendApp::draw_selection_preview_2d(Painter& painter, const MapTransform& map) {
  // The shape being drawn comes with the selection tools; until then only the hover marks show.
  if (!hovered_cell) return;
  const std::array<float, 2> c = map.cell_centre(hovered_cell->first, hovered_cell->second);
  const bool circle = options.select_shape == 1;
  const float radius = circle ? static_cast<float>(options.brush_radius) * map.points_per_cell : 5.0f;
  painter.circle(ImVec2(c[0], c[1]), radius, IM_COL32(80, 63, 16, 80), 1.5f);
  if (const uint64_t n = selection_cell_count(); n > 0) {
    constexpr float kSize = 11.0f;
    painter.text_left(ImVec2(c[0] + 12.0f, c[1] - 12.0f - kSize / 2), tool_overlays::area_label(n), kSize,
                      IM_COL32(200, 157, 39, 200));
  }
}

void QuarrendApp::draw_annotation_preview_2d(Painter& painter, const MapTransform& map) {
  // Erasing and the shape being drawn come with the annotation tool; the hover marks show now.
  if (!hovered_cell) return;
  const core::Rgb rgb = core::ANNOTATION_PALETTE[std::min<uint64_t>(options.annotation_color, 15)].color;
  const auto at = [&](uint8_t alpha) { return IM_COL32(rgb[0], rgb[1], rgb[2], alpha); };
  const std::array<float, 2> c = map.cell_centre(hovered_cell->first, hovered_cell->second);
  switch (options.annotation_shape) {
    case 3:
      for (const Cell& cell : annotation_text_preview_cells()) {
        const std::array<float, 2> m = map.cell_centre(cell.first, cell.second);
        const float half = map.points_per_cell / 2;
        painter.rect_fill(ImVec2(m[0] - half, m[1] - half), ImVec2(m[0] + half, m[1] + half), at(150));
      }
      return;
    case 1:
      painter.circle(ImVec2(c[0], c[1]), static_cast<float>(options.brush_radius) * map.points_per_cell, at(120), 1.5f);
      return;
    default: painter.circle(ImVec2(c[0], c[1]), 5.0f, at(120), 1.5f); return;
  }
}

void QuarrendApp::draw_placed_object_marker_2d(Painter& painter, const MapTransform& map) {
  if (!selected_object || *selected_object >= project->placed_objects.size()) return;
  const core::PlacedObject& o = project->placed_objects[*selected_object];
  const std::array<float, 2> c = map.cell_centre(o.x, o.z);
  painter.circle_fill(ImVec2(c[0], c[1]), 5.0f, IM_COL32(120, 200, 255, 255));
  painter.circle(ImVec2(c[0], c[1]), 7.0f, IM_COL32_WHITE, 1.5f);
}

void QuarrendApp::draw_symmetry_overlay_2d(Painter& painter, const MapTransform& map, bool brush_tool) {
  if (!symmetry.centre) return;
  const ImU32 line_colour = IM_COL32(255, 200, 50, 70);
  const ImVec2 c = ruler::cell_to_screen(map, *symmetry.centre);
  std::optional<ImVec2> a;
  if (symmetry.axis) {
    a = ruler::cell_to_screen(map, *symmetry.axis);
    ImVec2 d(a->x - c.x, a->y - c.y);
    const float len = std::hypot(d.x, d.y);
    d = len > 0.0f ? ImVec2(d.x / len, d.y / len) : ImVec2(0, 0);
    painter.line(ImVec2(c.x - 4000 * d.x, c.y - 4000 * d.y), ImVec2(a->x + 4000 * d.x, a->y + 4000 * d.y), line_colour, 1.0f);
  }
  if (tool == tool_no::kSymmetry) {
    ruler::draw_handle(painter, ruler::AMBER, symmetry.centre_selected, c);
    if (a) ruler::draw_handle(painter, ruler::AMBER, symmetry.axis_selected, *a);
  } else {
    painter.circle_fill(c, 2.5f, line_colour);
    if (a) painter.circle_fill(*a, 2.5f, line_colour);
  }
  if (!hovered_cell || !(tool == tool_no::kSymmetry || brush_tool)) return;
  const std::vector<SymmetryImage> images = symmetry.images(hovered_cell->first, hovered_cell->second, options.brush_rotation);
  const float radius = static_cast<float>(options.brush_radius) * map.points_per_cell;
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

// ---- minimap ----------------------------------------------------------------------------------

void QuarrendApp::draw_minimap() {
  if (export_running() || !project) return;
  const uint64_t W = project->width, D = project->depth;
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
  show_map_view(minimap_target, map_request(render::kViewMinimap, view2d::minimap_matrix(W, D), s, false), min, max);

  const ImGuiIO& io = ImGui::GetIO();
  const bool held = response.held;
  if (!held) minimap_camera_drag = false;
  const std::optional<ImVec2> pointer = ImGui::IsMousePosValid() ? std::optional<ImVec2>(io.MousePos) : std::nullopt;
  if (held && pointer) {
    const std::array<float, 2> c = view2d::minimap_cell(min, s, W, D, *pointer);
    const ImVec2 marker(fp_camera.position[0] * s + min.x, fp_camera.position[2] * s + min.y);
    if ((fov_placed && std::hypot(marker.x - pointer->x, marker.y - pointer->y) < 8.0f) || minimap_camera_drag) {
      fp_camera.position[0] = c[0];
      fp_camera.position[2] = c[1];
      minimap_camera_drag = true;
    } else if (view2d_visible_cells) {
      view2d_pan = view2d::centre_on(view2d_pan, view2d_scale, *view2d_visible_cells, c);
    }
  }
  if (response.hovered && pointer) {
    const float delta = keymap.zoom_delta(view_input(), action("view.zoom_2d_in"), action("view.zoom_2d_out"));
    const view2d::ZoomResult z =
        view2d::minimap_zoom(view2d_zoom, view2d_pan, view2d_scale, W, D, delta, view2d::minimap_cell(min, s, W, D, *pointer));
    view2d_zoom = z.zoom;
    view2d_pan = z.pan;
  }
  if (view2d_visible_cells) {
    const std::array<float, 4>& v = *view2d_visible_cells;
    if (v[2] > v[0] && v[3] > v[1]) {
      painter.rect(ImVec2(min.x + s * v[0], min.y + s * v[1]), ImVec2(min.x + s * v[2], min.y + s * v[3]), IM_COL32_WHITE, 1.5f);
    }
  }
  if (fov_placed) {
    const ImVec2 m(fp_camera.position[0] * s + min.x, fp_camera.position[2] * s + min.y);
    const ImU32 green = IM_COL32(0, 200, 0, 255);
    painter.circle_fill(m, 4.0f, green);
    painter.circle(m, 4.5f, IM_COL32_WHITE, 1.5f);
    painter.line(m, ImVec2(m.x + 18.0f * std::cos(fp_camera.yaw), m.y + 18.0f * std::sin(fp_camera.yaw)), green, 2.0f);
  }
}

}  // namespace quarrend::app
