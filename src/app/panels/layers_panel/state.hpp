// The layers panel's state: the name filter, the grid or list view, which categories show, and
// what the terrain views draw of each layer (sized to the project's lists, all shown at first),
// the multi-selection, and the pictures the grid's tiles keep from frame to frame.
// The filter, view and categories are read from the saved options at creation.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/kit/shell/active_layer.hpp"

#include "core/layers/rgb.hpp"
#include "render/terrain/layer_visibility.hpp"
#include "render/ui_textures.hpp"

namespace quarrend::app {

// A block's picture on a tile: its texture and its alpha-weighted average colour.
struct TileTexture {
  render::UiTexture texture;
  core::Rgb average{};
  friend bool operator==(const TileTexture&, const TileTexture&) = default;
};

struct LayersPanelState {
  std::string layer_filter;
  // Set by the filter's clear button: the field takes the keyboard in the next frame, so the
  // user goes on typing a new filter.
  bool layer_filter_refocus = false;
  bool layer_view_grid = true;
  std::array<bool, 9> layer_cat_shown{};
  render::LayerDisplayState layer_display;
  // The multi-selection the batch operations act on, in click order, without duplicates.
  std::vector<ActiveLayer> layer_selection;

  // The tiles' block pictures by block id (an entry without a picture records a block that has
  // none), valid for the block-source generation beside them; rebuilt when the sources reload.
  std::map<std::string, std::optional<TileTexture>, std::less<>> tile_textures;
  uint64_t tile_textures_generation = 0;
  // Object layers' thumbnails by the source path of their first schematic, kept for the run.
  std::map<std::string, render::UiTexture, std::less<>> object_thumbnails;
};

}  // namespace quarrend::app
