// The view bar of each terrain view and its four popover panels, as the terrain views draw them.
//
// Sections: the panels · the bar.
#include "app/views/view_bar_panels.hpp"

#include <imgui.h>

#include <string>

#include "app/views/render_settings.hpp"
#include "app/views/render_settings_tab.hpp"
#include "app/kit/view_kit/view_bar.hpp"

namespace quarrend::app::view_bar {
namespace {

// ---- the panels -----------------------------------------------------------------------------------------

// A row of choices as toggle labels, on the line of the item before when `beside`; a primary click
// on any (the selected one included) writes it.
template <class T>
bool choice_row(T& value, std::span<const render_settings::Choice<T>> choices, bool beside) {
  bool clicked = false;
  ImGui::PushID(&value);
  for (size_t i = 0; i < choices.size(); ++i) {
    if (i > 0 || beside) ImGui::SameLine();
    ImGui::PushID(static_cast<int>(i));
    // As wide as its text: a selectable without a width would reach over the rest of the row.
    const float width = ImGui::CalcTextSize(choices[i].label.c_str()).x;
    if (widgets::named_item(widgets::toggle_label(value == choices[i].value, choices[i].label, width), choices[i].label)) {
      value = choices[i].value;
      clicked = true;
    }
    ImGui::PopID();
  }
  ImGui::PopID();
  return clicked;
}

// A slider over whole chunks for a distance in cells, written back as whole chunks every frame.
bool chunk_slider(float& distance, const std::string& suffix, std::string_view label) {
  float chunks = render_settings::chunks_of(distance);
  ImGui::PushID(&distance);
  // Our own text, so ImGui leaves the dragged value continuous; at rest it reads as the tab's.
  const std::string format = render_settings::literal_format(render_settings::decimal_text(chunks) + suffix);
  const bool changed = widgets::named_item(ImGui::SliderFloat("##chunks", &chunks, 1.0f, 100.0f, format.c_str()), label);
  ImGui::PopID();
  distance = render_settings::cells_of(chunks);
  return changed;
}

bool sun_popover(AppContext& ctx) {
  bool changed = false;
  ImGui::TextUnformatted(ctx.locale.get("render.azimuth").str().c_str());
  const std::string deg = "%.3f" + render_settings::literal_format(ctx.locale.get("render.deg").view());
  changed |= widgets::named_item(
      ImGui::SliderFloat("##sun_azimuth", &ctx.options.sun_azimuth, 0.0f, 360.0f, deg.c_str(), ImGuiSliderFlags_AlwaysClamp),
      "sun_azimuth");
  ImGui::TextUnformatted(ctx.locale.get("render.sun_time").str().c_str());
  const std::string ticks = "%u" + render_settings::literal_format(ctx.locale.get("render.ticks").view());
  const uint32_t low = 0, high = 23999;
  changed |= widgets::named_item(ImGui::SliderScalar("##sun_time", ImGuiDataType_U32, &ctx.options.sun_time, &low, &high,
                                                    ticks.c_str(), ImGuiSliderFlags_AlwaysClamp),
                                 "sun_time");
  return changed;
}

bool grid_popover(AppContext& ctx) {
  popover_title(ctx.locale.get("render.grid_2d").view());
  const std::string none = ctx.locale.get("render.none").str();
  std::vector<render_settings::Choice<uint64_t>> choices;
  for (uint64_t v : {0u, 1u, 16u, 128u, 512u}) choices.push_back({v, v == 0 ? none : std::to_string(v)});
  if (!choice_row(ctx.options.grid_step, std::span<const render_settings::Choice<uint64_t>>(choices), true)) return false;
  ctx.options.show_grid = ctx.options.grid_step != 0;
  return true;
}

bool contour_popover(AppContext& ctx) {
  popover_title(ctx.locale.get("render.contour_lines").view());
  const std::string none = ctx.locale.get("render.none").str();
  std::vector<render_settings::Choice<int16_t>> choices;
  for (int16_t v : {0, 5, 10, 15, 20, 50}) choices.push_back({v, v == 0 ? none : std::to_string(v)});
  if (!choice_row(ctx.options.contour_step, std::span<const render_settings::Choice<int16_t>>(choices), true)) return false;
  ctx.options.show_contours = ctx.options.contour_step != 0;
  return true;
}

bool quality_popover(AppContext& ctx, ViewKind kind) {
  const bool two_d = kind == ViewKind::TwoD;
  const auto lods = render_settings::lod_choices(ctx.locale);
  const auto objects = render_settings::object_render_choices(ctx.locale);
  const auto covers = render_settings::cover_render_choices(ctx.locale);
  const std::string chunks = ctx.locale.get("render.chunks").str();
  bool changed = false;
  popover_title(ctx.locale.get(two_d ? "render.quality" : "render.lod_quality").view());
  if (!two_d) changed |= choice_row(ctx.options.lod_quality, std::span(lods), true);
  const std::string textures = ctx.locale.get("render.block_textures").str();
  changed |= widgets::named_item(ImGui::Checkbox(textures.c_str(), &ctx.options.show_block_textures), textures);
  if (!two_d) {
    ImGui::TextUnformatted(ctx.locale.get("render.blocky_distance").str().c_str());
    // Continuous, so the text is ours: ImGui would round the value to any precision a format names.
    // A whole number reads as the tab shows it ("0 chunks").
    const std::string format =
        render_settings::literal_format(render_settings::decimal_text(ctx.options.blocky_distance) + chunks);
    changed |= widgets::named_item(ImGui::SliderFloat("##blocky_distance", &ctx.options.blocky_distance, 0.0f, 100.0f, format.c_str()),
                                   "blocky_distance");
  }
  accent_separator();
  ImGui::TextUnformatted(ctx.locale.get("render.objects_mode").str().c_str());
  changed |= choice_row(ctx.options.object_render, std::span(objects), false);
  if (two_d) return changed;
  if (ctx.options.object_render != core::ObjectRender::Color) {
    const std::string label = ctx.locale.get("render.billboard_distance").str();
    ImGui::TextUnformatted(label.c_str());
    changed |= chunk_slider(ctx.options.billboard_distance, chunks, label);
  }
  accent_separator();
  ImGui::TextUnformatted(ctx.locale.get("render.covers_mode").str().c_str());
  changed |= choice_row(ctx.options.cover_render, std::span(covers), false);
  if (ctx.options.cover_render != core::CoverRender::Color) {
    const std::string label = ctx.locale.get("render.cover_distance").str();
    ImGui::TextUnformatted(label.c_str());
    changed |= chunk_slider(ctx.options.cover_distance, chunks, label);
  }
  return changed;
}

// The bar's items in order; `changed` when one changed an option (the recentre button never does).
struct Items {
  bool changed = false;
  bool recenter = false;
};
Items bar_items(AppContext& ctx, render::UiTextureStore& tex, ViewKind kind) {
  const bool two_d = kind == ViewKind::TwoD;
  const bool fov = kind == ViewKind::Fov;
  const auto text = [&ctx](const char* key) { return ctx.locale.get(key).str(); };
  bool changed = false;
  bool panel_changed = false;
  if (!fov) changed |= bar_toggle(tex, Icon::Tools, text("render.show_tools"), ctx.options.show_tools_overlay);
  popover(tex, kind, "quality", Icon::Quality, text("render.graphics_settings"),
                    [&] { panel_changed |= quality_popover(ctx, kind); });
  if (two_d) {
    popover(tex, kind, "grid", Icon::Grid, text("render.grid_2d"), [&] { panel_changed |= grid_popover(ctx); });
    popover(tex, kind, "contour", Icon::Contour, text("render.contour_lines"),
                      [&] { panel_changed |= contour_popover(ctx); });
    changed |= bar_toggle(tex, Icon::Overlay, text("render.image_overlays"), ctx.options.show_image_overlays);
  }
  changed |= bar_toggle(tex, Icon::Axes, text("render.show_axes"), ctx.options.show_axes);
  popover(tex, kind, "sun", Icon::Sun, text("render.sun_position"), [&] { panel_changed |= sun_popover(ctx); });
  if (!two_d) changed |= bar_toggle(tex, Icon::Compass, text("render.compass"), ctx.options.show_compass);
  if (fov) {
    changed |= bar_toggle(tex, Icon::ViewPoints, text("render.view_points"), ctx.options.show_view_points);
    changed |= bar_toggle(tex, Icon::Speed, text("render.move_speed_slider"), ctx.options.show_move_speed);
    changed |= bar_toggle(tex, Icon::Fov, text("render.fov_slider"), ctx.options.show_fov_slider);
  }
  changed |= bar_toggle_shaded(tex, Icon::Steve, Icon::SteveInv, text("render.show_spawn"), ctx.options.show_spawn);
  // The view recentres itself by the command's own rule; the cameras are view state, not ctx.options.
  const bool recenter = bar_button_shaded(tex, Icon::Center, std::nullopt, text("render.recenter_map"), false).clicked;
  return {changed || panel_changed, recenter};
}

}  // namespace

// ---- the bar ---------------------------------------------------------------------------------------------

bool draw_bar(AppContext& ctx, render::UiTextureStore* textures, ImVec2 view_min, ImVec2 view_max, ViewKind kind) {
  if (textures == nullptr) return false;  // before the first frame
  const float s = pt();
  const theme::ThemeTokens t = theme::tk();
  const int buttons = kind == ViewKind::ThreeD ? 7 : 9;
  const ImVec2 size(42.0f * s, (2.0f * kBarMargin + buttons * kButton +
                               (buttons - 1) * kBarSpacing) * s);
  const ImVec2 pos = bar_position(view_min, view_max);
  const ImVec2 cursor = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(pos);
  // The spacing first: it stays for the bar's items after the frame's own settings are popped.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, kBarSpacing * s));
  ImGui::PushStyleColor(ImGuiCol_ChildBg, faded(t.bg_panel, 0.75f).vec4());
  ImGui::PushStyleColor(ImGuiCol_Border, faded(t.border, 0.75f).vec4());
  ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 4.0f * s);
  ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 1.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(kBarMargin * s, kBarMargin * s));
  Items items;
  if (ImGui::BeginChild(window_name(kind).c_str(), size, true,
                        ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                            ImGuiWindowFlags_AlwaysUseWindowPadding | ImGuiWindowFlags_NoSavedSettings)) {
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor(2);
    items = bar_items(ctx, *textures, kind);
  } else {
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor(2);
  }
  ImGui::EndChild();
  ImGui::PopStyleVar();
  ImGui::SetCursorScreenPos(cursor);
  if (items.changed) ctx.options_dirty = true;
  return items.recenter;
}

}  // namespace quarrend::app::view_bar
