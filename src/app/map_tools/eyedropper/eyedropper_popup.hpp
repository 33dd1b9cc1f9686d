// The eyedropper's pick list: everything present in one map cell (surface material, ground covers,
// biome, objects, resources, features, combined layers, annotations) as rows the user picks the
// active layer from. The list is built apart from drawing so it can be tested; the draw code shows
// it at the stored screen point and carries out the pick.
//
// Interface thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/map_tools/eyedropper/eyedropper_state.hpp"
#include "app/kit/shell/active_layer.hpp"
#include "core/layers/rgb.hpp"
#include "core/project/terrain_project.hpp"

namespace quarrend::app {

struct EyedropperEntry {
  std::string name;
  ActiveLayer layer;
  core::Rgb color;
};

// The rows for the picked cell, in list order; empty for a cell outside the map or one with nothing
// that resolves (definition indices past their lists and annotation ids outside 1..16 are skipped).
std::vector<EyedropperEntry> eyedropper_entries(const core::TerrainProject& project, int64_t x, int64_t z);

// The annotation palette entry an annotation layer id names (id 1 is entry 0), none outside 1..16.
std::optional<size_t> annotation_entry(uint64_t id);

// The pick list at its screen point while `pick` is set (dropped when the cell has nothing to
// pick); the entry clicked in this frame. Interface thread.
std::optional<EyedropperEntry> draw_eyedropper_popup(std::optional<EyedropperPick>& pick,
                                                     const core::TerrainProject* project);

}  // namespace quarrend::app
