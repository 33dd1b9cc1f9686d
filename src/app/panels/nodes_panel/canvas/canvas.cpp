// Sections: view rules · the pass record · node boxes · gestures' ends and the node menu · the
// canvas frame.
#include "app/panels/nodes_panel/canvas/canvas.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <set>
#include <string>

#include "app/kit/keymap/action.hpp"
#include "app/panels/nodes_panel/editing/arrange.hpp"
#include "app/panels/nodes_panel/running/bake.hpp"
#include "app/panels/nodes_panel/body/body.hpp"
#include "app/panels/nodes_panel/drawing/canvas_layer.hpp"
#include "app/panels/nodes_panel/drawing/capture.hpp"
#include "app/panels/nodes_panel/editing/catalogue.hpp"
#include "app/panels/nodes_panel/editing/clipboard.hpp"
#include "app/panels/nodes_panel/canvas/frames_draw.hpp"
#include "app/panels/nodes_panel/frames/frames_ops.hpp"
#include "app/panels/nodes_panel/frames/group_save.hpp"
#include "app/panels/nodes_panel/editing/insert.hpp"
#include "app/panels/nodes_panel/canvas/node_search.hpp"
#include "app/panels/nodes_panel/canvas/ports.hpp"
#include "app/panels/nodes_panel/body/preview_strips.hpp"
#include "app/panels/nodes_panel/canvas/selection.hpp"
#include "app/panels/nodes_panel/canvas/wire_edit.hpp"
#include "app/panels/nodes_panel/canvas/wires.hpp"
#include "app/panels/nodes_panel/editing/geometry.hpp"
#include "app/panels/nodes_panel/editing/node_history.hpp"
#include "app/panels/nodes_panel/body/node_extras.hpp"
#include "app/panels/nodes_panel/drawing/node_icons.hpp"
#include "app/kit/theme/theme.hpp"
#include "app/kit/widgets/icon_buttons.hpp"
#include "app/kit/widgets/widgets.hpp"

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
  PortLists ports;                                 // the ports drawn this pass and the clicks on them
  std::vector<WireRecord> wires;                   // this pass's wire geometry
  std::optional<BandTargets> band;                 // what the band takes, when one was active at the start
  std::vector<uint32_t> delete_list;               // nodes to remove late in the pass
  std::vector<std::pair<ImVec2, ImVec2>> boxes;    // the node boxes drawn this pass
  std::optional<CommandRecord> command;            // the selection menu's pick
  LayerLists layer_lists;                          // the layer pickers' lists, built once per pass
  float density = 1.0f;                            // picture pixels per drawing unit (a capture's)
  bool graph_changed = false;
  std::vector<FrameLayout> frames;                 // this pass's frame records, parents first
  PendingCapture pending;                          // what the dragged or resized frame would take
  FramePassOut frame_out;                          // the frame loop's ghost, menu request, changes

  core::NodeGraph& graph() { return d.ctx.node_graph; }
  Vec2 size_of(const core::Node& n) {
    return node_size_of(graph(), n, [this](const core::NodeKind& k) { return title_width(k); });
  }
  std::string title(const core::NodeKind& kind) const { return d.ctx.locale.get(kind.loc_key()).str(); }
  float title_width(const core::NodeKind& kind) const {
    const std::string t = title(kind);
    return font->CalcTextSizeA(kTitleSize, FLT_MAX, 0.0f, t.c_str()).x;
  }
  // Frames measure nodes and labels as the boxes and titles are drawn.
  FrameMetrics metrics() {
    return FrameMetrics{
        .node_size = [this](const core::NodeGraph& g, const core::Node& n) {
          return node_size_of(g, n, [this](const core::NodeKind& k) { return title_width(k); });
        },
        .label_width = [this](std::string_view text) {
          return font->CalcTextSizeA(kTitleSize, FLT_MAX, 0.0f, text.data(), text.data() + text.size()).x;
        },
    };
  }
};

// A frame around the selection at the point where the menu opened.
void frame_selection(Pass& p) {
  create_frame(p.graph(), p.d.ui, p.d.ui.menu_pos.value_or(Vec2{0.0f, 0.0f}), p.metrics(),
               p.d.ctx.locale.get("nodes.frame_default_title").str());
}

