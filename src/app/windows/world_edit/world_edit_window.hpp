// The world edit window: opened fresh from the current project (dropping one already open), drawn
// each frame while open; Apply (wins) or Cancel closes it, and Apply starts the world edit job
// unless a world job runs. Free functions over the window's state and the application's context.
// UI thread only.
#pragma once

#include "app/kit/shell/app_context.hpp"
#include "app/kit/shell/app_host.hpp"
#include "app/windows/world_edit/state.hpp"

namespace quarrend::app::world_edit {

void open(WorldEditState& state, AppContext& ctx);
void draw_window(WorldEditState& state, AppContext& ctx, AppHost& host);
void answer(WorldEditState& state, AppContext& ctx, bool apply, bool cancel);
// Starts the world edit worker in the world slot; kind 1 when the geometry changes, else 0.
void start_job(AppContext& ctx, WorldEditRequest request, bool geometry);

}  // namespace quarrend::app::world_edit
