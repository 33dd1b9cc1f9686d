// Process entry: the crash hook first, for the headless command and the window alike, then the
// command line decides what runs.
#include <iostream>
#include <string>
#include <vector>

#include "app/cli/cli.hpp"
#include "core/platform/panic_hook.hpp"

int main(int argc, char** argv) {
  quarrend::core::log::install_panic_hook();
  const std::vector<std::string> args(argv, argv + argc);
  const int status = quarrend::app::cli::run(args, std::cout, std::cerr);
  std::cout.flush();
  std::cerr.flush();
  return status;
}
