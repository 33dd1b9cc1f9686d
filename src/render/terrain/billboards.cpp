// The per-view billboard selection.
#include "render/terrain/billboards.hpp"

#include <algorithm>

namespace quarrend::render {

std::vector<BillboardInstance> select_near(std::span<const BillboardInstance> all, float qx, float qz, float distance,
                                           size_t limit) {
  const double d2 = static_cast<double>(distance) * static_cast<double>(distance);
  std::vector<std::pair<double, size_t>> kept;
  for (size_t i = 0; i < all.size(); ++i) {
    const double dx = static_cast<double>(all[i].anchor[0]) - qx;
    const double dz = static_cast<double>(all[i].anchor[2]) - qz;
    const double r2 = dx * dx + dz * dz;
    if (r2 <= d2) kept.emplace_back(r2, i);  // a NaN distance fails every comparison
  }
  if (kept.size() > limit) {
    std::nth_element(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(limit), kept.end());
    kept.resize(limit);
  }
  std::vector<BillboardInstance> out;
  out.reserve(kept.size());
  for (const auto& [r2, i] : kept) out.push_back(all[i]);
  return out;
}

}  // namespace quarrend::render
