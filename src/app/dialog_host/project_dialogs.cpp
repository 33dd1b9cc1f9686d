// The unsaved-changes question of the project workflows, which the dialog host draws.
#include <imgui.h>

#include "app/quarrend_app.hpp"

namespace quarrend::app {

QuarrendApp::DirtyAnswer QuarrendApp::draw_dirty_dialog(AppHost&) {
  // A floating window stands in for a native one: the toolkit has no second native window.
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x * 0.5f - 190.0f, vp->WorkPos.y + vp->WorkSize.y * 0.5f - 60.0f),
                          ImGuiCond_Appearing);
  ImGui::SetNextWindowSize(ImVec2(380.0f, 120.0f), ImGuiCond_Always);
  bool open = true;
  DirtyAnswer answer = DirtyAnswer::None;
  const std::string title = locale.get("dialog_unsaved.title").str() + "###dirty_dialog";
  if (ImGui::Begin(title.c_str(), &open, ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize)) {
    ImGui::TextWrapped("%s", locale.get("dialog_unsaved.message").str().c_str());
    ImGui::Dummy(ImVec2(0, 8));
    if (ImGui::Button(locale.get("dialog_unsaved.save").str().c_str())) answer = DirtyAnswer::Save;
    ImGui::SameLine();
    if (ImGui::Button(locale.get("dialog_unsaved.discard").str().c_str())) answer = DirtyAnswer::Discard;
    ImGui::SameLine();
    if (ImGui::Button(locale.get("dialog_unsaved.cancel").str().c_str())) answer = DirtyAnswer::Cancel;
  }
  ImGui::End();
  if (!open) answer = DirtyAnswer::Cancel;
  return answer;
}

}  // namespace quarrend::app
