// The triangle mesh every model format loads into: positions with node transforms applied, one
// computed normal per vertex, optional per-vertex colours and three indices per triangle.
//
// Plain value; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace quarrend::io::models {

// The largest model file the path-taking readers read.
inline constexpr uint64_t kMaxModelFileBytes = uint64_t{1} << 30;

// After a successful load: `positions` and `indices` are not empty, `normals` has one entry per
// position and `colors` is empty or has one entry per position.
struct Mesh {
  std::vector<std::array<float, 3>> positions;  // in the file's units
  std::vector<std::array<float, 3>> normals;    // unit length, never read from a file
  std::vector<std::array<float, 4>> colors;     // RGBA 0..1, or empty: the model has no colour
  std::vector<uint32_t> indices;                // three per triangle

  // Replaces `normals` by the area-weighted sum of the face vectors around each vertex. Groups
  // naming a vertex that does not exist and a trailing partial group are skipped; a vertex that
  // no triangle with an area touches gets (0, 1, 0).
  void recompute_normals();
};

}  // namespace quarrend::io::models
