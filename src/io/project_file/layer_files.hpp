// Layer files and another project's layers as the application reaches them: one interface with
// the three operations, so that the workflows and their tests do not depend on the file formats.
// `default_layer_files` reads and writes the real files (layer_file.hpp, project_layers.hpp);
// tests hand the workflows fakes.
//
// Implementations may be called from any thread; the default one keeps no state.
#pragma once

#include <filesystem>
#include <memory>

#include "core/layers/exported_layer.hpp"
#include "core/result.hpp"
#include "io/project_file/project_layers.hpp"

namespace quarrend::io {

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
