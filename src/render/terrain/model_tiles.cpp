#include "render/terrain/model_tiles.hpp"

#include <tbb/parallel_sort.h>

#include <algorithm>
#include <cmath>
#include <tuple>

#include "core/numeric.hpp"
#include "render/terrain/lod.hpp"

namespace quarrend::render::model_tiles {

std::array<int32_t, 2> tile_of(float x, float z) {
  auto tile = [](float v) {
    const int32_t cell = core::saturating_cast<int32_t>(std::floor(v));
    // Rounded towards minus infinity, so that the cells left of 0 have tiles of their own.
    return cell >= 0 ? cell / TILE_SIDE : -((-(cell + 1)) / TILE_SIDE) - 1;
  };
  return {tile(x), tile(z)};
}

TiledDraws tiled_draw_list(std::span<const VoxelInstance> instances) {
  TiledDraws out;
  std::array<int32_t, 2> run_tile{};
  for (uint32_t i = 0; i < instances.size(); ++i) {
    const VoxelInstance& v = instances[i];
    const std::array<int32_t, 2> tile = tile_of(v.ipos[0], v.ipos[2]);
    if (!out.draws.empty() && out.draws.back()[0] == v.range && tile == run_tile) {
      ++out.draws.back()[2];
      TileBox& box = out.boxes.back();
      box.y0 = std::min(box.y0, v.ipos[1]);
      box.y1 = std::max(box.y1, v.ipos[1] + 1.0f);
      continue;
    }
    run_tile = tile;
    out.draws.push_back({v.range, i, i + 1});
    out.boxes.push_back({static_cast<float>(tile[0]) * TILE_SIDE, static_cast<float>(tile[1]) * TILE_SIDE, v.ipos[1],
                         v.ipos[1] + 1.0f});
  }
  return out;
}

std::vector<std::array<uint32_t, 3>> draws_in_view(std::span<const std::array<uint32_t, 3>> draws,
                                                   std::span<const TileBox> boxes, const math::Mat4& view_proj) {
  if (boxes.size() != draws.size()) return {draws.begin(), draws.end()};
  std::vector<std::array<uint32_t, 3>> shown;
  shown.reserve(draws.size());
  constexpr float kSide = static_cast<float>(TILE_SIDE);
  for (size_t k = 0; k < draws.size(); ++k) {
    const TileBox& b = boxes[k];
    if (!aabb_visible(view_proj, b.x - 1.0f, b.z - 1.0f, kSide + 2.0f, b.y0 - 1.0f, b.y1 + 1.0f)) continue;
    // Runs of one model in neighbouring places join into one draw.
    if (!shown.empty() && shown.back()[0] == draws[k][0] && shown.back()[2] == draws[k][1]) {
      shown.back()[2] = draws[k][2];
    } else {
      shown.push_back(draws[k]);
    }
  }
  return shown;
}

void sort_by_tile(std::vector<VoxelInstance>& instances, float eye_x, float eye_z) {
  if (instances.size() < 2) return;
  const std::array<int32_t, 2> eye = tile_of(eye_x, eye_z);
  struct Key {
    uint32_t range;
    int64_t distance;  // squared, in tiles, from the eye's tile
    int32_t tz, tx;
    uint32_t index;
  };
  std::vector<Key> keys(instances.size());
  for (uint32_t i = 0; i < instances.size(); ++i) {
    const auto [tx, tz] = tile_of(instances[i].ipos[0], instances[i].ipos[2]);
    const int64_t dx = int64_t{tx} - eye[0], dz = int64_t{tz} - eye[1];
    keys[i] = {instances[i].range, dx * dx + dz * dz, tz, tx, i};
  }
  tbb::parallel_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    return std::tie(a.range, a.distance, a.tz, a.tx, a.index) < std::tie(b.range, b.distance, b.tz, b.tx, b.index);
  });
  std::vector<VoxelInstance> sorted;
  sorted.reserve(instances.size());
  for (const Key& k : keys) sorted.push_back(instances[k.index]);
  instances = std::move(sorted);
}

}  // namespace quarrend::render::model_tiles
