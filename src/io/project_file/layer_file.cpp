#include "io/project_file/layer_file.hpp"

namespace quarrend::io {

Result<core::ExportedLayer> load_layer(const std::filesystem::path& path) {
  return Error::invalid_data("layer files are not supported in this build").context(path.string());
}

}  // namespace quarrend::io
