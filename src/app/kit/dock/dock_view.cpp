// Drawing and handling the dock: layout pass, leaves (tab bar, tab menu, body), separators, tab
// drag and drop, and the dock's floating windows.
//
// Sections: layout · drop logic · hand-tested items · leaves · separators · surfaces.
#include "app/kit/dock/dock_view.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "app/kit/widgets/widgets.hpp"

namespace quarrend::app::dock {
namespace {

constexpr float kCollapseButton = 18.0f;
constexpr Point kEjectedSize{420.0f, 320.0f};

ImVec2 iv(Point p) { return {p.x, p.y}; }
Point pt(ImVec2 v) { return {v.x, v.y}; }

}  // namespace

// ---- layout ---------------------------------------------------------------------------------------------

namespace {

void lay_out_node(Tree& tree, uint64_t i, Rect r, float bar) {
  if (i >= tree.nodes.size()) return;
  Node& node = tree.nodes[i];
  if (Leaf* l = as_leaf(node)) {
    l->rect = r;
    l->viewport = r;
    l->viewport.min.y = std::min(r.max.y, r.min.y + bar);
    return;
  }
  Split* s = as_split(node);
  if (!s) return;
  s->rect = r;
  Rect a = r, b = r;
  if (is_horizontal(node)) {
    const float x = r.min.x + r.width() * s->fraction;
    a.max.x = x;
    b.min.x = x;
  } else {
    const bool first_collapsed = 2 * i + 1 < tree.nodes.size() && is_collapsed(tree.nodes[2 * i + 1]);
    const bool second_collapsed = 2 * i + 2 < tree.nodes.size() && is_collapsed(tree.nodes[2 * i + 2]);
    float y = r.min.y + r.height() * s->fraction;
    if (first_collapsed && !second_collapsed) y = std::min(r.max.y, r.min.y + bar);
    if (second_collapsed && !first_collapsed) y = std::max(r.min.y, r.max.y - bar);
    a.max.y = y;
    b.min.y = y;
  }
  lay_out_node(tree, 2 * i + 1, a, bar);
  lay_out_node(tree, 2 * i + 2, b, bar);
}

}  // namespace

void lay_out(Tree& tree, Rect area, float tab_bar_height) {
  tree.update_collapse_counts();
  lay_out_node(tree, 0, area, tab_bar_height);
}

std::pair<float, float> fraction_range(float length, float limit) {
  if (length <= 0.0f) return {0.0f, 1.0f};
  const float m = std::min(limit / length, 1.0f);
  return {std::min(m, 1.0f - m), std::max(m, 1.0f - m)};
}

// ---- drop logic -------------------------------------------------------------------------------------------

DropZone drop_zone(const Leaf& leaf, Point p) {
  const Rect& body = leaf.viewport;
  if (p.y < body.min.y || body.width() <= 0.0f || body.height() <= 0.0f) return DropZone::Center;
  const float rx = (p.x - body.min.x) / body.width();
  const float ry = (p.y - body.min.y) / body.height();
  // The nearest edge, if the pointer is within a quarter of the body from it.
  const float edges[4] = {rx, 1.0f - rx, ry, 1.0f - ry};
  const DropZone zones[4] = {DropZone::Left, DropZone::Right, DropZone::Above, DropZone::Below};
  size_t best = 0;
  for (size_t k = 1; k < 4; ++k) {
    if (edges[k] < edges[best]) best = k;
  }
  return edges[best] < 0.25f ? zones[best] : DropZone::Center;
}

void move_tab(DockState& dock, const Location& from, uint64_t to_surface, uint64_t to_node, DropZone zone) {
  Tree* src = dock.tree(from.surface);
  Tree* dst = dock.tree(to_surface);
  if (!src || !dst || !src->leaf(from.node) || !dst->leaf(to_node)) return;
  Leaf& source = *src->leaf(from.node);
  if (from.tab >= source.tabs.size()) return;
  const Tab tab = source.tabs[from.tab];
  const bool same_leaf = from.surface == to_surface && from.node == to_node;
  if (zone == DropZone::Center) {
    if (same_leaf) {
      source.active = from.tab;
      dock.set_focus(to_surface, to_node);
      return;
    }
    dst->append(to_node, tab);
    dock.remove(from);
  } else {
    if (same_leaf && source.tabs.size() == 1) return;
    static constexpr Side kSides[] = {Side::Left, Side::Left, Side::Right, Side::Above, Side::Below};
    const auto [old_index, new_index] = dst->split(to_node, kSides[static_cast<size_t>(zone)], 0.5f, {tab});
    (void)new_index;
    Location old = from;
    // The split moved only the target leaf (a leaf has no subtree), so the source moved only if
    // it was that leaf.
    if (same_leaf) old.node = old_index;
    dock.remove(old);
  }
  if (const std::optional<Location> at = dock.find(tab)) dock.set_focus(at->surface, at->node);
}

// ---- hand-tested items --------------------------------------------------------------------------------------

PointerHit pointer_item(ImGuiID id, const Rect& area, const std::vector<Rect>* blocked) {
  ImGuiContext& g = *GImGui;
  ImGuiWindow* window = g.CurrentWindow;
  const Point mouse = pt(g.IO.MousePos);
  bool over = area.contains(mouse) && g.HoveredWindow && g.HoveredWindow->RootWindow == window->RootWindow;
  if (over && blocked) {
    for (const Rect& r : *blocked) {
      if (r.contains(mouse)) over = false;
    }
  }
  PointerHit hit;
  hit.hovered = over && (g.ActiveId == 0 || g.ActiveId == id) && (g.HoveredId == 0 || g.HoveredId == id);
  if (hit.hovered) ImGui::SetHoveredID(id);
  if (hit.hovered && g.IO.MouseClicked[0] && g.ActiveId != id) {
    ImGui::SetActiveID(id, window);
    hit.pressed = true;
    hit.double_clicked = g.IO.MouseDoubleClicked[0];
  }
  if (g.ActiveId == id) {
    if (g.IO.MouseDown[0]) {
      ImGui::KeepAliveID(id);
      hit.held = true;
    } else {
      ImGui::ClearActiveID();
    }
  }
  return hit;
}

// ---- leaves ----------------------------------------------------------------------------------------------------

namespace {

struct SurfaceFrame {
  DockState& dock;
  DockInteraction& interaction;
  const DockStyle& style;
  const DockCallbacks& callbacks;
  std::optional<Location>& eject_request;
};

void draw_collapse_button(Leaf& leaf, const ImRect& bar, const DockStyle& style, const Translations& texts) {
  const ImVec2 size(kCollapseButton, bar.GetHeight());
  ImGui::SetCursorScreenPos(ImVec2(bar.Max.x - size.x, bar.Min.y));
  if (ImGui::InvisibleButton("##collapse", size)) leaf.collapsed = !leaf.collapsed;
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", texts.leaf.minimize_button.c_str());
  const ImVec2 c(bar.Max.x - size.x * 0.5f, bar.Min.y + size.y * 0.5f);
  const ImU32 colour = ImGui::IsItemHovered() ? style.tab_hovered.text : style.tab_inactive.text;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (leaf.collapsed) {
    dl->AddTriangleFilled(ImVec2(c.x - 2, c.y - 4), ImVec2(c.x - 2, c.y + 4), ImVec2(c.x + 3, c.y), colour);
  } else {
    dl->AddTriangleFilled(ImVec2(c.x - 4, c.y - 2), ImVec2(c.x + 4, c.y - 2), ImVec2(c.x, c.y + 3), colour);
  }
}

void draw_tabs(SurfaceFrame& f, uint64_t s, uint64_t n, Leaf& leaf, const ImRect& bar, bool focused) {
  const DockStyle& style = f.style;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImGui::PushClipRect(bar.Min, ImVec2(bar.Max.x - kCollapseButton, bar.Max.y), true);
  float x = bar.Min.x - leaf.scroll;
  for (uint64_t i = 0; i < leaf.tabs.size(); ++i) {
    const Tab tab = leaf.tabs[i];
    const std::string title = f.callbacks.title(tab);
    const float w = ImGui::CalcTextSize(title.c_str()).x + 2.0f * style.tab_padding;
    ImGui::PushID(static_cast<int>(i));
    ImGui::SetCursorScreenPos(ImVec2(x, bar.Min.y));
    ImGui::InvisibleButton("##tab", ImVec2(w, bar.GetHeight()));
    // Named under its title, so that a pointer can be aimed at a tab from outside the frame.
    widgets::named_item(false, title);
    const bool hovered = ImGui::IsItemHovered();
    if (ImGui::IsItemActivated()) {
      leaf.active = i;
      f.dock.set_focus(s, n);
    }
    if (ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left) && !f.interaction.dragged_tab) {
      f.interaction.dragged_tab = Location{s, n, i};
    }
    if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) ImGui::OpenPopup("##tab_menu");
    if (ImGui::BeginPopup("##tab_menu")) {
      if (f.callbacks.context_menu) f.callbacks.context_menu(tab, s, n);
      if (ImGui::MenuItem(f.dock.translations.tab_context_menu.eject_button.c_str())) f.eject_request = Location{s, n, i};
      ImGui::EndPopup();
    }
    ImGui::PopID();
    const bool active = i == leaf.active;
    const TabColors& c = active ? (focused ? style.tab_focused : style.tab_active)
                                : (hovered ? style.tab_hovered : style.tab_inactive);
    const ImVec2 a(x, bar.Min.y), b(x + w, bar.Max.y);
    dl->AddRectFilled(a, b, c.fill, style.tab_rounding);
    if ((style.tab_outline >> IM_COL32_A_SHIFT) != 0) dl->AddRect(a, b, style.tab_outline, style.tab_rounding);
    const float text_y = bar.Min.y + (bar.GetHeight() - ImGui::GetTextLineHeight()) * 0.5f;
    dl->AddText(ImVec2(x + style.tab_padding, text_y), c.text, title.c_str());
    x += w + style.tab_spacing;
  }
  ImGui::PopClipRect();
}

