// Sections: view rules · the pass record · node boxes · gestures' ends and the node menu · the
// canvas frame.
#include "app/nodes_panel/canvas.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <set>
#include <string>

#include "app/keymap/action.hpp"
#include "app/nodes_panel/canvas_layer.hpp"
#include "app/nodes_panel/capture.hpp"
#include "app/nodes_panel/catalogue.hpp"
#include "app/nodes_panel/geometry.hpp"
#include "app/nodes_panel/node_history.hpp"
#include "app/nodes_panel/node_icons.hpp"
#include "app/theme/theme.hpp"
#include "app/widgets/icon_buttons.hpp"
#include "app/widgets/widgets.hpp"

namespace quarrend::app::nodes_panel {

// ---- view rules ---------------------------------------------------------------------------------

namespace {
constexpr float kMinZoom = 0.2f;
constexpr float kMaxZoom = 3.0f;
constexpr float kZoomRate = 0.002f;
// The key map counts wheel notches; the zoom rule is written for scroll deltas in points.
constexpr float kWheelPoints = 50.0f;
constexpr float kGridStep = 28.0f;
constexpr float kCaptureScale = 2.0f;
constexpr float kTitleSize = 13.0f;
constexpr float kUnbounded = 1'000'000.0f;
}  // namespace

ImFont* canvas_font(theme::Fonts* fonts, float size, float density) {
  return fonts ? fonts->sized(theme::FontFamily::Proportional, size * density) : nullptr;
}

float draw_scale(float zoom) { return std::clamp(std::round(zoom * 4.0f) * 0.25f, 1.0f, 3.0f); }

void zoom_around(float& zoom, ImVec2& origin, ImVec2 pointer, float delta) {
  const float z = std::min(kMaxZoom, std::max(kMinZoom, zoom * std::exp(kZoomRate * delta)));
  const float k = z / zoom;
  origin = ImVec2(pointer.x - (pointer.x - origin.x) * k, pointer.y - (pointer.y - origin.y) * k);
  zoom = z;
}

void toggle_node_folded(core::NodeGraph& graph, const NodesUiState& ui, uint32_t id) {
  const auto it = std::find_if(graph.nodes.begin(), graph.nodes.end(), [&](const core::Node& n) { return n.id == id; });
  if (it == graph.nodes.end()) return;
  const bool folded = !it->collapsed;
  std::set<uint32_t> targets{id};
  if (ui.selected_nodes.contains(id)) targets.insert(ui.selected_nodes.begin(), ui.selected_nodes.end());
  for (core::Node& n : graph.nodes) {
    if (targets.contains(n.id)) n.collapsed = folded;
  }
}

void move_selection(core::NodeGraph& graph, const NodesUiState& ui, std::array<float, 2> delta,
                    std::optional<uint32_t> extra_node) {
  std::set<uint32_t> nodes(ui.selected_nodes.begin(), ui.selected_nodes.end());
  if (extra_node) nodes.insert(*extra_node);
  for (uint32_t f : ui.selected_frames) {
    for (uint32_t n : graph.frame_subtree_nodes(f)) nodes.insert(n);
  }
  std::set<uint32_t> frames;
  for (uint32_t f : ui.selected_frames) {
    frames.insert(f);
    for (uint32_t d : graph.frame_descendants(f)) frames.insert(d);
  }
  for (core::Node& n : graph.nodes) {
    if (!nodes.contains(n.id)) continue;
    n.pos[0] += delta[0];
    n.pos[1] += delta[1];
  }
  for (core::Frame& f : graph.frames) {
    if (!frames.contains(f.id)) continue;
    f.pos[0] += delta[0];
    f.pos[1] += delta[1];
  }
}

// ---- the pass record ----------------------------------------------------------------------------

namespace {

const Action kZoomIn{InputAction::NodesZoomIn};
const Action kZoomOut{InputAction::NodesZoomOut};
const Action kPan{InputAction::NodesPan};

struct Pass {
  explicit Pass(NodeCanvasDeps& deps) : d(deps) {}
  NodeCanvasDeps& d;
  CanvasLayer layer;
  float s = 1.0f;
  ImVec2 vmin{}, vmax{};
  theme::ThemeTokens tk{};
  ImFont* font = nullptr;     // measures titles for layout, the same at every scale
  ImFont* title_font = nullptr;  // draws them, baked at this pass's title size
  std::optional<uint32_t> open_menu;               // a header's secondary click this frame
  std::optional<std::pair<ImVec2, ImVec2>> ghost;  // unfolded size of a folded node under the pointer

