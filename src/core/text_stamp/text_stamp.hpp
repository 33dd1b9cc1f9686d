// Text stamps: the cells a short text covers when drawn in DejaVu Sans at one font pixel per cell,
// relative to the centre of the text's box. The annotation tool's preview, its stamp and the
// agent's annotation command all call this one function, so a preview shows exactly the cells a
// click paints.
//
// Concurrency: the font is created once, on first use, even when several threads ask at once;
// any thread may call rasterize_text_cells (rasterizing itself is serialized, as the font
// rasterizer's face may serve one thread at a time).
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace quarrend::core::text_stamp {

// (x, z): x grows to the right along the text, z downwards as the map's z does.
using CellOffset = std::pair<int32_t, int32_t>;

// Distinct offsets sorted by x then z, their box centred on (0, 0) (halves rounding towards zero),
// turned by `rotation_deg` when it is not a multiple of 360. `size` (pixels per em) is clamped to
// 1..512; a size that is not a number draws at 1, a rotation that is not finite does not turn.
// An empty list when nothing is covered. Only the space (U+0020) is special; invalid UTF-8 draws
// U+FFFD.
std::vector<CellOffset> rasterize_text_cells(std::string_view text, float size, float rotation_deg);

}  // namespace quarrend::core::text_stamp
