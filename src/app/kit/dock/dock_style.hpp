// The dock's style for the variant the GUI draws in: the theme's tokens on tabs, tab bars, panel
// bodies and separators. Rebuilt on every call; the dock asks for it once per frame.
#pragma once

#include <imgui.h>

#include "app/kit/dock/dock_view.hpp"
#include "app/kit/theme/theme.hpp"

namespace quarrend::app::dock {

dock::DockStyle dock_style(theme::Variant variant);
// The style for the variant of the current ImGui context's style.
dock::DockStyle dock_style();

}  // namespace quarrend::app::dock
