// The application's block thumbnails: 64 × 64 pictures of blocks shown beside block ids (the
// palette composer's tiles, the block-id fields and their suggestion list, the posterize
// dialog's block strips). Widgets ask for a block every frame they show it; the frame loop
// renders a few asked blocks per frame (`drain`); results, failures included, stay until the set
// of block sources changes.
//
//   request              queue an id unless it is cached or queued already
//   find                 the cache entry of an id: absent, empty (cannot be rendered) or a texture
//   invalidate_if_stale  every user runs it when it takes the thumbnails for a frame
//   drain                the frame loop's step, before any window is drawn
//
// An id is never both queued and cached. Textures are named "block_thumb:" + id; those of
// dropped entries are released by the next drain rather than at once, because a window drawn
// earlier in the frame may already have put them in this frame's draw list, and only the drain
// makes textures of that name again.
//
// UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/kit/block_widgets/id_edit.hpp"
#include "io/block_sources/block_sources.hpp"
#include "render/ui_textures.hpp"

namespace quarrend::app::object_previews {

struct BlockThumbs {
  // Rendered a few per frame while the palette composer is open, fewer otherwise.
  static constexpr size_t kBudget = 6;
  static constexpr size_t kComposerBudget = 24;

  std::deque<std::string> queue;  // first in, first out; each id once
  std::map<std::string, std::optional<render::UiTexture>> cache;
  // The block-source generation the queue and cache were filled under: an empty store is current.
  uint64_t generation = io::block_sources::GENERATION.load();
  std::vector<std::string> retired;  // texture names the next drain releases

  void request(const std::string& id);
  // Null when the id has no entry yet; an entry without texture when it cannot be rendered.
  const std::optional<render::UiTexture>* find(const std::string& id) const;
  // What the block widgets borrow for a frame.
  block_widgets::BlockThumbs view() { return {&queue, &cache}; }
  // Empties the queue and the cache when the block sources changed since they were filled; true
  // when it did.
  bool invalidate_if_stale();

  // Renders one block: a texture registered as "block_thumb:" + id, or none.
  using Render = std::function<std::optional<render::UiTexture>(const std::string& id)>;
  // Drops thumbnails of older sources, releases the retired textures, then renders the first
  // `budget` queued ids in order into the cache.
  void drain(size_t budget, render::UiTextureStore* textures, const Render& render);
};

// The texture name of a block's thumbnail.
std::string block_thumb_name(std::string_view id);

}  // namespace quarrend::app::object_previews
