// The block thumbnail queue and cache (block_thumbs.hpp).
#include "app/views/object_previews/block_thumbs.hpp"

#include <algorithm>

#include "io/block_sources/block_sources.hpp"

namespace quarrend::app::object_previews {

std::string block_thumb_name(std::string_view id) { return "block_thumb:" + std::string(id); }

void BlockThumbs::request(const std::string& id) {
  if (cache.contains(id)) return;
  if (std::find(queue.begin(), queue.end(), id) != queue.end()) return;
  queue.push_back(id);
}

const std::optional<render::UiTexture>* BlockThumbs::find(const std::string& id) const {
  const auto it = cache.find(id);
  return it == cache.end() ? nullptr : &it->second;
}

bool BlockThumbs::invalidate_if_stale() {
  const uint64_t current = io::block_sources::GENERATION.load();
  if (current == generation) return false;
  for (const auto& [id, texture] : cache) {
    if (texture) retired.push_back(block_thumb_name(id));
  }
  cache.clear();
  queue.clear();
  generation = current;
  return true;
}

void BlockThumbs::drain(size_t budget, render::UiTextureStore* textures, const Render& render) {
  // Nothing is drawn yet in this frame, so what older sources made can go at once, before any
  // texture of the same name is made again.
  invalidate_if_stale();
  if (textures) {
    for (const std::string& name : retired) textures->release(name);
  }
  retired.clear();
  const size_t n = std::min(budget, queue.size());
  std::vector<std::string> taken(std::make_move_iterator(queue.begin()),
                                 std::make_move_iterator(queue.begin() + static_cast<std::ptrdiff_t>(n)));
  queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(n));
  for (std::string& id : taken) {
    std::optional<render::UiTexture> made = render ? render(id) : std::nullopt;
    auto [it, fresh] = cache.try_emplace(std::move(id));
    // A new texture of the same name replaced the old pixels in place; only a failure leaves an
    // old texture behind to release.
    if (!fresh && it->second && !made && textures) textures->release(block_thumb_name(it->first));
    it->second = std::move(made);
  }
}

}  // namespace quarrend::app::object_previews
