// The status bar: GPU warning, the last status message (a click opens the log), the project's
// size, ranges and water level, and from the right edge the progress of the running job and the
// read-outs of the cell under the pointer.
#include "app/kit/status_bar/status_bar.hpp"

#include <imgui.h>

#include <cmath>

#include "app/kit/status_bar/status_line.hpp"
#include "app/kit/theme/theme.hpp"
#include "core/platform/app_dirs.hpp"
#include "core/project/water_level.hpp"
#include "render/gpu/gpu_error.hpp"

namespace quarrend::app {
namespace {

constexpr const char* kDash = "\xE2\x80\x94";

ImU32 to_u32(theme::Color32 c) { return IM_COL32(c.r, c.g, c.b, c.a); }

int16_t round_i16(float v) {
  if (std::isnan(v)) return 0;
  return static_cast<int16_t>(std::clamp(std::round(static_cast<double>(v)), -32768.0, 32767.0));
}

// A value in the numeric style with its name as hover text, preceded by the weak name when shown.
void entry(const std::string& name, const std::string& value, bool show_name) {
  if (show_name) {
    ImGui::TextDisabled("%s", name.c_str());
    ImGui::SameLine();
  }
  ImGui::TextUnformatted(value.c_str());
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", name.c_str());
}

}  // namespace

float progress_fill_width(uint64_t done, uint64_t total) {
  if (total == 0) return 0.0f;
  const double fraction = std::min(1.0, static_cast<double>(done) / static_cast<double>(total));
  if (fraction <= 0.0) return 0.0f;
  return std::max(static_cast<float>(fraction * kProgressWidth), kProgressHeight);
}

std::optional<int32_t> water_surface(int16_t w, int16_t s, float terrain) {
  const int32_t level = core::water_level_of(w, s, terrain);
  if (round_i16(terrain) >= level) return std::nullopt;
  return level;
}

std::array<std::string, 5> cell_readouts(const core::TerrainProject& p,
                                         const std::optional<std::pair<int64_t, int64_t>>& hovered) {
  std::array<std::string, 5> out{kDash, kDash, kDash, kDash, kDash};
  if (!hovered || hovered->first < 0 || hovered->second < 0) return out;
  const auto cx = static_cast<uint64_t>(hovered->first), cz = static_cast<uint64_t>(hovered->second);
  if (cx >= p.width || cz >= p.depth) return out;
  const uint64_t idx = cx + cz * p.width;
  const float terrain = p.height_at(idx);
  out[0] = std::to_string(cx);
  out[1] = std::to_string(cz);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(terrain));
  out[2] = buf;
  std::snprintf(buf, sizeof buf, "%.0f\xC2\xB0", static_cast<double>(p.slope_deg(cx, cz)));
  out[3] = buf;
  if (auto level = water_surface(p.tile_water_at(idx), p.water_level, terrain)) out[4] = std::to_string(*level);
  return out;
}

}  // namespace quarrend::app

