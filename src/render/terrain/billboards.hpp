// Billboards: the instance record the billboard shader reads, the kinds placements are grouped
// into, the images the GPU side renders per kind (`BillboardAtlas`), the top-down image of a kind,
// and the per-view selection of the billboards near the eye, at most MAX_BILLBOARDS of them. The
// renderer's rebuild and per-view cache are TerrainRenderer::ensure_billboards, clear_billboards
// and cull_billboards (terrain_billboards.cpp).
//
// Pure functions and plain records; any thread.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/layers/rgb.hpp"
#include "core/schematic/schematic.hpp"
#include "render/billboard_snapshot.hpp"
#include "render/block_provider.hpp"

namespace quarrend::render {

// The most billboards one view draws.
inline constexpr size_t MAX_BILLBOARDS = 200'000;
// Views per kind in the snapshot array: 4 elevation rings of 10 azimuths.
inline constexpr uint32_t BILLBOARD_VIEWS = 40;
// Layer bit of the spawn marker: anchored at its feet and always facing the camera.
inline constexpr uint32_t BILLBOARD_FIXED = 0x40000000;

// One billboard: 32 bytes, the per-instance attributes of the billboard shader.
struct BillboardInstance {
  float anchor[3] = {0.0f, 0.0f, 0.0f};  // world position
  uint32_t layer = 0;                    // base texture layer, and BILLBOARD_FIXED for the marker
  float size[2] = {0.0f, 0.0f};          // quad width and height in blocks
  uint32_t reserved[2] = {0, 0};
  friend bool operator==(const BillboardInstance&, const BillboardInstance&) = default;
};
static_assert(sizeof(BillboardInstance) == 32);

// A shared, read-only billboard list that the frames of several views hold without copying.
using BillboardList = std::shared_ptr<const std::vector<BillboardInstance>>;

// What one billboard image shows: a schematic of an object layer with a trunk extension. Kinds
// order by layer id, then ordinal, then extension.
struct BillboardKind {
  uint8_t layer_id = 0;  // 1-based object layer id
  uint64_t ordinal = 0;  // the n-th loaded schematic of the layer
  uint8_t trunk = 0;     // extra trunk blocks
  friend auto operator<=>(const BillboardKind&, const BillboardKind&) = default;
};

// An RGBA image, rows top to bottom, 4 bytes a pixel.
struct BillboardImage {
  std::vector<uint8_t> rgba;
  uint32_t width = 0, height = 0;
  friend bool operator==(const BillboardImage&, const BillboardImage&) = default;
};

// The images the GPU side renders into its billboard arrays: per kind, in kind order, the snapshot
// job of its 40 views and its top image; and the spawn-marker image, stored after the kinds.
struct BillboardAtlas {
  std::vector<BillboardSnapshotJob> snapshot_jobs;
  std::vector<BillboardImage> top_images;
  std::optional<BillboardImage> marker_image;
};

// One 3D view's cached selection: reused while the key (billboard generation, snapped eye,
// distance, marker) is unchanged.
struct BillboardView {
  BillboardList list;
  uint64_t key = 0;
  uint64_t version = 0;
};

// The image of a schematic seen from above: at most 128 pixels on its longer side, each pixel the
// texel of the topmost solid block of its column (the block's side cell from `provider`), that
// block's average colour where the cell has no texel, the palette's average colour where the block
// has no cell, or `layer_colour` where no block has one. Columns without a solid block stay
// transparent. Cells that are not 16 × 16 count as absent.
BillboardImage top_image(const core::Schematic& schematic, BlockProvider& provider, core::Rgb layer_colour);

// The instances whose horizontal distance from (qx, qz) is at most `distance` (a NaN distance
// keeps none), the `limit` nearest of them when more remain, in no particular order. Linear time.
std::vector<BillboardInstance> select_near(std::span<const BillboardInstance> all, float qx, float qz, float distance,
                                           size_t limit = MAX_BILLBOARDS);

}  // namespace quarrend::render
