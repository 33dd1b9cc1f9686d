// Sections: shared · the threshold bar · the curve editor.
#include "app/panels/nodes_panel/body/node_extras.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/panels/nodes_panel/drawing/canvas_layer.hpp"
#include "core/field/field_util.hpp"

namespace quarrend::app::nodes_panel {

// ---- shared -------------------------------------------------------------------------------------

namespace {

std::optional<ImVec2> pointer(const ExtrasDeps& d) {
  if (d.layer) return d.layer->pointer();
  const ImVec2 p = ImGui::GetIO().MousePos;
  if (!ImGui::IsMousePosValid(&p)) return std::nullopt;
  return p;
}

// Where a double-click with the primary button happened this frame inside [min, max]; none
// otherwise or when another item holds the pointer.
std::optional<ImVec2> double_click_in(const ExtrasDeps& d, ImVec2 min, ImVec2 max) {
  if (!ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) return std::nullopt;
  if (!ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem)) return std::nullopt;
  const ImVec2 screen = ImGui::GetIO().MouseClickedPos[ImGuiMouseButton_Left];
  const ImVec2 p = d.layer ? d.layer->to_drawing(screen) : screen;
  if (p.x < min.x || p.x > max.x || p.y < min.y || p.y > max.y) return std::nullopt;
  return p;
}

bool any_released() {
  return ImGui::IsMouseReleased(ImGuiMouseButton_Left) || ImGui::IsMouseReleased(ImGuiMouseButton_Right) ||
         ImGui::IsMouseReleased(ImGuiMouseButton_Middle);
}

}  // namespace

float extras_top(uint32_t rows) { return rows > 0 ? 24.0f + static_cast<float>(rows) * 26.0f + 14.0f : 30.0f; }

uint8_t band_grey(size_t i, size_t n) {
  if (n == 0) return 255;
  const double g = std::round(static_cast<double>(i) / static_cast<double>(n) * 255.0);
  return static_cast<uint8_t>(std::clamp(g, 0.0, 255.0));
}

// ---- the threshold bar ----------------------------------------------------------------------------