void draw_leaf(SurfaceFrame& f, uint64_t s, Tree& tree, uint64_t n) {
  Leaf& leaf = *tree.leaf(n);
  const DockStyle& style = f.style;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImRect bar(iv(leaf.rect.min), ImVec2(leaf.rect.max.x, leaf.viewport.min.y));
  if (bar.GetWidth() <= 0.0f || bar.GetHeight() <= 0.0f) return;
  ImGui::PushID(static_cast<int>(s));
  ImGui::PushID(static_cast<int>(n));
  dl->AddRectFilled(bar.Min, bar.Max, style.tab_bar_fill, style.tab_bar_rounding);
  if ((style.tab_bar_line >> IM_COL32_A_SHIFT) != 0) {
    dl->AddLine(ImVec2(bar.Min.x, bar.Max.y - 0.5f), ImVec2(bar.Max.x, bar.Max.y - 0.5f), style.tab_bar_line);
  }
  if (leaf.active >= leaf.tabs.size()) leaf.active = leaf.tabs.empty() ? 0 : leaf.tabs.size() - 1;
  const bool focused = f.dock.focused_surface == s && tree.focused_node == n;
  draw_tabs(f, s, n, leaf, bar, focused);
  draw_collapse_button(leaf, bar, style, f.dock.translations);
  const Rect& body = leaf.viewport;
  if (!leaf.collapsed && body.width() > 0.0f && body.height() > 0.0f && !leaf.tabs.empty()) {
    dl->AddRectFilled(iv(body.min), iv(body.max), style.body_fill);
    ImGui::SetCursorScreenPos(iv(body.min));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, style.body_margin);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
    if (ImGui::BeginChild("##body", ImVec2(body.width(), body.height()), false, ImGuiWindowFlags_AlwaysUseWindowPadding)) {
      if (ImGui::IsWindowHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) f.dock.set_focus(s, n);
      f.callbacks.ui(leaf.tabs[leaf.active]);
    }
    ImGui::EndChild();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();
  }
  ImGui::PopID();
  ImGui::PopID();
}

