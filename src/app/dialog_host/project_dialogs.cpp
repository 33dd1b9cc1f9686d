// The windows of the project workflows that the dialog host draws: the unsaved-changes question
// and the new-project dialog.
#include <imgui.h>

#include <algorithm>

#include "app/quarrend_app.hpp"
#include "app/workflows/project_files.hpp"

namespace quarrend::app {
namespace {

void section_header(const char* text) {
  ImGui::Dummy(ImVec2(0, 4));
  ImGui::TextUnformatted(text);
  ImGui::Separator();
}

}  // namespace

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

void QuarrendApp::draw_new_project_dialog(AppHost&) {
  NewProjectSettings& d = *dialogs.new_project;
  files::DialogKeys keys = files::dialog_keys();
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x * 0.5f, vp->WorkPos.y + vp->WorkSize.y * 0.5f),
                          ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  bool open = true;
  const std::string title = locale.get("dialog.new_project").str() + "###new_project";
  if (ImGui::Begin(title.c_str(), &open, ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize)) {
    constexpr ImGuiTableFlags kGrid = ImGuiTableFlags_SizingFixedFit;
    if (ImGui::BeginTable("np_name_grid", 2, kGrid)) {
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      ImGui::TextUnformatted(locale.get("world.name").str().c_str());
      ImGui::TableNextColumn();
      char name[256] = {};
      d.name.copy(name, sizeof name - 1);
      ImGui::SetNextItemWidth(230.0f);
      if (ImGui::InputText("##name", name, sizeof name)) d.name = name;
      ImGui::EndTable();
    }
    section_header(locale.get("dialog_edit_world.dimensions").str().c_str());
    if (ImGui::BeginTable("np_size_grid", 2, kGrid)) {
      files::world_size_rows(d.width, d.length, locale.get("dialog.width").str(), locale.get("dialog.length").str(),
                             locale.get("dialog.size_preview").str());
      ImGui::EndTable();
    }
    section_header(locale.get("dialog.height_bounds").str().c_str());
    if (ImGui::BeginTable("np_height_grid", 2, kGrid)) {
      files::height_bound_rows("np", d.min_height, d.max_height, locale.get("dialog.min_height").str(),
                               locale.get("dialog.max_height").str());
      ImGui::EndTable();
    }
    section_header(locale.get("dialog.terrain_type").str().c_str());
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float button_w = (352.0f - 2.0f * spacing) / 3.0f;
    const char* kinds[] = {"dialog.terrain_default", "dialog.terrain_flat", "dialog.terrain_void"};
    for (uint8_t i = 0; i < 3; ++i) {
      if (i) ImGui::SameLine();
      const bool selected = static_cast<uint8_t>(d.terrain) == i;
      if (selected) ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
      if (ImGui::Button(locale.get(kinds[i]).str().c_str(), ImVec2(button_w, 0))) d.terrain = static_cast<TerrainKind>(i);
      if (selected) ImGui::PopStyleColor();
    }
    clamp_new_project_levels(d);
    const int16_t hi = std::max(d.max_height, d.min_height);
    if (ImGui::BeginTable("np_terrain_grid", 2, kGrid)) {
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      const bool flat = d.terrain == TerrainKind::Flat;
      const bool disabled = d.terrain == TerrainKind::Void;
      if (disabled) ImGui::BeginDisabled();
      ImGui::TextUnformatted(locale.get(flat ? "dialog.flat_height" : "dialog.sea_level").str().c_str());
      ImGui::TableNextColumn();
      int value = flat ? d.flat_height : d.sea_level;
      if (ImGui::SliderInt("##level", &value, d.min_height, hi)) {
        (flat ? d.flat_height : d.sea_level) = static_cast<int16_t>(value);
      }
      if (disabled) ImGui::EndDisabled();
      ImGui::EndTable();
    }
    const files::DialogKeys footer =
        files::dialog_footer(locale.get("dialog.create").str(), locale.get("dialog.cancel").str(), true);
    keys.confirm |= footer.confirm;
    keys.cancel |= footer.cancel;
  }
  ImGui::End();
  if (!open) keys.cancel = true;
  answer_new_project(keys.confirm, keys.cancel);
}

void clamp_new_project_levels(NewProjectSettings& d) {
  const int16_t hi = std::max(d.max_height, d.min_height);
  d.flat_height = std::clamp(d.flat_height, d.min_height, hi);
  d.sea_level = std::clamp(d.sea_level, d.min_height, hi);
}

void QuarrendApp::answer_new_project(bool confirm, bool cancel) {
  if (!dialogs.new_project || (!confirm && !cancel)) return;
  NewProjectSettings settings = std::move(*dialogs.new_project);
  dialogs.new_project.reset();
  // A world job still running (a new project or a world edit) drops the request.
  if (confirm && !jobs.world) new_project(settings);
}

NewProjectSettings QuarrendApp::default_new_project_settings() const {
  NewProjectSettings s;
  s.name = locale.get("general.untitled_terrain").str();
  return s;
}

}  // namespace quarrend::app