bool threshold_bar(ExtrasDeps& d, uint32_t node, ImVec2 bmin, ImVec2 bmax, float s, float y_e) {
  core::Node* n0 = d.graph.node(node);
  const auto* zone = n0 ? n0->kind.get<core::kinds::NoiseZone>() : nullptr;
  if (!zone) return false;
  const float x0 = bmin.x + 10.0f * s, x1 = bmax.x - 10.0f * s;
  const float y0 = bmin.y + (y_e + 6.0f) * s, y1 = y0 + 30.0f * s;
  const float w = std::max(x1 - x0, 1.0f);
  auto x_of = [&](float v) { return x0 + std::clamp(v, 0.0f, 1.0f) * w; };
  std::vector<float> t = core::nodes::sorted_thresholds(zone->thresholds);
  const size_t n = t.size();
  ImDrawList* dl = ImGui::GetWindowDrawList();

  for (size_t i = 0; i <= n; ++i) {
    const float a = i == 0 ? x0 : x_of(t[i - 1]);
    const float b = i == n ? x1 : x_of(t[i]);
    const uint8_t g = band_grey(i, n);
    dl->AddRectFilled(ImVec2(a, y0), ImVec2(b, y1), IM_COL32(g, g, g, 255));
  }
  dl->AddRect(ImVec2(x0, y0), ImVec2(x1, y1), d.tk.border_strong.u32(), 2.0f, 0, 1.0f);

  bool changed = false;
  if (d.ui.dragged_threshold && d.ui.dragged_threshold->first == node) {
    const size_t k = d.ui.dragged_threshold->second;
    if (k >= n) {
      d.ui.dragged_threshold.reset();
    } else {
      if (const std::optional<ImVec2> p = pointer(d)) {
        float v = std::clamp((p->x - x0) / w, 0.0f, 1.0f);
        const float lo = k == 0 ? 0.001f : t[k - 1] + 0.001f;
        const float hi = k == n - 1 ? 0.999f : t[k + 1] - 0.001f;
        v = std::clamp(v, std::min(lo, hi), std::max(lo, hi));
        if (std::abs(t[k] - v) > 0.0001f) {
          t[k] = v;
          changed = true;
        }
      }
      if (any_released()) d.ui.dragged_threshold.reset();
    }
  }

  ImGui::PushID("thresholds");
  ImGui::PushID(static_cast<int>(node));
  const float hw = std::max(9.0f * s, 7.0f);
  std::optional<size_t> doomed;
  for (size_t i = 0; i < n; ++i) {
    const float x = x_of(t[i]);
    ImGui::PushID(static_cast<int>(i));
    const AreaResponse r = sense_area("grad", ImVec2(x - hw / 2, y0 - 3 * s), ImVec2(x + hw / 2, y1 + 3 * s));
    ImGui::PopID();
    const bool dragged = d.ui.dragged_threshold == std::pair<uint32_t, size_t>{node, i};
    const ImU32 c = (r.hovered || dragged) ? d.tk.accent.u32() : d.tk.text_strong.u32();
    dl->AddLine(ImVec2(x, y0), ImVec2(x, y1), d.tk.bg_inset.u32(), std::max(2.0f * s, 1.0f));
    dl->AddLine(ImVec2(x, y0), ImVec2(x, y1), c, std::max(s, 0.7f));
    const float dot = std::max(3.5f * s, 2.5f);
    dl->AddCircleFilled(ImVec2(x, y0), dot, c);
    dl->AddCircleFilled(ImVec2(x, y1), dot, c);
    if (r.drag_started) d.ui.dragged_threshold = std::pair<uint32_t, size_t>{node, i};
    if (r.secondary_clicked && n >= 2) doomed = i;
  }
  ImGui::PopID();
  ImGui::PopID();
  if (doomed) {
    t.erase(t.begin() + static_cast<std::ptrdiff_t>(*doomed));
    changed = true;
  }
  if (const std::optional<ImVec2> p = double_click_in(d, ImVec2(x0, y0), ImVec2(x1, y1)); p && n < 7) {
    const bool near = std::any_of(t.begin(), t.end(), [&](float v) { return std::abs(x_of(v) - p->x) <= hw; });
    if (!near) {
      t.push_back(std::clamp(std::clamp((p->x - x0) / w, 0.0f, 1.0f), 0.001f, 0.999f));
      changed = true;
    }
  }
  if (!changed) return false;
  std::vector<float> sorted = core::nodes::sorted_thresholds(t);
  if (core::Node* now = d.graph.node(node)) {
    if (auto* z = now->kind.get<core::kinds::NoiseZone>()) z->thresholds = std::move(sorted);
  }
  // A NoiseZone has one output per band: a removed threshold removes an output.
  d.graph.prune_invalid_outputs();
  return true;
}

// ---- the curve editor ------------------------------------------------------------------------------

