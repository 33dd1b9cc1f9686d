#include "io/project_file/layer_files.hpp"

#include "io/project_file/layer_file.hpp"
#include "io/project_file/project_layers.hpp"

namespace quarrend::io {
namespace {

// The file formats themselves: layer files and the layers of another project file. The workflows
// show an error after the file's name, so every error leads with the path.
class DiskLayerFiles final : public LayerFiles {
 public:
  Result<core::ExportedLayer> load_layer(const std::filesystem::path& path) const override {
    return io::load_layer(path).context(path.string());
  }
  Status save_layer(const std::filesystem::path& path, const core::ExportedLayer& layer) const override {
    return io::save_layer(path, layer).context(path.string());
  }
  Result<ProjectLayers> load_project_layers(const std::filesystem::path& path) const override {
    return io::load_project_layers(path).context(path.string());
  }
};

}  // namespace

std::shared_ptr<const LayerFiles> default_layer_files() { return std::make_shared<const DiskLayerFiles>(); }

}  // namespace quarrend::io