ImU32 category_color(const theme::ThemeTokens& tk, size_t category) {
  switch (category) {
    case 0: return tk.hue_slate.u32();
    case 1: return tk.hue_blue.u32();
    case 3: return tk.hue_green.u32();
    default: return tk.hue_purple.u32();
  }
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
  if (reroute && h.hovered) canvas_tooltip(&p.layer, p.title(n.kind));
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
  if (const core::Node* now = p.graph().node(id); now && !now->collapsed && !reroute) {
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
  if (any_released()) {
    drop_dragged_nodes(p.graph(), ui, n.id, p.metrics());
    ui.dragged_node.reset();
  }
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

// The node's parameter rows, then its threshold bar or curve editor; an edit drops its noise
// preview and marks the graph changed.
void body_and_extras(Pass& p, uint32_t id, ImVec2 bmin, ImVec2 bmax) {
  core::NodeGraph& g = p.graph();
  const core::Node* n = g.node(id);
  if (!n || n->collapsed || n->kind.kind() == core::NodeKindIndex::Reroute) return;
  const uint32_t rows = body_rows(n->kind, math_extra_rows(g, *n));
  bool changed = false;
  if (shows_body(g, *n, bmax.y - bmin.y, p.s)) {
    const auto [body_min, body_max] = body_rect(bmin, bmax, p.s, rows, body_fills_box(n->kind.kind()));
    BodyDeps bd{.ctx = p.d.ctx,
                .ui = p.d.ui,
                .textures = p.d.textures,
                .fonts = p.d.fonts,
                .layer = &p.layer,
                .font_density = p.density,
                .sources = p.d.body_sources};
    changed = edit_node_body(bd, body_min, body_max, id, p.s, p.layer_lists);
  }
  n = g.node(id);
  if (!n) return;
  ExtrasDeps ed{.ui = p.d.ui, .graph = g, .layer = &p.layer, .tk = p.tk};
  const float y_e = extras_top(rows);
  const float height = bmax.y - bmin.y;
  if (n->kind.kind() == core::NodeKindIndex::NoiseZone && (y_e + 30.0f) * p.s < height) {
    changed |= threshold_bar(ed, id, bmin, bmax, p.s, y_e);
  } else if (n->kind.kind() == core::NodeKindIndex::Curve && (y_e + 72.0f) * p.s < height) {
    changed |= curve_editor(ed, id, bmin, bmax, p.s, y_e);
  }
  n = g.node(id);
  StripDeps sd{.ctx = p.d.ctx, .ui = p.d.ui, .textures = p.d.textures};
  if (const std::optional<StripPlan> strip = n ? plan_node_strip(sd, *n, bmin, bmax, p.s, y_e) : std::nullopt) {
    paint_node_strip(*strip, p.d.textures, p.tk, canvas_font(p.d.fonts, 9.0f * p.s, p.density), p.s);
  }
  if (!changed) return;
  NodesUiState& ui = p.d.ui;
  if (const auto it = ui.noise_previews.find(id); it != ui.noise_previews.end()) {
    ui.retired_textures.push_back(it->second.first);
    ui.noise_previews.erase(it);
  }
  p.graph_changed = true;
}

void node_turn(Pass& p, uint32_t id) {
  core::NodeGraph& g = p.graph();
  if (g.collapsing_frame_of(id)) return;  // drawn as part of its collapsed frame
  core::Node* n = g.node(id);
  if (!n) return;
  const Vec2 size = node_size_of(g, *n, [&p](const core::NodeKind& k) { return p.title_width(k); });
  const ImVec2 bmin(n->pos[0] * p.s, n->pos[1] * p.s);
  const ImVec2 bmax(bmin.x + size[0] * p.s, bmin.y + size[1] * p.s);
  const bool visible = bmin.x <= p.vmax.x && bmin.y <= p.vmax.y && bmax.x >= p.vmin.x && bmax.y >= p.vmin.y;
  if (visible) {
    paint_box(p, *n, bmin, bmax);
    p.boxes.emplace_back(bmin, bmax);
    // The ports are shown over everything else of their node (body, extras, resize handle), so the
    // handle never hides the lowest output's dot; they are still handled first, so that they take
    // the pointer before the header and the handle they overlap: a drag from a port draws a wire.
    // ImGui hands the pointer to the first item submitted, whatever the drawing order, so the
    // ports go to a channel that is drawn last.
    ImDrawList* dl = p.layer.list();
    ImDrawListSplitter over;
    over.Split(dl, 2);
    over.SetCurrentChannel(dl, 1);
    PortDrawing pd{.dl = dl, .locale = &p.d.ctx.locale, .tk = p.tk, .s = p.s, .font = p.title_font, .layer = &p.layer};
    draw_node_ports(pd, g, *n, bmin, bmax, p.d.ui, p.ports);
    over.SetCurrentChannel(dl, 0);
    box_gestures(p, *n, bmin, bmax);
    body_and_extras(p, id, bmin, bmax);
    over.Merge(dl);
  }
  n = g.node(id);  // a fold may not move nodes, but stay safe against any edit above
  if (!n) return;
  if (p.d.ui.dragged_node && p.d.ui.dragged_node->first == id) drag_update(p, *n);
  if (p.d.ui.resizing_node == id) resize_update(p, *n, bmin);
}

// ---- gestures' ends and the node menu -----------------------------------------------------------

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
  if (n.kind.is_sink() && !ctx.node_graph.node_disabled(n.id)) {
    ImGui::BeginDisabled(p.d.bake_blocked);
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
  core::Node* n = ui.menu_node ? p.graph().node(*ui.menu_node) : nullptr;
  if (!n) {
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return;
  }
  const uint32_t id = n->id;
  if (multi_selection(ui)) {
    multi_menu(p.graph(), ui, p.d.ctx.locale, p.d.textures, p.command);
    ImGui::EndPopup();
    return;
  }
  const MenuRequests req = node_menu_entries(p, *n);
  ImGui::EndPopup();
  core::NodeGraph& g = p.graph();
  if (req.solo) {
    if (core::Node* m = g.node(id)) {
      m->solo = !m->solo;
      if (m->solo) m->disabled = false;
      p.d.ctx.node_inputs_changed = true;
    }
  }
  if (req.fold) toggle_node_folded(g, ui, id);
  // The node joins the selection it frames; the frame starts at the node.
  if (req.frame_selection) {
    ui.selected_nodes.insert(id);
    if (const core::Node* m = g.node(id)) {
      create_frame(g, ui, m->pos, p.metrics(), p.d.ctx.locale.get("nodes.frame_default_title").str());
    }
  }
  if (req.remove) p.delete_list.push_back(id);
}

// ---- wires, menus and the selection -----------------------------------------------------------

bool none_in_progress(const NodesUiState& ui) {
  return !ui.dragged_node && !ui.wire_from_output && !ui.wire_from_input && !ui.resizing_node && !ui.dragged_frame &&
         !ui.resizing_frame && !ui.dragged_threshold && !ui.dragged_curve_point && !ui.suggest_popup;
}

// Whether a point (drawing coordinates) lies on a node box: the box, not the canvas, has it.
bool on_a_box(const Pass& p, ImVec2 q) {
  return std::any_of(p.boxes.begin(), p.boxes.end(), [&](const auto& b) {
    return q.x >= b.first.x && q.x <= b.second.x && q.y >= b.first.y && q.y <= b.second.y;
  });
}

bool key_pressed(ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), false); }

