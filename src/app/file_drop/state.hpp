// The dropped files' state: the picture waiting for the question whether it is a heightmap or a
// colour map, and the posterize window's record as far as a dropped colour map fills it. Both are
// held by the application (`dialogs.dropped_image`, `dialogs.posterize`).
#pragma once

#include <cstdint>

#include "core/image/image.hpp"

namespace quarrend::app {

// The posterize window's state as far as a dropped colour map fills it: the decoded picture and
// the number of colour groups to reduce it to.
struct PosterizeDialog {
  core::image::Rgba8Image image;
  uint32_t k = 4;
};

// The dropped-picture question's answers; None while the user has not answered.
enum class DroppedImageChoice : uint8_t { None, Heightmap, Colormap, Cancel };

}  // namespace quarrend::app