// ---- separators -------------------------------------------------------------------------------------------------

void draw_separator(SurfaceFrame& f, uint64_t s, Tree& tree, uint64_t n) {
  if (2 * n + 2 >= tree.nodes.size()) return;
  const bool horizontal = is_horizontal(tree.nodes[n]);
  Split& split = *as_split(tree.nodes[n]);
  if (!split.rect.finite()) return;
  const bool locked = is_collapsed(tree.nodes[2 * n + 1]) || is_collapsed(tree.nodes[2 * n + 2]);
  const DockStyle& style = f.style;
  const Rect& r = split.rect;
  const float half = (style.separator_width + style.separator_extra) * 0.5f;
  Rect hit = r;
  if (horizontal) {
    const float x = r.min.x + r.width() * split.fraction;
    hit.min.x = x - half;
    hit.max.x = x + half;
  } else {
    const float y = r.min.y + r.height() * split.fraction;
    hit.min.y = y - half;
    hit.max.y = y + half;
  }
  ImGui::PushID(static_cast<int>(s));
  ImGui::PushID(static_cast<int>(n));
  const ImGuiID id = ImGui::GetID("separator");
  ImGui::PopID();
  ImGui::PopID();
  PointerHit h;
  if (!locked) h = pointer_item(id, hit, s == 0 ? &f.interaction.corner_squares : nullptr);
  if (h.held) {
    const Point mouse = pt(ImGui::GetIO().MousePos);
    const float length = horizontal ? r.width() : r.height();
    const float wanted = horizontal ? (mouse.x - r.min.x) / length : (mouse.y - r.min.y) / length;
    const auto [lo, hi] = fraction_range(length, style.separator_limit);
    if (length > 0.0f) split.fraction = std::min(std::max(wanted, lo), hi);
  }
  if (h.hovered || h.held) ImGui::SetMouseCursor(horizontal ? ImGuiMouseCursor_ResizeEW : ImGuiMouseCursor_ResizeNS);
  const ImU32 colour = h.held ? style.separator_dragged : h.hovered ? style.separator_hovered : style.separator_idle;
  const float w = style.separator_width * 0.5f;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (horizontal) {
    const float x = r.min.x + r.width() * split.fraction;
    dl->AddRectFilled(ImVec2(x - w, r.min.y), ImVec2(x + w, r.max.y), colour);
  } else {
    const float y = r.min.y + r.height() * split.fraction;
    dl->AddRectFilled(ImVec2(r.min.x, y - w), ImVec2(r.max.x, y + w), colour);
  }
}

