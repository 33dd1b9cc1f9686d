// The display order of the saved constraint sets' names, shared by the constraints tab and the
// node bodies that pick a set. Pure; any thread.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "core/layers/constraints.hpp"

namespace quarrend::core {

// The names by full Unicode lower-case form compared byte for byte, names of equal forms by their
// own bytes; empty for none.
std::vector<std::string> sorted_constraint_set_names(
    const std::unordered_map<std::string, brush::ConstraintPreset>* sets);

}  // namespace quarrend::core
