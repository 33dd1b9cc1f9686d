// The preferences window: language, brush radius bound, autosave, backups, undo length, usage
// statistics and the agent transport, edited in place on the options; a change is written to
// options.json by the next frame, and the window's closing writes them once more.
#include "app/windows/preferences/preferences_window.hpp"

#include <imgui.h>

#include <algorithm>
#include <tuple>

#include "app/kit/commands/command.hpp"
#include "app/kit/keymap/labels.hpp"
#include "app/kit/theme/theme.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "core/platform/telemetry.hpp"

namespace quarrend::app::preferences {

int snap_autosave_minutes(int dragged) { return std::clamp((dragged + 2) / 5 * 5, 5, 60); }

bool brush_radius_warning(uint64_t radius_max) { return radius_max > 512; }

namespace {

// The options this window edits, compared before and after it is drawn: a change marks the options
// for the frame's write, so a setting survives a crash or a kill while the window is still open.
auto edited_fields(const Options& o) {
  return std::tie(o.locale, o.brush_radius_max, o.autosave_enabled, o.autosave_interval_secs, o.autosave_backup_enabled,
                  o.autosave_max_backups, o.undo_max_steps, o.telemetry_enabled, o.mcp_enabled);
}

}  // namespace

void draw_window(PreferencesState& state, AppContext& ctx, AppHost& host, const PreferencesHooks& hooks) {
  if (!state.open) return;
  const auto before = std::apply([](const auto&... f) { return std::make_tuple(f...); }, edited_fields(ctx.options));
  const auto t = [&ctx](std::string_view key) { return ctx.locale.get(key).str(); };
  const std::string undo_label = undo_steps_label(ctx);
  int minutes = static_cast<int>(std::min<uint64_t>(ctx.options.autosave_interval_secs / 60, 1u << 30));
  bool language_changed = false;
  bool close_pressed = false;
  bool open = true;

  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x * 0.5f - 140.0f, vp->WorkPos.y + vp->WorkSize.y * 0.5f - 80.0f),
                          ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSize(ImVec2(300.0f, 0.0f), ImGuiCond_FirstUseEver);
  const std::string title = t("preferences.title") + "###preferences";
  if (ImGui::Begin(title.c_str(), &open,
                   ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize)) {
    const std::string language_label = t("menu.language");
    ImGui::TextUnformatted(language_label.c_str());
    // The closed box and the open list's entries are named controls (the box under the label
    // above it, each entry under its code), so a pointer can be aimed at them.
    if (ImGui::BeginCombo("##preferences_language", ctx.locale.lang.c_str())) {
      for (const std::string& code : core::localization::Locale::available_languages()) {
        if (widgets::named_item(ImGui::Selectable(code.c_str(), code == ctx.locale.lang), code)) {
          language_changed = choose_language(ctx, code) || language_changed;
        }
      }
      ImGui::EndCombo();
    } else {
      widgets::named_item(false, language_label);
    }
    ImGui::Separator();

    ImGui::TextUnformatted(t("preferences.brush_radius_max").c_str());
    int radius = static_cast<int>(std::min<uint64_t>(ctx.options.brush_radius_max, 4096));
    if (ImGui::DragInt("##brush_radius_max", &radius, 1.0f, 1, 4096, "%d", ImGuiSliderFlags_AlwaysClamp)) {
      ctx.options.brush_radius_max = static_cast<uint64_t>(radius);
    }
    ImGui::TextDisabled("%s", t("preferences.brush_radius_max_hint").c_str());
    if (brush_radius_warning(ctx.options.brush_radius_max)) {
      ImGui::TextColored(theme::tk().warning.vec4(), "%s", t("preferences.brush_radius_max_warning").c_str());
    }
    ImGui::Separator();

    const std::string autosave_label = t("preferences.autosave");
    widgets::named_item(ImGui::Checkbox(autosave_label.c_str(), &ctx.options.autosave_enabled), autosave_label);
    ImGui::BeginDisabled(!ctx.options.autosave_enabled);
    // The slider moves in steps of 5 minutes; a stored odd value stays until it is moved.
    if (ImGui::SliderInt("##autosave_interval", &minutes, 5, 60, "%d")) minutes = snap_autosave_minutes(minutes);
    ImGui::SameLine();
    ImGui::TextUnformatted(t("preferences.autosave_interval").c_str());
    ImGui::EndDisabled();
    ctx.options.autosave_interval_secs = static_cast<uint64_t>(minutes) * 60;
    ImGui::Separator();

    ImGui::Checkbox(t("preferences.max_backups").c_str(), &ctx.options.autosave_backup_enabled);
    ImGui::BeginDisabled(!ctx.options.autosave_backup_enabled);
    int backups = static_cast<int>(std::clamp<uint64_t>(ctx.options.autosave_max_backups, 1, 10));
    if (ImGui::SliderInt("##max_backups", &backups, 1, 10)) ctx.options.autosave_max_backups = static_cast<uint64_t>(backups);
    ImGui::EndDisabled();
    ImGui::Separator();

    ImGui::TextUnformatted(undo_label.c_str());
    int steps = static_cast<int>(std::clamp<uint64_t>(ctx.options.undo_max_steps, 1, 10000));
    if (ImGui::DragInt("##undo_max_steps", &steps, 1.0f, 1, 10000, "%d", ImGuiSliderFlags_AlwaysClamp)) {
      ctx.options.undo_max_steps = static_cast<uint64_t>(steps);
    }
    ImGui::Separator();

    bool telemetry = ctx.options.telemetry_enabled;
    if (ImGui::Checkbox(t("preferences.telemetry").c_str(), &telemetry)) set_telemetry(ctx, telemetry);
    ImGui::TextDisabled("%s", t("preferences.telemetry_hint").c_str());
    ImGui::Separator();

    bool mcp = ctx.options.mcp_enabled;
    const std::string mcp_label = t("preferences.mcp_server");
    if (widgets::named_item(ImGui::Checkbox(mcp_label.c_str(), &mcp), mcp_label)) {
      ctx.options.mcp_enabled = mcp;
      if (hooks.set_mcp_server) hooks.set_mcp_server(mcp);
    }
    ImGui::TextDisabled("%s", t("preferences.mcp_server_hint").c_str());
    if (ctx.options.mcp_enabled && ImGui::Button(t("preferences.mcp_copy_token").c_str()) && hooks.copy_mcp_token) {
      hooks.copy_mcp_token();
    }
    ImGui::Separator();
    close_pressed = ImGui::Button(t("dialog.close").c_str());
  }
  ImGui::End();

  if (edited_fields(ctx.options) != before) ctx.options_dirty = true;
  if (language_changed) host.request_repaint();
  if (close_pressed || !open) close(state, ctx);
}

std::string undo_steps_label(const AppContext& ctx) {
  return ctx.locale.getf("preferences.undo_steps",
                        {first_binding_label(ctx.keymap, Action(Command::of(Command::Kind::Undo)), ctx.locale)});
}

bool choose_language(AppContext& ctx, const std::string& code) {
  if (code == ctx.locale.lang) return false;
  ctx.locale = core::localization::Locale::from_lang(code);
  ctx.options.locale = code;
  ctx.set_status(ctx.locale.get("status.ready").str());
  return true;
}

void set_telemetry(AppContext& ctx, bool on) {
  ctx.options.telemetry_enabled = on;
  core::telemetry::OPT_IN.store(on);
}

void close(PreferencesState& state, AppContext& ctx) {
  ctx.undo.set_max_steps(ctx.options.undo_max_steps);
  ctx.options.save();
  state.open = false;
}

}  // namespace quarrend::app::preferences
