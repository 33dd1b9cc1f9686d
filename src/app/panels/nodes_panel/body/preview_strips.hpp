// The pictures in the lower part of three node kinds' boxes on the canvas: a Preview node shows
// the field wired into it (the live preview's thumbnail, or a swatch when the wired value is a
// known colour) under a "min · max · avg" line; a NoiseField or NoiseZone shows a 64 × 64 picture
// of its noise, made on this thread and kept while its parameters keep their key; a NoiseField
// for which the live preview made a thumbnail shows that instead.
//
//   std::optional<StripPlan> plan = plan_node_strip(deps, node, bmin, bmax, s, y_e);
//   if (plan) paint_node_strip(*plan, deps.textures, tokens);   // inside the canvas layer
//
// The plan is what the strip will show (decided without drawing, so tests read it); making it may
// rebuild the node's noise picture. Lengths are in drawing coordinates. UI thread only.
#pragma once

#include <imgui.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "app/panels/nodes_panel/editing/node_undo.hpp"
#include "app/kit/shell/app_context.hpp"
#include "app/kit/theme/theme.hpp"
#include "render/ui_textures.hpp"

namespace quarrend::app::nodes_panel {

struct StripDeps {
  const AppContext& ctx;  // the graph and the texts
  NodesUiState& ui;
  render::UiTextureStore* textures = nullptr;
};

struct StripPlan {
  float separator_y = 0.0f;
  float separator_x0 = 0.0f, separator_x1 = 0.0f;
  std::optional<std::array<uint8_t, 3>> swatch;  // fills the square
  std::optional<std::string> stats;              // the statistics line, centred at its top
  ImVec2 stats_at{};
  std::optional<std::string> texture;  // painted over the square
  ImVec2 square_min{}, square_max{};
};

// What the strip of `node` (box [`bmin`, `bmax`], extras from `y_e` graph units down, draw scale
// s) shows; none for other kinds, folded nodes and boxes no taller than 40·s.
std::optional<StripPlan> plan_node_strip(StripDeps& d, const core::Node& node, ImVec2 bmin, ImVec2 bmax, float s,
                                         float y_e);

// The node's noise picture: the cached texture while `noise_cache_key` still gives the key it was
// made under, else a new "np_<id>" texture (nearest sampling); none when the store refuses it.
std::optional<std::string> noise_texture(NodesUiState& ui, render::UiTextureStore* store, const core::Node& node);

// Draws the plan on the current window's draw list; the statistics in `font` at 9·s.
void paint_node_strip(const StripPlan& plan, render::UiTextureStore* textures, const theme::ThemeTokens& tk,
                      ImFont* font, float s);

}  // namespace quarrend::app::nodes_panel
