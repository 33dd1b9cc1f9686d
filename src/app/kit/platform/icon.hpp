// The window icon: the built-in SVG drawing rasterized to RGBA pixels.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quarrend::app::platform {

struct IconImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;  // straight alpha, rows top first
};

// Rasterizes an SVG document at its own width and height, shrunk (never enlarged) to fit 1024
// pixels a side, each side at least 1 pixel. None when the document does not parse, the pixmap
// cannot be made or the system has no SVG library to load.
std::optional<IconImage> rasterize_icon(std::span<const unsigned char> svg);
// The same with the box the drawing is shrunk to fit (never enlarged): the About logo uses 128.
// With `enlarge`, a smaller drawing is also scaled up to fit the box (sharp small icons on
// scaled displays).
std::optional<IconImage> rasterize_svg(std::span<const unsigned char> svg, double box, bool enlarge = false);

// The program's built-in icon, rasterized.
std::optional<IconImage> builtin_icon();

}  // namespace quarrend::app::platform
