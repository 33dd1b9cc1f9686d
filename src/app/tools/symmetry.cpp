// Symmetry images: the dab's own cell first, then its mirror image across the axis or its
// rotational copies around the centre. Worked in single precision on cell centres, so that the
// images of a cell land where the user sees them.
#include "app/tools/symmetry.hpp"

#include <algorithm>
#include <cmath>

#include "core/numeric.hpp"

namespace quarrend::app {
namespace {

constexpr float kDegreesPerRadian = 57.29578f;
constexpr float kFullTurn = 6.2831855f;

int64_t cell_of(float v) { return core::saturating_cast<int64_t>(std::floor(v)); }

}  // namespace

std::vector<SymmetryImage> SymmetryState::images(int64_t x, int64_t z, float rotation) const {
  std::vector<SymmetryImage> out{SymmetryImage{x, z, rotation}};
  if (!centre) return out;
  const float cx = static_cast<float>(centre->first) + 0.5f;
  const float cz = static_cast<float>(centre->second) + 0.5f;
  const float dx = static_cast<float>(x) + 0.5f - cx;
  const float dz = static_cast<float>(z) + 0.5f - cz;
  if (axis) {
    // Reflection across the line through the centre and the axis point.
    const float theta = std::atan2(static_cast<float>(axis->second - centre->second),
                                   static_cast<float>(axis->first - centre->first));
    const float s = std::sin(2.0f * theta);
    const float k = std::cos(2.0f * theta);
    const int64_t ix = cell_of(cx + (dx * k + dz * s));
    const int64_t iz = cell_of(cz + (dx * s - dz * k));
    if (ix != x || iz != z) out.push_back({ix, iz, 2.0f * (theta * kDegreesPerRadian) - rotation});
    return out;
  }
  if (copies < 2) return out;
  for (uint32_t i = 1; i < copies; ++i) {
    const float phi = static_cast<float>(i) * kFullTurn / static_cast<float>(copies);
    const float c = std::cos(phi);
    const float s = std::sin(phi);
    const int64_t ix = cell_of(cx + (dx * c - dz * s));
    const int64_t iz = cell_of(cz + (dx * s + dz * c));
    // Copies that round onto a cell already listed (near the centre) would dab it twice.
    const bool seen =
        std::any_of(out.begin(), out.end(), [&](const SymmetryImage& m) { return m.x == ix && m.z == iz; });
    if (!seen) out.push_back({ix, iz, phi * kDegreesPerRadian + rotation});
  }
  return out;
}

}  // namespace quarrend::app