bool reachable(const Tree& tree, uint64_t i) { return i == 0 || as_split(tree.nodes[(i - 1) / 2]) != nullptr; }

void draw_tree(SurfaceFrame& f, uint64_t s, Tree& tree, Rect area) {
  lay_out(tree, area, f.style.tab_bar_height);
  for (uint64_t n = 0; n < tree.nodes.size(); ++n) {
    if (reachable(tree, n) && tree.leaf(n)) draw_leaf(f, s, tree, n);
  }
  for (uint64_t n = 0; n < tree.nodes.size(); ++n) {
    if (reachable(tree, n) && as_split(tree.nodes[n])) draw_separator(f, s, tree, n);
  }
}

// ---- surfaces ---------------------------------------------------------------------------------------------------

// The leaf under the pointer: floating windows first (they lie above the main area), the one
// ImGui shows on top first of all.
std::optional<std::pair<uint64_t, uint64_t>> leaf_under(DockState& dock, Point p) {
  ImGuiWindow* hovered = GImGui->HoveredWindow ? GImGui->HoveredWindow->RootWindow : nullptr;
  for (uint64_t k = dock.surfaces.size(); k-- > 0;) {
    const Tree* t = dock.tree(k);
    if (!t) continue;
    if (k > 0) {
      const auto& w = std::get<WindowSurface>(dock.surfaces[k]).window;
      if (!w.screen_rect || !w.screen_rect->contains(p)) continue;
      const std::string name = "###dock_window_" + std::to_string(k);
      if (hovered && ImGui::FindWindowByName(name.c_str()) != hovered) continue;
    }
    for (uint64_t n = 0; n < t->nodes.size(); ++n) {
      const Leaf* l = t->leaf(n);
      if (l && reachable(*t, n) && l->rect.contains(p)) return std::make_pair(k, n);
    }
  }
  return std::nullopt;
}

Rect zone_rect(const Leaf& leaf, DropZone zone) {
  Rect r = leaf.viewport;
  switch (zone) {
    case DropZone::Center: return leaf.rect;
    case DropZone::Left: r.max.x = r.min.x + r.width() * 0.5f; break;
    case DropZone::Right: r.min.x = r.max.x - r.width() * 0.5f; break;
    case DropZone::Above: r.max.y = r.min.y + r.height() * 0.5f; break;
    case DropZone::Below: r.min.y = r.max.y - r.height() * 0.5f; break;
  }
  return r;
}

