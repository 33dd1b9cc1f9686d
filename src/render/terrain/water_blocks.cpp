// Per-block water summaries of the map and the patches that may show water.
#include "render/terrain/water_blocks.hpp"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "core/project/batched_access.hpp"
#include "render/terrain/page_uploads.hpp"

namespace quarrend::render {
namespace {

// Tile-water values the shader reads as no local level: none, or dried by a sponge (those show
// the global level at most).
bool local_level(int16_t tw) { return tw != WaterBlocks::kNone && !(tw >= -25000 && tw <= -15000); }

// A block's cells are read with one look-up of their tile.
static_assert(core::Tile::kSide % WaterBlocks::kBlockSide == 0);

}  // namespace

void WaterBlocks::reset(uint64_t width, uint64_t depth) {
  width_ = width;
  depth_ = depth;
  blocks_x_ = (width + kBlockSide - 1) >> kBlockShift;
  blocks_z_ = (depth + kBlockSide - 1) >> kBlockShift;
  blocks_.assign(blocks_x_ * blocks_z_, Block{});
}

void WaterBlocks::invalidate(uint64_t x0, uint64_t z0, uint64_t x1, uint64_t z1) {
  if (width_ == 0 || depth_ == 0) return;
  x1 = std::min(x1, width_ - 1);
  z1 = std::min(z1, depth_ - 1);
  if (x1 < x0 || z1 < z0) return;
  for (uint64_t bz = z0 >> kBlockShift; bz <= z1 >> kBlockShift; ++bz) {
    for (uint64_t bx = x0 >> kBlockShift; bx <= x1 >> kBlockShift; ++bx) blocks_[bz * blocks_x_ + bx].fresh = false;
  }
}

void WaterBlocks::invalidate_all() {
  for (Block& b : blocks_) b.fresh = false;
}

void WaterBlocks::read_block(const core::TerrainProject& project, std::span<const std::optional<uint32_t>> steps,
                             uint64_t index) {
  const uint64_t bx = index % blocks_x_, bz = index / blocks_x_;
  const uint64_t x0 = bx << kBlockShift, z0 = bz << kBlockShift;
  const uint64_t x1 = std::min(x0 + kBlockSide, width_), z1 = std::min(z0 + kBlockSide, depth_);
  Block b;
  int32_t water = kNone, lava = kNone;
  // The heights are gathered and their texels made together: one rounding per cell through the
  // generic path cost more than the reading.
  const size_t cells = static_cast<size_t>((x1 - x0) * (z1 - z0));
  std::vector<float> heights(cells);
  std::vector<uint8_t> surfaces(cells);
  size_t at = 0;
  // A block lies inside one tile. A tile that cannot be loaded answers blank cells, as the page
  // uploads show them.
  (void)core::with_tile_rect_cells(project, x0, z0, x1 - 1, z1 - 1,
                                   [&](uint64_t, uint64_t, uint8_t s, int16_t tw, uint8_t f, uint8_t, float h) {
                                     heights[at] = h;
                                     surfaces[at] = s;
                                     ++at;
                                     if (!local_level(tw)) return;
                                     if (f == 1) {
                                       lava = std::max<int32_t>(lava, tw);
                                     } else {
                                       water = std::max<int32_t>(water, tw);
                                     }
                                   });
  const int32_t lowest = lowest_height_texel(std::span(heights).first(at), std::span(surfaces).first(at), steps);
  b.min_height = static_cast<int16_t>(lowest);
  b.max_water = static_cast<int16_t>(water);
  b.max_lava = static_cast<int16_t>(lava);
  b.fresh = true;
  blocks_[index] = b;
}

WaterBlocks::Span WaterBlocks::patch_span(const terrain3d::Instance& p) const {
  // Below the patch a fragment on its edge may round into the texel before it, which at a fine
  // level of a page without a slot is the coarse texel of up to 32 cells.
  const double step = std::max(static_cast<double>(p.lod_step), 1.0);
  const double lo_x = static_cast<double>(p.origin[0]) - std::max(step, 32.0);
  const double lo_z = static_cast<double>(p.origin[1]) - std::max(step, 32.0);
  const double hi_x = static_cast<double>(p.origin[0]) + static_cast<double>(terrain3d::kPatchQuads) * step;
  const double hi_z = static_cast<double>(p.origin[1]) + static_cast<double>(terrain3d::kPatchQuads) * step;
  Span s{};
  s.empty = width_ == 0 || depth_ == 0 || !(hi_x >= 0.0) || !(hi_z >= 0.0);
  if (s.empty) return s;
  auto cell = [](double v, uint64_t limit) {
    return v <= 0.0 ? uint64_t{0} : std::min(static_cast<uint64_t>(v), limit - 1);
  };
  s.x0 = cell(lo_x, width_);
  s.z0 = cell(lo_z, depth_);
  s.x1 = cell(hi_x, width_);
  s.z1 = cell(hi_z, depth_);
  return s;
}

bool WaterBlocks::wet(uint64_t x0, uint64_t z0, uint64_t x1, uint64_t z1, const WaterShown& shown) const {
  if (width_ == 0 || depth_ == 0 || (!shown.water && !shown.lava)) return false;
  x1 = std::min(x1, width_ - 1);
  z1 = std::min(z1, depth_ - 1);
  if (x1 < x0 || z1 < z0) return false;
  // The level a hidden kind leaves: the global one where water is shown (lava hidden shows it),
  // nothing otherwise.
  const float global = shown.water ? shown.global_level : -10000.0f;
  for (uint64_t bz = z0 >> kBlockShift; bz <= z1 >> kBlockShift; ++bz) {
    for (uint64_t bx = x0 >> kBlockShift; bx <= x1 >> kBlockShift; ++bx) {
      const Block& b = blocks_[bz * blocks_x_ + bx];
      if (!b.fresh) return true;
      float level = global;
      if (shown.water && b.max_water != kNone) level = std::max(level, static_cast<float>(b.max_water));
      if (shown.lava && b.max_lava != kNone) level = std::max(level, static_cast<float>(b.max_lava));
      if (level > static_cast<float>(b.min_height) * 0.0625f) return true;
    }
  }
  return false;
}

std::vector<bool> WaterBlocks::wet_patches(const core::TerrainProject& project,
                                           std::span<const terrain3d::Instance> patches, const WaterShown& shown,
                                           uint64_t budget_cells, std::chrono::nanoseconds time_left) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  std::vector<bool> out(patches.size(), false);
  stale_left_ = false;
  if (width_ != project.width || depth_ != project.depth) reset(project.width, project.depth);
  if (!shown.water && !shown.lava) return out;
  // The stale blocks the patches meet, each once, nearest patches first, within the budget; a
  // patch's blocks tile by tile, so that a group of reads meets as few tiles as it can.
  constexpr uint64_t kTileBlocks = uint64_t{1} << (core::Tile::kShift - kBlockShift);
  std::vector<uint64_t> stale;
  std::vector<bool> queued(blocks_.size(), false);
  uint64_t cells = 0;
  const auto queue = [&](uint64_t bx, uint64_t bz) {
    const uint64_t i = bz * blocks_x_ + bx;
    if (blocks_[i].fresh || queued[i]) return true;
    if (cells >= budget_cells) {
      stale_left_ = true;
      return false;
    }
    queued[i] = true;
    stale.push_back(i);
    cells += kBlockSide * kBlockSide;
    return true;
  };
  for (size_t k = 0; k < patches.size() && !stale_left_; ++k) {
    const Span s = patch_span(patches[k]);
    if (s.empty) continue;
    const uint64_t bx0 = s.x0 >> kBlockShift, bx1 = s.x1 >> kBlockShift;
    const uint64_t bz0 = s.z0 >> kBlockShift, bz1 = s.z1 >> kBlockShift;
    for (uint64_t tz = bz0 / kTileBlocks; tz <= bz1 / kTileBlocks && !stale_left_; ++tz) {
      for (uint64_t tx = bx0 / kTileBlocks; tx <= bx1 / kTileBlocks && !stale_left_; ++tx) {
        const uint64_t z_end = std::min(bz1, tz * kTileBlocks + kTileBlocks - 1);
        const uint64_t x_end = std::min(bx1, tx * kTileBlocks + kTileBlocks - 1);
        for (uint64_t bz = std::max(bz0, tz * kTileBlocks); bz <= z_end && !stale_left_; ++bz) {
          for (uint64_t bx = std::max(bx0, tx * kTileBlocks); bx <= x_end; ++bx) {
            if (!queue(bx, bz)) break;
          }
        }
      }
    }
  }
  if (!stale.empty()) {
    const std::vector<std::optional<uint32_t>> steps = smooth_materials(project.materials);
    for (size_t first = 0; first < stale.size(); first += kGroupBlocks) {
      if (first > 0 && Clock::now() - start >= time_left) {
        stale_left_ = true;
        break;
      }
      const size_t end = std::min(stale.size(), first + kGroupBlocks);
      tbb::parallel_for(first, end, [&](size_t k) { read_block(project, steps, stale[k]); });
    }
  }
  for (size_t k = 0; k < patches.size(); ++k) {
    const Span s = patch_span(patches[k]);
    out[k] = !s.empty && wet(s.x0, s.z0, s.x1, s.z1, shown);
  }
  return out;
}

}  // namespace quarrend::render
