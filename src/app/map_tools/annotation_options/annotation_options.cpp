// The annotation tool's options block (see annotation_options.hpp).
#include "app/map_tools/annotation_options/annotation_options.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "app/map_tools/tools/paint_target.hpp"
#include "app/map_tools/tools/tool_options.hpp"
#include "app/kit/view_kit/view_bar.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "core/layers/annotations.hpp"

namespace quarrend::app::annotation {
namespace {

constexpr float kShapeComboWidth = 110.0f;
constexpr std::array<std::string_view, 4> kShapeKeys = {"annotation_shape.rectangle", "annotation_shape.circle",
                                                        "annotation_shape.lasso", "annotation_shape.text"};

std::string text(const AppContext& ctx, std::string_view key) { return ctx.locale.get(key).str(); }

void circle_rows(AppContext& ctx) {
  Options& o = ctx.options;
  const std::string name = text(ctx, "brush_settings.radius");
  const uint64_t low = 1, high = std::max<uint64_t>(o.brush_radius_max, 1);
  // The stored radius shows as it is (it may lie above a lowered maximum) until the user moves it.
  if (widgets::named_item(ImGui::SliderScalar("##annotation_radius", ImGuiDataType_U64, &o.brush_radius, &low, &high,
                                              "%llu", ImGuiSliderFlags_Logarithmic),
                          name)) {
    o.brush_radius = tool_options::corrected_radius(o.brush_radius, o.brush_radius_max);
    ctx.options_dirty = true;
  }
  tool_options::slider_caption(name, text(ctx, "brush_settings.wheel_radius"));
}

void text_rows(AppContext& ctx) {
  Options& o = ctx.options;
  const std::string label = text(ctx, "annotation_shape.text_field");
  ImGui::TextUnformatted(label.c_str());
  ImGui::SetNextItemWidth(-1.0f);
  if (widgets::named_item(ImGui::InputTextWithHint("##annotation_text", label.c_str(), &o.annotation_text), label)) {
    o.save();
  }
  bool changed = false;
  const std::string size_name = text(ctx, "annotation_shape.font_size");
  changed |= widgets::named_item(ImGui::SliderFloat("##annotation_font_size", &o.annotation_font_size, kMinFontSize,
                                                    64.0f, "%.0f"),
                                 size_name);
  tool_options::slider_caption(size_name, text(ctx, "brush_settings.wheel_radius"));
  if (ctx.project) {
    const float bounded = bounded_font_size(o.annotation_font_size, ctx.project->width, ctx.project->depth);
    changed |= bounded != o.annotation_font_size;
    o.annotation_font_size = bounded;
  }
  const std::string rotation = text(ctx, "brush_settings.rotation");
  const std::string format = tool_options::slider_format("%.1f", text(ctx, "render.deg"));
  changed |= widgets::named_item(ImGui::SliderFloat("##annotation_rotation", &o.brush_rotation, 0.0f, 360.0f,
                                                    format.c_str(), ImGuiSliderFlags_AlwaysClamp),
                                 rotation);
  tool_options::slider_caption(rotation, text(ctx, "brush_settings.wheel_rotation"));
  if (changed) ctx.options_dirty = true;
}

}  // namespace

uint64_t current_shape(uint64_t stored) { return stored > 3 ? 0 : stored; }

void pick_color(PaintTarget& tools, AppContext& ctx, uint64_t index) {
  ctx.options.annotation_color = index;
  ctx.options.save();
  tools.active_layer = active::Stack{core::LayerKind::Annotation, index + 1};
}

float bounded_font_size(float size, uint64_t width, uint64_t depth) {
  const float largest = std::max(static_cast<float>(std::max(width, depth)), kMinFontSize);
  if (!(size >= kMinFontSize)) return kMinFontSize;  // NaN too
  return std::min(size, largest);
}

void draw_annotation_options(PaintTarget&, AppContext& ctx) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(text(ctx, "annotation_shape.label").c_str());
  ImGui::SameLine();
  const uint64_t stored = ctx.options.annotation_shape;
  const std::string face = text(ctx, kShapeKeys[current_shape(stored)]);
  ImGui::SetNextItemWidth(kShapeComboWidth * view_bar::pt());
  const bool open = ImGui::BeginCombo("##annotation_shape_combo", face.c_str());
  widgets::named(widgets::last_item(), "annotation_shape_combo");
  if (!open) return;
  for (uint64_t i = 0; i < kShapeKeys.size(); ++i) {
    // An out-of-range stored value highlights no entry until one is picked.
    const std::string entry = text(ctx, kShapeKeys[i]);
    const bool picked = widgets::toggle_label(i == stored, entry);
    widgets::named(widgets::last_item(), entry);
    if (picked) {
      ctx.options.annotation_shape = i;
      ctx.options.save();
      ImGui::CloseCurrentPopup();
    }
  }
  ImGui::EndCombo();
}

void draw_annotation_palette(PaintTarget& tools, AppContext& ctx, float swatch) {
  const float s = view_bar::pt();
  const float side = swatch * s, gap = 4.0f * s;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(gap, gap));
  const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
  for (size_t i = 0; i < core::ANNOTATION_PALETTE.size(); ++i) {
    const core::AnnotationEntry& entry = core::ANNOTATION_PALETTE[i];
    if (i > 0) {
      // Wraps when the next swatch would pass the panel's right edge.
      const float last_right = ImGui::GetItemRectMax().x;
      if (last_right + gap + side <= right) ImGui::SameLine();
    }
    ImGui::PushID(static_cast<int>(i));
    const bool clicked = ImGui::InvisibleButton("##annotation_swatch", ImVec2(side, side));
    ImGui::PopID();
    widgets::Response r = widgets::last_item();
    r.clicked = clicked;
    widgets::named(r, entry.name);
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    list->AddRectFilled(a, b, IM_COL32(entry.color[0], entry.color[1], entry.color[2], 255), 2.0f * s);
    if (i == ctx.options.annotation_color) {
      const float w = 2.0f * s;
      list->AddRect(ImVec2(a.x + w / 2, a.y + w / 2), ImVec2(b.x - w / 2, b.y - w / 2),
                    ImGui::GetColorU32(ImGuiCol_Text), 2.0f * s, 0, w);
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%.*s", static_cast<int>(entry.name.size()), entry.name.data());
    if (clicked) pick_color(tools, ctx, i);
  }
  ImGui::PopStyleVar();
}

void draw_annotation_block(PaintTarget& tools, AppContext& ctx) {
  const float s = view_bar::pt();
  draw_annotation_options(tools, ctx);
  ImGui::Dummy(ImVec2(0.0f, 4.0f * s));
  draw_annotation_palette(tools, ctx, kSwatchSize);
  switch (current_shape(ctx.options.annotation_shape)) {
    case 1:
      ImGui::Dummy(ImVec2(0.0f, 6.0f * s));
      circle_rows(ctx);
      break;
    case 3:
      ImGui::Dummy(ImVec2(0.0f, 6.0f * s));
      text_rows(ctx);
      break;
    default: break;
  }
}

}  // namespace quarrend::app::annotation
