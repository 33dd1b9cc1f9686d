// The command line: the headless "--export" request with its flags, defaults, implications and
// French messages, "--open" for the windowed program, "--help", the refusal of arguments the
// program does not take, and the process's run from arguments to exit status (everything of main
// but the crash hook).
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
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

// A command line refused before any work: the line for standard error (without its newline) and
// the exit status.
struct Refusal {
  std::string line;
  int status = 1;
};

// True when some argument (the program path included) equals the flag exactly.
bool has_flag(const Args& args, std::string_view flag);
// The argument after the flag's first exact occurrence, taken unchanged; none when the flag is
// absent or that occurrence is the last argument.
std::optional<std::string> flag_value(const Args& args, std::string_view flag);

// True when argument 1 is exactly "--export".
bool is_headless(const Args& args);

// Reads the headless request. Checks, in this order: the --generator value, the --as value, and
// that the project and output arguments are there; the first failure is the refusal.
std::variant<HeadlessRequest, Refusal> parse_headless(const Args& args);

// The project to open at start: the argument after the first "--open" that has one.
std::optional<std::filesystem::path> open_request(const Args& args);

// The text in double quotes, with backslash escapes for quotes, backslashes and control
// characters, as the messages show a refused value.
std::string debug_quoted(std::string_view text);

// The headless usage line.
std::string usage_line();

// What "--help" prints: the usage of the windowed program and of the headless command, and what
// each does.
std::string help_text();

// The note that names each argument the program does not take, one line each; the program goes on
// without them, so a slip is said instead of silently dropped. Taken are the flags of either mode
// wherever they stand, the argument after each valued flag, and in a headless call the project
// and output paths; the program path is not looked at.
std::string unknown_argument_notes(const Args& args);

// True when "--help" stands where a flag may (not as the value of a valued flag, nor as the
// project or output path of a headless call).
bool asks_help(const Args& args);

// The windowed program's start before the program itself: prepares the data folder (with the
// built-in brush pictures), whatever that reports, and deletes the paging scratch files that
// other runs left behind. The process runs it on a worker while its window is made
// (`run_window`). Touches files only.
void prepare_window_start();

// Runs the process from its arguments and returns its exit status: the help on `out` (status 0)
// when asked for, the refusal of an argument the program does not take, then the headless command
// when argument 1 is "--export", else the windowed program. Messages go to `err`.
int run(const Args& args, std::ostream& out, std::ostream& err);

}  // namespace quarrend::app::cli
