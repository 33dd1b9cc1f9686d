// The About window: logo, name, version and subtitle over the credits or the changelog. Free
// functions over the page shown, the logo texture (shared with the start screen) and the
// application's context.
// UI thread only.
#pragma once

#include <optional>

#include "app/windows/about/state.hpp"
#include "app/kit/shell/app_context.hpp"
#include "app/kit/shell/app_host.hpp"
#include "render/ui_textures.hpp"

namespace quarrend::app::about {

// The logo texture; none when the drawing cannot be read.
std::optional<render::UiTexture> load_logo(AppHost& host);
// Records the changelog of this version as seen, unless an update is under way.
void note_changelog_seen(AppContext& ctx, bool update_busy);
// Draws the open window (loading the logo first when there is none); true when the user closed it.
bool draw_window(AboutPage& page, std::optional<render::UiTexture>& logo, AppContext& ctx, AppHost& host);

}  // namespace quarrend::app::about
