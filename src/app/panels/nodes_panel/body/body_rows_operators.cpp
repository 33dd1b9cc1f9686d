// The rows of the kinds that transform values on wires: mask combination, arithmetic with the
// constants of unwired inputs, warp, blur, erosion, posterization (whose colour count is its
// number of outputs), range remapping, portals, clamping, clipping and binarization.
#include <imgui.h>

#include <algorithm>
#include <cfloat>

#include "app/panels/nodes_panel/body/body.hpp"
#include "app/panels/nodes_panel/body/body_rows_shared.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "core/nodes/kinds/node_kind_editor.hpp"

namespace quarrend::app::nodes_panel {

namespace {

using L = BodyLabel;
using K = core::NodeKindIndex;

constexpr std::array<std::string_view, 3> kBoolOpKeys = {"node.op.intersect", "node.op.union", "node.op.subtract"};
constexpr std::array<std::string_view, 7> kMathOpKeys = {
    "node.math_op.add", "node.math_op.subtract", "node.math_op.multiply", "node.math_op.divide",
    "node.math_op.min", "node.math_op.max",      "node.math_op.average"};

bool bounded_drag(const char* id, float& v, float speed) {
  return ImGui::DragFloat(id, &v, speed, -4096.0f, 4096.0f, "%.3f", ImGuiSliderFlags_AlwaysClamp);
}

void math_rows(RowContext& rc, core::kinds::Math& m) {
  core::MathOp op = m.op;
  rc.req.changed |= enum_combo(rc, "nmath", op, kMathOpKeys);
  if (op != m.op) {
    core::change_math_op(m, op);
    if (op == core::MathOp::Average) return;
  }
  if (m.ports == 0 || m.op == core::MathOp::Average) return;
  const size_t ports = std::min<size_t>(m.ports, 26);
  for (size_t i = 0; i < ports; ++i) {
    if (rc.v.is_wired(i)) continue;
    float* value = i == 0 ? &m.a : i == 1 ? &m.b : (i - 2 < m.rest.size() ? &m.rest[i - 2] : nullptr);
    if (!value) continue;
    const char letter[2] = {static_cast<char>('A' + i), '\0'};
    ImGui::PushID(static_cast<int>(i));
    rc.req.changed |= drag_row(rc, letter, [&] { return bounded_drag("##v", *value, 0.5f); });
    ImGui::PopID();
  }
}

void slider_row(RowContext& rc, L label, const char* id, float& v, float lo, float hi, ImGuiSliderFlags flags = 0) {
  ImGui::PushID(id);
  rc.req.changed |= labeled_slider(rc.area, rc.v.label(label), [&] {
    return ImGui::SliderFloat("##v", &v, lo, hi, "%.3f", flags | ImGuiSliderFlags_AlwaysClamp);
  });
  ImGui::PopID();
}

void posterize_rows(RowContext& rc, core::kinds::Posterize& p) {
  const uint8_t lo = 2, hi = 16;
  const bool changed = labeled_slider(rc.area, rc.v.label(L::Colors), [&] {
    return ImGui::SliderScalar("##colors", ImGuiDataType_U8, &p.n_colors, &lo, &hi, "%u",
                               ImGuiSliderFlags_AlwaysClamp);
  });
  if (changed) {
    rc.req.changed = true;
    rc.req.ports_changed = true;
  }
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  if (rc.v.posterize_picture && avail.x > 4.0f && avail.y > 4.0f) ImGui::Image(*rc.v.posterize_picture, avail);
}

// One "From" or "To" row: the drag values of its unwired ports side by side.
void remap_row(RowContext& rc, L label, size_t first_port, float& lo, float& hi) {
  const bool free_lo = !rc.v.is_wired(first_port), free_hi = !rc.v.is_wired(first_port + 1);
  const int n = static_cast<int>(free_lo) + static_cast<int>(free_hi);
  if (n == 0) return;
  ImGui::PushID(static_cast<int>(first_port));
  const std::string& text = rc.v.label(label);
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(text.c_str());
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  ImGui::SameLine();
  const float avail = ImGui::GetContentRegionAvail().x;
  const float w = std::max((avail - static_cast<float>(n - 1) * spacing) / static_cast<float>(n), 16.0f * rc.area.s);
  bool first = true;
  for (float* f : {&lo, &hi}) {
    if ((f == &lo && !free_lo) || (f == &hi && !free_hi)) continue;
    if (!first) ImGui::SameLine();
    first = false;
    ImGui::SetNextItemWidth(w);
    const bool changed = ImGui::DragFloat(f == &lo ? "##lo" : "##hi", f, 0.1f, 0.0f, 0.0f, "%.3f");
    rc.req.changed |= widgets::named_item(changed, text + (f == &lo ? " min" : " max"));
  }
  ImGui::PopID();
}

void min_max_rows(RowContext& rc, float& lo, float& hi) {
  for (float* f : {&lo, &hi}) {
    const std::string& label = rc.v.label(f == &lo ? L::Min : L::Max);
    ImGui::PushID(f == &lo ? "min" : "max");
    rc.req.changed |= drag_row(rc, label, [&] { return bounded_drag("##v", *f, 0.5f); });
    ImGui::PopID();
  }
}

}  // namespace

void operator_rows(RowContext& rc, core::NodeKind& kind) {
  using namespace core::kinds;
  switch (kind.kind()) {
    case K::Combine: rc.req.changed |= enum_combo(rc, "ncomb", kind.get<Combine>()->op, kBoolOpKeys); return;
    case K::Math: math_rows(rc, *kind.get<Math>()); return;
    case K::Warp: {
      auto& w = *kind.get<Warp>();
      slider_row(rc, L::Scale, "scale", w.scale, 0.001f, 1.0f, ImGuiSliderFlags_Logarithmic);
      slider_row(rc, L::Amount, "amount", w.amount, 0.0f, 200.0f);
      return;
    }
    case K::Blur: {
      const uint32_t lo = 1, hi = 64;
      uint32_t& r = kind.get<Blur>()->radius;
      rc.req.changed |= labeled_slider(rc.area, rc.v.label(L::Radius), [&] {
        return ImGui::SliderScalar("##radius", ImGuiDataType_U32, &r, &lo, &hi, "%u", ImGuiSliderFlags_AlwaysClamp);
      });
      return;
    }
    case K::Erosion: {
      auto& e = *kind.get<Erosion>();
      slider_row(rc, L::Strength, "strength", e.strength, 0.0f, 1.0f);
      slider_row(rc, L::Smoothing, "smoothing", e.smoothing, 0.0f, 1.0f);
      slider_row(rc, L::Concavity, "concavity", e.concavity, 0.0f, 1.0f);
      slider_row(rc, L::Deposition, "deposition", e.deposition, 0.0f, 1.0f);
      return;
    }
    case K::Posterize: posterize_rows(rc, *kind.get<Posterize>()); return;
    case K::Remap: {
      auto& r = *kind.get<Remap>();
      remap_row(rc, L::RemapFrom, 1, r.in_min, r.in_max);
      remap_row(rc, L::RemapTo, 3, r.out_min, r.out_max);
      return;
    }
    case K::Portal: {
      std::string& channel = kind.get<Portal>()->channel;
      const std::string& label = rc.v.label(L::PortalChannel);
      ImGui::AlignTextToFramePadding();
      ImGui::TextUnformatted(label.c_str());
      ImGui::SameLine();
      ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x, 16.0f * rc.area.s));
      rc.req.changed |= widgets::named_item(widgets::text_field("##channel", channel), label);
      return;
    }
    case K::Clamp: min_max_rows(rc, kind.get<Clamp>()->min, kind.get<Clamp>()->max); return;
    case K::Clip: min_max_rows(rc, kind.get<Clip>()->min, kind.get<Clip>()->max); return;
    case K::Binarize:
      rc.req.changed |= drag_row(rc, rc.v.label(L::Threshold),
                                 [&] { return bounded_drag("##v", kind.get<Binarize>()->threshold, 0.01f); });
      return;
    default: return;
  }
}

}  // namespace quarrend::app::nodes_panel
