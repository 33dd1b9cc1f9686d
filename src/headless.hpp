// The headless commands behind "--export": a Minecraft world, or a colour-map or heightmap image,
// from a project file, without any window. Each returns the process exit status (0 or 1) and
// writes its progress and failures as French lines on `err`.
#pragma once

#include <filesystem>
#include <ostream>
#include <string_view>

#include "cli.hpp"

namespace quarrend::cli {

int run_cli_export(const std::filesystem::path& project, const std::filesystem::path& output, std::string_view version,
                   const ExportSwitches& switches, bool dry_run, const io::anvil::WorldGenerator& generator,
                   std::ostream& err);

int run_cli_image(const std::filesystem::path& project, const std::filesystem::path& output, OutputKind kind,
                  const MapImageOptions& map, const Args& args, std::ostream& err);

}  // namespace quarrend::cli
