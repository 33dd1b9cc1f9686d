// The view bar as a terrain view draws it over its rectangle, with its popover panels over the
// render options. UI thread only, inside the frame.
#pragma once

#include <imgui.h>

#include "app/kit/shell/app_context.hpp"
#include "app/kit/view_kit/view_kind.hpp"
#include "render/ui_textures.hpp"

namespace quarrend::app::view_bar {

// The bar of the view of `kind` over the view rectangle; sets `options_dirty` when an item changed
// an option. Nothing before the first frame (no textures). True when its recentre button was
// clicked: the view recentres itself.
bool draw_bar(AppContext& ctx, render::UiTextureStore* textures, ImVec2 view_min, ImVec2 view_max, ViewKind kind);

}  // namespace quarrend::app::view_bar
