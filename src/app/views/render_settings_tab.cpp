// The "Render options" tab: five sections of two-column grids over the render options.
#include "app/views/render_settings_tab.hpp"

#include <imgui.h>

#include <algorithm>

#include "app/views/render_settings.hpp"

namespace quarrend::app::render_settings {
namespace {

constexpr ImGuiTableFlags kGridFlags = ImGuiTableFlags_None;

// Starts one section: its header with the spacing around it, then its two-column grid.
bool begin_section(const char* grid_id, std::string_view title) {
  ImGui::Dummy(ImVec2(0.0f, 10.0f));
  widgets::section_header(title);
  ImGui::Dummy(ImVec2(0.0f, 2.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(6.0f, 3.0f));
  const bool open = ImGui::BeginTable(grid_id, 2, kGridFlags);
  ImGui::PopStyleVar();
  if (open) {
    ImGui::TableSetupColumn("label", ImGuiTableColumnFlags_WidthFixed, 110.0f);
    ImGui::TableSetupColumn("control", ImGuiTableColumnFlags_WidthStretch);
  }
  return open;
}

bool checkbox(std::string_view label, bool& value) {
  const std::string text(label);
  return widgets::named_item(ImGui::Checkbox(text.c_str(), &value), label);
}

// Starts a row with its label cell (empty text: an empty cell) and moves to the control cell.
void label_cell(std::string_view label) {
  ImGui::TableNextRow();
  ImGui::TableSetColumnIndex(0);
  if (!label.empty()) ImGui::TextUnformatted(label.data(), label.data() + label.size());
  ImGui::TableSetColumnIndex(1);
}

template <class T>
std::vector<Choice<T>> number_choices(std::initializer_list<T> values, const std::string& none) {
  std::vector<Choice<T>> out;
  for (T v : values) out.push_back({v, v == 0 ? none : std::to_string(v)});
  return out;
}

}  // namespace

std::vector<Choice<core::LodQuality>> lod_choices(const core::localization::Locale& locale) {
  return {{core::LodQuality::Low, locale.get("render.lod_low").str()},
          {core::LodQuality::Medium, locale.get("render.lod_medium").str()},
          {core::LodQuality::High, locale.get("render.lod_high").str()},
          {core::LodQuality::Extreme, locale.get("render.lod_extreme").str()}};
}

std::vector<Choice<core::ObjectRender>> object_render_choices(const core::localization::Locale& locale) {
  return {{core::ObjectRender::Color, locale.get("render.objects_color").str()},
          {core::ObjectRender::Billboard, locale.get("render.objects_billboard").str()},
          {core::ObjectRender::ColorBillboard, locale.get("render.objects_color_billboard").str()}};
}

std::vector<Choice<core::CoverRender>> cover_render_choices(const core::localization::Locale& locale) {
  return {{core::CoverRender::Color, locale.get("render.covers_color").str()},
          {core::CoverRender::Model, locale.get("render.covers_model").str()},
          {core::CoverRender::ColorModel, locale.get("render.covers_color_model").str()}};
}

void draw_tab(AppContext& ctx) {
  Options& options = ctx.options;
  const core::localization::Locale& locale = ctx.locale;
    const auto text = [&locale](const char* key) { return trim_label(locale.get(key).view()); };
  const auto trimmed_choices = [](auto choices) {
    for (auto& c : choices) c.label = trim_label(c.label);
    return choices;
  };
  const std::string chunks = locale.get("render.chunks").str();
  bool changed = false;
  if (!ImGui::BeginChild("render_settings_scroll", ImVec2(0.0f, 0.0f), false)) {
    ImGui::EndChild();
    return;
  }

  if (begin_section("render_graphics", text("render.graphics_settings"))) {
    label_cell(text("render.lod_quality"));
    const auto lods = trimmed_choices(lod_choices(locale));
    changed |= segmented(options.lod_quality, std::span(lods));
    label_cell("");
    changed |= checkbox(locale.get("render.block_textures").view(), options.show_block_textures);
    label_cell(text("render.block_distance"));
    const std::string format = "%.0f" + literal_format(chunks);
    changed |= fill_slider(
        [&] { return ImGui::SliderFloat("##blocky", &options.blocky_distance, 0.0f, 100.0f, format.c_str()); });
    widgets::named_item(false, "blocky_distance");
    ImGui::EndTable();
  }

  if (begin_section("render_schematics", text("render.section_schematics"))) {
    label_cell(text("render.mode"));
    const auto modes = trimmed_choices(object_render_choices(locale));
    changed |= mode_combo("objects_mode", options.object_render, std::span(modes));
    changed |= chunk_distance_row(text("render.distance"), options.object_render != core::ObjectRender::Color,
                                                   options.billboard_distance, chunks);
    ImGui::EndTable();
  }

  if (begin_section("render_covers", text("render.section_covers"))) {
    label_cell(text("render.mode"));
    const auto modes = trimmed_choices(cover_render_choices(locale));
    changed |= mode_combo("covers_mode", options.cover_render, std::span(modes));
    changed |= chunk_distance_row(text("render.distance"), options.cover_render != core::CoverRender::Color,
                                                   options.cover_distance, chunks);
    ImGui::EndTable();
  }

  if (begin_section("render_guides", text("render.section_guides"))) {
    const std::string none = locale.get("render.none").str();
    label_cell(text("render.contour_lines"));
    const auto gaps = number_choices<int16_t>({0, 5, 10, 15, 20, 50}, none);
    int16_t gap = options.contour_step;
    if (segmented(gap, std::span(gaps))) {
      options.contour_step = gap;
      options.show_contours = gap != 0;
      changed = true;
    }
    label_cell(text("render.grid_2d"));
    const auto sizes = number_choices<uint64_t>({0, 1, 16, 128, 512}, none);
    if (segmented(options.grid_step, std::span(sizes))) {
      options.show_grid = options.grid_step != 0;
      changed = true;
    }
    label_cell("");
    changed |= checkbox(locale.get("render.show_spawn").view(), options.show_spawn);
    label_cell("");
    changed |= checkbox(locale.get("render.show_axes").view(), options.show_axes);
    label_cell("");
    changed |= checkbox(locale.get("render.image_overlays").view(), options.show_image_overlays);
    ImGui::EndTable();
  }

  if (begin_section("render_sun", text("render.sun_position"))) {
    label_cell(text("render.azimuth"));
    const std::string azimuth =
        literal_format(azimuth_digits(options.sun_azimuth) + locale.get("render.deg").str());
    changed |= fill_slider([&] {
      return ImGui::SliderFloat("##azimuth", &options.sun_azimuth, 0.0f, 360.0f, azimuth.c_str(), ImGuiSliderFlags_AlwaysClamp);
    });
    widgets::named_item(false, "sun_azimuth");
    label_cell(text("render.sun_time"));
    const std::string ticks =
        literal_format(tick_digits(options.sun_time) + locale.get("render.ticks").str());
    // Room for the clock beside the track; the value text is inside it.
    ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - 48.0f - ImGui::GetStyle().ItemSpacing.x, 40.0f));
    const uint32_t low = 0, high = 23999;
    changed |= ImGui::SliderScalar("##sun_time", ImGuiDataType_U32, &options.sun_time, &low, &high, ticks.c_str(),
                                   ImGuiSliderFlags_AlwaysClamp);
    widgets::named_item(false, "sun_time");
    ImGui::SameLine();
    ImGui::TextUnformatted(clock_text(options.sun_time).c_str());
    ImGui::EndTable();
  }
  ImGui::Dummy(ImVec2(0.0f, 8.0f));
  ImGui::EndChild();
  if (changed) ctx.options_dirty = true;
}

}  // namespace quarrend::app::render_settings
