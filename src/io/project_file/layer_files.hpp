// Layer files and another project's layers as the application reaches them: one interface with
// the three operations, so that the workflows and their tests do not depend on the file formats.
// `default_layer_files` reads and writes the real files (layer_file.hpp, project_layers.hpp);
// tests hand the workflows fakes.
//
// Implementations may be called from any thread; the default one keeps no state.
#pragma once

#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "core/layers/exported_layer.hpp"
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

class LayerFiles {
 public:
  virtual ~LayerFiles() = default;
  // The record of one layer file.
  [[nodiscard]] virtual Result<core::ExportedLayer> load_layer(const std::filesystem::path& path) const = 0;
  // Writes one layer file (through a temporary file renamed over the target).
  [[nodiscard]] virtual Status save_layer(const std::filesystem::path& path, const core::ExportedLayer& layer) const = 0;
  // The layer definitions of a project file.
  [[nodiscard]] virtual Result<ProjectLayers> load_project_layers(const std::filesystem::path& path) const = 0;
};

// The layer files on disk.
std::shared_ptr<const LayerFiles> default_layer_files();

}  // namespace quarrend::io