void handle_tab_drag(DockState& dock, DockInteraction& in, const DockStyle& style, const DockCallbacks& cb) {
  if (!in.dragged_tab) return;
  const Location from = *in.dragged_tab;
  const Tree* t = dock.tree(from.surface);
  if (!t || !t->leaf(from.node) || from.tab >= t->leaf(from.node)->tabs.size()) {
    in.dragged_tab.reset();
    return;
  }
  const Tab tab = t->leaf(from.node)->tabs[from.tab];
  const Point p = pt(ImGui::GetIO().MousePos);
  const auto target = leaf_under(dock, p);
  if (ImGui::GetIO().MouseDown[0]) {
    ImDrawList* fg = ImGui::GetForegroundDrawList();
    if (target) {
      const Leaf& l = *dock.tree(target->first)->leaf(target->second);
      const Rect z = zone_rect(l, drop_zone(l, p));
      fg->AddRectFilled(iv(z.min), iv(z.max), style.drop_preview);
    }
    fg->AddText(ImVec2(p.x + 12.0f, p.y + 4.0f), style.tab_focused.text, cb.title(tab).c_str());
    return;
  }
  in.dragged_tab.reset();
  if (target) {
    const Leaf& l = *dock.tree(target->first)->leaf(target->second);
    move_tab(dock, from, target->first, target->second, drop_zone(l, p));
  } else if (from.surface == 0) {
    // Dropped where no leaf is (over the menu or status bar, or out of the window): the panel
    // floats in a window of the dock.
    dock.eject(from, p, kEjectedSize);
  }
}

void draw_window_surface(SurfaceFrame& f, uint64_t s) {
  auto& surface = std::get<WindowSurface>(f.dock.surfaces[s]);
  WindowState& w = surface.window;
  if (w.next_position) ImGui::SetNextWindowPos(iv(*w.next_position), ImGuiCond_Always);
  if (w.next_size) ImGui::SetNextWindowSize(iv(*w.next_size), ImGuiCond_Always);
  if (w.is_new) ImGui::SetNextWindowCollapsed(w.minimized, ImGuiCond_Always);
  w.next_position.reset();
  w.next_size.reset();
  w.is_new = false;
  std::string title;
  if (const auto first = surface.tree.first_leaf_or_empty()) {
    if (const Leaf* l = surface.tree.leaf(*first); l && l->active < l->tabs.size()) title = f.callbacks.title(l->tabs[l->active]);
  }
  title += "###dock_window_" + std::to_string(s);
  constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar |
                                      ImGuiWindowFlags_NoScrollWithMouse;
  const bool open = ImGui::Begin(title.c_str(), nullptr, kFlags);
  w.minimized = ImGui::IsWindowCollapsed();
  const ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
  w.screen_rect = Rect{pt(pos), Point{pos.x + size.x, pos.y + size.y}};
  w.dragged = ImGui::IsWindowFocused() && ImGui::IsMouseDragging(ImGuiMouseButton_Left) && !f.interaction.dragged_tab;
  if (open && !w.minimized) {
    const ImVec2 lo = ImGui::GetWindowContentRegionMin(), hi = ImGui::GetWindowContentRegionMax();
    const Rect area{Point{pos.x + lo.x, pos.y + lo.y}, Point{pos.x + hi.x, pos.y + hi.y}};
    draw_tree(f, s, surface.tree, area);
  }
  ImGui::End();
}

}  // namespace

void draw_dock(DockState& dock, DockInteraction& interaction, Rect area, const DockStyle& style,
               const DockCallbacks& callbacks) {
  std::optional<Location> eject_request;
  SurfaceFrame f{dock, interaction, style, callbacks, eject_request};
  Tree& main = dock.main_tree();
  draw_tree(f, 0, main, area);
  if (style.main_border) {
    ImGui::GetWindowDrawList()->AddRect(iv(area.min), iv(area.max), style.separator_idle);
  }
  // Drawing a window may empty another slot (a drop), so windows are visited by index.
  for (uint64_t s = 1; s < dock.surfaces.size(); ++s) {
    if (std::holds_alternative<WindowSurface>(dock.surfaces[s])) draw_window_surface(f, s);
  }
  handle_tab_drag(dock, interaction, style, callbacks);
  if (eject_request) {
    const ImVec2 m = ImGui::GetIO().MousePos;
    dock.eject(*eject_request, Point{m.x, m.y}, kEjectedSize);
  }
}

}  // namespace quarrend::app::dock
