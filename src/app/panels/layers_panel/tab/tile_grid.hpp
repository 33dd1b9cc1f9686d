// The grid view of the Layers tab: each section's layers as a wrapping row of 72 × 54-point tiles
// (the block texture, the schematic thumbnail or the layer's colour, the name on a contrasting
// plate, a count badge for layers made of several elements), then a "+" tile while the section
// may grow. A click selects, a double click opens the editor, a secondary click opens the layer's
// context menu.
//
// Block pictures are made once per block id and block-source generation, schematic thumbnails
// once per source path, both kept in `LayersPanelState`. UI thread only, inside a frame.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/panels/layers_panel/tab/tab_context.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "core/layers/rgb.hpp"
#include "render/render_state.hpp"

namespace quarrend::app::layers_panel {

inline constexpr float kTileWidth = 72.0f;   // points
inline constexpr float kTileHeight = 54.0f;  // points

// What one tile shows.
struct TileLook {
  std::string_view name;
  std::optional<core::Rgb> fill;
  std::optional<render::UiTexture> texture;
  core::Rgb contrast{};  // judged for the name plate when a fill is given
  bool active = false;
  bool hidden = false;
  bool selected = false;
  std::optional<uint64_t> count;
  std::string_view count_tooltip;
};

// What a tile's response adds: a double click on it this frame.
struct TileResponse {
  widgets::Response response;
  bool double_clicked = false;
};

TileResponse layer_tile(const TileLook& look);
widgets::Response add_tile(std::string_view label);

// Draws the items' tiles, then the add tile when a label is given; true when it was clicked.
bool draw_grid(LayersTab& tab, std::span<const GridItem> items, DeleteRequest& del,
               std::optional<std::string_view> add_label);

// The picture of a block for a tile, made on first use and kept until the block sources reload.
std::optional<TileTexture> tile_texture(LayersTab& tab, std::string_view block);
// The first schematic's thumbnail of an object layer, made once per source path while a
// renderer can draw it.
std::optional<render::UiTexture> object_thumbnail(LayersTab& tab, const core::ObjectLayer& layer);

// A schematic's thumbnail drawn offscreen on the device through the snapshot renderer's fixed
// thumbnail camera (the picture block and library thumbnails have); none when the schematic gives
// nothing to draw. Synchronous, on the thread that owns the device.
std::optional<render::Thumbnail> render_schematic_thumbnail(render::RenderState& state, const core::Schematic& schematic);

// The alpha-weighted average colour of an RGBA cell, each channel rounded down; grey 128 when
// every pixel is transparent.
core::Rgb average_color(std::span<const uint8_t> rgba);
// Black text on a light plate for a bright colour (0.299 R + 0.587 G + 0.114 B above 140).
bool dark_text_on(core::Rgb color);
// The element count a tile's badge shows (two or more elements), none for liquids and biomes.
std::optional<uint64_t> tile_count(const core::ProjectDefinitions& project, const ActiveLayer& layer);

}  // namespace quarrend::app::layers_panel
