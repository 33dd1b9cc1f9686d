// The start screen's helpers: shortening a path from its start, the card dates, the file time,
// the cover fit of the illustration, the fade mesh and the built-in illustration. The window
// itself is `QuarrendApp::draw_splash_screen` (splash.cpp).
//
// Pure apart from `file_modified_unix` (reads file metadata); any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/image/image.hpp"
#include "core/platform/localization.hpp"

namespace quarrend::app::splash {

// The text, or "…" followed by its longest tail (whole characters) whose width fits; "…" alone
// when even that is too wide. `width` measures a text on one line.
std::string elide_start(std::string_view text, float max_width, const std::function<float(std::string_view)>& width);

// The file's modification time in whole seconds since the epoch; none when unreadable or before it.
std::optional<uint64_t> file_modified_unix(const std::filesystem::path& path);

// "Today", "Yesterday", the local date as dd/mm/yyyy, or "Unknown date", in the locale's language.
std::string date_text(std::optional<uint64_t> modified, uint64_t now, const core::localization::Locale& loc);

// The image scaled with Lanczos-3 to cover width × height pixels, then cropped to them, centred.
core::image::Rgba8Image fit_cover(const core::image::Rgba8Image& image, double width, double height);

// The fade's vertex colour factor at t in 0..1: a smoothstep applied twice.
float fade_factor(float t);

// A rectangle in screen points: from (x0, y0) to (x1, y1).
struct Box {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  friend bool operator==(const Box&, const Box&) = default;
};

// The clip rectangles that draw the window's drop shadow only around the window: four bands of
// `screen` around the window's inside (its box inset by its corner `rounding`, shrunk to whole
// framebuffer pixels at `scale`), which the window's opaque background paints over anyway. The
// shadow's many translucent layers, drawn whole, blended every pixel under the window a dozen
// times, the longest part of the start screen's frame on a software rasterizer. The bands and the
// inside tile `screen` without overlap. None (draw the shadow whole) when the inside is empty or an
// edge would not fall on a whole pixel, which could leave a seam.
std::vector<Box> shadow_bands(Box window, float rounding, Box screen, float scale);

// Whether `area` lies wholly inside the window's shape, its box with corners rounded by
// `rounding`: the window's opaque background then hides all of it. An empty area is hidden by
// nothing.
bool hides(Box window, float rounding, Box area);

// Our own start-screen picture: a mountain range at dusk over layered ground, 1009 × 1009.
core::image::Rgba8Image builtin_illustration();

}  // namespace quarrend::app::splash
