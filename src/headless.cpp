#include "headless.hpp"

#include "app_dirs.hpp"
#include "log.hpp"

// This build has no project loader or world exporter yet: both commands prepare the data folder
// as they always do, then say plainly that the work cannot be done here and fail.

namespace quarrend::cli {

int run_cli_export(const std::filesystem::path&, const std::filesystem::path&, std::string_view,
                   const ExportSwitches&, bool, const io::anvil::WorldGenerator&, std::ostream& err) {
  (void)app_dirs::init_app_dirs();
  err << "[cli] export de monde indisponible dans cette version\n";
  log::info("[cli] world export is not available in this build");
  return 1;
}

int run_cli_image(const std::filesystem::path&, const std::filesystem::path&, OutputKind kind, const MapImageOptions&,
                  const Args&, std::ostream& err) {
  (void)app_dirs::init_app_dirs();
  const bool heightmap = kind == OutputKind::Heightmap;
  err << (heightmap ? "[cli] export de heightmap indisponible dans cette version\n"
                    : "[cli] export de colormap indisponible dans cette version\n");
  log::info(heightmap ? "[cli] heightmap export is not available in this build"
                      : "[cli] colour map export is not available in this build");
  return 1;
}

}  // namespace quarrend::cli
