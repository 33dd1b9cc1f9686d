#include "app/panels/layers_editors/editor_keys.hpp"

#include <algorithm>
#include <bit>

#include "app/kit/block_widgets/block_keys.hpp"

namespace quarrend::app::layers_editors {

namespace {

uint64_t signed_value(int64_t v) { return static_cast<uint64_t>(v); }

}  // namespace

uint64_t key_index(const LayerEditTarget& target) {
  if (const auto* p = std::get_if<edit_target::Project>(&target)) return p->index;
  return kLibraryIndex;
}

uint64_t material_editor_key(const core::Material& material, uint64_t index) {
  const MaterialHashes h = material_hashes(material);
  return fnv_mix(fnv_mix(h.blocks, fnv_mix(fnv_byte(161), index)), h.smoothing);
}

uint64_t cover_editor_key(const core::GroundCover& cover, uint64_t index) {
  const uint64_t c = block_widgets::cover_cache_key(cover.blocks, cover.distribution, cover.offset, cover.thickness);
  const float placement = std::clamp(cover.placement, 0.0f, 1.0f);
  return fnv_mix(fnv_mix(c, fnv_mix(fnv_byte(192), index)), std::bit_cast<uint32_t>(placement));
}

uint64_t resource_editor_key(std::span<const core::ResourceBlock> blocks, uint64_t index, const ResourceView& view) {
  uint64_t k = block_widgets::resource_cache_key(blocks);
  k = fnv_mix(k, fnv_mix(fnv_byte(78), index));
  k = fnv_mix(k, signed_value(view.min_height));
  k = fnv_mix(k, signed_value(view.max_height));
  k = fnv_mix(k, signed_value(view.top));
  k = fnv_mix(k, view.hovered ? *view.hovered + 1 : 0);
  return fnv_mix(k, view.biome_specific ? 1 : 0);
}

uint64_t feature_editor_key(const core::FeatureLayer& layer, uint64_t index, int16_t min_height, int16_t max_height,
                            std::optional<size_t> hovered) {
  uint64_t k = block_widgets::feature_cache_key(layer);
  k = fnv_mix(k, fnv_mix(fnv_byte(254), index));
  k = fnv_mix(k, signed_value(min_height));
  k = fnv_mix(k, signed_value(max_height));
  return fnv_mix(k, hovered ? *hovered + 1 : 0);
}

int16_t resource_preview_top(int16_t min_height, int16_t max_height, int16_t highest, bool hide_above) {
  if (!hide_above) return max_height;
  // A project whose range is a single level has no room above its bottom: the top stays there.
  const int32_t low = std::min<int32_t>(min_height + 1, max_height);
  return static_cast<int16_t>(std::clamp<int32_t>(highest, low, max_height));
}

std::vector<bool> resource_hidden(std::span<const core::ResourceBlock> blocks, std::optional<size_t> hovered,
                                  bool biome_specific) {
  std::vector<bool> hidden(blocks.size(), false);
  for (size_t i = 0; i < blocks.size(); ++i) {
    hidden[i] = hovered ? i != *hovered : !blocks[i].biome.empty() && !biome_specific;
  }
  return hidden;
}

std::vector<bool> feature_hidden(size_t batches, std::optional<size_t> hovered) {
  std::vector<bool> hidden(batches, false);
  if (hovered) {
    for (size_t i = 0; i < batches; ++i) hidden[i] = i != *hovered;
  }
  return hidden;
}

ActiveLayer material_identity(const LayerEditTarget& target) { return active::Material{key_index(target)}; }

ActiveLayer stack_identity(core::LayerKind kind, const LayerEditTarget& target) {
  const auto* p = std::get_if<edit_target::Project>(&target);
  return active::Stack{kind, p ? p->index + 1 : 0};
}

}  // namespace quarrend::app::layers_editors
