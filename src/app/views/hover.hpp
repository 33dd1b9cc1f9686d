// The hovered-cell read-out: the small panel at the top centre of a terrain view listing what the
// cell under the pointer is made of (material, liquid, covers, schematics, biome, resources,
// caves, combined layers, annotations), each with a colour swatch. `draw_hud` draws
// it; the rows and the geometry are plain functions here.
//
// Rows are built on the UI thread from the current project; reading a paged fluid tile may fault
// it in (a failed read answers water, reported once by the tile store).
#pragma once

#include <imgui.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/layers/rgb.hpp"
#include "core/platform/localization.hpp"

namespace quarrend::core {
struct TerrainProject;
}

namespace quarrend::app::hover {

struct HoverRow {
  std::string value;           // the thing's name, or the localized liquid name
  std::string_view label_key;  // the row's category ("info.material", ...)
  bool shows_alpha = false;
  uint8_t alpha = 0;
  core::Rgb colour{};
};

enum class Liquid : uint8_t { Water, Lava };

inline constexpr core::Rgb kWaterColour{46, 102, 158};
inline constexpr core::Rgb kLavaColour{214, 108, 42};

// The liquid over a cell from its stored water value, its fluid kind (read only when the cell has
// water of its own), the project's water level and the cell height; none when the ground is at
// or above the effective surface.
std::optional<Liquid> liquid(int16_t water, const std::function<uint8_t()>& fluid_kind, int16_t water_level, float height);

// The rows for cell (x, z) of the project, in display order; empty when (x, z) is off the map.
std::vector<HoverRow> rows(const core::TerrainProject& project, const core::localization::Locale& locale, int64_t x,
                           int64_t z);

// alpha / 255 × 100, rounded.
int alpha_percent(uint8_t alpha);
// The row's label text: the category, then " · " and the alpha percentage when shown.
std::string label_text(const HoverRow& row, const core::localization::Locale& locale);

// The panel rectangle for `n` rows whose widest (value + label + 6) is `widest`, in the view
// rectangle; `s` turns points into pixels.
struct Panel {
  ImVec2 min, max;
};
Panel panel_rect(ImVec2 view_min, ImVec2 view_max, size_t n, float widest, float s = 1.0f);

// The read-out of the hovered cell (none: nothing) at the top centre of the view rectangle.
void draw_hud(const core::TerrainProject& project, const core::localization::Locale& locale,
              const std::optional<std::pair<int64_t, int64_t>>& hovered_cell, ImDrawList* painter, ImVec2 view_min,
              ImVec2 view_max);

}  // namespace quarrend::app::hover
