// Float-to-integer conversion that never has undefined behaviour: values beyond the integer's
// range saturate at its ends and NaN gives 0. A plain cast of an out-of-range float is undefined,
// and heights, coordinates and sizes computed from outside data can be anything.
#pragma once

#include <cmath>
#include <concepts>
#include <limits>

namespace quarrend::core {

// Truncates toward zero like a cast, then clamps into I's range; NaN gives 0. Callers round first
// (std::round for halves away from zero, std::floor, std::ceil) when they want another rounding.
template <std::integral I, std::floating_point F>
constexpr I saturating_cast(F v) {
  if (v != v) return I{0};  // NaN
  // The bounds as F: the lowest of a signed type is a power of two and exact; the highest plus
  // one is a power of two too, so comparing against it avoids the rounding of max() itself.
  constexpr F lo = static_cast<F>(std::numeric_limits<I>::lowest());
  constexpr F hi_excl = static_cast<F>(std::numeric_limits<I>::max() / 2 + 1) * F{2};
  if (v <= lo) return std::numeric_limits<I>::lowest();
  if (v >= hi_excl) return std::numeric_limits<I>::max();
  return static_cast<I>(v);
}

// Rounds to the nearest integer, halves away from zero, with saturation (NaN gives 0).
template <std::integral I, std::floating_point F>
I round_saturating(F v) {
  return saturating_cast<I>(std::round(v));
}

}  // namespace quarrend::core
