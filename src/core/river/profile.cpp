/*
 * Evaluates a riverbed profile as a smooth curve through its points and holds the constant point
 * tables behind the named presets. The tables, the label keys and the preset list all follow the
 * order of `Kind`, so a new kind must be added to each in the same place.
 */
#include "core/river/profile.hpp"

#include <algorithm>
#include <vector>

namespace quarrend::core {

float RiverProfile::eval(float x) const {
  const size_t n = count;
  if (n < 2) return 0.0f;
  x = std::clamp(x, 0.0f, 1.0f);
  // The clamp lets a NaN through, so it is caught here and read as the centre line.
  if (x != x) x = 0.0f;
  size_t k = 0;
  // Starts at the second to last point, so `k + 1` is always a valid index and x = 1 falls into
  // the last interval.
  for (size_t i = n - 1; i-- > 0;) {
    if (x >= points[i][0]) {
      k = i;
      break;
    }
  }
  // Slopes of monotone cubic interpolation: flat at the centre line, the last secant at the bank,
  // a weighted harmonic mean inside (0 where the data turns).
  const auto slope = [&](size_t i) -> float {
    if (i == 0) return 0.0f;
    if (i == n - 1) return (points[i][1] - points[i - 1][1]) / (points[i][0] - points[i - 1][0]);
    const float h0 = points[i][0] - points[i - 1][0], h1 = points[i + 1][0] - points[i][0];
    const float d0 = (points[i][1] - points[i - 1][1]) / h0, d1 = (points[i + 1][1] - points[i][1]) / h1;
    // Also keeps a zero secant out of the divisions below.
    if (d0 * d1 <= 0.0f) return 0.0f;
    return 3.0f * (h0 + h1) / ((2.0f * h1 + h0) / d0 + (h1 + 2.0f * h0) / d1);
  };
  const float dx = points[k + 1][0] - points[k][0];
  const float t = (x - points[k][0]) / dx;
  const float t2 = t * t, t3 = t2 * t;
  // Cubic Hermite form, with the slopes scaled by the interval's length. For the two points (0, 0)
  // and (1, 1) the slopes are 0 and 1, so x = 0.5 gives 0.375 rather than 0.5.
  const float y = (2 * t3 - 3 * t2 + 1) * points[k][1] + (t3 - 2 * t2 + t) * dx * slope(k) +
                  (3 * t2 - 2 * t3) * points[k + 1][1] + (t3 - t2) * dx * slope(k + 1);
  return std::clamp(y, 0.0f, 1.0f);
}

}  // namespace quarrend::core

namespace quarrend::core::river {

namespace {

using P = RiverProfile::Point;
constexpr std::array<P, 4> kGentle = {{{0, 0}, {0.4f, 0.08f}, {0.75f, 0.55f}, {1, 1}}};
constexpr std::array<P, 4> kBowl = {{{0, 0}, {0.55f, 0.15f}, {0.85f, 0.5f}, {1, 1}}};
constexpr std::array<P, 2> kV = {{{0, 0}, {1, 1}}};
constexpr std::array<P, 4> kBeach = {{{0, 0}, {0.3f, 0.03f}, {0.55f, 0.5f}, {1, 1}}};
constexpr std::array<P, 4> kCanal = {{{0, 0}, {0.7f, 0.04f}, {0.9f, 0.85f}, {1, 1}}};
constexpr std::array<P, 5> kShelf = {{{0, 0}, {0.25f, 0.03f}, {0.45f, 0.55f}, {0.8f, 0.68f}, {1, 1}}};

constexpr std::array<std::string_view, 6> kLabelKeys = {"path.preset_gentle", "path.preset_bowl",
                                                        "path.preset_v",      "path.preset_beach",
                                                        "path.preset_canal",  "path.preset_shelf"};

}  // namespace

// Defined outside the struct because an array of `ProfilePreset` needs the complete type.
const std::array<ProfilePreset, 6> ProfilePreset::ALL = {
    ProfilePreset{Gentle}, ProfilePreset{Bowl}, ProfilePreset{V},
    ProfilePreset{Beach},  ProfilePreset{Canal}, ProfilePreset{Shelf}};

std::span<const RiverProfile::Point> ProfilePreset::points() const {
  switch (kind) {
    case Gentle: return kGentle;
    case Bowl: return kBowl;
    case V: return kV;
    case Beach: return kBeach;
    case Canal: return kCanal;
    case Shelf: return kShelf;
  }
  // Reached only when `kind` holds a value outside the enumerators.
  return kGentle;
}

std::string_view ProfilePreset::label_key() const { return kLabelKeys[kind]; }

std::optional<ProfilePreset> ProfilePreset::matching(const RiverProfile& p) {
  for (const ProfilePreset& preset : ALL) {
    // Equality is IEEE comparison of every slot, the unused ones included.
    if (preset.profile() == p) return preset;
  }
  return std::nullopt;
}

}  // namespace quarrend::core::river
