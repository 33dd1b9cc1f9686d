// One tile of the palette composer's grid and the grid's measures.
//
// UI thread only, inside a frame.
#pragma once

#include <imgui.h>

#include <string>

#include "app/views/object_previews/block_thumbs.hpp"
#include "app/kit/widgets/widgets.hpp"

namespace quarrend::app::palette_browser {

struct TileMetrics {
  float tile_width = 0.0f;
  float row_height = 0.0f;
  float thumb_side = 0.0f;
};

// Ten tiles a row and five rows a view of `avail_w` × `avail_h` pixels, less the scroll bar and
// the spacing; the picture at least 64 pixels.
TileMetrics tile_metrics(float avail_w, float avail_h, float scrollbar, float small_text);

// Lays out a clickable tile (primary and secondary button) at the cursor and, when visible,
// draws the block's picture square, its name below and the picked outline. Asks the thumbnails
// for the block every frame it is visible.
widgets::Response block_tile(ImDrawList* painter, const std::string& id, bool picked, object_previews::BlockThumbs& thumbs,
                             const TileMetrics& metrics);

}  // namespace quarrend::app::palette_browser
