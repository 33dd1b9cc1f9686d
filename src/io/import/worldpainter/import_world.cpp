#include "io/import/worldpainter/import_world.hpp"

namespace quarrend::io::worldpainter {

Result<WpImportResult> import_world(const std::filesystem::path& path, const WpImportOptions&, ProgressInner&) {
  return Error::other("reading WorldPainter worlds is not supported by this build")
      .context("importing " + path.string());
}

}  // namespace quarrend::io::worldpainter
