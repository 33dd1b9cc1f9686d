#include "app/kit/widgets/path_drag.hpp"

namespace quarrend::app::widgets {

namespace fs = std::filesystem;

std::string pack_paths(const std::vector<fs::path>& paths) {
  std::string out;
  for (const fs::path& p : paths) {
    out += p.native();
    out.push_back('\0');
  }
  return out;
}

std::vector<fs::path> unpack_paths(const ImGuiPayload* payload) {
  std::vector<fs::path> out;
  if (!payload || payload->DataSize <= 0) return out;
  const std::string_view bytes(static_cast<const char*>(payload->Data), static_cast<size_t>(payload->DataSize));
  size_t start = 0;
  while (start < bytes.size()) {
    const size_t end = bytes.find('\0', start);
    if (end == std::string_view::npos) break;
    if (end > start) out.emplace_back(std::string(bytes.substr(start, end - start)));
    start = end + 1;
  }
  return out;
}

bool drag_paths_source(const char* type, const std::vector<fs::path>& paths, std::string_view label) {
  if (!ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceAllowNullID)) return false;
  const std::string bytes = pack_paths(paths);
  ImGui::SetDragDropPayload(type, bytes.data(), bytes.size());
  ImGui::TextUnformatted(label.data(), label.data() + label.size());
  ImGui::EndDragDropSource();
  return true;
}

std::optional<std::vector<fs::path>> drop_paths_target(const char* type, ImU32 outline, float grow) {
  if (!ImGui::BeginDragDropTarget()) return std::nullopt;
  std::optional<std::vector<fs::path>> out;
  const ImGuiPayload* payload = ImGui::AcceptDragDropPayload(type, ImGuiDragDropFlags_AcceptNoDrawDefaultRect);
  if (const ImGuiPayload* hover = ImGui::GetDragDropPayload(); hover && hover->IsDataType(type)) {
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    ImGui::GetWindowDrawList()->AddRect(ImVec2(a.x - grow, a.y - grow), ImVec2(b.x + grow, b.y + grow), outline, 4.0f, 0,
                                        2.0f);
  }
  if (payload && payload->IsDelivery()) out = unpack_paths(payload);
  ImGui::EndDragDropTarget();
  return out;
}

bool paths_hover(const char* type) {
  const ImGuiPayload* p = ImGui::GetDragDropPayload();
  return p && p->IsDataType(type) && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
}

}  // namespace quarrend::app::widgets
