// Corner handles of the main dock area.
#include "app/kit/dock/dock_corners.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace quarrend::app::dock_corners {

std::vector<Sep> collect(const dock::Tree& tree) {
  std::vector<Sep> out;
  for (uint64_t i = 0; i < tree.nodes.size(); ++i) {
    const dock::Split* s = dock::as_split(tree.nodes[i]);
    if (!s || s->fully_collapsed) continue;
    if (2 * i + 2 >= tree.nodes.size()) continue;
    if (dock::is_collapsed(tree.nodes[2 * i + 1]) || dock::is_collapsed(tree.nodes[2 * i + 2])) continue;
    if (!s->rect.finite()) continue;
    out.push_back(Sep{i, s->rect, s->fraction, dock::is_horizontal(tree.nodes[i])});
  }
  return out;
}

float handle_size(const dock::DockStyle& style) {
  return std::max(style.separator_width + style.separator_extra, 12.0f);
}

std::vector<Corner> corners(const std::vector<Sep>& seps, float size) {
  std::vector<Corner> out;
  for (size_t ai = 0; ai < seps.size(); ++ai) {
    const Sep& a = seps[ai];
    if (!a.horizontal) continue;
    for (size_t bi = 0; bi < seps.size(); ++bi) {
      const Sep& b = seps[bi];
      if (b.horizontal) continue;
      const float y = b.rect.min.y + b.rect.height() * b.fraction;
      if (y < a.rect.min.y - 2.0f || y > a.rect.max.y + 2.0f) continue;
      const float x = a.rect.min.x + a.rect.width() * a.fraction;
      if (x < b.rect.min.x - 2.0f || x > b.rect.max.x + 2.0f) continue;
      const bool near_earlier = std::any_of(out.begin(), out.end(), [&](const Corner& c) {
        return std::hypot(c.point.x - x, c.point.y - y) < size;
      });
      if (near_earlier) continue;
      out.push_back(Corner{a.node, b.node, ai, bi, dock::Point{x, y}});
    }
  }
  return out;
}

void set_fraction(dock::Tree& tree, const Sep& sep, float wanted, float limit) {
  const float length = sep.horizontal ? sep.rect.width() : sep.rect.height();
  if (!(length > 0.0f)) return;
  if (sep.node >= tree.nodes.size()) return;
  dock::Split* split = dock::as_split(tree.nodes[sep.node]);
  if (!split) return;
  const auto [lo, hi] = dock::fraction_range(length, limit);
  split->fraction = std::min(std::max(wanted, lo), hi);
}

void corner_handles(dock::DockState& dock, const dock::DockStyle& style, dock::DockInteraction& interaction) {
  interaction.corner_squares.clear();
  dock::Tree& tree = dock.main_tree();
  const std::vector<Sep> seps = collect(tree);
  if (seps.size() < 2) return;
  const float size = handle_size(style);
  const ImVec2 delta = ImGui::GetIO().MouseDelta;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  for (const Corner& c : corners(seps, size)) {
    const dock::Rect square{{c.point.x - size * 0.5f, c.point.y - size * 0.5f},
                            {c.point.x + size * 0.5f, c.point.y + size * 0.5f}};
    interaction.corner_squares.push_back(square);
    ImGui::PushID("dock_corner");
    ImGui::PushID(static_cast<int>(c.horizontal_node));
    ImGui::PushID(static_cast<int>(c.vertical_node));
    const ImGuiID id = ImGui::GetID("handle");
    ImGui::PopID();
    ImGui::PopID();
    ImGui::PopID();
    const dock::PointerHit hit = dock::pointer_item(id, square);
    if (!hit.hovered && !hit.held) continue;
    ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeAll);
    const float q = size * 0.25f;
    dl->AddRectFilled(ImVec2(c.point.x - q, c.point.y - q), ImVec2(c.point.x + q, c.point.y + q),
                      hit.held ? style.separator_dragged : style.separator_hovered, 1.0f);
    const Sep& a = seps[c.horizontal_sep];
    const Sep& b = seps[c.vertical_sep];
    if (hit.double_clicked) {
      set_fraction(tree, a, 0.5f, style.separator_limit);
      set_fraction(tree, b, 0.5f, style.separator_limit);
    } else if (hit.held) {
      if (a.rect.width() > 0.0f) set_fraction(tree, a, a.fraction + delta.x / a.rect.width(), style.separator_limit);
      if (b.rect.height() > 0.0f) set_fraction(tree, b, b.fraction + delta.y / b.rect.height(), style.separator_limit);
    }
  }
}

}  // namespace quarrend::app::dock_corners
