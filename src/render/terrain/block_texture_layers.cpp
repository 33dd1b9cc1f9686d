// Block-texture layers and material mix tables of the terrain shader, and the spawn-marker skins.
//
// Sections: signature · one material's layers · rebuild · spawn skins.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "core/codec/record_fixed.hpp"
#include "core/numeric.hpp"
#include "core/platform/log.hpp"
#include "core/schematic/schematic.hpp"
#include "core/text/unicode_space.hpp"
#include "io/image/decode.hpp"
#include "render/block_textures.hpp"
#include "render/terrain/terrain_renderer.hpp"

namespace quarrend::render {
namespace {

using block_textures::Cell;

// ---- signature -------------------------------------------------------------------------------------

void hash_material(core::rec::Fnv1a& h, const core::Material& m) {
  // The hash has to cover every material field that block_cells and mix_entry read. A field used
  // there but left out here could change without ensure_block_textures rebuilding the layers.
  h.raw(m.color);
  // Hashing the count before the entries keeps neighbouring lists apart, so a name moving from one
  // list to the other changes the input.
  h.count(m.blocks.size());
  for (const core::BlockMix& b : m.blocks) {
    h.string(b.block);
    h.f32(b.weight);
  }
  h.boolean(m.smooth);
  h.count(m.smooth_blocks.size());
  for (const std::string& s : m.smooth_blocks) h.string(s);
  // The index separates distributions that add no parameter of their own; Simplex also adds its
  // scale.
  h.variant_index(static_cast<uint32_t>(m.distribution.index()));
  if (const auto* simplex = std::get_if<core::Simplex>(&m.distribution)) h.f32(simplex->scale);
}

// ---- one material's layers -------------------------------------------------------------------------

Cell full_cell_or(std::optional<Cell> cell, const Cell& fallback) {
  // Replacing cells of the wrong length means each layer adds exactly kCellBytes to the upload,
  // which the layer numbering in ensure_block_textures relies on.
  return cell && cell->size() == block_textures::kCellBytes ? std::move(*cell) : fallback;
}

// The side and top cells and weights of a material's first n blocks.
struct BlockCells {
  std::vector<Cell> sides, tops;
  std::vector<float> weights;
};

// The three lists stay parallel and hold at least one entry when n is at least 1. A material
// without blocks gets its solid colour with weight 1.
BlockCells block_cells(const core::Material& m, size_t n, const Cell& solid, BlockProvider& provider) {
  BlockCells c;
  if (m.blocks.empty()) {
    c.sides.push_back(solid);
    c.tops.push_back(solid);
    c.weights.push_back(1.0f);
    return c;
  }
  for (size_t k = 0; k < n && k < m.blocks.size(); ++k) {
    const std::string& b = m.blocks[k].block;
    Cell side = full_cell_or(provider.cell_for_block(b), solid);
    // The top falls back to the side just resolved, and so to the solid colour if that was absent
    // too.
    Cell top = full_cell_or(provider.cell_for_top(b), side);
    if (m.smooth) {
      // A missing or blank smooth entry stands for the block itself, so the smooth list may be
      // shorter than the block list.
      std::string_view s = k < m.smooth_blocks.size() ? core::trim_unicode_space(m.smooth_blocks[k]) : "";
      if (s.empty()) s = b;
      // An air name keeps the plain top, as does a smooth block without a usable top cell.
      if (!core::schematic::is_air_name(s)) top = full_cell_or(provider.cell_for_top(s), top);
    }
    c.sides.push_back(std::move(side));
    c.tops.push_back(std::move(top));
    // Negative and NaN weights both fail the comparison and become 0, so the cumulative sums never
    // decrease.
    c.weights.push_back(m.blocks[k].weight > 0.0f ? m.blocks[k].weight : 0.0f);
  }
  return c;
}

// The items only view the cells, which outlive the call to blend_cells. If that yields no blend,
// the solid colour fills the layer.
Cell blend_or(const std::vector<Cell>& cells, const std::vector<float>& weights, const Cell& solid) {
  std::vector<std::pair<std::span<const uint8_t>, float>> items;
  for (size_t k = 0; k < cells.size(); ++k) items.emplace_back(cells[k], weights[k]);
  std::optional<Cell> blend = block_textures::blend_cells(items);
  return blend ? std::move(*blend) : solid;
}

// Mode (z), parameter (w) and cumulative table of a material's distribution.
void mix_entry(const core::Material& m, const std::vector<float>& weights, std::array<float, 4>& mix,
               std::array<float, 4>& cum) {
  // At most 4 weights may arrive, since `cum` has 4 entries; ensure_block_textures clamps n for
  // this.
  const size_t n = weights.size();
  if (std::holds_alternative<core::Layered>(m.distribution)) {
    // Thicknesses are saturated to 31 bits and summed wide, so no sum overflows.
    int64_t total = 0;
    // The table holds running thicknesses, not fractions: weights 3, 1, 2 give 3, 4, 6 with a
    // total of 6.
    for (size_t k = 0; k < n; ++k) {
      total += std::clamp<int64_t>(core::round_saturating<int64_t>(weights[k]), 0, std::numeric_limits<int32_t>::max());
      cum[k] = static_cast<float>(total);
    }
    mix[2] = 2.0f;
    mix[3] = static_cast<float>(total);
    return;
  }
  if (const auto* simplex = std::get_if<core::Simplex>(&m.distribution)) {
    mix[2] = 1.0f;
    mix[3] = simplex->scale;
  }
  float sum = 0.0f;
  for (float w : weights) sum += w;
  float acc = 0.0f;
  for (size_t k = 0; k < n; ++k) {
    acc += weights[k];
    // Weights 1, 1, 2 give 0.25, 0.5, 1. With a zero sum each entry is 1, and the cap absorbs
    // rounding in the division.
    cum[k] = sum > 0.0f ? std::min(1.0f, acc / sum) : 1.0f;
  }
}

}  // namespace

// Materials are hashed in list order, so reordering them changes the signature; edits elsewhere in
// the project don't.
uint64_t block_texture_signature(const core::TerrainProject& project) {
  core::rec::Fnv1a h;
  h.count(project.materials.size());
  for (const core::Material& m : project.materials) hash_material(h, m);
  return h.value();
}

// ---- rebuild ---------------------------------------------------------------------------------------

void TerrainRenderer::ensure_block_textures(const core::TerrainProject& project) {
  const uint64_t signature = render::block_texture_signature(project);
  if (signature == block_texture_signature) return;
  block_texture_signature = signature;

  // Slots not reached below keep a block count of 0 and a cumulative table of ones.
  MixTable mix{}, cum;
  for (auto& entry : cum) entry = {1.0f, 1.0f, 1.0f, 1.0f};
  std::vector<uint8_t> bytes;
  const std::unique_ptr<BlockProvider> provider = block_provider();
  uint32_t used = 0;
  for (size_t v = 0; v < project.materials.size() && v < kMaterialSlots; ++v) {
    const core::Material& m = project.materials[v];
    const Cell solid = block_textures::solid_cell(m.color);
    size_t n = std::clamp<size_t>(m.blocks.size(), 1, 4);
    // Each block takes a side and a top layer, and a mix of several adds one blended pair: 1 block
    // needs 2 layers, 3 need 8, 4 need 10.
    uint32_t needed = n == 1 ? 2 : static_cast<uint32_t>(2 * n + 2);
    // A material that no longer fits is reduced to its first block. When fewer than two layers
    // remain, the loop ends, as not even that would fit.
    if (used + needed > BLOCK_LAYER_BUDGET) {
      if (used >= BLOCK_LAYER_BUDGET - 1) break;
      n = 1;
      needed = 2;
    }
    const BlockCells cells = block_cells(m, n, solid, *provider);
    // Side and top alternate, so block k sits at `used + 2k` and `used + 2k + 1`, and the blended
    // pair follows at `used + 2n`.
    for (size_t k = 0; k < cells.sides.size(); ++k) {
      bytes.insert(bytes.end(), cells.sides[k].begin(), cells.sides[k].end());
      bytes.insert(bytes.end(), cells.tops[k].begin(), cells.tops[k].end());
    }
    if (n > 1) {
      const Cell side = blend_or(cells.sides, cells.weights, solid);
      const Cell top = blend_or(cells.tops, cells.weights, solid);
      bytes.insert(bytes.end(), side.begin(), side.end());
      bytes.insert(bytes.end(), top.begin(), top.end());
    }
    mix[v] = {static_cast<float>(used), static_cast<float>(n), 0.0f, 0.0f};
    // This must follow the assignment to mix[v], which zeroes the mode and parameter that
    // mix_entry fills in.
    mix_entry(m, cells.weights, mix[v], cum[v]);
    used += needed;
  }
  mat_mix = mix;
  mat_cum = cum;
  // The cells are built before locking, so the mutex is held only for the move. Bytes and
  // generation change under the same lock and therefore stay matched for other holders of it.
  std::lock_guard lock(shared->mutex);
  shared->shared.block_texture_bytes.bytes = std::move(bytes);
  ++shared->shared.block_texture_bytes.generation;
}

// ---- spawn skins -----------------------------------------------------------------------------------

std::optional<SpawnSkin> TerrainRenderer::init_spawn_skin(std::span<const uint8_t> bytes, std::string_view name) {
  // A failed decode is logged under `name` and answered with nothing, leaving the caller to go on
  // without this skin.
  Result<io::image::Rgba8Image> image = io::image::decode_rgba8(bytes);
  if (!image) {
    core::log::info("[renderer] failed to load " + std::string(name) + ": " + image.error().to_string());
    return std::nullopt;
  }
  return SpawnSkin{std::move(image->pixels), image->width, image->height};
}

}  // namespace quarrend::render
