// The preferences window: language, brush radius bound, autosave, backups, undo length, usage
// statistics and the agent transport, edited in place on the options; a change is written to
// options.json by the next frame (through the context's `options_dirty`), and once more when the
// window closes.
// Free functions over the window's state and the application's context.
// UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/windows/preferences/state.hpp"
#include "app/kit/shell/app_context.hpp"
#include "app/kit/shell/app_host.hpp"

namespace quarrend::app::preferences {

// The autosave slider's value in whole steps of 5 minutes, 5 to 60.
int snap_autosave_minutes(int dragged);
// Whether the window warns about a brush radius bound this large.
bool brush_radius_warning(uint64_t radius_max);

// What the window asks of the application for the agent transport's row.
struct PreferencesHooks {
  std::function<void(bool on)> set_mcp_server;
  std::function<void()> copy_mcp_token;
};

// Drawn while `state.open`.
void draw_window(PreferencesState& state, AppContext& ctx, AppHost& host, const PreferencesHooks& hooks = {});
// "Max undo steps (Ctrl+Z)", with nothing in the parentheses when Undo is unbound.
std::string undo_steps_label(const AppContext& ctx);
// Switches the interface language and says "Ready" in it; false (nothing done) for the current
// one.
bool choose_language(AppContext& ctx, const std::string& code);
// The usage-statistics box: the option and the process's opt-in flag at once.
void set_telemetry(AppContext& ctx, bool on);
// Applies the undo limit to the history, saves the options and closes the window.
void close(PreferencesState& state, AppContext& ctx);

}  // namespace quarrend::app::preferences
