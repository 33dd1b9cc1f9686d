// The object slots of a project file: one per schematic entry of the project, in one fixed order
// — the `schematics` of every object layer (layers in list order, entries in order), then the
// `placed_schematics` — each holding its entry's object blob, or the empty entry {0, 0, 0} when
// the entry has no loaded schematic. The save writes them in this order and the loads read them
// back in it.
#pragma once

#include <cstdint>
#include <span>

#include "core/project/terrain_project.hpp"
#include "core/result.hpp"
#include "core/platform/file.hpp"
#include "io/project_file/container.hpp"
#include "io/project_file/progress.hpp"

namespace quarrend::io {

// Number of schematic entries, i.e. of object slots the project's file holds.
uint64_t object_entry_count(const core::TerrainProject& project);

// Calls f(number, entry) for every schematic entry in object-slot order.
template <class Project, class F>
void for_each_object_entry(Project& project, F&& f) {
  uint64_t i = 0;
  for (auto& layer : project.object_layers) {
    for (auto& entry : layer.schematics) f(i++, entry);
  }
  for (auto& entry : project.placed_schematics) f(i++, entry);
}

// Fills the schematics of a freshly loaded project from its object slots: entry i takes slot i
// when the list has one whose `len` is not 0, replacing what the entry held; other entries keep
// none, and slots past the last entry are never read. After each entry, slot or not, `done` grows
// by one. The first slot that cannot be read or decoded ends the walk with its error (naming the
// slot); entries filled before it stay filled.
[[nodiscard]] Status read_objects(const core::File& file, core::TerrainProject& project, std::span<const SlotEntry> objects,
                                  Progress* progress);

}  // namespace quarrend::io
