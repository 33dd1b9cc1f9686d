// The layer definitions of another project file, read without opening the project: the header,
// the index, the meta and the object slots of the object layers' schematics. No region slot is
// read, so a project of any size gives its layers in the time its meta and schematics take.
//
// Combined layers come with their components by name, since positions only mean something in the
// project they come from. Every schematic entry comes without source path.
//
// Runs on its caller's thread, shares nothing, writes nothing; the file is closed on every path.
#pragma once

#include <filesystem>
#include <utility>
#include <vector>

#include "core/layers/exported_layer.hpp"
#include "core/platform/file.hpp"
#include "core/result.hpp"

namespace quarrend::io {

// The layer definitions of another project file, one list per kind in the file's own order, each
// combined layer with its components by name. Nothing else of that project travels.
struct ProjectLayers {
  std::vector<core::Material> materials;
  std::vector<core::GroundCover> ground_covers;
  std::vector<core::BiomeDef> biome_defs;
  std::vector<core::ObjectLayer> object_layers;
  std::vector<core::ResourceLayer> resource_layers;
  std::vector<core::FeatureLayer> feature_layers;
  std::vector<std::pair<core::CombinedLayer, std::vector<core::NamedLayerRef>>> combined_layers;
};

// Failures: "opening <path>" with the system's error; a short header or a read past the end;
// "not a Quarrend project file"; a version newer than this build reads; an index, meta or object
// slot that cannot be read or decoded (named). The length of the region table is not checked.
[[nodiscard]] Result<ProjectLayers> load_project_layers(const std::filesystem::path& path);
// The same on an open file.
[[nodiscard]] Result<ProjectLayers> load_project_layers_reader(const core::File& file);

}  // namespace quarrend::io
