// Process entry: the allocator fitted to an address-space limit and told to return freed memory,
// and the crash hook first, for the headless command and the window alike, then the command line
// decides what runs. Started by its own crash handler, the program is the crash helper instead,
// without a hook of its own (a failing helper must not start another). The agent tools' table is
// handed to the application from here.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "app/agent/server/tool_table.hpp"
#include "app/cli/cli.hpp"
#include "app/kit/crash_box/crash_box.hpp"
#include "app/kit/jobs/jobs_end.hpp"
#include "core/platform/allocator_arenas.hpp"
#include "core/platform/panic_hook.hpp"
#include "core/update/install.hpp"
#include "mcp/app/ops.hpp"

int main(int argc, char** argv) {
  // Before any thread allocates: under an address-space limit the allocator's arenas would
  // otherwise reserve much of it.
  (void)quarrend::core::arenas::fit_to_address_limit();
  // Before any large block is freed: a freed block's size would otherwise set how much freed
  // memory every thread's heap keeps resident.
  quarrend::core::arenas::return_freed_memory_promptly();
  if (std::getenv(quarrend::core::crash::kHelperVariable) != nullptr) {
    return quarrend::app::crash_box::run_helper(std::cin);
  }
  quarrend::core::log::install_panic_hook();
  // A release installed by the updater has started: the previous executable is no longer needed.
  quarrend::core::update::confirm_started(quarrend::core::update::executable_path());
  // The agent tools are wired in here, above the application, which runs them through this table.
  quarrend::app::agent::install_tools(quarrend::mcp::tool_table());
  const std::vector<std::string> args(argv, argv + argc);
  const int status = quarrend::app::cli::run(args, std::cout, std::cerr);
  std::cout.flush();
  std::cerr.flush();
  // Returning tears the statics down: no job worker may still be inside its work by then.
  quarrend::app::end_job_workers_or_exit(status);
  return status;
}
