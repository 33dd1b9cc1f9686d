// The brush operations' working memory. It is not part of the document: the brush code keeps one
// from dab to dab so that its memory is reused, and copies of a project share nothing of it.
#pragma once

#include <cstdint>
#include <vector>

namespace quarrend::core {

// One cell under a brush dab with its weight.
struct CellWeight {
  uint64_t x = 0;
  uint64_t z = 0;
  float weight = 0.0f;
  friend bool operator==(const CellWeight&, const CellWeight&) = default;
};

// Owned by the brush code, one per thread that paints; never shared between threads.
struct BrushScratch {
  // The cells of the current dab; cleared, not freed, between dabs.
  std::vector<CellWeight> cell_scratch;
};

}  // namespace quarrend::core
