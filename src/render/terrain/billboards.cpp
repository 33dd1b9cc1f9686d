// The top image of a billboard kind and the per-view billboard selection.
#include "render/terrain/billboards.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace quarrend::render {
namespace {

using Rgba = std::array<uint8_t, 4>;
// Longest side of a top image in pixels; image_extent clamps to it and top_image derives its scale
// from it.
constexpr uint32_t kTopSide = 128;

// The alpha-weighted average colour of a cell, its alpha the mean alpha.
Rgba cell_colour(const block_textures::Cell& cell) {
  // Each texel counts by its alpha, so transparent texels don't darken the average: one texel of
  // red 200 at alpha 255 beside one of red 0 at alpha 0 averages to 200, not 100.
  uint64_t r = 0, g = 0, b = 0, a = 0;
  for (size_t i = 0; i < block_textures::kCellBytes; i += 4) {
    const uint64_t w = cell[i + 3];
    r += cell[i] * w;
    g += cell[i + 1] * w;
    b += cell[i + 2] * w;
    a += w;
  }
  // A fully transparent cell has sums of zero; dividing by 1 then gives (0, 0, 0, 0) instead of a
  // division by zero.
  const uint64_t total = a == 0 ? 1 : a;
  // The alpha mean runs over the 256 texels of a 16 × 16 cell: 128 opaque ones give 32640 / 256 =
  // 127.
  return {static_cast<uint8_t>(r / total), static_cast<uint8_t>(g / total), static_cast<uint8_t>(b / total),
          static_cast<uint8_t>(a / 256)};
}

// The image's extent along one side: f × side rounded, within 1..128.
uint32_t image_extent(double scale, uint32_t side) {
  // The lower bound keeps thin schematics visible: 1 × 300 blocks has scale 0.427, which rounds to
  // 0 and is raised to 1 pixel.
  return static_cast<uint32_t>(std::clamp(std::round(scale * side), 1.0, double{kTopSide}));
}

}  // namespace

BillboardImage top_image(const core::Schematic& s, BlockProvider& provider, core::Rgb layer_colour) {
  // A zero size becomes 1, so the division below and the `w - 1` and `l - 1` limits stay valid.
  const uint32_t w = std::max<uint32_t>(s.size[0], 1), h = std::max<uint32_t>(s.size[1], 1),
                 l = std::max<uint32_t>(s.size[2], 1);
  // One scale for both axes keeps the proportions: 40 × 10 blocks gives 3.2 and an image of 128 ×
  // 32.
  const double scale = double{kTopSide} / std::max(w, l);
  BillboardImage img;
  img.width = image_extent(scale, w);
  img.height = image_extent(scale, l);
  img.rgba.assign(size_t{img.width} * img.height * 4, 0);

  // Per palette entry its cell and colour, and the palette's mean colour as the fallback.
  std::vector<std::optional<block_textures::Cell>> cells(s.palette.size());
  std::vector<std::optional<Rgba>> colours(s.palette.size());
  std::array<uint64_t, 3> sum{};
  uint64_t coloured = 0;
  for (size_t p = 0; p < s.palette.size(); ++p) {
    auto cell = provider.cell_for_block(s.palette[p]);
    // The size check is what keeps the raw texel reads further down within the cell.
    if (!cell || cell->size() != block_textures::kCellBytes) continue;
    colours[p] = cell_colour(*cell);
    for (size_t c = 0; c < 3; ++c) sum[c] += (*colours[p])[c];
    ++coloured;
    cells[p] = std::move(cell);
  }
  const Rgba fallback = coloured == 0 ? Rgba{layer_colour[0], layer_colour[1], layer_colour[2], 255}
                                      : Rgba{static_cast<uint8_t>(sum[0] / coloured), static_cast<uint8_t>(sum[1] / coloured),
                                             static_cast<uint8_t>(sum[2] / coloured), 255};

  auto palette_index = [&](size_t x, size_t y, size_t z) -> uint16_t {
    // x runs fastest, then z, then y: in a schematic 4 wide and 3 long, (2, 1, 1) is (1 × 3 + 1) ×
    // 4 + 2 = 18.
    const size_t i = (y * s.size[2] + z) * s.size[0] + x;
    return i < s.blocks.size() ? s.blocks[i] : 0;
  };
  for (uint32_t j = 0; j < img.height; ++j) {
    for (uint32_t i = 0; i < img.width; ++i) {
      // At 40 blocks over 128 pixels, pixel 5 falls at 1.5625, which is cell 1 and texel 9 of 16.
      const double fx = static_cast<double>(i) / img.width * w, fz = static_cast<double>(j) / img.height * l;
      const size_t cx = std::min<size_t>(static_cast<size_t>(fx), w - 1);
      const size_t cz = std::min<size_t>(static_cast<size_t>(fz), l - 1);
      const size_t tx = std::min<size_t>(static_cast<size_t>(16.0 * (fx - std::floor(fx))), 15);
      const size_t tz = std::min<size_t>(static_cast<size_t>(16.0 * (fz - std::floor(fz))), 15);
      // Testing before decrementing lets the unsigned y visit 0 and then stop.
      for (size_t y = h; y-- > 0;) {
        const uint16_t p = palette_index(cx, y, cz);
        // The range test comes first because p also indexes `colours` and `cells`.
        if (p >= s.palette.size() || !s.is_solid_index(p)) continue;
        Rgba px = colours[p].value_or(fallback);
        if (cells[p]) {
          const uint8_t* t = cells[p]->data() + (tz * block_textures::kCellSide + tx) * 4;
          if (t[3] != 0) px = {t[0], t[1], t[2], t[3]};
        }
        std::copy(px.begin(), px.end(), img.rgba.begin() + (size_t{j} * img.width + i) * 4);
        break;
      }
    }
  }
  return img;
}

std::vector<BillboardInstance> select_near(std::span<const BillboardInstance> all, float qx, float qz, float distance,
                                           size_t limit) {
  const double d2 = static_cast<double>(distance) * static_cast<double>(distance);
  std::vector<std::pair<double, size_t>> kept;
  kept.reserve(all.size());
  for (size_t i = 0; i < all.size(); ++i) {
    const double dx = static_cast<double>(all[i].anchor[0]) - qx;
    const double dz = static_cast<double>(all[i].anchor[2]) - qz;
    const double r2 = dx * dx + dz * dz;
    if (r2 <= d2) kept.emplace_back(r2, i);  // a NaN distance fails every comparison
  }
  if (kept.size() > limit) {
    // Pairs order by squared distance, then index, so equal distances favour the earlier instance.
    // Only the split at `limit` is established; neither half is sorted.
    std::nth_element(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(limit), kept.end());
    kept.resize(limit);
  }
  std::vector<BillboardInstance> out;
  out.reserve(kept.size());
  for (const auto& [r2, i] : kept) out.push_back(all[i]);
  return out;
}

}  // namespace quarrend::render
