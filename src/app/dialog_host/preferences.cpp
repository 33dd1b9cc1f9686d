// The preferences window: language, brush radius bound, autosave, backups, undo length and usage
// statistics, edited in place on the options; written to options.json when the window closes.
#include <imgui.h>

#include "app/quarrend_app.hpp"
#include "app/theme/theme.hpp"
#include "core/platform/telemetry.hpp"

namespace quarrend::app {

int snap_autosave_minutes(int dragged) { return std::clamp((dragged + 2) / 5 * 5, 5, 60); }

bool brush_radius_warning(uint64_t radius_max) { return radius_max > 512; }

void QuarrendApp::draw_preferences_dialog(AppHost& host) {
  if (!dialogs.show_preferences) return;
  const auto t = [this](std::string_view key) { return locale.get(key).str(); };
  const std::string undo_label = undo_steps_label();
  int minutes = static_cast<int>(std::min<uint64_t>(options.autosave_interval_secs / 60, 1u << 30));
  bool language_changed = false;
  bool close = false;
  bool open = true;

  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x * 0.5f - 140.0f, vp->WorkPos.y + vp->WorkSize.y * 0.5f - 80.0f),
                          ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSize(ImVec2(300.0f, 0.0f), ImGuiCond_FirstUseEver);
  const std::string title = t("preferences.title") + "###preferences";
  if (ImGui::Begin(title.c_str(), &open,
                   ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize)) {
    ImGui::TextUnformatted(t("menu.language").c_str());
    if (ImGui::BeginCombo("##preferences_language", locale.lang.c_str())) {
      for (const std::string& code : localization::Locale::available_languages()) {
        if (ImGui::Selectable(code.c_str(), code == locale.lang)) language_changed = choose_language(code) || language_changed;
      }
      ImGui::EndCombo();
    }
    ImGui::Separator();

    ImGui::TextUnformatted(t("preferences.brush_radius_max").c_str());
    int radius = static_cast<int>(std::min<uint64_t>(options.brush_radius_max, 4096));
    if (ImGui::DragInt("##brush_radius_max", &radius, 1.0f, 1, 4096, "%d", ImGuiSliderFlags_AlwaysClamp)) {
      options.brush_radius_max = static_cast<uint64_t>(radius);
    }
    ImGui::TextDisabled("%s", t("preferences.brush_radius_max_hint").c_str());
    if (brush_radius_warning(options.brush_radius_max)) {
      ImGui::TextColored(theme::tk().warning.vec4(), "%s", t("preferences.brush_radius_max_warning").c_str());
    }
    ImGui::Separator();

    ImGui::Checkbox(t("preferences.autosave").c_str(), &options.autosave_enabled);
    ImGui::BeginDisabled(!options.autosave_enabled);
    // The slider moves in steps of 5 minutes; a stored odd value stays until it is moved.
    if (ImGui::SliderInt("##autosave_interval", &minutes, 5, 60, "%d")) minutes = snap_autosave_minutes(minutes);
    ImGui::SameLine();
    ImGui::TextUnformatted(t("preferences.autosave_interval").c_str());
    ImGui::EndDisabled();
    options.autosave_interval_secs = static_cast<uint64_t>(minutes) * 60;
    ImGui::Separator();

    ImGui::Checkbox(t("preferences.max_backups").c_str(), &options.autosave_backup_enabled);
    ImGui::BeginDisabled(!options.autosave_backup_enabled);
    int backups = static_cast<int>(std::clamp<uint64_t>(options.autosave_max_backups, 1, 10));
    if (ImGui::SliderInt("##max_backups", &backups, 1, 10)) options.autosave_max_backups = static_cast<uint64_t>(backups);
    ImGui::EndDisabled();
    ImGui::Separator();

    ImGui::TextUnformatted(undo_label.c_str());
    int steps = static_cast<int>(std::clamp<uint64_t>(options.undo_max_steps, 1, 10000));
    if (ImGui::DragInt("##undo_max_steps", &steps, 1.0f, 1, 10000, "%d", ImGuiSliderFlags_AlwaysClamp)) {
      options.undo_max_steps = static_cast<uint64_t>(steps);
    }
    ImGui::Separator();

    bool telemetry = options.telemetry_enabled;
    if (ImGui::Checkbox(t("preferences.telemetry").c_str(), &telemetry)) set_telemetry(telemetry);
    ImGui::TextDisabled("%s", t("preferences.telemetry_hint").c_str());
    ImGui::Separator();
    close = ImGui::Button(t("dialog.close").c_str());
  }
  ImGui::End();

  if (language_changed) host.request_repaint();
  if (close || !open) close_preferences();
}

std::string QuarrendApp::undo_steps_label() const {
  return locale.getf("preferences.undo_steps", {first_shortcut(Command::of(Command::Kind::Undo))});
}

bool QuarrendApp::choose_language(const std::string& code) {
  if (code == locale.lang) return false;
  locale = localization::Locale::from_lang(code);
  options.locale = code;
  set_status(locale.get("status.ready").str());
  return true;
}

void QuarrendApp::set_telemetry(bool on) {
  options.telemetry_enabled = on;
  telemetry::OPT_IN.store(on);
}

void QuarrendApp::close_preferences() {
  undo.set_max_steps(options.undo_max_steps);
  options.save();
  dialogs.show_preferences = false;
}

}  // namespace quarrend::app
