// Sections: colours and highlights · ghost · menu entries · the frame loop · the band · the frame menu.
#include "app/panels/nodes_panel/canvas/frames_draw.hpp"

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "app/panels/nodes_panel/frames/frames_ops.hpp"
#include "app/panels/nodes_panel/editing/insert.hpp"
#include "app/panels/nodes_panel/drawing/node_icons.hpp"
#include "app/kit/widgets/icon_buttons.hpp"

namespace quarrend::app::nodes_panel {

namespace {

ImU32 scaled(theme::Color32 c, float k) {
  auto ch = [k](uint8_t v) { return static_cast<int>(std::clamp(std::round(static_cast<float>(v) * k), 0.0f, 255.0f)); };
  return IM_COL32(ch(c.r), ch(c.g), ch(c.b), ch(c.a));
}

void icon(ImDrawList* dl, render::UiTextureStore* store, std::string_view file, ImVec2 min, ImVec2 max, ImU32 tint) {
  if (const widgets::Icon i = node_icon(store, file)) dl->AddImage(*i, min, max, ImVec2(0, 0), ImVec2(1, 1), tint);
}

bool any_released() {
  return ImGui::IsMouseReleased(ImGuiMouseButton_Left) || ImGui::IsMouseReleased(ImGuiMouseButton_Right) ||
         ImGui::IsMouseReleased(ImGuiMouseButton_Middle);
}

}  // namespace

// ---- colours and highlights ---------------------------------------------------------------------

Rgb frame_palette(uint8_t index) {
  static constexpr Rgb kPalette[8] = {{90, 99, 112}, {62, 107, 143}, {59, 125, 99}, {134, 107, 51},
                                      {140, 75, 60}, {110, 69, 132}, {47, 110, 120}, {132, 69, 99}};
  return kPalette[std::min<uint8_t>(index, 7)];
}

Rgb frame_colour(const core::NodeGraph& g, uint32_t frame) {
  const core::Frame* f = g.frame(frame);
  if (!f) return kInertFrame;
  return g.frame_inert(frame) ? kInertFrame : frame_palette(f->color);
}

std::set<uint32_t> highlighted_frames(const core::NodeGraph& g, const NodesUiState& ui,
                                      const std::vector<uint32_t>& band_frames, const PendingCapture& pending,
                                      const FrameMetrics& m) {
  std::set<uint32_t> out(band_frames.begin(), band_frames.end());
  out.insert(pending.frames.begin(), pending.frames.end());
  if (ui.dragged_node) {
    if (auto t = node_drop_target(g, ui.dragged_node->first, m)) out.insert(*t);
  }
  if (ui.dragged_frame) {
    if (auto t = frame_parent_target(g, ui.dragged_frame->first, m)) out.insert(*t);
  }
  return out;
}

// ---- ghost --------------------------------------------------------------------------------------

FrameGhost frame_ghost(const core::NodeGraph& g, uint32_t frame, const FrameMetrics& m, float s) {
  FrameGhost ghost;
  auto scale = [s](const FrameRect& r) { return FrameRect{r.x0 * s, r.y0 * s, r.x1 * s, r.y1 * s}; };
  if (const core::Frame* f = g.frame(frame)) {
    ghost.frame = scale({f->pos[0], f->pos[1], f->pos[0] + f->size[0], f->pos[1] + f->size[1]});
  }
  for (uint32_t n : g.frame_subtree_nodes(frame)) ghost.inner.push_back(scale(node_rect(g, n, m)));
  for (uint32_t d : g.frame_descendants(frame)) ghost.inner.push_back(scale(frame_rect(g, d, m)));
  return ghost;
}

void dashed_rect(ImDrawList* dl, ImVec2 min, ImVec2 max, ImU32 colour, float thickness) {
  constexpr float kDash = 6.0f, kGap = 4.0f;
  auto edge = [&](ImVec2 a, ImVec2 b) {
    const float len = std::hypot(b.x - a.x, b.y - a.y);
    if (!(len > 0.0f)) return;
    const ImVec2 u((b.x - a.x) / len, (b.y - a.y) / len);
    for (float t = 0.0f; t < len; t += kDash + kGap) {
      const float e = std::min(len, t + kDash);
      dl->AddLine(ImVec2(a.x + u.x * t, a.y + u.y * t), ImVec2(a.x + u.x * e, a.y + u.y * e), colour, thickness);
    }
  };
  edge(min, ImVec2(max.x, min.y));
  edge(ImVec2(max.x, min.y), max);
  edge(max, ImVec2(min.x, max.y));
  edge(ImVec2(min.x, max.y), min);
}

void draw_ghost(ImDrawList* dl, const theme::ThemeTokens& tk, const FrameGhost& ghost) {
  const ImVec2 a(ghost.frame.x0, ghost.frame.y0), b(ghost.frame.x1, ghost.frame.y1);
  dl->AddRectFilled(a, b, scaled(tk.accent, 0.07f), 6.0f);
  dashed_rect(dl, a, b, tk.accent_hover.u32(), 1.5f);
  for (const FrameRect& r : ghost.inner) {
    dl->AddRectFilled(ImVec2(r.x0, r.y0), ImVec2(r.x1, r.y1), scaled(tk.bg_raised, 0.45f), 4.0f);
    dl->AddRect(ImVec2(r.x0, r.y0), ImVec2(r.x1, r.y1), scaled(tk.border, 0.6f), 4.0f, 0, 1.0f);
  }
}

// ---- menu entries -------------------------------------------------------------------------------

std::vector<FrameMenuEntry> frame_menu_entries(const core::Frame& f, bool apply_enabled) {
  using A = FrameMenuAction;
  std::vector<FrameMenuEntry> out{
      {A::Rename, "nodes.frame_rename", "edit.svg"},
      f.collapsed ? FrameMenuEntry{A::Collapse, "nodes.expand", "chevron_right.svg"}
                  : FrameMenuEntry{A::Collapse, "nodes.collapse", "chevron_down.svg"},
  };
  if (!f.collapsed) out.push_back({A::Fit, "nodes.frame_fit", "fit_content.svg"});
  out.push_back({A::Colour, "nodes.frame_color", "paint.svg"});
  out.push_back({});
  out.push_back(f.disabled ? FrameMenuEntry{A::Disable, "nodes.enable", "eye_hidden.svg"}
                           : FrameMenuEntry{A::Disable, "nodes.disable", "eye_visible.svg"});
  out.push_back({A::Solo, "nodes.solo", f.solo ? "solo_active.svg" : "solo_inactive.svg"});
  out.push_back({A::Apply, "nodes.frame_apply", "apply.svg", apply_enabled});
  out.push_back({});
  out.push_back({A::FrameSelection, "nodes.frame_around_selection", "select.svg"});
  out.push_back({});
  out.push_back({A::SaveToLibrary, "nodes.frame_to_library", "library.svg"});
  out.push_back({});
  out.push_back({A::Delete, "nodes.frame_delete", "delete.svg"});
  out.push_back({A::DeleteWithNodes, "nodes.frame_delete_nodes", "delete.svg"});
  return out;
}

// ---- the frame loop -----------------------------------------------------------------------------

namespace {

void collapsed_ports(core::NodeGraph& g, uint32_t id, ImVec2 m, ImVec2 M, FrameDrawDeps& d) {
  ImDrawList* dl = d.layer.list();
  const float s = d.s;
  const auto [ins, outs] = g.frame_boundary_types(id);
  const float cy = (m.y + M.y) * 0.5f;
  auto side = [&](const std::vector<core::PortType>& types, float x, bool output) {
    if (types.empty()) return;
    const bool same = std::all_of(types.begin(), types.end(), [&](core::PortType t) { return t == types.front(); });
    dl->AddCircleFilled(ImVec2(x, cy), 5.0f * s, same ? type_colors(types.front()).wire.u32() : d.tk.text_muted.u32());
    if (types.size() < 2) return;
    const std::string count = std::to_string(types.size());
    const float size = 9.5f * s;
    ImFont* font = d.title_font ? d.title_font : ImGui::GetFont();
    const ImVec2 t = font->CalcTextSizeA(size, FLT_MAX, 0.0f, count.c_str());
    const float tx = output ? x + 7.0f * s : x - 7.0f * s - t.x;
    dl->AddText(font, size, ImVec2(tx, cy - 3.0f * s - t.y), d.tk.text_muted.u32(), count.c_str());
  };
  side(ins, m.x, false);
  side(outs, M.x, true);
}

// The title editor over the buffer; Escape first, then Enter or the focus leaving commit it.
void title_editor(core::NodeGraph& g, NodesUiState& ui, ImVec2 a, ImVec2 b, FrameDrawDeps& d) {
  if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) {
    cancel_frame_title(ui);
    return;
  }
  ImGui::SetCursorScreenPos(a);
  if (d.title_font) ImGui::PushFont(d.title_font);
  ImGui::SetNextItemWidth(std::max(b.x - a.x, 1.0f));
  if (!ImGui::IsAnyItemActive()) ImGui::SetKeyboardFocusHere();
  const bool enter = ImGui::InputText("##frame_title_edit", &ui.frame_title_text, ImGuiInputTextFlags_EnterReturnsTrue);
  const bool left = ImGui::IsItemDeactivated();
  if (d.title_font) ImGui::PopFont();
  if (enter || left) commit_frame_title(g, ui);
}

void one_frame(core::NodeGraph& g, NodesUiState& ui, const FrameLayout& l, bool lit, FrameDrawDeps& d,
               const FrameMetrics& m, FramePassOut& out) {
  const core::Frame* f = g.frame(l.id);
  if (!f) return;
  const uint32_t id = f->id;
  const float s = d.s;
  ImDrawList* dl = d.layer.list();
  const ImVec2 a(l.rect.x0, l.rect.y0), b(l.rect.x1, l.rect.y1);
  const bool inert = g.frame_inert(id);
  const Rgb c = inert ? kInertFrame : frame_palette(f->color);
  dl->AddRectFilled(a, b, c.u32(lit ? 90 : 38), 6.0f);
  if (ui.selected_frames.contains(id)) {
    dl->AddRect(a, b, d.tk.accent.u32(), 6.0f, 0, 2.0f);
  } else {
    dl->AddRect(a, b, c.u32(), 6.0f, 0, 1.0f);
  }
  if (lit) dashed_rect(dl, ImVec2(a.x - 2, a.y - 2), ImVec2(b.x + 2, b.y + 2), d.tk.accent_hover.u32(), 2.0f);
  const float band = kFrameBand * s;
  dl->AddRectFilled(a, ImVec2(b.x, a.y + band), c.u32(), 6.0f,
                    f->collapsed ? ImDrawFlags_RoundCornersAll : ImDrawFlags_RoundCornersTop);
  ImGui::PushID(static_cast<int>(id));
  const ImU32 tint = inert ? d.tk.text_muted.u32() : IM_COL32_WHITE;
  // Fold button.
  const ImVec2 fa(a.x + 4 * s, a.y + 4 * s), fb(fa.x + 18 * s, fa.y + 18 * s);
  icon(dl, d.textures, f->collapsed ? "chevron_right.svg" : "chevron_down.svg", ImVec2(fa.x + 3 * s, fa.y + 3 * s),
       ImVec2(fb.x - 3 * s, fb.y - 3 * s), IM_COL32_WHITE);
  const AreaResponse fold = sense_area("frame_fold", fa, fb);
  const bool collapsed = f->collapsed;
  if (collapsed && fold.hovered) out.ghost = frame_ghost(g, id, m, s);
  // Badges, right to left: solo, then disabled.
  float run = 0.0f;
  auto badge = [&](std::string_view file) {
    const float x = b.x - 18 * s - 4 * s - run;
    const float y = a.y + (band - 18 * s) * 0.5f;
    icon(dl, d.textures, file, ImVec2(x + 2 * s, y + 2 * s), ImVec2(x + 16 * s, y + 16 * s), tint);
    run += 18 * s + 2 * s;
  };
  if (f->solo) badge("solo_active.svg");
  if (f->disabled) badge("eye_hidden.svg");
  // Title, or its editor.
  if (ui.editing_frame == id) {
    const float right = run > 0.0f ? run + 4 * s : 0.0f;
    title_editor(g, ui, ImVec2(a.x + 26 * s, a.y), ImVec2(b.x - right - 6 * s, a.y + band), d);
  } else {
    const std::string label =
        collapsed ? f->title + "  (" + std::to_string(g.frame_subtree_nodes(id).size()) + ")" : f->title;
    ImFont* font = d.title_font ? d.title_font : ImGui::GetFont();
    const float size = kFrameLabelSize * s;
    const ImVec2 t = font->CalcTextSizeA(size, FLT_MAX, 0.0f, label.c_str());
    dl->PushClipRect(a, ImVec2(b.x - run, a.y + band), true);
    dl->AddText(font, size, ImVec2(a.x + 26 * s, a.y + 13 * s - t.y * 0.5f), IM_COL32_WHITE, label.c_str());
    dl->PopClipRect();
  }
  if (collapsed) collapsed_ports(g, id, a, b, d);
  // Title band gestures.
  const ImGuiIO& io = ImGui::GetIO();
  const AreaResponse title = sense_area("frame_title", ImVec2(a.x + 22 * s, a.y), ImVec2(b.x, a.y + band));
  if (title.clicked) frame_band_click(ui, id, io.KeyCtrl || io.KeyShift);
  if (title.hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) begin_title_edit(g, ui, id);
  if (title.drag_started) {
    const ImVec2 at = d.layer.press_pos(ImGuiMouseButton_Left);
    frame_drag_start(ui, id, {at.x, at.y}, {a.x, a.y});
  }
  if (title.secondary_clicked && !d.menus_suppressed) out.open_menu = id;
  // The resize grip of an expanded frame.
  bool grip_started = false;
  if (!collapsed) {
    const float k = 14 * s;
    dl->AddTriangleFilled(b, ImVec2(b.x, b.y - k), ImVec2(b.x - k, b.y), c.u32());
    grip_started = sense_area("frame_grip", ImVec2(b.x - k, b.y - k), b).drag_started;
  }
  ImGui::PopID();
  if (fold.clicked) set_frame_collapsed(g, ui, id, !collapsed);
  if (grip_started) frame_resize_start(ui, id);
}

}  // namespace

