#include "io/project_file/layer_files.hpp"

#include <string>

namespace quarrend::io {
namespace {

Error unavailable(const std::filesystem::path& path, const char* what) {
  return Error(ErrorKind::Unsupported, std::string(what) + " are not supported by this build").context(path.string());
}

// Until the layer-file format lands, every operation refuses with the file's name in front.
class UnavailableLayerFiles final : public LayerFiles {
 public:
  Result<core::ExportedLayer> load_layer(const std::filesystem::path& path) const override {
    return unavailable(path, "layer files");
  }
  Status save_layer(const std::filesystem::path& path, const core::ExportedLayer&) const override {
    return unavailable(path, "layer files");
  }
  Result<ProjectLayers> load_project_layers(const std::filesystem::path& path) const override {
    return unavailable(path, "layers of another project");
  }
};

}  // namespace

std::shared_ptr<const LayerFiles> default_layer_files() { return std::make_shared<const UnavailableLayerFiles>(); }

}  // namespace quarrend::io
