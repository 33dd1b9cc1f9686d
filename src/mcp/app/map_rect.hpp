// The cell rectangle that the agent's map tools take as "x0", "z0", "x1", "z1", and the ellipse
// inscribed in it. Coordinates outside the map are never an error: each is clamped into the map
// and the pairs are ordered, so swapped corners name the same rectangle.
//
//   const MapRect r = read_map_rect(args, width, depth);   // defaults: the whole map
//   for_each_shape_cell(r, true, [&](uint64_t x, uint64_t z) { ... });   // its ellipse
//
// Pure functions; the map must hold at least one cell.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "app/kit/shell/mcp_call.hpp"
#include "core/codec/json_value.hpp"
#include "core/edit/global_ops.hpp"
#include "mcp/app/tool_args.hpp"

namespace quarrend::mcp {

// Inclusive, ordered and inside the map.
struct MapRect {
  uint64_t min_x = 0, max_x = 0, min_z = 0, max_z = 0;
  bool operator==(const MapRect&) const = default;
};

inline MapRect read_map_rect(const core::json::Value& args, uint64_t width, uint64_t depth) {
  const auto coordinate = [&](std::string_view key, int64_t fallback, uint64_t side) {
    const int64_t v = args::i64(args, key, fallback);
    const int64_t in_map = std::clamp<int64_t>(v, 0, static_cast<int64_t>(side) - 1);
    if (in_map != v) args::note(args, key, std::to_string(v) + " is off the map; " + std::to_string(in_map) + " used");
    return static_cast<uint64_t>(in_map);
  };
  const uint64_t x0 = coordinate("x0", 0, width), x1 = coordinate("x1", static_cast<int64_t>(width) - 1, width);
  const uint64_t z0 = coordinate("z0", 0, depth), z1 = coordinate("z1", static_cast<int64_t>(depth) - 1, depth);
  return MapRect{std::min(x0, x1), std::max(x0, x1), std::min(z0, z1), std::max(z0, z1)};
}

// A tool whose rectangle spans more tiles than this reads or marks it on a worker, as an agent job
// (a whole 4096² map held the window for seconds when done in the call); below it, in the call.
inline constexpr uint64_t kInCallTiles = 16;

// The number of 512-cell tiles the rectangle touches.
inline uint64_t tiles_under(const MapRect& r) {
  constexpr uint64_t kTileSide = 512;
  return (r.max_x / kTileSide - r.min_x / kTileSide + 1) * (r.max_z / kTileSide - r.min_z / kTileSide + 1);
}

// The rectangle, or its ellipse, as the whole-map paint takes an area.
inline core::global_ops::ShapeArea shape_area(const MapRect& r, bool ellipse) {
  return core::global_ops::ShapeArea{r.min_x, r.min_z, r.max_x, r.max_z, ellipse};
}

// Calls f(x, z) for every cell of the rectangle, or of its ellipse when `ellipse` is set, rows of
// increasing z, cells of increasing x (the cells `ShapeArea::covers`).
template <class F>
void for_each_shape_cell(const MapRect& r, bool ellipse, F&& f) {
  const core::global_ops::ShapeArea area = shape_area(r, ellipse);
  for (uint64_t z = r.min_z; z <= r.max_z; ++z) {
    for (uint64_t x = r.min_x; x <= r.max_x; ++x) {
      if (ellipse && !area.covers(x, z)) continue;
      f(x, z);
    }
  }
}

// The same cells as runs: f(z, x0, x1) for each row's covered cells (inclusive), rows of
// increasing z. Along a row the ellipse's test only grows with the distance from the centre, so
// a row's cells are one run, its ends found by bisection on either side of the centre.
template <class F>
void for_each_shape_run(const MapRect& r, bool ellipse, F&& f) {
  const core::global_ops::ShapeArea area = shape_area(r, ellipse);
  // The last cell left of (or at) the centre: cells up to it come nearer the centre, those after
  // it go away from it.
  const uint64_t middle = (r.min_x + r.max_x) / 2;
  for (uint64_t z = r.min_z; z <= r.max_z; ++z) {
    if (!ellipse) {
      f(z, r.min_x, r.max_x);
      continue;
    }
    const bool left = area.covers(middle, z);
    const bool right = middle < r.max_x && area.covers(middle + 1, z);
    if (!left && !right) continue;
    uint64_t first = middle + 1, last = middle;
    if (left) {
      // The first covered cell of min_x..middle.
      uint64_t lo = r.min_x, hi = middle;
      while (lo < hi) {
        const uint64_t mid = lo + (hi - lo) / 2;
        if (area.covers(mid, z)) {
          hi = mid;
        } else {
          lo = mid + 1;
        }
      }
      first = lo;
    }
    if (right) {
      // The last covered cell of middle + 1..max_x.
      uint64_t lo = middle + 1, hi = r.max_x;
      while (lo < hi) {
        const uint64_t mid = hi - (hi - lo) / 2;
        if (area.covers(mid, z)) {
          lo = mid;
        } else {
          hi = mid - 1;
        }
      }
      last = lo;
    }
    f(z, first, last);
  }
}

}  // namespace quarrend::mcp
