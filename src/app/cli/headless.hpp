// The headless commands behind "--export": a Minecraft world, or a colour-map or heightmap image,
// from a project file, without any window. Each returns the process exit status (0 or 1) and
// writes its progress and failures as French lines on `err`; the world command also logs English
// twins of its lines. The colour-map kind is not in this build yet and fails saying so.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

#include "app/cli/arguments.hpp"

namespace quarrend::app::cli {

// The world command of a request whose kind is World.
int run_cli_export(const HeadlessRequest& request, std::ostream& err);

// The name of the exported world: the output path's last component (a trailing separator
// ignored) when it is valid UTF-8, else the project's name.
std::string world_name_for(const std::filesystem::path& output, const std::string& project_name);

// The image command: the heightmap kind reads "--water-elevation" and "--normalize" from `args`.
int run_cli_image(const std::filesystem::path& project, const std::filesystem::path& output, OutputKind kind,
                  const MapImageOptions& map, const Args& args, std::ostream& err);

}  // namespace quarrend::app::cli
