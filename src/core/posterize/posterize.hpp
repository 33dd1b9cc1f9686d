// Colour posterization: `kmeans` groups the colours of a picture into at most 15 `ColorGroup`s by
// a seeded, count-weighted k-means in Lab space; `nearest_group` and `assign_pixels` map colours
// onto those groups; `GridSampler` samples a picture stretched over the map's grid, one filtered
// colour per cell. The posterize dialog, the Posterize node and the agent tools all call these and
// rely on the same groups, in descending pixel count, for the same inputs.
//
// Concurrency: plain functions without shared state; a GridSampler is immutable once made and its
// `pixel` may be called from many threads at once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/color/lab.hpp"
#include "core/image/image.hpp"

namespace quarrend::core::posterize {

using Color = std::array<uint8_t, 3>;  // red, green, blue

inline constexpr size_t kMaxGroups = 15;
inline constexpr int kMaxIterations = 32;

struct ColorGroup {
  std::optional<size_t> material;  // the dialog's material for the group; empty from kmeans
  uint32_t count = 0;              // pixels in the group
  bool smooth = false;             // the dialog's smoothing choice; false from kmeans
  bool locked = false;             // the colour was passed in locked
  Color color{};
  friend bool operator==(const ColorGroup&, const ColorGroup&) = default;
};

// One distinct picture colour in Lab with its pixel count.
struct Pt {
  color::Lab lab;
  double weight = 0.0;
};

// At most min(k, distinct colours, 15) groups in descending count (stable: locked colours first
// in their given order, then the others in seeding order). Locked colours (the first K of them)
// are kept in place and returned even when empty; unlocked empty clusters are dropped.
std::vector<ColorGroup> kmeans(std::span<const Color> pixels, size_t k, uint64_t seed,
                               std::span<const Color> locked = {});

// The groups of a whole picture as the agent's posterize session forms them: the picture scaled
// to fit 256 × 256 keeping its aspect ratio (a small one is enlarged) with the triangle filter,
// its alpha dropped, then `kmeans` of its pixels row by row with k and the seed.
std::vector<ColorGroup> quantize(const image::Rgba8Image& picture, size_t k, uint64_t seed);

// The picture's colour channels alone, alpha dropped.
image::Rgb8Image drop_alpha(const image::Rgba8Image& picture);

// "#rrggbb" in lower case of a colour packed red in bits 0..7, green 8..15, blue 16..23.
std::string hex(uint32_t packed);
inline std::string hex(const Color& c) {
  return hex(uint32_t{c[0]} | (uint32_t{c[1]} << 8) | (uint32_t{c[2]} << 16));
}

// The first group at the smallest integer RGB distance; 0 with fewer than two groups.
size_t nearest_group(const Color& c, std::span<const ColorGroup> groups);

// nearest_group for every colour, in order.
std::vector<size_t> assign_pixels(std::span<const Color> pixels, std::span<const ColorGroup> groups);

// The filter taps of one grid column or row: up to three source pixels from `start`, weights
// normalized to sum to 1 over the first `len`.
struct Taps {
  uint32_t start = 0;
  uint32_t len = 1;
  std::array<float, 3> weights{1.0f, 0.0f, 0.0f};
};

// The tent taps of grid index i over a source axis of `source_len` pixels stretched to `grid_len`
// (source_len <= grid_len, both at least 1).
Taps triangle_taps(uint32_t i, uint32_t source_len, uint32_t grid_len);

class GridSampler {
 public:
  // A picture larger than the grid on either axis is first resized to exactly the grid with the
  // triangle filter (owned by the sampler); otherwise the caller's picture is read in place and
  // must outlive the sampler. Grid sides of 0 give a sampler with no cells.
  static GridSampler make(const image::Rgb8Image& picture, uint32_t grid_width, uint32_t grid_height);

  // The filtered colour of cell (x, z); x < grid width and z < grid height.
  Color pixel(uint32_t x, uint32_t z) const;

  const image::Rgb8Image& source() const { return owned_ ? *owned_ : *borrowed_; }

 private:
  std::vector<Taps> x_taps_;
  std::vector<Taps> z_taps_;
  const image::Rgb8Image* borrowed_ = nullptr;
  std::optional<image::Rgb8Image> owned_;
};

}  // namespace quarrend::core::posterize
