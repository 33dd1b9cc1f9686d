// Test entry point: every test binary runs with HOME and XDG_DATA_HOME pointing into a fresh
// temporary folder, so no test can touch the user's real data folder.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "app/agent/server/tool_table.hpp"
#include "app/kit/crash_box/crash_box.hpp"
#include "app/kit/jobs/job.hpp"
#include "mcp/app/ops.hpp"
#include "support/child_process.hpp"

int main(int argc, char** argv) {
  // A test that fails this binary on purpose gets its crash helper as the program would.
  if (std::getenv(quarrend::core::crash::kHelperVariable) != nullptr) {
    return quarrend::app::crash_box::run_helper(std::cin);
  }
  quarrend::test::run_child_if_asked();
  std::string tmpl = (std::filesystem::temp_directory_path() / "quarrend_home_XXXXXX").string();
  const bool have_home = mkdtemp(tmpl.data()) != nullptr;
  if (have_home) {
    setenv("HOME", tmpl.c_str(), 1);
    setenv("XDG_DATA_HOME", (tmpl + "/data").c_str(), 1);
  }
  // Compiled shaders are cached only in a folder the runner names (the window tests share one in
  // the build folder, so each test's program does not compile every shader again); otherwise
  // nothing is written outside the test's own folders.
  if (std::getenv("MESA_SHADER_CACHE_DIR") == nullptr) setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
  // No test reaches the statistics service: reports are off unless a test turns them on, and
  // then they go to a loopback server the test starts (nothing listens on port 9).
  setenv("QUARREND_NO_TELEMETRY", "1", 1);
  setenv("QUARREND_WEB_HOST", "https://127.0.0.1:9", 1);
  // The agent tools wired in as the program's entry wires them.
  quarrend::app::agent::install_tools(quarrend::mcp::tool_table());
  testing::InitGoogleTest(&argc, argv);
  const int rc = RUN_ALL_TESTS();
  // A test may end while a job it dropped still runs on its detached worker; the process waits for
  // it, or the worker could outlive the statics it uses (and the leak check would count its state).
  if (!quarrend::app::wait_for_job_workers(std::chrono::seconds(20))) {
    std::cerr << quarrend::app::job_workers_running() << " job workers still running at the end\n";
  }
  // So are the threads nobody joined (an application's update check, a dropped job's worker): one
  // still starting or ending while the statics are torn down aborts the process after its tests
  // passed. One still running after the bound is a fault of its test: the process fails, without
  // the teardown it would abort in.
  const bool joined = quarrend::core::threads::join_unjoined(std::chrono::seconds(20));
  if (have_home) {
    std::error_code ec;
    std::filesystem::remove_all(tmpl, ec);
  }
  if (!joined) {
    std::cerr << quarrend::core::threads::unjoined_running() << " unjoined threads still running at the end\n";
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(1);
  }
  return rc;
}
