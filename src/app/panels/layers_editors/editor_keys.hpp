// The keys and identities the layer editor windows hand their 3D pane, and the per-entry hidden
// flags of the resource and feature scenes. A key covers exactly what the scene is built from
// (never a name or a colour) plus the editor's own inputs (which layer, the vertical range, the
// hovered entry, the biome toggle), so the pane rebuilds once per real change and hits its cache
// otherwise. All hashing is 64-bit FNV-1a with numbers as little-endian bytes and floats as their
// bits; signed numbers mix in sign-extended to 64 bits.
//
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "app/kit/block_widgets/block_keys.hpp"
#include "app/kit/shell/active_layer.hpp"
#include "app/panels/layers_panel/edit_target.hpp"
#include "core/layers/materials.hpp"
#include "core/layers/resources.hpp"

namespace quarrend::app::layers_editors {

// The layer's position in its editor key: the project index, all ones for a library entry.
inline constexpr uint64_t kLibraryIndex = ~uint64_t{0};

using block_widgets::fnv_byte;
using block_widgets::fnv_mix;
using block_widgets::material_hashes;
using block_widgets::MaterialHashes;

// The index a target puts in a key: the project index, or kLibraryIndex.
uint64_t key_index(const LayerEditTarget& target);

uint64_t material_editor_key(const core::Material& material, uint64_t index);
uint64_t cover_editor_key(const core::GroundCover& cover, uint64_t index);

// The resource pane's inputs besides the blocks.
struct ResourceView {
  int16_t min_height = -64;
  int16_t max_height = 320;
  int16_t top = 320;
  std::optional<size_t> hovered;
  bool biome_specific = false;
};
uint64_t resource_editor_key(std::span<const core::ResourceBlock> blocks, uint64_t index, const ResourceView& view);
uint64_t feature_editor_key(const core::FeatureLayer& layer, uint64_t index, int16_t min_height, int16_t max_height,
                            std::optional<size_t> hovered);

// The resource scene's top: max_height, or with `hide_above` the highest terrain level clamped
// to [min_height + 1, max_height].
int16_t resource_preview_top(int16_t min_height, int16_t max_height, int16_t highest, bool hide_above);
// One flag per ore entry: every entry but a hovered one; without one, the entries limited to a
// biome unless biome-specific placements are shown.
std::vector<bool> resource_hidden(std::span<const core::ResourceBlock> blocks, std::optional<size_t> hovered,
                                  bool biome_specific);
// One flag per cave generator: every one but a hovered one; none without.
std::vector<bool> feature_hidden(size_t batches, std::optional<size_t> hovered);

// The pane identities: a material by its index, a stacked layer by its id (index + 1); a library
// entry is material all ones, or id 0.
ActiveLayer material_identity(const LayerEditTarget& target);
ActiveLayer stack_identity(core::LayerKind kind, const LayerEditTarget& target);

}  // namespace quarrend::app::layers_editors
