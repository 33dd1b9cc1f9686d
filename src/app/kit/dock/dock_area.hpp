// The application's side of the dock: the panels' titles, bodies and tab-menu entry, the show
// options applied to the arrangement every frame, detached panels in windows of their own, and
// the layout file. Free functions over the dock area's state; the panels' bodies are drawn by
// their features through `PanelBodies`.
// UI thread only.
#pragma once

#include <imgui.h>

#include <functional>

#include "app/kit/dock/state.hpp"
#include "app/kit/settings/options.hpp"
#include "app/kit/shell/app_context.hpp"

namespace quarrend::app::dock_area {

// What draws the panels' bodies that belong to other features.
struct PanelBodies {
  // Draws the panel's body into the rectangle left in the current window; false when no feature
  // draws it, which leaves the panel's title as a placeholder.
  std::function<bool(Tab tab, ImVec2 min, ImVec2 max)> body;
  // Drawn after the placeholder of a terrain view whose body was not drawn (the view's read-out
  // and bar over the rectangle).
  std::function<void(Tab tab, ImVec2 min, ImVec2 max)> view_chrome;
};

// One panel's body in the current window.
void draw_panel(const AppContext& ctx, const PanelBodies& bodies, Tab tab);
// True when the panel is in the dock or detached.
bool panel_placed(const DockAreaState& area, const dock::DockState& state, Tab tab);
// Puts a panel the options bring back where it was hidden from, when that leaf still exists;
// else into the focused leaf, else the main area's first leaf.
void restore_hidden_tab(DockAreaState& area, dock::DockState& state, Tab tab);
// The show options applied to the arrangement: hidden panels leave (the views remembering their
// leaf), shown ones missing come back in their places.
void apply_panel_options(DockAreaState& area, dock::DockState& state, const Options& options);
// The per-frame step: show options applied, the dock and its corner handles drawn in the theme's
// `style` in what the menu bar and the status bar (`bottom_reserved` high) leave, then detach
// requests, the node editor and the first-person view's request.
void draw_area(DockAreaState& area, const AppContext& ctx, const PanelBodies& bodies, const dock::DockStyle& style,
               float bottom_reserved);
// The default arrangement, without the panels that stay detached.
void reset_layout(DockAreaState& area);
// Draws the detached panels' windows.
void show_ejected_windows(DockAreaState& area, const AppContext& ctx, const PanelBodies& bodies);
// Returns a detached panel to the dock: its old leaf if that is still a leaf, else the focused
// leaf, as the last and active tab.
void dock_back(DockAreaState& area, const dock::EjectedEntry& entry);
// Reads layout.json once at creation; any failure keeps the default arrangement.
void load_layout(DockAreaState& area);
// Writes layout.json when its text differs from the last written.
void save_layout(DockAreaState& area);

}  // namespace quarrend::app::dock_area
