// The new-project dialog (new_project_window.hpp).
#include "app/kit/new_project/new_project_window.hpp"

#include <imgui.h>

#include <algorithm>

#include "app/kit/shell/project_files.hpp"
#include "app/kit/widgets/widgets.hpp"

namespace quarrend::app {

void clamp_new_project_levels(NewProjectSettings& d) {
  const int16_t hi = std::max(d.max_height, d.min_height);
  d.flat_height = std::clamp(d.flat_height, d.min_height, hi);
  d.sea_level = std::clamp(d.sea_level, d.min_height, hi);
}

}  // namespace quarrend::app

namespace quarrend::app::new_project {
namespace {

// The name field's width, and the width of the row of terrain buttons, which the grids fill.
constexpr float kNameWidth = 230.0f;
constexpr float kRowWidth = 352.0f;

void section_header(const char* text) {
  ImGui::Dummy(ImVec2(0, 4));
  ImGui::TextUnformatted(text);
  ImGui::Separator();
}

// A label and value grid whose columns have fixed widths. The window sizes itself to its content
// and the sliders and combos fill their cells, so a cell with nothing else in it would shrink to
// a few points and hide the value; all grids share the widths so that the controls line up, and
// end where the terrain buttons end.
bool begin_grid(const char* id, float label_width) {
  if (!ImGui::BeginTable(id, 2, ImGuiTableFlags_SizingFixedFit)) return false;
  // Two columns without borders are parted by a cell padding on each side.
  const float value_width = std::max(kNameWidth, kRowWidth - label_width - 2.0f * ImGui::GetStyle().CellPadding.x);
  ImGui::TableSetupColumn("##label", ImGuiTableColumnFlags_WidthFixed, label_width);
  ImGui::TableSetupColumn("##value", ImGuiTableColumnFlags_WidthFixed, value_width);
  return true;
}

}  // namespace

std::optional<NewProjectSettings> draw_window(NewProjectState& state, const AppContext& ctx) {
  NewProjectSettings& d = *state.dialog;
  files::DialogKeys keys = files::dialog_keys();
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x * 0.5f, vp->WorkPos.y + vp->WorkSize.y * 0.5f),
                          ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  bool open = true;
  const std::string title = ctx.locale.get("dialog.new_project").str() + "###new_project";
  if (ImGui::Begin(title.c_str(), &open, ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize)) {
    float label_width = 0.0f;
    for (const char* key : {"world.name", "dialog.width", "dialog.length", "dialog.min_height", "dialog.max_height",
                            "dialog.flat_height", "dialog.sea_level"}) {
      label_width = std::max(label_width, ImGui::CalcTextSize(ctx.locale.get(key).str().c_str()).x);
    }
    if (begin_grid("np_name_grid", label_width)) {
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      ImGui::TextUnformatted(ctx.locale.get("world.name").str().c_str());
      ImGui::TableNextColumn();
      char name[256] = {};
      d.name.copy(name, sizeof name - 1);
      ImGui::SetNextItemWidth(kNameWidth);
      if (ImGui::InputText("##name", name, sizeof name)) d.name = name;
      ImGui::EndTable();
    }
    section_header(ctx.locale.get("dialog_edit_world.dimensions").str().c_str());
    if (begin_grid("np_size_grid", label_width)) {
      files::world_size_rows(d.width, d.length, ctx.locale.get("dialog.width").str(), ctx.locale.get("dialog.length").str(),
                             ctx.locale.get("dialog.size_preview").str());
      ImGui::EndTable();
    }
    section_header(ctx.locale.get("dialog.height_bounds").str().c_str());
    if (begin_grid("np_height_grid", label_width)) {
      files::height_bound_rows("np", d.min_height, d.max_height, ctx.locale.get("dialog.min_height").str(),
                               ctx.locale.get("dialog.max_height").str());
      ImGui::EndTable();
    }
    section_header(ctx.locale.get("dialog.terrain_type").str().c_str());
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float button_w = (kRowWidth - 2.0f * spacing) / 3.0f;
    const char* kinds[] = {"dialog.terrain_default", "dialog.terrain_flat", "dialog.terrain_void"};
    for (uint8_t i = 0; i < 3; ++i) {
      if (i) ImGui::SameLine();
      const bool selected = static_cast<uint8_t>(d.terrain) == i;
      if (selected) ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
      if (ImGui::Button(ctx.locale.get(kinds[i]).str().c_str(), ImVec2(button_w, 0))) d.terrain = static_cast<TerrainKind>(i);
      if (selected) ImGui::PopStyleColor();
    }
    clamp_new_project_levels(d);
    const int16_t hi = std::max(d.max_height, d.min_height);
    if (begin_grid("np_terrain_grid", label_width)) {
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      const bool flat = d.terrain == TerrainKind::Flat;
      const bool disabled = d.terrain == TerrainKind::Void;
      if (disabled) ImGui::BeginDisabled();
      ImGui::TextUnformatted(ctx.locale.get(flat ? "dialog.flat_height" : "dialog.sea_level").str().c_str());
      ImGui::TableNextColumn();
      int value = flat ? d.flat_height : d.sea_level;
      ImGui::SetNextItemWidth(-1.0f);
      if (ImGui::SliderInt("##level", &value, d.min_height, hi)) {
        (flat ? d.flat_height : d.sea_level) = static_cast<int16_t>(value);
      }
      if (disabled) ImGui::EndDisabled();
      ImGui::EndTable();
    }
    const files::DialogKeys footer =
        files::dialog_footer(ctx.locale.get("dialog.create").str(), ctx.locale.get("dialog.cancel").str(), true);
    keys.confirm |= footer.confirm;
    keys.cancel |= footer.cancel;
  }
  ImGui::End();
  if (!open) keys.cancel = true;
  // A modal dialog: until it closes, the keys are its own, not the editor's behind it.
  if (!keys.confirm && !keys.cancel) widgets::hold_keyboard();
  return answer(state, ctx, keys.confirm, keys.cancel);
}

std::optional<NewProjectSettings> answer(NewProjectState& state, const AppContext& ctx, bool confirm, bool cancel) {
  if (!state.dialog || (!confirm && !cancel)) return std::nullopt;
  NewProjectSettings settings = std::move(*state.dialog);
  state.dialog.reset();
  // A world job still running (a new project or a world edit) drops the request.
  if (confirm && !ctx.jobs.world) return settings;
  return std::nullopt;
}

NewProjectSettings default_settings(const AppContext& ctx) {
  NewProjectSettings s;
  s.name = ctx.locale.get("general.untitled_terrain").str();
  return s;
}

}  // namespace quarrend::app::new_project
