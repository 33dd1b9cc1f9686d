#include "app/panels/layers_editors/preview_split.hpp"

#include <imgui.h>

#include <algorithm>

#include "app/kit/theme/theme.hpp"
#include "app/kit/widgets/widgets.hpp"

namespace quarrend::app {

namespace {
constexpr float kDividerWidth = 6.0f;
}  // namespace

float preview_split_left(float share, float total, float min_left, float min_right) {
  return std::min(std::max(share * total, min_left), std::max(total - min_right, min_left));
}

float preview_split_share(float left, float dx, float total) {
  if (!(total > 0)) return 0.5f;
  return std::clamp((left + dx) / total, 0.2f, 0.8f);
}

void draw_preview_split(float& share, const std::function<void(float width, float height)>& content, float total,
                        float height, float left) {
  ImGui::SameLine(0.0f, 0.0f);
  const ImVec2 p0 = ImGui::GetCursorScreenPos();
  const float h = std::max(height, 1.0f);
  widgets::named_item(ImGui::InvisibleButton("##preview_split", ImVec2(kDividerWidth, h)), "##preview_split");
  const bool active = ImGui::IsItemActive();
  const bool hovered = ImGui::IsItemHovered();
  if (active) share = preview_split_share(left, ImGui::GetIO().MouseDelta.x, total);
  if (active || hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
  const ImU32 colour =
      active || hovered ? theme::tk().accent.u32() : ImGui::GetColorU32(ImGuiCol_Separator);
  const float x = p0.x + kDividerWidth * 0.5f;
  ImGui::GetWindowDrawList()->AddLine(ImVec2(x, p0.y), ImVec2(x, p0.y + h), colour, 2.0f);
  ImGui::SameLine(0.0f, 0.0f);
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  ImGui::BeginChild("##preview_pane", ImVec2(width, h), false, ImGuiWindowFlags_NoScrollbar);
  content(width, h);
  ImGui::EndChild();
}

}  // namespace quarrend::app