  core::NodeGraph& graph() { return d.ctx.node_graph; }
  std::string title(const core::NodeKind& kind) const { return d.ctx.locale.get(kind.loc_key()).str(); }
  float title_width(const core::NodeKind& kind) const {
    const std::string t = title(kind);
    return font->CalcTextSizeA(kTitleSize, FLT_MAX, 0.0f, t.c_str()).x;
  }
};

ImU32 category_color(const theme::ThemeTokens& tk, size_t category) {
  switch (category) {
    case 0: return tk.hue_slate.u32();
    case 1: return tk.hue_blue.u32();
    case 3: return tk.hue_green.u32();
    default: return tk.hue_purple.u32();
  }
}

const core::Node* find_node(const core::NodeGraph& g, uint32_t id) {
  const auto it = std::find_if(g.nodes.begin(), g.nodes.end(), [&](const core::Node& n) { return n.id == id; });
  return it == g.nodes.end() ? nullptr : &*it;
}
core::Node* find_node(core::NodeGraph& g, uint32_t id) {
  return const_cast<core::Node*>(find_node(static_cast<const core::NodeGraph&>(g), id));
}

bool any_released() {
  return ImGui::IsMouseReleased(ImGuiMouseButton_Left) || ImGui::IsMouseReleased(ImGuiMouseButton_Right) ||
         ImGui::IsMouseReleased(ImGuiMouseButton_Middle);
}

void draw_icon(ImDrawList* dl, render::UiTextureStore* store, std::string_view file, ImVec2 min, ImVec2 max,
               ImU32 tint) {
  if (const widgets::Icon icon = node_icon(store, file)) dl->AddImage(*icon, min, max, ImVec2(0, 0), ImVec2(1, 1), tint);
}

// ---- node boxes ---------------------------------------------------------------------------------

void header_click(NodesUiState& ui, uint32_t id) {
  const ImGuiIO& io = ImGui::GetIO();
  if (!io.KeyCtrl && !io.KeyShift) {
    ui.selected_node = id;
    ui.selected_nodes.clear();
    ui.selected_wires.clear();
    ui.selected_frames.clear();
    return;
  }
  if (ui.selected_nodes.contains(id)) {
    ui.selected_nodes.erase(id);
  } else {
    ui.selected_nodes.insert(id);
    if (ui.selected_node) ui.selected_nodes.insert(*ui.selected_node);
  }
  ui.selected_node.reset();
  if (!ui.selected_nodes.empty()) ui.selected_node = *ui.selected_nodes.begin();
}

void paint_box(Pass& p, const core::Node& n, ImVec2 bmin, ImVec2 bmax) {
  ImDrawList* dl = p.layer.list();
  const float s = p.s;
  const theme::ThemeTokens& tk = p.tk;
  const NodesUiState& ui = p.d.ui;
  const bool off = p.graph().node_disabled(n.id);
  const bool reroute = n.kind.kind() == core::NodeKindIndex::Reroute;
  const ImU32 header = off ? tk.neutral.u32() : category_color(tk, node_category(n.kind));
  const ImU32 tint = off ? tk.text_muted.u32() : IM_COL32_WHITE;
  const float radius =
      reroute ? std::clamp(std::round(std::min(bmax.x - bmin.x, bmax.y - bmin.y) / 2.0f), 0.0f, 255.0f) : 5.0f;
  const ImU32 body = reroute ? header : (off ? tk.bg_panel.u32() : tk.bg_raised.u32());
  dl->AddRectFilled(bmin, bmax, body, radius);
  dl->AddRect(bmin, bmax, tk.border_strong.u32(), radius, 0, 1.0f);
  const bool selected = ui.selected_node == n.id || ui.selected_nodes.contains(n.id);
  if (selected) dl->AddRect(ImVec2(bmin.x - 2, bmin.y - 2), ImVec2(bmax.x + 2, bmax.y + 2), tk.accent.u32(), 7.0f, 0, 2.0f);
  if (reroute) return;
  const float head = kHeaderHeight * s;
  dl->AddRectFilled(bmin, ImVec2(bmax.x, bmin.y + head), header, 5.0f,
                    n.collapsed ? ImDrawFlags_RoundCornersAll : ImDrawFlags_RoundCornersTop);
  const ImVec2 fmin(bmin.x + 8 * s, bmin.y + 4 * s);
  draw_icon(dl, p.d.textures, n.collapsed ? "chevron_right.svg" : "chevron_down.svg",
            ImVec2(fmin.x + 2 * s, fmin.y + 2 * s), ImVec2(fmin.x + 14 * s, fmin.y + 14 * s), tint);
  const std::string title = p.title(n.kind);
  const float size = kTitleSize * s;
  const ImVec2 text = p.title_font->CalcTextSizeA(size, FLT_MAX, 0.0f, title.c_str());
  dl->PushClipRect(bmin, ImVec2(bmax.x, bmin.y + head), true);
  dl->AddText(p.title_font, size, ImVec2(bmin.x + 28 * s, bmin.y + 12 * s - text.y * 0.5f), tint, title.c_str());
  dl->PopClipRect();
  float x = bmax.x - 16 * s;
  const float cy = bmin.y + 12 * s;
  auto state_icon = [&](std::string_view file) {
    draw_icon(dl, p.d.textures, file, ImVec2(x - 6 * s, cy - 6 * s), ImVec2(x + 6 * s, cy + 6 * s),
              file == "solo_active.svg" ? IM_COL32_WHITE : tint);
    x -= 18 * s;
  };
  if (n.solo) state_icon("solo_active.svg");
  if (n.disabled) state_icon("eye_hidden.svg");
}

void box_gestures(Pass& p, core::Node& n, ImVec2 bmin, ImVec2 bmax) {
  NodesUiState& ui = p.d.ui;
  const float s = p.s;
  const bool reroute = n.kind.kind() == core::NodeKindIndex::Reroute;
  const uint32_t id = n.id;
  ImGui::PushID(static_cast<int>(id));
  ImVec2 hmin = bmin, hmax = bmax;
  if (!reroute) {
    const ImVec2 fmin(bmin.x + 8 * s, bmin.y + 4 * s), fmax(fmin.x + 16 * s, fmin.y + 16 * s);
    const AreaResponse fold = sense_area("node_fold", fmin, fmax);
    if (n.collapsed && fold.hovered) {
      const Vec2 full = node_size(n.kind, math_extra_rows(p.graph(), n), n.custom_width, n.custom_height);
      p.ghost = std::pair{bmin, ImVec2(bmin.x + full[0] * s, bmin.y + full[1] * s)};
    }
    hmin = ImVec2(bmin.x + 24 * s, bmin.y);
    hmax = ImVec2(bmax.x, bmin.y + kHeaderHeight * s);
    if (fold.clicked) toggle_node_folded(p.graph(), ui, id);
  }
  const AreaResponse h = sense_area("node_header", hmin, hmax);
  if (reroute && h.hovered) ImGui::SetTooltip("%s", p.title(n.kind).c_str());
  if (h.clicked) header_click(ui, id);
  if (h.drag_started) {
    if (!ui.selected_nodes.contains(id)) {
      ui.selected_nodes.clear();
      ui.selected_frames.clear();
      ui.selected_node = id;
    }
    const ImVec2 at = p.layer.press_pos(ImGuiMouseButton_Left);
    ui.dragged_node = std::pair{id, std::array<float, 2>{at.x - bmin.x, at.y - bmin.y}};
  }
  if (h.secondary_clicked && !ui.panned_with_secondary) p.open_menu = id;
  // The resize handle: a triangle in the bottom-right corner.
  if (const core::Node* now = find_node(p.graph(), id); now && !now->collapsed && !reroute) {
    const float c = 12 * s;
    p.layer.list()->AddTriangleFilled(bmax, ImVec2(bmax.x, bmax.y - c), ImVec2(bmax.x - c, bmax.y), p.tk.text_muted.u32());
    if (sense_area("resize", ImVec2(bmax.x - c, bmax.y - c), bmax).drag_started) ui.resizing_node = id;
  }
  ImGui::PopID();
}

// The dragged node follows the pointer in its own turn, drawn or not: one that left the visible
// rectangle still follows, and the release still ends the drag.
void drag_update(Pass& p, const core::Node& n) {
  NodesUiState& ui = p.d.ui;
  const std::array<float, 2> grab = ui.dragged_node->second;
  if (const std::optional<ImVec2> at = p.layer.pointer()) {
    const std::array<float, 2> delta{(at->x - grab[0]) / p.s - n.pos[0], (at->y - grab[1]) / p.s - n.pos[1]};
    move_selection(p.graph(), ui, delta, n.id);
  }
  if (any_released()) ui.dragged_node.reset();
}

void resize_update(Pass& p, core::Node& n, ImVec2 bmin) {
  NodesUiState& ui = p.d.ui;
  const Vec2 least = node_size(n.kind, math_extra_rows(p.graph(), n), std::nullopt, std::nullopt);
  if (const std::optional<ImVec2> at = p.layer.pointer()) {
    n.custom_width = std::max(least[0], (at->x - bmin.x) / p.s);
    n.custom_height = std::max(least[1], (at->y - bmin.y) / p.s);
  }
  if (!any_released()) return;
  if (n.custom_width && least[0] + 2.0f >= *n.custom_width) n.custom_width.reset();
  if (n.custom_height && least[1] + 2.0f >= *n.custom_height) n.custom_height.reset();
  ui.resizing_node.reset();
}

void node_turn(Pass& p, uint32_t id) {
  core::NodeGraph& g = p.graph();
  if (g.collapsing_frame_of(id)) return;  // drawn as part of its collapsed frame
  core::Node* n = find_node(g, id);
  if (!n) return;
  const Vec2 size = node_size_of(g, *n, [&p](const core::NodeKind& k) { return p.title_width(k); });
  const ImVec2 bmin(n->pos[0] * p.s, n->pos[1] * p.s);
  const ImVec2 bmax(bmin.x + size[0] * p.s, bmin.y + size[1] * p.s);
  const bool visible = bmin.x <= p.vmax.x && bmin.y <= p.vmax.y && bmax.x >= p.vmin.x && bmax.y >= p.vmin.y;
  if (visible) {
    paint_box(p, *n, bmin, bmax);
    box_gestures(p, *n, bmin, bmax);
  }
  n = find_node(g, id);  // a fold may not move nodes, but stay safe against any edit above
  if (!n) return;
  if (p.d.ui.dragged_node && p.d.ui.dragged_node->first == id) drag_update(p, *n);
  if (p.d.ui.resizing_node == id) resize_update(p, *n, bmin);
}

// ---- gestures' ends and the node menu -----------------------------------------------------------

bool is_sink(core::NodeKindIndex k) {
  using K = core::NodeKindIndex;
  switch (k) {
    case K::ApplyMaterial: case K::ApplyCover: case K::ApplyBiome: case K::ApplyObject: case K::ApplyResource:
    case K::ApplyFeature: case K::ApplyCombined: case K::ApplyAnnotation: case K::ApplyHeight: case K::ApplyWater:
    case K::ExportHeightmap: case K::Remove:
      return true;
    default: return false;
  }
}

struct MenuRequests {
  bool solo = false, fold = false, frame_selection = false, remove = false;
};

MenuRequests node_menu_entries(Pass& p, core::Node& n) {
  MenuRequests req;
  AppContext& ctx = p.d.ctx;
  render::UiTextureStore* store = p.d.textures;
  auto t = [&](const char* key) { return ctx.locale.get(key).str(); };
  auto entry = [&](std::string_view icon, const std::string& label) {
    const bool fired = widgets::menu_button(node_icon(store, icon), label).clicked;
    if (fired) ImGui::CloseCurrentPopup();
    return fired;
  };
  if (entry(n.disabled ? "eye_hidden.svg" : "eye_visible.svg", t(n.disabled ? "nodes.enable" : "nodes.disable"))) {
    n.disabled = !n.disabled;
    ctx.node_inputs_changed = true;
  }
  req.solo = entry(n.solo ? "solo_active.svg" : "solo_inactive.svg", t("nodes.solo"));
  if (n.kind.kind() != core::NodeKindIndex::Reroute) {
    req.fold = entry(n.collapsed ? "chevron_right.svg" : "chevron_down.svg",
                     t(n.collapsed ? "nodes.expand" : "nodes.collapse"));
  }
  if (is_sink(n.kind.kind()) && !ctx.node_graph.node_disabled(n.id)) {
    ImGui::BeginDisabled(p.d.bake_running);
    if (entry("apply.svg", t("nodes.apply_single")) && p.d.spawn_bake) p.d.spawn_bake({n.id});
    ImGui::EndDisabled();
  }
  ImGui::Separator();
  req.frame_selection = entry("select.svg", t("nodes.frame_around_selection"));
  ImGui::Separator();
  req.remove = entry("delete.svg", t("nodes.delete"));
  return req;
}

void node_menu(Pass& p) {
  NodesUiState& ui = p.d.ui;
  if (p.open_menu) {
    ui.menu_node = p.open_menu;
    ImGui::OpenPopup("node_menu");
  }
  if (!ImGui::BeginPopup("node_menu")) return;
  core::Node* n = ui.menu_node ? find_node(p.graph(), *ui.menu_node) : nullptr;
  if (!n) {
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return;
  }
  const uint32_t id = n->id;
  const MenuRequests req = node_menu_entries(p, *n);
  ImGui::EndPopup();
  core::NodeGraph& g = p.graph();
  if (req.solo) {
    if (core::Node* m = find_node(g, id)) {
      m->solo = !m->solo;
      if (m->solo) m->disabled = false;
      p.d.ctx.node_inputs_changed = true;
    }
  }
  if (req.fold) toggle_node_folded(g, ui, id);
  // Framing the selection needs the frame services; the node joins the selection it frames.
  if (req.frame_selection) ui.selected_nodes.insert(id);
  if (req.remove) {
    drop_node_textures(ui, id);
    g.remove_node(id);
    ui.selected_nodes.erase(id);
    if (ui.selected_node == id) ui.selected_node.reset();
    p.d.ctx.node_inputs_changed = true;
  }
}

void draw_grid(Pass& p, float zoom) {
  const float g = kGridStep * p.s;
  const float r = p.s / zoom;
  const ImU32 col = p.tk.border.u32();
  ImDrawList* dl = p.layer.list();
  for (float y = g * std::floor(p.vmin.y / g); y < p.vmax.y; y += g) {
    for (float x = g * std::floor(p.vmin.x / g); x < p.vmax.x; x += g) dl->AddCircleFilled(ImVec2(x, y), r, col, 6);
  }
}

}  // namespace

// ---- the canvas frame ----------------------------------------------------------------------------

void draw_node_canvas(NodeCanvasDeps& d) {
  NodesUiState& ui = d.ui;
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  if (avail.x < 1.0f || avail.y < 1.0f) return;
  const ImVec2 rmin = ImGui::GetCursorScreenPos();
  const ImVec2 rmax(rmin.x + avail.x, rmin.y + avail.y);
  if (ui.capture_shapes) {
    CaptureShapes shapes = std::move(*ui.capture_shapes);
    ui.capture_shapes.reset();
    if (d.copy_graph_capture) d.copy_graph_capture(std::move(shapes));
  }
  bool capturing = std::exchange(ui.capture_next_frame, false);

  Pass p(d);
  p.tk = theme::tk();
  p.font = ImGui::GetFont();
  const float title_size = kTitleSize * (capturing ? kCaptureScale : draw_scale(ui.zoom));
  p.title_font = canvas_font(d.fonts, title_size, capturing ? widgets::px_per_point() : 1.0f);
  if (!p.title_font && d.fonts) {
    // Asked for now, baked between this frame and the next: the picture waits for it, so that
    // its text is not a smaller font stretched.
    if (capturing) ui.capture_next_frame = true;
    capturing = false;
    p.title_font = canvas_font(d.fonts, kTitleSize * draw_scale(ui.zoom), 1.0f);
    if (d.request_repaint) d.request_repaint();
  }
  if (!p.title_font) p.title_font = p.font;
  ImGui::BeginChild("nodes_scene", avail, false,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBackground |
                        ImGuiWindowFlags_NoMove);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(rmin, rmax, p.tk.bg_base.u32(), 4.0f);
  const ImGuiIO& io = ImGui::GetIO();
  const bool pointer_known = ImGui::IsMousePosValid();
  const bool pointer_in = pointer_known && io.MousePos.x >= rmin.x && io.MousePos.x <= rmax.x &&
                          io.MousePos.y >= rmin.y && io.MousePos.y <= rmax.y;
  if (pointer_in) ui.canvas_hovered = true;

  // The canvas response: the empty canvas under everything drawn later, which yields the pointer
  // to the items over it.
  ImGui::SetCursorScreenPos(rmin);
  ImGui::InvisibleButton("canvas", avail,
                         ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight |
                             ImGuiButtonFlags_MouseButtonMiddle |
                             static_cast<ImGuiButtonFlags>(ImGuiButtonFlags_AllowItemOverlap));
  ImGui::SetItemAllowOverlap();
  widgets::named_item(false, "nodes_scene");
  const bool canvas_active = ImGui::IsItemActive();
  const bool canvas_dragged = canvas_active && (ImGui::IsMouseDragging(ImGuiMouseButton_Left) ||
                                                ImGui::IsMouseDragging(ImGuiMouseButton_Right) ||
                                                ImGui::IsMouseDragging(ImGuiMouseButton_Middle));

  ImVec2 origin(rmin.x + ui.pan[0], rmin.y + ui.pan[1]);
  if (pointer_in && ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem)) {
    const float delta = d.ctx.keymap.zoom_delta(d.input, kZoomIn, kZoomOut) * kWheelPoints;
    if (delta != 0.0f) zoom_around(ui.zoom, origin, io.MousePos, delta);
  }
  if (!ui.dragged_node && !ui.wire_from_output && !ui.wire_from_input &&
      d.ctx.keymap.dragged(d.input, canvas_dragged, d.input.mods, kPan)) {
    origin = ImVec2(origin.x + io.MouseDelta.x, origin.y + io.MouseDelta.y);
    if (io.MouseDown[ImGuiMouseButton_Right]) ui.panned_with_secondary = true;
  }
  ui.pan = {origin.x - rmin.x, origin.y - rmin.y};