namespace quarrend::app::status_bar {

float draw(AppContext& ctx, AppHost& host, const std::optional<std::pair<int64_t, int64_t>>& hovered_cell) {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const float height = ImGui::GetFrameHeightWithSpacing();
  ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x, vp->WorkPos.y + vp->WorkSize.y - height));
  ImGui::SetNextWindowSize(ImVec2(vp->WorkSize.x, height));
  constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                      ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollWithMouse;
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(6, 2));
  const bool open = ImGui::Begin("status_bar", nullptr, kFlags);
  ImGui::PopStyleVar();
  if (!open) {
    ImGui::End();
    return height;
  }
  const core::TerrainProject& p = *ctx.project;
  const float slot_end = ImGui::GetCursorPosX() + status_slot_width(host.content_width());
  if (render::gpu_error::RAISED.load()) {
    ImGui::TextColored(ImVec4(1.0f, 165.0f / 255.0f, 0.0f, 1.0f), "\xE2\x9A\xA0");
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", ctx.locale.get("status.gpu_error").str().c_str());
    ImGui::SameLine();
  }
  // The message fills a slot of fixed width, cut at its end and shown whole on hover, so that
  // what follows stays in place whatever it says.
  ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(ImGui::GetStyle().FramePadding.x, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_ButtonTextAlign, ImVec2(0.0f, 0.5f));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
  const std::string face = ctx.status + "##status";
  const float slot = std::max(slot_end - ImGui::GetCursorPosX(), 1.0f);
  if (ImGui::Button(face.c_str(), ImVec2(slot, ImGui::GetTextLineHeight()))) {
    if (auto dir = core::app_dirs::app_data_dir()) (void)ctx.services->open_with_desktop((*dir / "app.log").string());
  }
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor();
  const bool cut = ImGui::CalcTextSize(ctx.status.c_str()).x > slot - 2 * ImGui::GetStyle().FramePadding.x;
  if (cut && ImGui::IsItemHovered()) {
    ImGui::SetTooltip("%s", ctx.status.c_str());
  }
  const bool wide = entry_names_shown(host.content_width());
  auto separator = [] {
    ImGui::SameLine();
    ImGui::TextDisabled("|");
    ImGui::SameLine();
  };
  separator();
  entry(ctx.locale.get("world.size_short").str(), std::to_string(p.width) + " \xC3\x97 " + std::to_string(p.depth), false);
  separator();
  entry(ctx.locale.get("world.range_short").str(),
        std::to_string(ctx.height_range.first) + ".." + std::to_string(ctx.height_range.second), wide);
  separator();
  entry(ctx.locale.get("world.bounds_short").str(), std::to_string(p.min_height) + ".." + std::to_string(p.max_height),
        wide);
  separator();
  ImGui::TextDisabled("%s", ctx.locale.get("world.ocean_short").str().c_str());
  ImGui::SameLine();
  int water = p.water_level;
  ImGui::SetNextItemWidth(100.0f);
  const bool exporting = false;  // no Minecraft export runs yet
  if (exporting) ImGui::BeginDisabled();
  // Dragged at a speed a hand can aim with whatever the bounds span (a slider would spread them
  // over its 100 points); a double click or Ctrl+click types a value.
  if (ImGui::DragInt("##water_level", &water, kWaterDragSpeed, p.min_height, p.max_height, "%d",
                     ImGuiSliderFlags_AlwaysClamp)) {
    if (core::TerrainProject* sole = ctx.project_mut()) {
      sole->water_level = static_cast<int16_t>(water);
      ctx.dirty = true;
    }
  }
  if (exporting) ImGui::EndDisabled();
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", ctx.locale.get("world.water_level").str().c_str());
  // Where the water level's field ends: a long progress label pushes the right-aligned block left,
  // never over the field (the cursor has moved to the next line's start by now).
  const float field_end = ImGui::GetItemRectMax().x - ImGui::GetWindowPos().x;

  // From the right edge: progress, separator, read-outs. Widths are measured, then drawn left
  // to right from where the right-aligned block starts.
  const auto [x, z, h, slope, water_text] = cell_readouts(p, hovered_cell);
  const bool show_label = ctx.status_progress_total != 0 && !ctx.status_progress_label.empty();
  const ImGuiStyle& style = ImGui::GetStyle();
  auto text_w = [](const std::string& s) { return ImGui::CalcTextSize(s.c_str()).x; };
  const std::string hx = "X", hz = "Z", hh = ctx.locale.get("info.height").str(), hw = ctx.locale.get("info.water").str();
  const float gap = style.ItemSpacing.x;
  const float readouts = text_w(hx) + text_w(x) + text_w(hz) + text_w(z) + text_w(hh) + text_w(h) + text_w(slope) +
                         text_w(hw) + text_w(water_text) + text_w("|") * 4 + gap * 16;
  const float progress = kProgressWidth + (show_label ? text_w(ctx.status_progress_label) + gap : 0.0f);
  const float start = ImGui::GetWindowContentRegionMax().x - progress - readouts - text_w("|") - gap * 3;
  ImGui::SameLine(std::max(start, field_end + gap));
  entry(hx, x, true);
  separator();
  entry(hz, z, true);
  separator();
  entry(hh, h, true);
  separator();
  entry(ctx.locale.get("info.slope").str(), slope, false);
  separator();
  entry(hw, water_text, true);
  separator();
  if (show_label) {
    ImGui::TextDisabled("%s", ctx.status_progress_label.c_str());
    ImGui::SameLine();
  }
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float y = origin.y + (ImGui::GetTextLineHeight() - kProgressHeight) * 0.5f;
  ImGui::Dummy(ImVec2(kProgressWidth, ImGui::GetTextLineHeight()));
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddRectFilled(ImVec2(origin.x, y), ImVec2(origin.x + kProgressWidth, y + kProgressHeight),
                      ImGui::GetColorU32(ImGuiCol_FrameBg), 3.0f);
  const float fill = progress_fill_width(ctx.status_progress_done, ctx.status_progress_total);
  if (fill > 0.0f) {
    draw->AddRectFilled(ImVec2(origin.x, y), ImVec2(origin.x + fill, y + kProgressHeight), to_u32(theme::tk().accent),
                        3.0f);
  }
  ImGui::End();
  return height;
}

}  // namespace quarrend::app::status_bar