bool curve_editor(ExtrasDeps& d, uint32_t node, ImVec2 bmin, ImVec2 bmax, float s, float y_e) {
  using Pt = core::nodes::CurvePoint;
  core::Node* n0 = d.graph.node(node);
  const auto* curve = n0 ? n0->kind.get<core::kinds::Curve>() : nullptr;
  if (!curve) return false;
  const float x0 = bmin.x + 10.0f * s, x1 = x0 + (bmax.x - bmin.x) - 20.0f * s;
  const float y0 = bmin.y + (y_e + 6.0f) * s;
  const float tall = (bmax.y - bmin.y) / s - y_e - 12.0f;
  const float y1 = y0 + s * (std::isnan(tall) ? 72.0f : std::max(72.0f, tall));
  const float w = x1 - x0, h = y1 - y0;
  auto at = [&](const Pt& p) {
    return ImVec2(x0 + std::clamp(p[0], 0.0f, 1.0f) * w, y1 - std::clamp(p[1], 0.0f, 1.0f) * h);
  };
  auto unit = [&](ImVec2 q) {
    return Pt{std::clamp((q.x - x0) / std::max(w, 1.0f), 0.0f, 1.0f),
              std::clamp((y1 - q.y) / std::max(h, 1.0f), 0.0f, 1.0f)};
  };
  std::vector<Pt> c = core::nodes::sorted_curve_points(curve->points);
  const size_t n = c.size();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(ImVec2(x0, y0), ImVec2(x1, y1), d.tk.bg_base.u32(), 2.0f);
  for (float q : {0.25f, 0.5f, 0.75f}) {
    dl->AddLine(ImVec2(x0 + w * q, y0), ImVec2(x0 + w * q, y1), d.tk.border.u32(), 1.0f);
    dl->AddLine(ImVec2(x0, y0 + h * q), ImVec2(x1, y0 + h * q), d.tk.border.u32(), 1.0f);
  }
  dl->AddRect(ImVec2(x0, y0), ImVec2(x1, y1), d.tk.border_strong.u32(), 2.0f, 0, 1.0f);

  bool changed = false;
  if (d.ui.dragged_curve_point && d.ui.dragged_curve_point->first == node) {
    const size_t k = d.ui.dragged_curve_point->second;
    if (k >= n) {
      d.ui.dragged_curve_point.reset();
    } else {
      if (const std::optional<ImVec2> p = pointer(d)) {
        const Pt u = unit(*p);
        if (std::abs(c[k][0] - u[0]) > 0.0001f || std::abs(c[k][1] - u[1]) > 0.0001f) {
          c[k] = u;
          changed = true;
        }
      }
      if (any_released()) d.ui.dragged_curve_point.reset();
    }
  }

  const std::vector<Pt> line = core::nodes::sorted_curve_points(c);
  for (int i = 1; i <= 32; ++i) {
    const float t = static_cast<float>(i) / 32.0f, t0 = static_cast<float>(i - 1) / 32.0f;
    dl->AddLine(at({t0, core::nodes::curve_value(line, t0)}), at({t, core::nodes::curve_value(line, t)}),
                IM_COL32(210, 160, 90, 255), 1.5f);
  }

  ImGui::PushID("curve");
  ImGui::PushID(static_cast<int>(node));
  const float r = std::max(4.0f * s, 3.0f);
  std::optional<size_t> doomed;
  for (size_t i = 0; i < n; ++i) {
    const ImVec2 p = at(c[i]);
    ImGui::PushID(static_cast<int>(i));
    const AreaResponse a = sense_area("curvept", ImVec2(p.x - 1.5f * r, p.y - 1.5f * r),
                                      ImVec2(p.x + 1.5f * r, p.y + 1.5f * r));
    ImGui::PopID();
    const bool dragged = d.ui.dragged_curve_point == std::pair<uint32_t, size_t>{node, i};
    dl->AddCircleFilled(p, r, (a.hovered || dragged) ? d.tk.accent.u32() : d.tk.text_strong.u32());
    if (a.drag_started) d.ui.dragged_curve_point = std::pair<uint32_t, size_t>{node, i};
    if (a.secondary_clicked && n >= 3) doomed = i;
  }
  ImGui::PopID();
  ImGui::PopID();
  if (doomed) {
    c.erase(c.begin() + static_cast<std::ptrdiff_t>(*doomed));
    changed = true;
  }
  if (const std::optional<ImVec2> p = double_click_in(d, ImVec2(x0, y0), ImVec2(x1, y1)); p && n < 8) {
    const bool near = std::any_of(c.begin(), c.end(), [&](const Pt& q) {
      const ImVec2 a = at(q);
      return std::hypot(a.x - p->x, a.y - p->y) <= 3.0f * r;
    });
    if (!near) {
      c.push_back(unit(*p));
      changed = true;
    }
  }
  if (!changed) return false;
  std::vector<Pt> sorted = core::nodes::sorted_curve_points(c);
  if (core::Node* now = d.graph.node(node)) {
    if (auto* cv = now->kind.get<core::kinds::Curve>()) cv->points = std::move(sorted);
  }
  return true;
}

}  // namespace quarrend::app::nodes_panel
