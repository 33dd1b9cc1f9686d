// The new-project dialog: name, size, height bounds, terrain kind and levels. Its confirm (wins)
// or cancel closes it; confirm hands back the settings to start the new-project worker with,
// unless a world job runs. Free functions over the dialog's state and the application's context.
// UI thread only.
#pragma once

#include <optional>

#include "app/kit/new_project/state.hpp"
#include "app/kit/shell/app_context.hpp"

namespace quarrend::app::new_project {

// Drawn while `state.dialog` is present; the settings to start with when the user confirmed.
std::optional<NewProjectSettings> draw_window(NewProjectState& state, const AppContext& ctx);
std::optional<NewProjectSettings> answer(NewProjectState& state, const AppContext& ctx, bool confirm, bool cancel);
// The File > New settings: the localized untitled name, 1024 × 1024, -64..320, ground 60, sea 62.
NewProjectSettings default_settings(const AppContext& ctx);

}  // namespace quarrend::app::new_project
