// Drain order of dirty pages.
#include "render/terrain/page_drain.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

#include "render/terrain/lod.hpp"

namespace quarrend::render {

void order_for_drain(std::vector<PageKey>& keys, const DrainFocus& focus) {
  struct Ranked {
    bool hidden;
    float dist2;
    PageKey key;
  };
  constexpr float side = static_cast<float>(terrain3d::kPageSide);
  std::vector<Ranked> ranked;
  ranked.reserve(keys.size());
  for (const PageKey k : keys) {
    const float x = static_cast<float>(uint64_t{k.px} << terrain3d::kPageShift);
    const float z = static_cast<float>(uint64_t{k.pz} << terrain3d::kPageShift);
    const float dx = x + 0.5f * side - focus.x, dz = z + 0.5f * side - focus.z;
    float d2 = dx * dx + dz * dz;
    if (!std::isfinite(d2)) d2 = std::numeric_limits<float>::max();
    ranked.push_back({!aabb_visible(focus.view_proj, x, z, side, focus.y0, focus.y1), d2, k});
  }
  std::sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
    return std::tie(a.hidden, a.dist2, a.key.pz, a.key.px) < std::tie(b.hidden, b.dist2, b.key.pz, b.key.px);
  });
  for (size_t i = 0; i < keys.size(); ++i) keys[i] = ranked[i].key;
}

DrainFocus map_focus(const math::Mat4& view_proj, float y0, float y1) {
  DrainFocus f{view_proj, 0.0f, 0.0f, y0, y1};
  // The ground point at mid height whose clip x and y are 0: two equations in x and z (the
  // matrix is column-major; a top-down matrix drops y, so it cannot be inverted whole).
  const math::Mat4& m = view_proj;
  const float y = 0.5f * (y0 + y1);
  const float a = m[0], b = m[8], c = m[1], d = m[9];
  const float e = -(m[4] * y + m[12]), g = -(m[5] * y + m[13]);
  const float det = a * d - b * c;
  if (std::isfinite(det) && std::abs(det) > 1e-30f) {
    const float x = (e * d - b * g) / det, z = (a * g - e * c) / det;
    if (std::isfinite(x) && std::isfinite(z)) {
      f.x = x;
      f.z = z;
    }
  }
  return f;
}

}  // namespace quarrend::render
