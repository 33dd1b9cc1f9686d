// The render settings' widgets and value rules.
//
// Sections: value rules · widgets.
#include "app/views/render_settings.hpp"

#include <cmath>
#include <cstdio>


namespace quarrend::app::render_settings {

// ---- value rules ------------------------------------------------------------------------------

std::string trim_label(std::string_view text) {
  for (;;) {
    if (!text.empty() && (text.back() == ':' || text.back() == ' ')) {
      text.remove_suffix(1);
    } else if (text.size() >= 2 && text.substr(text.size() - 2) == "\xC2\xA0") {
      text.remove_suffix(2);
    } else {
      return std::string(text);
    }
  }
}

std::string literal_format(std::string_view text) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

float chunks_of(float cells) { return std::max(std::round(cells * 0.0625f), 1.0f); }

float cells_of(float chunks) { return std::max(std::round(chunks * 16.0f), 16.0f); }

std::string azimuth_digits(float degrees) {
  char text[16];
  std::snprintf(text, sizeof text, "%03d", static_cast<int>(std::clamp(std::trunc(degrees), -99.0f, 999.0f)));
  return text;
}

std::string tick_digits(uint32_t ticks) {
  char text[16];
  std::snprintf(text, sizeof text, "%05u", ticks);
  return text;
}

std::string clock_text(uint32_t ticks) {
  const uint32_t r = ticks % 24000;
  const uint32_t m = r < 18000 ? r + 6000 : r - 18000;
  const uint32_t minutes = m * 60 / 1000;
  char text[16];
  std::snprintf(text, sizeof text, "%02u:%02u", minutes / 60, minutes % 60);
  return text;
}

std::string decimal_text(float value) {
  char text[48];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(value));
  std::string out(text);
  if (out.find('.') == std::string::npos) return out;  // inf, nan
  while (out.back() == '0') out.pop_back();
  if (out.back() == '.') out.pop_back();
  if (out == "-0") out = "0";
  return out;
}

SegmentLayout segment_layout(float available, float spacing, size_t count, float widest) {
  if (count == 0) return {};
  const float room = std::max(available, 0.0f);
  for (size_t per_row = count; per_row > 1; --per_row) {
    const auto k = static_cast<float>(per_row);
    const float width = (room - spacing * (k - 1.0f)) / k;
    // Rows of the same count when possible: 5 buttons go 3 + 2 rather than 4 + 1.
    const size_t rows = (count + per_row - 1) / per_row;
    if (width >= std::max(widest, 1.0f) && (per_row == count || (count + rows - 1) / rows == per_row)) return {per_row, width};
  }
  return {1, std::max(room, 1.0f)};
}

// ---- widgets -----------------------------------------------------------------------------------

bool chunk_distance_row(std::string_view label, bool enabled, float& distance, std::string_view chunks_suffix) {
  ImGui::TableNextRow();
  ImGui::TableSetColumnIndex(0);
  const std::string text(label);
  if (enabled) {
    ImGui::TextUnformatted(text.c_str());
  } else {
    ImGui::TextDisabled("%s", text.c_str());
  }
  float chunks = chunks_of(distance);
  ImGui::TableSetColumnIndex(1);
  ImGui::BeginDisabled(!enabled);
  ImGui::PushID(&distance);
  const std::string format = "%.0f" + literal_format(chunks_suffix);
  const bool changed = fill_slider([&] {
    return widgets::named_item(ImGui::SliderFloat("##chunks", &chunks, 1.0f, 100.0f, format.c_str()), label);
  });
  ImGui::PopID();
  ImGui::EndDisabled();
  distance = cells_of(chunks);
  return changed;
}

}  // namespace quarrend::app::render_settings
