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

#include "app/cli/arguments.hpp"

namespace quarrend::app::cli {

// A command line refused before any work: the line for standard error (without its newline) and
// the exit status.
struct Refusal {
  std::string line;
  int status = 1;
};

// True when argument 1 is exactly "--export".
bool is_headless(const Args& args);

// Reads the headless request. Checks, in this order: the --generator value, the --as value, and
// that the project and output arguments are there; the first failure is the refusal.
std::variant<HeadlessRequest, Refusal> parse_headless(const Args& args);

// The project to open at start: the argument after the first "--open" that has one.
std::optional<std::filesystem::path> open_request(const Args& args);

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

// Runs the process from its arguments and returns its exit status: the help on `out` (status 0)
// when asked for, the refusal of an argument the program does not take, then the headless command
// when argument 1 is "--export", else the windowed program. Messages go to `err`.
int run(const Args& args, std::ostream& out, std::ostream& err);

}  // namespace quarrend::app::cli
