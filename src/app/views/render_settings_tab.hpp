// The "Render options" tab and the render-mode choice lists it and the view bar's quality panel
// offer. UI thread only, inside a window.
#pragma once

#include <vector>

#include "app/kit/shell/app_context.hpp"
#include "app/views/render_settings.hpp"
#include "core/platform/localization.hpp"

namespace quarrend::app::render_settings {

// The tab's content, in the current window; sets `options_dirty` when the user changed a value.
void draw_tab(AppContext& ctx);
// The three render-mode choice lists with their localized labels, in variant order.
std::vector<Choice<core::LodQuality>> lod_choices(const core::localization::Locale& locale);
std::vector<Choice<core::ObjectRender>> object_render_choices(const core::localization::Locale& locale);
std::vector<Choice<core::CoverRender>> cover_render_choices(const core::localization::Locale& locale);

}  // namespace quarrend::app::render_settings
