// The eight colour tables of every frame's uniform block: per surface material (`palette`), per
// definition of the six layer lists, and per annotation, 256 RGBA float colours each. Alpha 1
// draws an entry and 0 hides it, as the view's LayerVisibility says, so hiding a layer never
// re-uploads a texture.
//
// Pure functions; any thread.
#pragma once

#include <array>
#include <span>

#include "core/layers/rgb.hpp"
#include "core/project/project_definitions.hpp"
#include "render/terrain/layer_visibility.hpp"

namespace quarrend::render {

using Rgba = std::array<float, 4>;
using ColorTable = std::array<Rgba, 256>;

// What entries beyond the materials list hold.
inline constexpr Rgba kPaletteFill{0.45f, 0.55f, 0.30f, 1.0f};

// Entry i < 256 of a list: its colour / 255 with alpha 1 when drawn, 0 when hidden; `fill` beyond.
ColorTable color_table(std::span<const core::Rgb> colors, bool show, const std::vector<bool>& mask, Rgba fill);

ColorTable palette_colors(const core::ProjectDefinitions& project, const LayerVisibility& visibility);
// The 16 annotation colours at entries 0 … 15, the rest (0, 0, 0, 0).
ColorTable annotation_colors(const LayerVisibility& visibility);

// The six layer tables in uniform order: covers, objects, biomes, resources, features, combined.
std::array<ColorTable, 6> layer_color_tables(const core::ProjectDefinitions& project, const LayerVisibility& visibility);

}  // namespace quarrend::render
