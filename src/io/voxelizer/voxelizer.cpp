#include "io/voxelizer/voxelizer.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "core/numeric.hpp"
#include "io/voxelizer/wool.hpp"

namespace quarrend::io::voxelizer {
namespace {

constexpr uint32_t kMaxSide = 65535;
// How far past the last voxel of an axis (in voxels) a sample still counts as inside it. A model's
// faces on the far sides of its bounding box sample exactly at the grid size whenever extent ÷
// voxel size is whole (always along the axis that sets the voxel size), and would be lost.
constexpr float kFarSlack = 1e-4f;

struct Grid {
  std::array<uint32_t, 3> dims{};
  std::array<float, 3> min{};
  float voxel = 0;
};

// The bounds of the positions, then the grid. None when no extent is above 1e-6.
std::optional<Grid> grid_of(const models::Mesh& mesh, uint32_t resolution) {
  if (mesh.positions.empty()) return std::nullopt;
  std::array<float, 3> lo{}, hi{};
  lo.fill(std::numeric_limits<float>::infinity());
  hi.fill(-std::numeric_limits<float>::infinity());
  for (const auto& p : mesh.positions) {
    for (int a = 0; a < 3; ++a) {
      if (std::isnan(p[a])) continue;
      lo[a] = std::min(lo[a], p[a]);
      hi[a] = std::max(hi[a], p[a]);
    }
  }
  std::array<float, 3> extent{};
  float smallest = std::numeric_limits<float>::infinity();
  for (int a = 0; a < 3; ++a) {
    extent[a] = hi[a] - lo[a];
    if (extent[a] > 1e-6f) smallest = std::min(smallest, extent[a]);
  }
  if (smallest == std::numeric_limits<float>::infinity()) return std::nullopt;
  Grid g;
  g.min = lo;
  g.voxel = smallest / static_cast<float>(std::max(resolution, 1u));
  for (int a = 0; a < 3; ++a) {
    // A flat axis (extent 0, or no number at all) gets one voxel.
    g.dims[a] = std::max(core::round_saturating<uint32_t>(extent[a] / g.voxel), 1u);
  }
  return g;
}

std::string dims_text(uint32_t x, uint32_t y, uint32_t z) {
  return std::to_string(x) + "×" + std::to_string(y) + "×" + std::to_string(z);
}

// The voxel a coordinate (in voxel units) falls into along an axis of `size` voxels, if any.
inline int64_t voxel_along(float c, uint32_t size) {
  int64_t v = core::saturating_cast<int64_t>(std::floor(c));  // NaN gives 0
  if (v == size && c - static_cast<float>(size) <= kFarSlack) v = size - 1;
  return v;
}

struct ColorSum {
  float r = 0, g = 0, b = 0;
  uint32_t count = 0;
};

// Palette indices handed out as blocks first need them.
class PaletteBuilder {
 public:
  PaletteBuilder() : palette_{"minecraft:air"} {}
  uint16_t wool(uint8_t index) {
    if (wool_slot_[index] == 0) wool_slot_[index] = add(kWoolTable[index].block);
    return wool_slot_[index];
  }
  uint16_t stone() {
    if (stone_slot_ == 0) stone_slot_ = add("minecraft:stone");
    return stone_slot_;
  }
  std::vector<std::string> take() { return std::move(palette_); }

