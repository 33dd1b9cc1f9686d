// The annotation tool's block in the tool options: the shape chooser, the 16-colour palette and
// the rows of the chosen shape (the radius for circles; the text, its font size and its rotation
// for texts). Everything lives in the options, so the choices persist across runs: shape, colour
// and text are written at once, the sliders through `options_dirty`.
//
// UI thread only.
#pragma once

#include <cstdint>

#include "app/kit/shell/app_context.hpp"

namespace quarrend::app {
struct PaintTarget;
}  // namespace quarrend::app

namespace quarrend::app::annotation {

inline constexpr float kSwatchSize = 22.0f;
inline constexpr float kMinFontSize = 4.0f;

// The shape the stored option names: values above 3 count as the rectangle (0).
uint64_t current_shape(uint64_t stored);
// Makes colour `index` the tool's colour (written at once) and its annotation layer (id index + 1)
// the active layer, as choosing the tool does.
void pick_color(PaintTarget& tools, AppContext& ctx, uint64_t index);
// The font size kept within [4, the map's larger side]; a map below 4 cells keeps 4.
float bounded_font_size(float size, uint64_t width, uint64_t depth);

// The shape row (label and drop-down).
void draw_annotation_options(PaintTarget& tools, AppContext& ctx);
// The swatches, wrapping onto further lines when the panel is narrow.
void draw_annotation_palette(PaintTarget& tools, AppContext& ctx, float swatch);
// The whole block: shape row, palette, then the rows of the current shape.
void draw_annotation_block(PaintTarget& tools, AppContext& ctx);

}  // namespace quarrend::app::annotation
