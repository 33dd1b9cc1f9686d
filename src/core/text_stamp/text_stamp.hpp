// Text stamps: the cells a short text covers when drawn in DejaVu Sans at one font pixel per cell,
// relative to the centre of the text's box. The annotation tool's preview, its stamp and the
// agent's annotation command all call this one function, so a preview shows exactly the cells a
// click paints.
//
// A text's cells are clipped while they are drawn: a caller passes the window of offsets it can
// use (the map, seen from the text's anchor) and only those cells are ever held, so a long text
// at a large size costs the cells that land on the map, not every cell it covers. The box that
// centres the text is still that of the whole text, so the window changes which cells come back,
// never where they are.
//
//   TextStamp s = rasterize_text_cells_within("Harbour", 64.0f, 0.0f, {-ax, -az, w - 1 - ax, d - 1 - az});
//   for (auto [dx, dz] : s.cells) paint(ax + dx, az + dz);   // s.cut: the text was too long
//
// What is drawn is bounded too: at most kMaxTextCharacters characters and kMaxTextSpan cells of
// pen travel, more than any map can show of one line (the largest map is 65,536 cells a side, its
// diagonal under 92,682, and a text centred on a cell of it shows at most half of itself there).
// The characters past either bound are not drawn and `cut` says so.
//
// Concurrency: the font is created once, on first use, even when several threads ask at once;
// any thread may call these functions (rasterizing itself is serialized, as the font rasterizer's
// face may serve one thread at a time).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace quarrend::core::text_stamp {

// (x, z): x grows to the right along the text, z downwards as the map's z does.
using CellOffset = std::pair<int32_t, int32_t>;

inline constexpr uint64_t kMaxTextCharacters = uint64_t{1} << 16;
inline constexpr int64_t kMaxTextSpan = int64_t{1} << 18;

// A rectangle of offsets, both corners included; empty when x0 > x1 or z0 > z1.
struct OffsetRect {
  int64_t x0 = INT32_MIN, z0 = INT32_MIN, x1 = INT32_MAX, z1 = INT32_MAX;
};

struct TextStamp {
  std::vector<CellOffset> cells;     // inside the window, distinct, sorted by x then z
  std::optional<OffsetRect> extent;  // the box of all the text's offsets, in the window or not
  bool cut = false;                  // characters past the bounds above were left out
};

// The offsets of the text inside `window`: distinct, sorted by x then z, the whole text's box
// centred on (0, 0) (halves rounding towards zero), turned by `rotation_deg` when it is not a
// multiple of 360 and centred again. `size` (pixels per em) is clamped to 1..512; a size that is
// not a number draws at 1, a rotation that is not finite does not turn. No cell when nothing is
// covered. Only the space (U+0020) is special; invalid UTF-8 draws U+FFFD.
TextStamp rasterize_text_cells_within(std::string_view text, float size, float rotation_deg, const OffsetRect& window);

// Every offset of the text, as above with a window that holds them all.
std::vector<CellOffset> rasterize_text_cells(std::string_view text, float size, float rotation_deg);

}  // namespace quarrend::core::text_stamp
