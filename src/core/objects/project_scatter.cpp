#include "core/objects/project_scatter.hpp"

#include <algorithm>

namespace quarrend::core::objects {

namespace {

auto height_reader(const TerrainProject& project) {
  return [&project](uint64_t idx) { return project.height_at(idx); };
}

}  // namespace

ScatterResult object_samples_with_slots(const TerrainProject& project, const StackGrid& object_grid) {
  const auto heights = height_reader(project);
  const ScatterInput in{project.width, project.depth, project.object_layers, HeightReader(heights), object_grid};
  return object_samples_with_slots(in);
}

PlacementResult placements_with_slots(const TerrainProject& project) {
  const StackGrid& objects = project.stacks[index_of(LayerKind::Object)];
  const StackGrid& combined = project.stacks[index_of(LayerKind::Combined)];
  const auto heights = height_reader(project);
  ScatterResult r;
  if (needs_object_fold(combined, project.combined_layers)) {
    const FoldedGrid folded = fold_combined_objects(objects, combined, project.combined_layers,
                                                    project.object_layers.size(), project.width, project.depth);
    r = object_samples_with_slots(project, folded.grid);
  } else {
    r = object_samples_with_slots(project, objects);
  }
  return {to_placements(r.samples, project.object_layers, project.width, HeightReader(heights)),
          std::move(r.free_slots)};
}

int32_t ground_height(const PlacedObject& object, const TerrainProject& project) {
  if (project.width == 0 || project.depth == 0) return 0;  // no cell to read
  const uint64_t x = static_cast<uint64_t>(std::clamp<int64_t>(object.x, 0, static_cast<int64_t>(project.width) - 1));
  const uint64_t z = static_cast<uint64_t>(std::clamp<int64_t>(object.z, 0, static_cast<int64_t>(project.depth) - 1));
  return block_height(project.height_at(z * project.width + x));
}

}  // namespace quarrend::core::objects
