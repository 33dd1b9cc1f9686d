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

PlacedPerLayer placed_per_layer(const TerrainProject& project) {
  PlacementResult r = placements_with_slots(project);
  PlacedPerLayer out;
  for (const Placement& p : r.placements) ++out.placed[p.layer_id];
  out.free_slots = std::move(r.free_slots);
  if (out.free_slots.size() < out.placed.size()) out.free_slots.resize(out.placed.size(), 0);
  return out;
}

std::string schematics_report(const TerrainProject& project) {
  const PlacedPerLayer counts = placed_per_layer(project);
  uint64_t from_layers = 0;
  for (uint64_t n : counts.placed) from_layers += n;
  std::string out = "Schematics placed: " + std::to_string(from_layers) + " from layers, " +
                    std::to_string(project.placed_objects.size()) + " placed individually.";
  for (size_t i = 0; i < project.object_layers.size(); ++i) {
    const ObjectLayer& layer = project.object_layers[i];
    const size_t id = i + 1;
    const uint64_t placed = id < counts.placed.size() ? counts.placed[id] : 0;
    const auto unloaded = static_cast<uint64_t>(std::count_if(
        layer.schematics.begin(), layer.schematics.end(), [](const SchematicEntry& e) { return !e.schematic; }));
    if (placed == 0 && unloaded == 0) continue;
    out += "\n- " + layer.name + " (object " + std::to_string(id) + "): " + std::to_string(placed) + " placed";
    if (unloaded != 0) {
      out += ", " + std::to_string(unloaded) + " of " + std::to_string(layer.schematics.size()) +
             " schematic(s) not loaded, never placed";
    }
  }
  return out;
}

int32_t ground_height(const PlacedObject& object, const TerrainProject& project) {
  if (project.width == 0 || project.depth == 0) return 0;  // no cell to read
  const uint64_t x = static_cast<uint64_t>(std::clamp<int64_t>(object.x, 0, static_cast<int64_t>(project.width) - 1));
  const uint64_t z = static_cast<uint64_t>(std::clamp<int64_t>(object.z, 0, static_cast<int64_t>(project.depth) - 1));
  return block_height(project.height_at(z * project.width + x));
}

}  // namespace quarrend::core::objects
