// The tool constraints: the rows the painting tools, the floating content, the erosion tool and
// scripts filter cells by, and the masks their Near rows read. The constraints panel edits them.
// Interface thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "core/layers/constraints.hpp"
#include "core/layers/layer_ref.hpp"

namespace quarrend::app {

// One cached near-layer mask of the tool constraints' Near rows: the layer and distance it answers.
struct NearField {
  core::LayerRef layer;
  uint8_t distance = 0;
  core::brush::NearMask mask;
};

// The rows and how they combine, and the masks their Near rows read, kept from the stroke's first
// dab to its last.
struct ConstraintsState {
  core::brush::ConstraintPreset tool_constraints;
  std::vector<NearField> mask_cache;
};

}  // namespace quarrend::app
