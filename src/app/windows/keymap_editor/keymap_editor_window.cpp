// The key-binding editor's window: toolbar, the grouped rows with their three slots, the footer
// and the close confirmation; edits go to the working copy until Apply or Save.
#include "app/windows/keymap_editor/keymap_editor_window.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>

#include "app/kit/keymap/labels.hpp"
#include "app/windows/keymap_editor/keymap_editor_model.hpp"
#include "app/kit/theme/theme.hpp"

namespace quarrend::app::keymap_editor {

KeymapWindow new_window(const AppContext& ctx) {
  KeymapWindow w;
  w.working = ctx.keymap;
  return w;
}

namespace {

void category_header(const std::string& text) {
  const theme::ThemeTokens t = theme::tk();
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const float h = ImGui::GetFrameHeight();
  ImGui::GetWindowDrawList()->AddRectFilled(pos, ImVec2(pos.x + 4.0f, pos.y + h), t.accent.u32(), 2.0f);
  ImGui::Dummy(ImVec2(4.0f, h));
  ImGui::SameLine();
  ImGui::AlignTextToFramePadding();
  ImGui::TextColored(t.accent.vec4(), "%s", text.c_str());
}

// The question on closing with unapplied changes: save, discard or stay.
void draw_close_confirm(KeymapEditorState& state, AppContext& ctx, const Keymap& copy, float centre_x,
                        float centre_y) {
  const ImVec2 centre(centre_x, centre_y);
  KeymapWindow& w = *state.window;
  const auto t = [&ctx](std::string_view key) { return ctx.locale.get(key).str(); };
  ImGui::SetNextWindowPos(ImVec2(centre.x - 200.0f, centre.y - 60.0f), ImGuiCond_Appearing);
  bool save = false, discard = false, cancel = false;
  const std::string confirm_title = t("keymap.unsaved_title") + "###keymap_confirm";
  if (ImGui::Begin(confirm_title.c_str(), nullptr,
                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings)) {
    ImGui::TextUnformatted(t("keymap.unsaved_message").c_str());
    ImGui::Dummy(ImVec2(0, 12));
    save = ImGui::Button(t("dialog_unsaved.save").c_str());
    ImGui::SameLine();
    discard = ImGui::Button(t("dialog_unsaved.discard").c_str());
    ImGui::SameLine();
    cancel = ImGui::Button(t("dialog_unsaved.cancel").c_str());
  }
  ImGui::End();
  if (save) {
    ctx.keymap.overrides = copy.overrides;
    ctx.keymap_dirty = true;
    state.window.reset();
  } else if (discard) {
    state.window.reset();
  } else if (cancel) {
    w.confirm_close = false;
  }
}

}  // namespace

void draw_window(KeymapEditorState& state, AppContext& ctx, AppHost& host) {
  if (!state.window) return;
  KeymapWindow& w = *state.window;
  step_capture(w, host.input());
  const Keymap copy = w.working;
  const bool unapplied = copy.overrides != ctx.keymap.overrides;
  const std::vector<std::string> conflicts = conflict_ids(copy);
  const std::vector<KeymapGroup> groups = keymap_groups(copy, w.search, w.show_unassigned, ctx.locale);
  const auto t = [&ctx](std::string_view key) { return ctx.locale.get(key).str(); };

  KeymapRequests req;
  bool show_unassigned = w.show_unassigned;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const ImVec2 centre(vp->WorkPos.x + vp->WorkSize.x * 0.5f, vp->WorkPos.y + vp->WorkSize.y * 0.5f);
  ImGui::SetNextWindowPos(ImVec2(centre.x - 360.0f, centre.y - 230.0f), ImGuiCond_Appearing);
  ImGui::SetNextWindowSize(ImVec2(720.0f, 460.0f), ImGuiCond_Appearing);
  bool open = true;
  const std::string title = t("keymap.title") + "###keymap_window";
  if (ImGui::Begin(title.c_str(), &open, ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings)) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(t("keymap.search").c_str());
    ImGui::SameLine();
    ImGui::SetNextItemWidth(180.0f);
    ImGui::InputText("##keymap_search", &w.search);
    ImGui::SameLine();
    ImGui::Checkbox(t("keymap.show_unassigned").c_str(), &show_unassigned);
    ImGui::SameLine();
    req.reset_all = ImGui::Button(t("keymap.reset_all").c_str());
    const float footer = ImGui::GetFrameHeightWithSpacing() + ImGui::GetStyle().ItemSpacing.y;
    if (ImGui::BeginChild("keymap_rows", ImVec2(0, -footer))) {
      if (groups.empty()) ImGui::TextDisabled("%s", t("keymap.no_row").c_str());
      for (size_t g = 0; g < groups.size(); ++g) {
        if (g > 0) ImGui::Dummy(ImVec2(0, 8));
        category_header(groups[g].header);
        for (const auto& [action, label] : groups[g].rows) {
          const std::string id(*action.id());
          ImGui::PushID(id.c_str());
          const bool has_override = copy.overrides.contains(id);
          ImGui::BeginDisabled(!has_override);
          if (ImGui::Button("⟲", ImVec2(24.0f, 0))) req.reset_one = id;
          ImGui::EndDisabled();
          if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", t("keymap.reset").c_str());
          const std::span<const Binding> list = copy.bindings(action);
          for (uint8_t slot = 0; slot < 3; ++slot) {
            ImGui::SameLine();
            std::string text;
            const bool capturing = w.capture && w.capture->first == id;
            const auto* rep = capturing ? std::get_if<CaptureReplace>(&w.capture->second) : nullptr;
            if (capturing && ((rep && rep->slot == slot) || (!rep && slot == list.size()))) {
              text = t("keymap.press");
            } else if (slot < list.size()) {
              text = binding_label(list[slot], ctx.locale);
            } else {
              text = t("keymap.empty_slot");
            }
            ImGui::PushID(slot);
            if (ImGui::Button(text.c_str(), ImVec2(118.0f, 0))) {
              req.capture = {id, slot < list.size() ? CaptureMode(CaptureReplace{slot}) : CaptureMode(CaptureAppend{})};
            }
            if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", t("keymap.assign").c_str());
            if (ImGui::IsItemClicked(ImGuiMouseButton_Right) && slot < list.size()) {
              std::vector<Binding> rest(list.begin(), list.end());
              rest.erase(rest.begin() + slot);
              req.replace_list = {action, std::move(rest)};
            }
            ImGui::PopID();
          }
          ImGui::SameLine();
          ImGui::TextUnformatted(label.c_str());
          if (std::find(conflicts.begin(), conflicts.end(), id) != conflicts.end()) {
            ImGui::SameLine();
            ImGui::TextColored(theme::tk().warning.vec4(), "⚠");
            if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", t("keymap.conflict").c_str());
          }
          ImGui::PopID();
        }
      }
    }
    ImGui::EndChild();
    ImGui::BeginDisabled(!unapplied);
    req.apply = ImGui::Button(t("keymap.apply").c_str());
    ImGui::EndDisabled();
    ImGui::SameLine();
    req.close = ImGui::Button(t("dialog.close").c_str());
  }
  ImGui::End();
  if (!open) req.close = true;

  if (show_unassigned != w.show_unassigned) req.show_unassigned = show_unassigned;
  apply_requests(state, ctx, copy, unapplied, std::move(req));
  if (!state.window || !state.window->confirm_close) return;
  draw_close_confirm(state, ctx, copy, centre.x, centre.y);
}

void apply_requests(KeymapEditorState& state, AppContext& ctx, const Keymap& copy, bool unapplied,
                    KeymapRequests req) {
  KeymapWindow& w = *state.window;
  if (req.show_unassigned) w.show_unassigned = *req.show_unassigned;
  if (req.reset_one) w.working.overrides.erase(*req.reset_one);
  if (req.replace_list) w.working.set(req.replace_list->first, std::move(req.replace_list->second));
  if (req.reset_all) w.working.reset();
  if (req.apply) {
    ctx.keymap.overrides = copy.overrides;
    ctx.keymap_dirty = true;
  }
  if (req.capture) {
    w.capture = std::move(req.capture);
    w.capture_armed = false;
  }
  if (!req.close) return;
  if (unapplied) {
    w.confirm_close = true;
  } else {
    state.window.reset();
  }
}

}  // namespace quarrend::app::keymap_editor