std::optional<unsigned __int128> wall_nanos(const AppContext& ctx) {
  return ctx.services ? ctx.services->unix_nanos() : std::nullopt;
}

// Before anything is drawn: the wire geometry and what an active band takes.
void prepare_wires(Pass& p) {
  NodesUiState& ui = p.d.ui;
  core::NodeGraph& g = p.graph();
  auto frame_rect = [&p](uint32_t f) -> std::optional<std::pair<ImVec2, ImVec2>> {
    for (const FrameLayout& l : p.frames) {
      if (l.id == f) return std::pair{ImVec2(l.rect.x0, l.rect.y0), ImVec2(l.rect.x1, l.rect.y1)};
    }
    return std::nullopt;
  };
  p.wires = wire_geometry(g, ui, WireLayout{.s = p.s, .node_size = [&p](const core::Node& n) { return p.size_of(n); },
                                            .frame_rect = frame_rect});
  if (!ui.box_select_start) return;
  const ImVec2 start((*ui.box_select_start)[0], (*ui.box_select_start)[1]);
  p.band = band_targets(g, start, p.layer.pointer().value_or(start), p.wires, p.metrics(), p.s);
}

// After the node loop, inside the layer: cancel, rubber wire, release; band start and drawing.
std::optional<core::Connection> wire_and_band_gestures(Pass& p, bool canvas_drag_started, float zoom) {
  NodesUiState& ui = p.d.ui;
  const std::optional<ImVec2> ptr = p.layer.pointer();
  const float radius = kSnapPoints * p.s / std::max(zoom, 0.01f);
  cancel_wire_drag(ui, ImGui::IsMouseClicked(ImGuiMouseButton_Right), key_pressed(ImGuiKey_Escape));
  RubberWire rw{.dl = p.layer.list(),
                .wire = p.tk.accent_hover.u32(),
                .ring = p.tk.accent.u32(),
                .s = p.s,
                .radius = radius,
                .node_size = [&p](const core::Node& n) { return p.size_of(n); }};
  draw_rubber_wire(rw, p.graph(), ui, p.ports, ptr);
  std::optional<core::Connection> pending;
  if ((ui.wire_from_output || ui.wire_from_input) && any_released()) {
    pending = release_wire_drag(ui, p.ports, ptr, radius);
  }
  if (canvas_drag_started && ImGui::IsMouseDown(ImGuiMouseButton_Left) && none_in_progress(ui) &&
      !ui.box_select_start && ptr && !on_a_box(p, p.layer.press_pos(ImGuiMouseButton_Left))) {
    ui.box_select_start = std::array<float, 2>{ptr->x, ptr->y};
  }
  if (p.band) {
    const ImVec2 a((*ui.box_select_start)[0], (*ui.box_select_start)[1]);
    const ImVec2 b = ptr.value_or(a);
    const ImVec2 lo(std::min(a.x, b.x), std::min(a.y, b.y)), hi(std::max(a.x, b.x), std::max(a.y, b.y));
    const theme::Color32 c = p.tk.accent;
    auto tenth = [](uint8_t v) { return static_cast<int>(std::clamp(std::floor(v * 0.1f + 0.5f), 0.0f, 255.0f)); };
    p.layer.list()->AddRectFilled(lo, hi, IM_COL32(tenth(c.r), tenth(c.g), tenth(c.b), tenth(c.a)));
    p.layer.list()->AddRect(lo, hi, c.u32(), 0.0f, 0, p.s / std::max(zoom, 0.01f));
    if (p.d.request_repaint) p.d.request_repaint();
  }
  return pending;
}

