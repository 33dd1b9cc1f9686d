// Layer files without a disk: records by path, chosen save failures, and another project's layers.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "io/project_file/layer_files.hpp"

namespace quarrend::test {

// Layer files by path, each a record or a failure.
class FakeLayerFiles final : public io::LayerFiles {
 public:
  Result<core::ExportedLayer> load_layer(const std::filesystem::path& path) const override {
    if (auto it = layers.find(path.string()); it != layers.end()) return it->second;
    return Error::invalid_data("not a layer file").context(path.string());
  }
  Status save_layer(const std::filesystem::path& path, const core::ExportedLayer& layer) const override {
    if (fail_saves.count(path.filename().string())) return Error::other("disk on fire").context(path.string());
    saved.emplace_back(path, layer.name());
    return {};
  }
  Result<io::ProjectLayers> load_project_layers(const std::filesystem::path& path) const override {
    if (!project) return Error::invalid_data("not a project file").context(path.string());
    return *project;
  }
  std::map<std::string, core::ExportedLayer> layers;
  std::set<std::string> fail_saves;
  std::optional<io::ProjectLayers> project;
  mutable std::vector<std::pair<std::filesystem::path, std::string>> saved;
};

}  // namespace quarrend::test
