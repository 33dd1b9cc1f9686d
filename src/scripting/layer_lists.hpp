// The project's layer names as a layer parameter offers them: `LayerLists` is a snapshot of the
// eight categories' (id, name) lists, and `options_for` the choices for one `LayerPick` (for `Any`
// all eight lists, each name after its category's prefix).
//
// Plain values, taken on the user-interface thread; not updated after the snapshot.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/nodes/kinds/layer_pick.hpp"
#include "core/project/project_definitions.hpp"

namespace quarrend::scripting {

struct LayerChoice {
  core::LayerPick pick = core::LayerPick::Material;
  int64_t id = 0;  // Material and Biome: 0-based position; the others: 1-based layer id
  std::string label;
  friend bool operator==(const LayerChoice&, const LayerChoice&) = default;
};

struct LayerLists {
  // By LayerPick order, Material to Annotation.
  std::array<std::vector<std::pair<int64_t, std::string>>, 8> lists;

  static LayerLists from_project(const core::ProjectDefinitions& project);
  std::vector<LayerChoice> options_for(core::LayerPick pick) const;
};

}  // namespace quarrend::scripting