NodeSearch searcher(Pass& p) { return NodeSearch{p.d.ctx.locale, p.d.ui.search_text, p.d.input}; }

void canvas_menu(Pass& p, bool open) {
  NodesUiState& ui = p.d.ui;
  AppContext& ctx = p.d.ctx;
  if (open) ImGui::OpenPopup("canvas_menu");
  if (!ImGui::BeginPopup("canvas_menu")) return;
  ImGui::Dummy(ImVec2(180, 0));
  if (multi_selection(ui)) {
    multi_menu(p.graph(), ui, ctx.locale, p.d.textures, p.command);
    ImGui::EndPopup();
    return;
  }
  bool frame = false;
  auto t = [&](const char* key) { return ctx.locale.get(key).str(); };
  const std::optional<core::Connection> candidate = insertion_candidate(ui);
  if (candidate) {
    ImGui::TextUnformatted(t("nodes.insert_on_wire").c_str());
  } else {
    const bool any = ui.selected_node || !ui.selected_nodes.empty() || !ui.selected_frames.empty();
    if (widgets::menu_button(node_icon(p.d.textures, "select.svg"),
                             t(any ? "nodes.frame_around_selection" : "nodes.frame_new"))
            .clicked) {
      frame = true;
      ImGui::CloseCurrentPopup();
    }
    if (widgets::menu_button(node_icon(p.d.textures, "clipboard_export.svg"), t("nodes.capture_graph")).clicked) {
      ui.capture_next_frame = true;
      if (p.d.request_repaint) p.d.request_repaint();
      ImGui::CloseCurrentPopup();
    }
    if (widgets::menu_button(node_icon(p.d.textures, "arrange.svg"), t("nodes.arrange")).clicked) {
      arrange::auto_arrange_nodes(p.graph());
      ctx.dirty = true;
      ImGui::CloseCurrentPopup();
    }
  }
  ImGui::Separator();
  NodeSearch ns = searcher(p);
  const std::vector<bool> flags = canvas_menu_flags(p.graph(), ui, all_node_defaults());
  if (std::optional<core::NodeKind> kind = node_search_panel(ns, "ctx_menu", flags, 360.0f)) {
    add_from_canvas_menu(p.graph(), ui, fresh_kind(std::move(*kind), wall_nanos(ctx)),
                         ui.menu_pos.value_or(std::array<float, 2>{0.0f, 0.0f}));
    p.graph_changed = true;
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
  if (frame) frame_selection(p);
}

void suggest_popup(Pass& p) {
  NodesUiState& ui = p.d.ui;
  if (!ui.suggest_popup) return;
  const ImVec2 at = p.layer.to_screen(ImVec2(ui.suggest_popup->position[0], ui.suggest_popup->position[1]));
  ImGui::SetNextWindowPos(at);
  ImGui::SetNextWindowSizeConstraints(ImVec2(160, 0), ImVec2(200, FLT_MAX));
  ImGui::Begin("##nodes_scene_suggest_popup", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoMove);
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  NodeSearch ns = searcher(p);
  const std::vector<bool> flags = suggestion_flags(p.graph(), *ui.suggest_popup, all_node_defaults());
  std::optional<core::NodeKind> kind = node_search_panel(ns, "suggest", flags, 320.0f);
  const ImRect rect = ImGui::GetCurrentWindow()->Rect();
  ImGui::End();
  const ImGuiIO& io = ImGui::GetIO();
  if (key_pressed(ImGuiKey_Escape)) {
    ui.suggest_popup.reset();
  } else if ((ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !rect.Contains(io.MousePos)) || !ImGui::IsMousePosValid()) {
    ui.suggest_popup.reset();
  } else if (kind) {
    add_from_suggestion(p.graph(), *ui.suggest_popup, fresh_kind(std::move(*kind), wall_nanos(p.d.ctx)), p.s);
    p.graph_changed = true;
    ui.suggest_popup.reset();
  }
}

// After the layer: menus, popups, band release, clicks, keys, clipboard and the queued edits.
void selection_steps(Pass& p, bool secondary_click, bool primary_click, std::optional<core::Connection> pending) {
  NodesUiState& ui = p.d.ui;
  AppContext& ctx = p.d.ctx;
  core::NodeGraph& g = p.graph();
  const ImGuiIO& io = ImGui::GetIO();
  const std::optional<ImVec2> ptr = p.layer.pointer();
  const bool opens = secondary_click && !ui.panned_with_secondary;
  if (opens && ptr) ui.menu_pos = std::array<float, 2>{ptr->x / p.s, ptr->y / p.s};
  node_menu(p);
  canvas_menu(p, opens);
  suggest_popup(p);
  const bool additive = io.KeyCtrl || io.KeyShift;
  if (p.band && any_released()) release_band(ui, *p.band, additive);
  if (primary_click && !ui.suggest_popup && !(ptr && on_a_box(p, *ptr))) {
    std::optional<core::Connection> hit;
    if (ptr) {
      if (const auto i = hit_wire(p.wires, *ptr, 8.0f * p.s / std::max(ui.zoom, 0.01f))) hit = p.wires[*i].c;
    }
    canvas_click(ui, hit, additive);
  }
  if (ui.add_node_request) {
    ui.add_node_request = false;
    const ImVec2 at = ptr.value_or(ImVec2((p.vmin.x + p.vmax.x) * 0.5f, (p.vmin.y + p.vmax.y) * 0.5f));
    ui.suggest_popup = SuggestPopup{{at.x, at.y}, std::nullopt, std::nullopt};
  }
  const bool typing = io.WantTextInput;
  if (!typing && ctx.keymap.pressed(p.d.input, Action{InputAction::NodesDelete})) {
    bool changed = false;
    for (uint32_t id : delete_selection(g, ui, changed)) p.delete_list.push_back(id);
    p.graph_changed |= changed;
  }
  // Copy and paste in a focused text field edit its text, not the graph.
  if (ui.canvas_hovered_prev && !typing) {
    const ClipboardShortcuts sc = nodes_clipboard_shortcuts(p.d.input);
    if (sc.copy) copy_nodes_to_clipboard(ctx, ui, p.d.set_clipboard_text);
    if (sc.paste) {
      PasteAnchor anchor;
      if (ptr && ptr->x >= p.vmin.x && ptr->x <= p.vmax.x && ptr->y >= p.vmin.y && ptr->y <= p.vmax.y) {
        anchor.pointer = std::array<float, 2>{ptr->x / p.s, ptr->y / p.s};
      }
      p.graph_changed |= paste_nodes_from_text(ctx, ui, *sc.paste, anchor);
    }
  }
  if (p.command && p.command->command == SelectionCommand::Frame) {
    frame_selection(p);
  } else if (p.command) {
    p.graph_changed |= run_selection_command(g, ui, *p.command);
  }
  p.graph_changed |= carry_out_delete_list(g, ui, p.delete_list);
  p.graph_changed |= carry_out_disconnects(g, ui, p.ports);
  // A refused wire says why: a drop that silently does nothing reads as a missed target.
  const std::optional<std::string> refusal = pending ? refused_wire_text(g, *pending, ctx.locale) : std::nullopt;
  if (apply_pending_connection(g, ui, pending)) {
    p.graph_changed = true;
  } else if (refusal) {
    ctx.set_status(*refusal);
  }
  if (p.graph_changed) ctx.node_inputs_changed = true;
  if ((ui.wire_from_output || ui.wire_from_input) && p.d.request_repaint) p.d.request_repaint();
}

void apply_frame(Pass& p, uint32_t f) {
  if (!p.d.bake_blocked) bake_frame(p.d.ctx, f);
}
bool frame_has_sinks(Pass& p, uint32_t f) { return !frame_sinks(p.graph(), f).empty(); }
void save_frame(Pass& p, uint32_t f) {
  const core::TerrainProject* project = p.d.ctx.project.get();
  // The library popup's scan no longer lists every group once this one is written.
  LibraryState& lib = p.d.ui.library;
  save_frame_to_library(
      p.d.ctx, f, [project](core::LayerCat c) { return project_layer_choices(project, c); },
      [&lib] { lib.entries.reset(); });
}

FrameDrawDeps frame_deps(Pass& p) {
  return FrameDrawDeps{.layer = p.layer,
                       .tk = p.tk,
                       .s = p.s,
                       .title_font = p.title_font,
                       .locale = p.d.ctx.locale,
                       .textures = p.d.textures,
                       .bake_blocked = p.d.bake_blocked,
                       .menus_suppressed = p.d.ui.panned_with_secondary,
                       .apply_frame = [&p](uint32_t f) { apply_frame(p, f); },
                       .frame_has_sinks = [&p](uint32_t f) { return frame_has_sinks(p, f); },
                       .save_frame_to_library = [&p](uint32_t f) { save_frame(p, f); }};
}

// Nodes the dragged or resized frame would take, outlined like a band's.
void highlight_captured_nodes(Pass& p) {
  for (uint32_t id : p.pending.nodes) {
    const core::Node* n = p.graph().node(id);
    if (!n || p.graph().collapsing_frame_of(id)) continue;
    const Vec2 size = p.size_of(*n);
    const ImVec2 a(n->pos[0] * p.s - 2, n->pos[1] * p.s - 2), b(a.x + size[0] * p.s + 4, a.y + size[1] * p.s + 4);
    dashed_rect(p.layer.list(), a, b, p.tk.accent_hover.u32(), 2.0f);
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
  // The bodies' rows are text too: a capture waits for their font as well.
  const bool rows_font = !capturing || canvas_font(d.fonts, body_font_size(kCaptureScale), widgets::px_per_point());
  if ((!p.title_font || !rows_font) && d.fonts) {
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
  // Clicks are releases without a drag; a drag from empty canvas with the primary button starts a band.
  const bool canvas_hovered = ImGui::IsItemHovered();
  const float slop = io.MouseDragThreshold * io.MouseDragThreshold;
  const bool canvas_primary = canvas_hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Left) &&
                              io.MouseDragMaxDistanceSqr[ImGuiMouseButton_Left] < slop;
  const bool canvas_secondary = canvas_hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Right) &&
                                io.MouseDragMaxDistanceSqr[ImGuiMouseButton_Right] < slop;
  const bool canvas_drag_started = canvas_active && ImGui::IsMouseDragging(ImGuiMouseButton_Left);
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
  p.density = capturing ? widgets::px_per_point() : 1.0f;
  const float k = ui.zoom / p.s;
  const ImVec2 true_vmin((rmin.x - origin.x) / k, (rmin.y - origin.y) / k);
  const ImVec2 true_vmax((rmax.x - origin.x) / k, (rmax.y - origin.y) / k);
  p.vmin = capturing ? ImVec2(-kUnbounded, -kUnbounded) : true_vmin;
  p.vmax = capturing ? ImVec2(kUnbounded, kUnbounded) : true_vmax;
  p.layer.begin(dl, origin, k, p.vmin, p.vmax);
  p.layer_lists = build_layer_lists(d.ctx.project.get());
  if (!capturing) draw_grid(p, ui.zoom);

  core::NodeGraph& g = d.ctx.node_graph;
  g.prune_frames();
  g.prune_invalid_inputs();
  std::vector<uint32_t> ids;
  ids.reserve(g.nodes.size());
  for (const core::Node& n : g.nodes) ids.push_back(n.id);
  const FrameMetrics metrics = p.metrics();
  sync_frame_bounds(g, ui, metrics);
  p.frames = frame_layouts(g, metrics, p.s);
  prepare_wires(p);
  p.pending = pending_capture(g, ui, metrics);
  {
    FrameDrawDeps fd = frame_deps(p);
    const std::set<uint32_t> lit =
        highlighted_frames(g, ui, p.band ? p.band->frames : std::vector<uint32_t>{}, p.pending, metrics);
    draw_frames(g, ui, p.frames, lit, fd, metrics, p.frame_out);
  }
  draw_wires(p.layer.list(), p.wires, g, ui, p.band ? p.band->wires : std::vector<core::Connection>{}, p.tk, p.s);
  for (uint32_t id : ids) node_turn(p, id);
  highlight_captured_nodes(p);
  if (p.ghost) {
    ImDrawList* l = p.layer.list();
    l->AddRect(p.ghost->first, p.ghost->second, p.tk.text_muted.u32(), 5.0f, 0, 1.0f);
  }
  if (p.frame_out.ghost) draw_ghost(p.layer.list(), p.tk, *p.frame_out.ghost);
  const std::optional<core::Connection> pending = wire_and_band_gestures(p, canvas_drag_started, ui.zoom);
  if (capturing) {
    ui.capture_shapes = take_scene_shapes(p.layer, true_vmin, true_vmax, p.tk.bg_base.u32());
  }
  p.layer.end();
  {
    // The frame whose menu is open lives with the popup, in the canvas window's storage.
    ImGuiStorage* store = ImGui::GetStateStorage();
    const ImGuiID key = ImGui::GetID("frame_menu_frame");
    std::optional<uint32_t> menu_frame;
    if (const int v = store->GetInt(key, 0); v > 0) menu_frame = static_cast<uint32_t>(v - 1);
    FrameDrawDeps fd = frame_deps(p);
    p.frame_out.changed |= frame_menu(g, ui, p.frame_out.open_menu, fd, metrics, menu_frame, p.command,
                                      [&p] { frame_selection(p); });
    store->SetInt(key, menu_frame && *menu_frame < 0x7fffffffu ? static_cast<int>(*menu_frame) + 1 : 0);
  }
  if (p.frame_out.changed) d.ctx.node_inputs_changed = true;
  selection_steps(p, canvas_secondary, canvas_primary, pending);
  sync_frame_bounds(g, ui, metrics);
  ImGui::EndChild();
  if (ui.panned_with_secondary && ImGui::IsMouseReleased(ImGuiMouseButton_Right)) ui.panned_with_secondary = false;
}

}  // namespace quarrend::app::nodes_panel