void draw_frames(core::NodeGraph& g, NodesUiState& ui, const std::vector<FrameLayout>& layouts,
                 const std::set<uint32_t>& highlighted, FrameDrawDeps& d, const FrameMetrics& m, FramePassOut& out) {
  for (const FrameLayout& l : layouts) one_frame(g, ui, l, highlighted.contains(l.id), d, m, out);
  // The gestures in progress follow the pointer whether or not their frame was drawn.
  const std::optional<ImVec2> ptr = d.layer.pointer();
  if (ui.dragged_frame) {
    const uint32_t id = ui.dragged_frame->first;
    if (ptr) frame_drag_update(g, ui, id, {ptr->x, ptr->y}, d.s);
    if (any_released()) frame_drag_end(g, ui, id, m);
  }
  if (ui.resizing_frame) {
    const uint32_t id = *ui.resizing_frame;
    if (const core::Frame* f = g.frame(id); f && ptr) {
      frame_resize_update(g, id, {ptr->x, ptr->y}, {f->pos[0] * d.s, f->pos[1] * d.s}, d.s);
    }
    if (any_released()) frame_resize_end(g, ui, id, m);
  }
}

// ---- the band ---------------------------------------------------------------------------------------

BandTargets band_targets(const core::NodeGraph& g, ImVec2 a, ImVec2 b, const std::vector<WireRecord>& wires,
                         const FrameMetrics& m, float s) {
  const FrameRect band{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  BandTargets out;
  std::set<uint32_t> inside;
  for (const core::Frame& f : g.frames) {
    if (frame_hidden(g, f.id)) continue;
    const FrameRect r = frame_rect(g, f.id, m);
    if (band.contains({r.x0 * s, r.y0 * s}) && band.contains({r.x1 * s, r.y1 * s})) inside.insert(f.id);
  }
  for (const core::Frame& f : g.frames) {
    if (!inside.contains(f.id)) continue;
    const std::vector<uint32_t> up = g.frame_ancestors(f.id);
    if (std::none_of(up.begin(), up.end(), [&](uint32_t x) { return inside.contains(x); })) out.frames.push_back(f.id);
  }
  std::set<uint32_t> covered;
  for (uint32_t f : out.frames) {
    for (uint32_t n : g.frame_subtree_nodes(f)) covered.insert(n);
  }
  std::vector<NodeBox> boxes;
  for (const core::Node& n : g.nodes) {
    if (covered.contains(n.id) || g.collapsing_frame_of(n.id)) continue;
    const FrameRect r = node_rect(g, n.id, m);
    boxes.push_back(NodeBox{n.id, ImVec2(r.x0 * s, r.y0 * s), ImVec2(r.x1 * s, r.y1 * s)});
  }
  // The node and wire rules are those of the band without frames; wires count only when the
  // band took nothing else.
  BandTargets rest = band_targets(a, b, boxes, out.frames.empty() ? wires : std::vector<WireRecord>{});
  out.nodes = std::move(rest.nodes);
  out.wires = std::move(rest.wires);
  return out;
}

// ---- the frame menu -----------------------------------------------------------------------------

bool frame_menu(core::NodeGraph& g, NodesUiState& ui, std::optional<uint32_t> open, FrameDrawDeps& d,
                const FrameMetrics& m, std::optional<uint32_t>& menu_frame, std::optional<CommandRecord>& command,
                const std::function<void()>& frame_selection) {
  if (open) {
    menu_frame = open;
    ImGui::OpenPopup("frame_menu");
  }
  if (!ImGui::BeginPopup("frame_menu")) return false;
  const core::Frame* f = menu_frame ? g.frame(*menu_frame) : nullptr;
  if (!f) {
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return false;
  }
  if (multi_selection(ui)) {
    multi_menu(g, ui, d.locale, d.textures, command);
    ImGui::EndPopup();
    return false;
  }
  const uint32_t id = f->id;
  const core::Frame snapshot = *f;
  const bool apply_enabled = !d.bake_blocked && d.frame_has_sinks && d.frame_has_sinks(id);
  std::optional<FrameMenuAction> fired;
  std::optional<uint8_t> colour;
  for (const FrameMenuEntry& e : frame_menu_entries(snapshot, apply_enabled)) {
    if (e.action == FrameMenuAction::Separator) {
      ImGui::Separator();
      continue;
    }
    const std::string label = d.locale.get(e.key).str();
    if (e.action == FrameMenuAction::Colour) {
      widgets::menu_color_sub(d.textures, label, [&] {
        for (uint8_t i = 0; i < 8; ++i) {
          ImGui::PushID(i);
          const ImVec2 at = ImGui::GetCursorScreenPos();
          if (ImGui::InvisibleButton("swatch", ImVec2(72, 16))) colour = i;
          ImDrawList* dl = ImGui::GetWindowDrawList();
          dl->AddRectFilled(at, ImVec2(at.x + 72, at.y + 16), frame_palette(i).u32(), 3.0f);
          if (std::min<uint8_t>(snapshot.color, 7) == i) {
            dl->AddRect(at, ImVec2(at.x + 72, at.y + 16), d.tk.accent.u32(), 3.0f, 0, 2.0f);
          }
          ImGui::PopID();
        }
      });
      if (colour) ImGui::CloseCurrentPopup();
      continue;
    }
    ImGui::BeginDisabled(!e.enabled);
    if (widgets::named(widgets::menu_button(node_icon(d.textures, e.icon), label), label).clicked) {
      fired = e.action;
      ImGui::CloseCurrentPopup();
    }
    ImGui::EndDisabled();
  }
  ImGui::EndPopup();
  if (colour) set_frame_color(g, id, *colour);
  if (!fired) return false;
  using A = FrameMenuAction;
  switch (*fired) {
    case A::Rename: begin_title_edit(g, ui, id); return false;
    case A::Collapse: set_frame_collapsed(g, ui, id, !snapshot.collapsed); return false;
    case A::Fit: fit_frame(g, id, m); return false;
    case A::Disable: return set_frame_disabled(g, id, !snapshot.disabled);
    case A::Solo: return set_frame_solo(g, id, !snapshot.solo);
    case A::Apply:
      if (d.apply_frame) d.apply_frame(id);
      return false;
    case A::FrameSelection:
      ui.selected_frames.insert(id);
      if (frame_selection) frame_selection();
      return false;
    case A::SaveToLibrary:
      if (d.save_frame_to_library) d.save_frame_to_library(id);
      return false;
    case A::Delete: return delete_frame(g, ui, id);
    case A::DeleteWithNodes: return delete_frame_with_nodes(g, ui, id);
    default: return false;
  }
}

}  // namespace quarrend::app::nodes_panel
