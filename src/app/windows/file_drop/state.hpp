// The dropped files' state: the answers to the question whether a dropped picture is a heightmap
// or a colour map (the picture waits in `dialogs.dropped_image`).
#pragma once

#include <cstdint>

namespace quarrend::app {

// The dropped-picture question's answers; None while the user has not answered.
enum class DroppedImageChoice : uint8_t { None, Heightmap, Colormap, Cancel };

}  // namespace quarrend::app
