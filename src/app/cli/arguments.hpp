// The parsed command line that the headless and windowed entries take: the arguments, the headless
// request the parser makes of them, and the readers of single flags that both the parser and the
// commands use. The parser (cli) includes the entries; they include only this.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/layers/combined.hpp"
#include "core/worldgen/world_generator.hpp"

namespace quarrend::app::cli {

// The process arguments, index 0 being the program path.
using Args = std::vector<std::string>;

inline constexpr std::string_view kDefaultVersion = "1.20.1";

enum class OutputKind : uint8_t { World, ColorMap, Heightmap };

// What the colour map shows.
struct MapImageOptions {
  float contour_interval = 0.0f;  // blocks between contour lines; 0 = none
  bool textures = false;
  bool biomes = false;
  bool annotations = true;  // always on for the headless command
  bool operator==(const MapImageOptions&) const = default;
};

// A complete headless request, ready for the export or image command.
struct HeadlessRequest {
  std::filesystem::path project;
  std::filesystem::path output;
  OutputKind kind = OutputKind::World;
  std::string version{kDefaultVersion};
  // The world export's passes as the flags and their implications resolve them. Its layer lists
  // stay empty: the two flags below name every layer of the kind once the project is loaded.
  core::ExportSteps steps;
  bool every_feature_layer = false;
  bool every_resource_layer = false;
  bool dry_run = false;
  core::worldgen::WorldGenerator generator;
  MapImageOptions map;
  // The world export loads a map whose planes exceed the memory budget paged, its tiles read from
  // the project file as the export needs them. None: the budget of the machine's memory figures
  // (the process's limits included); tests give a small one.
  std::optional<uint64_t> paging_budget;
};

// True when some argument (the program path included) equals the flag exactly.
bool has_flag(const Args& args, std::string_view flag);
// The argument after the flag's first exact occurrence, taken unchanged; none when the flag is
// absent or that occurrence is the last argument.
std::optional<std::string> flag_value(const Args& args, std::string_view flag);

// The text in double quotes, with backslash escapes for quotes, backslashes and control
// characters, as the messages show a refused value.
std::string debug_quoted(std::string_view text);

}  // namespace quarrend::app::cli
