#include "app/map_tools/copy_paste/float_options.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/kit/keymap/labels.hpp"
#include "app/map_tools/select_tool/float_content.hpp"
#include "app/map_tools/copy_paste/float_keys.hpp"
#include "app/map_tools/tools/state.hpp"
#include "app/map_tools/tools/tool_options.hpp"
#include "app/kit/widgets/widgets.hpp"

namespace quarrend::app::selection {

namespace {

constexpr float kDegreesPerRadian = 57.29578f;
constexpr float kRadiansPerDegree = 0.017453292f;
constexpr float kFieldWidth = 70.0f;

std::string text(const AppContext& ctx, std::string_view key) { return ctx.locale.get(key).str(); }

// A drag-number field; the edited value when it changed this frame.
std::optional<float> drag_field(const char* id, float shown, float speed, float lo, float hi, const std::string& format) {
  ImGui::SetNextItemWidth(kFieldWidth * ImGui::GetFontSize() / 13.0f);
  float v = shown;
  if (!ImGui::DragFloat(id, &v, speed, lo, hi, format.c_str())) return std::nullopt;
  return v;
}

}  // namespace

void apply_float_edits(FloatState& f, const FloatFieldEdits& edits) {
  if (!edits.any() || !f.data) return;
  core::PasteTransform& t = f.transform;
  const float w = static_cast<float>(std::max<size_t>(f.data->width, 1));
  const float d = static_cast<float>(std::max<size_t>(f.data->depth, 1));
  // A scale never shrinks the content below one cell.
  if (edits.x_percent) t.scale_x = std::max(*edits.x_percent / 100.0f, 1.0f / w);
  if (edits.z_percent) t.scale_z = std::max(*edits.z_percent / 100.0f, 1.0f / d);
  if (edits.h_percent) t.height_scale = *edits.h_percent / 100.0f;
  if (edits.degrees) t.rotation = *edits.degrees * kRadiansPerDegree;
  if (edits.elevation) t.lift = std::round(*edits.elevation);
  t = snap_centre(t, f.data->width, f.data->depth);
}

void draw_float_options(ToolsState& tools, AppContext& ctx) {
  FloatContent& fc = tools.content;
  if (!fc.floating || !fc.floating->data) return;
  FloatState& f = *fc.floating;
  if (float_ending(fc)) {
    // Being applied or cancelled beside the frames: nothing here changes it any more.
    ImGui::TextUnformatted(text(ctx, f.applying ? "clipboard.applying" : "clipboard.cancelling").c_str());
    return;
  }
  const bool relief = !f.mask_only && f.data->heights.has_value();
  const bool apply_and_select = !f.source && !f.mask_only;

  // Scale, rotation and elevation: every changed field of the frame written back once.
  FloatFieldEdits edits;
  const std::string percent = tool_options::slider_format("%.0f", " %");
  edits.x_percent = drag_field("##float_scale_x", f.transform.scale_x * 100.0f, 1.0f, 1.0f, 2000.0f, percent);
  ImGui::SameLine();
  ImGui::TextUnformatted("\xC3\x97");
  ImGui::SameLine();
  edits.z_percent = drag_field("##float_scale_z", f.transform.scale_z * 100.0f, 1.0f, 1.0f, 2000.0f, percent);
  if (relief) {
    ImGui::SameLine();
    ImGui::TextUnformatted("\xC3\x97");
    ImGui::SameLine();
    const std::string h_format = tool_options::slider_format(text(ctx, "clipboard.height_short") + " %.0f", " %");
    edits.h_percent = drag_field("##float_height_scale", f.transform.height_scale * 100.0f, 1.0f, 1.0f, 2000.0f, h_format);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text(ctx, "clipboard.height_scale_hint").c_str());
  }
  tool_options::slider_caption(text(ctx, "clipboard.scale"), text(ctx, "brush_settings.wheel_radius"));
  edits.degrees = drag_field("##float_rotation", f.transform.rotation * kDegreesPerRadian, 1.0f, 0.0f, 0.0f,
                             tool_options::slider_format("%.1f", "\xC2\xB0"));
  tool_options::slider_caption(text(ctx, "clipboard.rotation"), text(ctx, "brush_settings.wheel_intensity"));
  if (relief) {
    edits.elevation = drag_field("##float_lift", f.transform.lift, 0.5f, 0.0f, 0.0f, "%.0f");
    ImGui::SameLine();
    ImGui::TextUnformatted(text(ctx, "clipboard.lift").c_str());
  }
  apply_float_edits(f, edits);

  if (relief) {
    ImGui::TextUnformatted(text(ctx, "clipboard.height_mode").c_str());
    for (const auto& [mode, key] : {std::pair{core::HeightBlend::Absolute, "clipboard.height_absolute"},
                                    std::pair{core::HeightBlend::Additive, "clipboard.height_additive"},
                                    std::pair{core::HeightBlend::Merge, "clipboard.height_merge"}}) {
      ImGui::SameLine();
      widgets::toggle_value(f.blend, mode, text(ctx, key));
    }
    // A paste from the clipboard: the next paste starts in the mode last chosen here.
    if (!f.source) fc.paste_height_mode = f.blend;
  }

  render::TerrainRenderer* renderer = tools.options_hooks.renderer;
  const std::string apply_hint = first_binding_label(ctx.keymap, Action{InputAction::Apply}, ctx.locale);
  if (tool_options::hinted_button(text(ctx, "clipboard.apply"), apply_hint, true, "float_apply")) {
    apply_float(fc, ctx, renderer, float_constraints(tools, ctx));
    return;
  }
  if (apply_and_select) {
    ImGui::SameLine();
    if (tool_options::button(text(ctx, "clipboard.apply_select"))) {
      if (fc.floating) fc.floating->select_after = true;
      apply_float(fc, ctx, renderer, float_constraints(tools, ctx));
      return;
    }
  }
  ImGui::SameLine();
  if (tool_options::button(text(ctx, "clipboard.cancel"))) cancel_float_beside(fc, ctx, renderer);
}

}  // namespace quarrend::app::selection
