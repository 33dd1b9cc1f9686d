// The document's two windows (project_dialogs.hpp).
#include "app/kit/document/project_dialogs.hpp"

#include <imgui.h>

#include <string>
#include <utility>

#include "app/kit/widgets/widgets.hpp"

namespace quarrend::app::document {

std::optional<MessageChoice> draw_message(const AppContext& ctx, bool locked) {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x * 0.5f - 150.0f, vp->WorkPos.y + vp->WorkSize.y * 0.5f - 50.0f),
                          ImGuiCond_FirstUseEver);
  bool open = true;
  const std::string title = ctx.message->title + "##message";
  bool ok = false;
  bool open_anyway = false;
  if (ImGui::Begin(title.c_str(), &open,
                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_AlwaysAutoResize)) {
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 400.0f);
    ImGui::TextUnformatted(ctx.message->body.c_str());
    ImGui::PopTextWrapPos();
    ImGui::Dummy(ImVec2(0, 8));
    if (locked) {
      open_anyway = ImGui::Button(ctx.locale.get("dialog.open_anyway").str().c_str());
      ImGui::SameLine();
    }
    ok = ImGui::Button(ctx.locale.get("dialog.ok").str().c_str());
  }
  ImGui::End();
  if (open_anyway) return MessageChoice::OpenAnyway;
  if (ok || !open) return MessageChoice::Ok;
  widgets::hold_keyboard();
  return std::nullopt;
}

void answer_message(AppContext& ctx, std::optional<std::filesystem::path>& locked_path, MessageChoice choice,
                    const std::function<void(const std::filesystem::path&)>& open_anyway) {
  if (choice == MessageChoice::OpenAnyway) {
    std::optional<std::filesystem::path> path = std::move(locked_path);
    locked_path.reset();
    if (path) open_anyway(*path);
  }
  locked_path.reset();
  ctx.message.reset();
}

DirtyAnswer draw_unsaved_question(const AppContext& ctx) {
  // A floating window stands in for a native one: the toolkit has no second native window.
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x * 0.5f - 190.0f, vp->WorkPos.y + vp->WorkSize.y * 0.5f - 60.0f),
                          ImGuiCond_Appearing);
  ImGui::SetNextWindowSize(ImVec2(380.0f, 120.0f), ImGuiCond_Always);
  bool open = true;
  DirtyAnswer answer = DirtyAnswer::None;
  const std::string title = ctx.locale.get("dialog_unsaved.title").str() + "###dirty_dialog";
  if (ImGui::Begin(title.c_str(), &open, ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize)) {
    ImGui::TextWrapped("%s", ctx.locale.get("dialog_unsaved.message").str().c_str());
    ImGui::Dummy(ImVec2(0, 8));
    // Named, so that tools and tests find the answers by their labels.
    const auto button = [](const std::string& label) { return widgets::named_item(ImGui::Button(label.c_str()), label); };
    if (button(ctx.locale.get("dialog_unsaved.save").str())) answer = DirtyAnswer::Save;
    ImGui::SameLine();
    if (button(ctx.locale.get("dialog_unsaved.discard").str())) answer = DirtyAnswer::Discard;
    ImGui::SameLine();
    if (button(ctx.locale.get("dialog_unsaved.cancel").str())) answer = DirtyAnswer::Cancel;
  }
  ImGui::End();
  if (!open) answer = DirtyAnswer::Cancel;
  if (answer == DirtyAnswer::None) widgets::hold_keyboard();
  return answer;
}

}  // namespace quarrend::app::document
