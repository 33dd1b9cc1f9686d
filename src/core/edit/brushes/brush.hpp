// Brush masks: a named square of weights in 0..1 that shapes every dab (1 the full effect of the
// edit, 0 none), grouped as the brushes folder groups them. Sampling (`Brush::weight`) and the
// reach of a rotated mask (`Brush::reach_factor`) are what the footprint, the paint operations and
// the 2D view's cursor need; loading the groups from disk lives in io/brushes.
//
// Concurrency: `next_brush_id` is atomic, so brushes may be made on any thread; `weight` only reads
// the brush; `reach_factor` shares one process-wide cache entry behind a mutex held for the lookup,
// the computation and the store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/image/image.hpp"

namespace quarrend::core::brush {

// The side of every mask the program makes.
inline constexpr size_t kMaskSide = 128;

// A fresh brush id: one process-wide counter from 1, never reused, so reloading the groups gives
// every brush a new identity and no cache keyed by id serves a stale mask.
uint64_t next_brush_id();

struct Brush {
  std::string name;
  std::vector<float> mask;  // size * size weights, row-major: (x, z) at x + z * size
  size_t size = 0;          // at least 1
  uint64_t id = 0;          // a copy keeps it: a copy is the same brush for every cache

  // The mask sampled bilinearly at (u, v), both in -1..1 from the dab centre (already rotated):
  // -1 and 1 fall on the first and last pixel centres. 0 outside the square and for NaN.
  float weight(float u, float v) const;

  // How far, in dab radii, the mask rotated by `angle` radians reaches along x or z: the smaller
  // of the mask's own extent (clamped to 1..sqrt 2) and |cos| + |sin| of the angle. In 1..sqrt 2.
  float reach_factor(float angle) const;

  // How far, in dab radii, the mask reaches whatever its rotation: the distance from its centre
  // to its farthest positive pixel, clamped to 1..sqrt 2 (1 for a disc, sqrt 2 for a filled
  // square). Shares reach_factor's cache.
  float reach_any_rotation() const;
};

struct BrushGroup {
  std::string name;
  std::vector<Brush> brushes;
};

// The four procedural brushes ("Soft circle", "Hard circle", "Soft square", "Hard square"), each
// 128 × 128 with a fresh id: what group 0 holds when no picture loads.
std::vector<Brush> default_brushes();

// A brush from a decoded grey picture: resampled to 128 × 128 with the triangle filter (taken as it
// is when already that size), each value v becoming v / 65535, with a fresh id.
Brush brush_from_grey16(std::string name, const image::Grey16Image& picture);

// The mask's own extent, without the cache: sqrt of the largest squared frame distance of a
// positive pixel, 0 when none is positive (unclamped).
float mask_extent(std::span<const float> mask, size_t size);

}  // namespace quarrend::core::brush
