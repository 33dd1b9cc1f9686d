// The Map2d functions of the map API: size, cell access, new grids and the two neighbourhood
// counts, each one native pass over the grid. They touch no project and no lock.
#include <cmath>
#include <cstdint>
#include <string>

#include "scripting/api/fns.hpp"

namespace quarrend::scripting::api {

namespace {

float cell_or_zero(const Map2d& g, INT x, INT z) {
  if (x < 0 || z < 0 || static_cast<uint64_t>(x) >= g.width() || static_cast<uint64_t>(z) >= g.height()) return 0.0f;
  const uint64_t i = static_cast<uint64_t>(x) + static_cast<uint64_t>(z) * g.width();
  return i < g.data().size() ? g.data()[i] : 0.0f;
}

void set_cell(Map2d& g, INT x, INT z, float v) {
  if (x < 0 || z < 0 || static_cast<uint64_t>(x) >= g.width() || static_cast<uint64_t>(z) >= g.height()) return;
  const uint64_t i = static_cast<uint64_t>(x) + static_cast<uint64_t>(z) * g.width();
  std::vector<float>& d = g.data_mut();
  if (i < d.size()) d[i] = v;
}

// Counts, per cell, the in-grid (or, with wrap, torus) neighbours whose value passes `test`.
template <class Test>
Map2d count_neighbours(const Map2d& g, bool wrap, Test test) {
  const uint64_t w = g.width();
  const uint64_t h = g.height();
  Map2d out(w, h);
  if (w == 0 || h == 0 || g.data().size() < w * h) return out;
  const float* src = g.data().data();
  float* dst = out.data_mut().data();
  for (uint64_t z = 0; z < h; ++z) {
    for (uint64_t x = 0; x < w; ++x) {
      int n = 0;
      for (int dz = -1; dz <= 1; ++dz) {
        for (int dx = -1; dx <= 1; ++dx) {
          if (dx == 0 && dz == 0) continue;
          int64_t nx = static_cast<int64_t>(x) + dx;
          int64_t nz = static_cast<int64_t>(z) + dz;
          if (wrap) {
            nx = ((nx % static_cast<int64_t>(w)) + static_cast<int64_t>(w)) % static_cast<int64_t>(w);
            nz = ((nz % static_cast<int64_t>(h)) + static_cast<int64_t>(h)) % static_cast<int64_t>(h);
          } else if (nx < 0 || nz < 0 || nx >= static_cast<int64_t>(w) || nz >= static_cast<int64_t>(h)) {
            continue;
          }
          if (test(src[static_cast<uint64_t>(nx) + static_cast<uint64_t>(nz) * w])) ++n;
        }
      }
      dst[x + z * w] = static_cast<float>(n);
    }
  }
  return out;
}

Map2d neighbor_count_equal_impl(const Map2d& g, double value, bool wrap) {
  const float v = static_cast<float>(value);
  return count_neighbours(g, wrap, [v](float n) { return std::fabs(n - v) < 0.5f; });
}

// Interior cells take the eight-neighbour sum without bounds tests; the border ring goes through
// the general counter's rule. Same results as `count_neighbours(g, false, ...)`.
Map2d neighbor_count(const Map2d& g, float t) {
  const uint64_t w = g.width();
  const uint64_t h = g.height();
  if (w < 3 || h < 3 || g.data().size() < w * h) return count_neighbours(g, false, [t](float v) { return v >= t; });
  Map2d out(w, h);
  const float* src = g.data().data();
  float* dst = out.data_mut().data();
  auto at = [&](uint64_t x, uint64_t z) { return src[x + z * w] >= t ? 1 : 0; };
  auto border = [&](uint64_t x, uint64_t z) {
    int n = 0;
    for (int dz = -1; dz <= 1; ++dz) {
      for (int dx = -1; dx <= 1; ++dx) {
        const int64_t nx = static_cast<int64_t>(x) + dx;
        const int64_t nz = static_cast<int64_t>(z) + dz;
        if ((dx == 0 && dz == 0) || nx < 0 || nz < 0 || nx >= static_cast<int64_t>(w) || nz >= static_cast<int64_t>(h)) continue;
        n += at(static_cast<uint64_t>(nx), static_cast<uint64_t>(nz));
      }
    }
    dst[x + z * w] = static_cast<float>(n);
  };
  for (uint64_t x = 0; x < w; ++x) {
    border(x, 0);
    border(x, h - 1);
  }
  for (uint64_t z = 1; z + 1 < h; ++z) {
    border(0, z);
    border(w - 1, z);
    const float* up = src + (z - 1) * w;
    const float* mid = src + z * w;
    const float* down = src + (z + 1) * w;
    for (uint64_t x = 1; x + 1 < w; ++x) {
      const int n = (up[x - 1] >= t) + (up[x] >= t) + (up[x + 1] >= t) + (mid[x - 1] >= t) + (mid[x + 1] >= t) +
                    (down[x - 1] >= t) + (down[x] >= t) + (down[x + 1] >= t);
      dst[x + z * w] = static_cast<float>(n);
    }
  }
  return out;
}

}  // namespace

void register_map2d_fns(rhai::Engine& engine, MemoryFigures memory) {
  add_fn(engine, "width", [](const Map2d& g) { return static_cast<INT>(g.width()); });
  add_fn(engine, "height", [](const Map2d& g) { return static_cast<INT>(g.height()); });
  add_fn(engine, "get", [](const Map2d& g, INT x, INT z) { return static_cast<FLOAT>(cell_or_zero(g, x, z)); });
  add_fn(engine, "set", [](Map2d& g, INT x, INT z, FLOAT v) { set_cell(g, x, z, static_cast<float>(v)); });
  add_fn(engine, "set", [](Map2d& g, INT x, INT z, INT v) { set_cell(g, x, z, static_cast<float>(v)); });
  add_fn(engine, "new_map2d", [memory = std::move(memory)](INT w, INT h) -> rhai::Expected<Map2d, rhai::EvalError> {
    const uint64_t cw = static_cast<uint64_t>(clamp_int(w, 0, static_cast<INT>(Map2d::kMaxSide)));
    const uint64_t ch = static_cast<uint64_t>(clamp_int(h, 0, static_cast<INT>(Map2d::kMaxSide)));
    const uint64_t bytes = cw * ch * sizeof(float);
    // A grid past the free memory ends the script rather than the program; `try` cannot catch it.
    if (bytes > core::planes::usable_bytes(memory ? memory() : std::nullopt)) {
      rhai::EvalError e;
      e.kind = rhai::EvalErrorKind::DataTooLarge;
      e.message = "A grid of " + std::to_string(cw) + " × " + std::to_string(ch) + " cells (" + std::to_string(bytes) +
                  " bytes, more than the memory available)";
      return e;
    }
    return Map2d(cw, ch);
  });
  add_fn(engine, "neighbor_count", [](const Map2d& g, FLOAT threshold) { return neighbor_count(g, static_cast<float>(threshold)); });
  add_fn(engine, "neighbor_count_equal", [](const Map2d& g, FLOAT v) { return neighbor_count_equal_impl(g, v, false); });
  add_fn(engine, "neighbor_count_equal", [](const Map2d& g, FLOAT v, bool wrap) { return neighbor_count_equal_impl(g, v, wrap); });
  add_fn(engine, "neighbor_count_equal", [](const Map2d& g, INT v) { return neighbor_count_equal_impl(g, static_cast<double>(v), false); });
  add_fn(engine, "neighbor_count_equal",
         [](const Map2d& g, INT v, bool wrap) { return neighbor_count_equal_impl(g, static_cast<double>(v), wrap); });
}

}  // namespace quarrend::scripting::api
