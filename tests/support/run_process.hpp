// Running outside programs from tests (independent decoders written in Python).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quarrend::test {

// Runs argv (argv[0] looked up on PATH) with stdout into out_path and stderr into out_path
// + ".err"; the exit status, or none when it could not start or did not exit normally.
std::optional<int> run_process(const std::vector<std::string>& argv, const std::filesystem::path& out_path);

// A Python interpreter that can import `module`: Debian's own first (its python3-* packages
// install there), then whatever python3 is on PATH. `scratch` holds the probe's output.
std::optional<std::string> python_with(const std::string& module, const std::filesystem::path& scratch);

}  // namespace quarrend::test