 private:
  uint16_t add(std::string_view name) {
    palette_.emplace_back(name);
    return static_cast<uint16_t>(palette_.size() - 1);
  }
  std::vector<std::string> palette_;
  std::array<uint16_t, 16> wool_slot_{};
  uint16_t stone_slot_ = 0;
};

core::Schematic finish(std::vector<std::string> palette, std::vector<uint16_t> blocks, uint32_t sx, uint32_t sy,
                       uint32_t sz) {
  core::Schematic s;
  s.air_mask = core::schematic::compute_air_mask(palette);
  s.palette = std::move(palette);
  s.blocks = std::move(blocks);
  s.size = {static_cast<uint16_t>(sx), static_cast<uint16_t>(sy), static_cast<uint16_t>(sz)};
  s.origin = {static_cast<int32_t>(sx / 2), 0, static_cast<int32_t>(sz / 2)};
  return s;
}

// Samples every triangle into the occupancy grid (and the colour sums).
void sample_triangles(const models::Mesh& mesh, const Grid& g, bool use_colors, std::vector<uint8_t>& filled,
                      std::vector<ColorSum>& sums) {
  const uint32_t nx = g.dims[0], ny = g.dims[1], nz = g.dims[2];
  const size_t count = mesh.positions.size();
  const auto corner = [&](uint32_t i) {
    const auto& p = mesh.positions[i];
    return std::array<float, 3>{(p[0] - g.min[0]) / g.voxel, (p[1] - g.min[1]) / g.voxel, (p[2] - g.min[2]) / g.voxel};
  };
  const auto length = [](const std::array<float, 3>& a, const std::array<float, 3>& b) {
    const float dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
  };
  for (size_t t = 0; t + 3 <= mesh.indices.size(); t += 3) {
    const uint32_t i0 = mesh.indices[t], i1 = mesh.indices[t + 1], i2 = mesh.indices[t + 2];
    if (i0 >= count || i1 >= count || i2 >= count) continue;
    const auto p0 = corner(i0), p1 = corner(i1), p2 = corner(i2);
    const float longest = std::max({length(p0, p1), length(p1, p2), length(p2, p0)});
    // At least two samples per voxel along the longest edge, at most 512 steps.
    const uint32_t n = std::clamp(core::saturating_cast<uint32_t>(std::ceil(2.0f * longest)), 1u, 512u);
    const std::array<float, 3> e1{p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const std::array<float, 3> e2{p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
    for (uint32_t i = 0; i <= n; ++i) {
      const float s = static_cast<float>(i) / static_cast<float>(n);
      for (uint32_t j = 0; j <= n - i; ++j) {
        const float u = static_cast<float>(j) / static_cast<float>(n);
        const int64_t x = voxel_along(p0[0] + e1[0] * s + e2[0] * u, nx);
        const int64_t y = voxel_along(p0[1] + e1[1] * s + e2[1] * u, ny);
        const int64_t z = voxel_along(p0[2] + e1[2] * s + e2[2] * u, nz);
        if (x < 0 || y < 0 || z < 0 || x >= nx || y >= ny || z >= nz) continue;
        const size_t at = (static_cast<size_t>(y) * nz + static_cast<size_t>(z)) * nx + static_cast<size_t>(x);
        filled[at] = 1;
        if (!use_colors) continue;
        const float w0 = 1.0f - s - u;
        const auto& c0 = mesh.colors[i0];
        const auto& c1 = mesh.colors[i1];
        const auto& c2 = mesh.colors[i2];
        ColorSum& sum = sums[at];
        sum.r += w0 * c0[0] + s * c1[0] + u * c2[0];
        sum.g += w0 * c0[1] + s * c1[1] + u * c2[1];
        sum.b += w0 * c0[2] + s * c1[2] + u * c2[2];
        ++sum.count;
      }
    }
  }
}

}  // namespace

std::optional<std::array<uint32_t, 3>> grid_dims(const models::Mesh& mesh, uint32_t resolution) {
  const auto g = grid_of(mesh, resolution);
  if (!g) return std::nullopt;
  return g->dims;
}

Result<core::Schematic> voxelize_mesh(const models::Mesh& mesh, uint32_t resolution, bool colors) {
  return voxelize_mesh_within(mesh, resolution, colors, core::planes::ram_status());
}

Result<core::Schematic> voxelize_mesh_within(const models::Mesh& mesh, uint32_t resolution, bool colors,
                                             const std::optional<core::planes::MemFigures>& memory) {
  if (mesh.indices.size() < 3) return Error::invalid_data("le modèle ne contient aucune face");
  if (mesh.positions.empty()) return Error::invalid_data("maillage vide");
  const auto grid = grid_of(mesh, resolution);
  if (!grid) return Error::invalid_data("maillage dégénéré (bounding box nulle)");
  const uint32_t nx = grid->dims[0], ny = grid->dims[1], nz = grid->dims[2];
  if (nx > kMaxSide || ny > kMaxSide || nz > kMaxSide) {
    return Error::invalid_data("dimensions voxelisées trop grandes (" + dims_text(nx, ny, nz) + ")");
  }
  const bool use_colors = colors && mesh.colors.size() == mesh.positions.size();
  // Each side is below 2^16, so the voxel count is below 2^48 and its bytes below 2^53.
  const uint64_t voxels = uint64_t{nx} * ny * nz;
  const uint64_t bytes = voxels * (1 + 2 + (use_colors ? sizeof(ColorSum) : 0));
  const auto no_memory = [&] {
    return Error(ErrorKind::OutOfMemory, "grille voxelisée trop grande pour la mémoire (" + dims_text(nx, ny, nz) + ")");
  };
  if (bytes > core::planes::usable_bytes(memory)) return no_memory();

  std::vector<uint8_t> filled;
  std::vector<ColorSum> sums;
  std::vector<uint16_t> blocks;
  try {
    filled.assign(voxels, 0);
    if (use_colors) sums.assign(voxels, ColorSum{});
    blocks.assign(voxels, 0);
  } catch (const std::bad_alloc&) {
    return no_memory();
  }
  sample_triangles(mesh, *grid, use_colors, filled, sums);

  PaletteBuilder palette;
  bool any = false;
  for (size_t i = 0; i < voxels; ++i) {
    if (!filled[i]) continue;
    any = true;
    if (!use_colors) {
      blocks[i] = palette.stone();
      continue;
    }
    const ColorSum& s = sums[i];
    const float n = static_cast<float>(std::max(s.count, 1u));
    blocks[i] = palette.wool(nearest_wool({s.r / n, s.g / n, s.b / n}));
  }
  if (!any) return Error::invalid_data("voxelisation vide (aucun voxel rempli)");
  return finish(palette.take(), std::move(blocks), nx, ny, nz);
}

Result<core::Schematic> voxelize_image(const images::LoadedImage& image, uint32_t resolution, ImageMode mode,
                                       bool colors) {
  const uint64_t w = image.width, h = image.height;
  if (w == 0 || h == 0 || image.pixels.size() < w * h) return Error::invalid_data("image vide");
  // The smaller side gets `resolution` blocks; a picture is never enlarged.
  const uint64_t smaller = std::min(w, h);
  const double scale = static_cast<double>(std::clamp<uint64_t>(resolution, 1, smaller)) / static_cast<double>(smaller);
  const auto out_side = [&](uint64_t side) {
    return std::clamp<uint32_t>(core::round_saturating<uint32_t>(static_cast<double>(side) * scale), 1, kMaxSide);
  };
  const uint32_t ow = out_side(w), oh = out_side(h);

  struct Sum {
    float r = 0, g = 0, b = 0, a = 0;
    uint32_t count = 0;
  };
  // Never more output pixels than source pixels, so these stay within the picture's own size.
  std::vector<Sum> sums;
  std::vector<uint32_t> column;
  std::vector<uint16_t> blocks;
  try {
    sums.resize(size_t{ow} * oh);
    column.resize(w);
    blocks.assign(size_t{ow} * oh, 0);
  } catch (const std::bad_alloc&) {
    return Error(ErrorKind::OutOfMemory, "image trop grande pour la mémoire (" + std::to_string(ow) + "×" +
                                             std::to_string(oh) + ")");
  }
  for (uint64_t x = 0; x < w; ++x) column[x] = static_cast<uint32_t>(std::min<uint64_t>(x * ow / w, ow - 1));
  for (uint64_t y = 0; y < h; ++y) {
    const uint64_t row = std::min<uint64_t>(y * oh / h, oh - 1);
    const auto* px = &image.pixels[y * w];
    Sum* out_row = &sums[row * ow];
    for (uint64_t x = 0; x < w; ++x) {
      Sum& s = out_row[column[x]];
      s.r += px[x][0];
      s.g += px[x][1];
      s.b += px[x][2];
      s.a += px[x][3];
      ++s.count;
    }
  }

  const bool flat = mode == ImageMode::Flat;
  const uint32_t sx = flat ? ow : 1, sy = flat ? 1 : oh, sz = flat ? oh : ow;
  PaletteBuilder palette;
  bool any = false;
  for (uint32_t py = 0; py < oh; ++py) {
    for (uint32_t px = 0; px < ow; ++px) {
      const Sum& s = sums[size_t{py} * ow + px];
      if (s.count == 0) continue;
      const float n = static_cast<float>(s.count);
      if (s.a / n < 0.5f) continue;
      any = true;
      const uint16_t block = colors ? palette.wool(nearest_wool({s.r / n, s.g / n, s.b / n})) : palette.stone();
      // Flat: (x, 0, z) = (px, 0, py). Upright: (0, y, z) = (0, oh - 1 - py, px).
      const size_t at = flat ? size_t{py} * ow + px : size_t{oh - 1 - py} * ow + px;
      blocks[at] = block;
    }
  }
  if (!any) return Error::invalid_data("voxelisation vide (image entièrement transparente)");
  return finish(palette.take(), std::move(blocks), sx, sy, sz);
}

}  // namespace quarrend::io::voxelizer