  p.s = capturing ? kCaptureScale : draw_scale(ui.zoom);
  const float k = ui.zoom / p.s;
  const ImVec2 true_vmin((rmin.x - origin.x) / k, (rmin.y - origin.y) / k);
  const ImVec2 true_vmax((rmax.x - origin.x) / k, (rmax.y - origin.y) / k);
  p.vmin = capturing ? ImVec2(-kUnbounded, -kUnbounded) : true_vmin;
  p.vmax = capturing ? ImVec2(kUnbounded, kUnbounded) : true_vmax;
  p.layer.begin(dl, origin, k, p.vmin, p.vmax);
  if (!capturing) draw_grid(p, ui.zoom);

  core::NodeGraph& g = d.ctx.node_graph;
  g.prune_frames();
  g.prune_invalid_inputs();
  std::vector<uint32_t> ids;
  ids.reserve(g.nodes.size());
  for (const core::Node& n : g.nodes) ids.push_back(n.id);
  for (uint32_t id : ids) node_turn(p, id);
  if (p.ghost) {
    ImDrawList* l = p.layer.list();
    l->AddRect(p.ghost->first, p.ghost->second, p.tk.text_muted.u32(), 5.0f, 0, 1.0f);
  }
  if (capturing) {
    ui.capture_shapes = take_scene_shapes(p.layer, true_vmin, true_vmax, p.tk.bg_base.u32());
  }
  p.layer.end();
  node_menu(p);
  ImGui::EndChild();
  if (ui.panned_with_secondary && ImGui::IsMouseReleased(ImGuiMouseButton_Right)) ui.panned_with_secondary = false;
}

}  // namespace quarrend::app::nodes_panel
