#include "app/map_tools/erosion/erosion_options.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <string>

#include "app/map_tools/erosion/erosion_job.hpp"
#include "app/kit/theme/theme.hpp"
#include "app/kit/widgets/widgets.hpp"

namespace quarrend::app::erosion {

void answer_erosion_clicks(AppContext& ctx, ConstraintsState& tools, ErosionClicks clicks) {
  if (clicks.cancel && ctx.jobs.erosion) ctx.jobs.erosion->cancel->store(true);
  if (clicks.apply && can_start(ctx)) spawn_erosion_job(ctx, tools);
}

void draw_erosion_options(AppContext& ctx, ConstraintsState& tools) {
  const auto& loc = ctx.locale;
  ImGui::PushStyleColor(ImGuiCol_Text, theme::tk().text_muted.vec4());
  ImGui::TextWrapped("%s", loc.get("dialog_erosion.desc").str().c_str());
  ImGui::PopStyleColor();

  struct Setting {
    const char* key;
    const char* id;
    float Options::*value;
  };
  static constexpr std::array<Setting, 4> kSettings{{
      {"dialog_erosion.strength", "##erosion_strength", &Options::erosion_strength},
      {"dialog_erosion.smoothing", "##erosion_smoothing", &Options::erosion_smoothing},
      {"dialog_erosion.concavity", "##erosion_concavity", &Options::erosion_concavity},
      {"dialog_erosion.deposition", "##erosion_deposition", &Options::erosion_deposition},
  }};
  for (const Setting& s : kSettings) {
    const std::string label = loc.get(s.key).str();
    float& value = ctx.options.*s.value;
    const bool changed = widgets::named_item(
        widgets::input_row(label, 160.0f,
                           [&] {
                             return ImGui::SliderFloat(s.id, &value, 0.0f, 1.0f, "%.2f", ImGuiSliderFlags_AlwaysClamp);
                           }),
        label);
    if (changed) {
      value = std::clamp(value, 0.0f, 1.0f);
      ctx.options_dirty = true;
    }
  }

  const bool running = ctx.jobs.erosion.has_value();
  ErosionClicks clicks;
  const std::string apply = loc.get("dialog_erosion.apply_all").str();
  ImGui::BeginDisabled(running);
  clicks.apply = ImGui::Button(apply.c_str());
  ImGui::EndDisabled();
  widgets::Response shown = widgets::last_item();
  shown.enabled = !running;
  widgets::named(shown, apply);
  if (running) {
    ImGui::SameLine();
    const std::string cancel = loc.get("dialog.cancel").str();
    clicks.cancel = widgets::named_item(ImGui::Button(cancel.c_str()), cancel);
  }
  answer_erosion_clicks(ctx, tools, clicks);
}

}  // namespace quarrend::app::erosion
