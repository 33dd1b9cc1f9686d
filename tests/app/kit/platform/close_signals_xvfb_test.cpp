// The program ended by SIGTERM, as a desktop logout ends it: the signal closes the window as its
// close button does, so that an unchanged project is closed cleanly, its lock removed and the
// process ended with status 0.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/run_process.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::app {
namespace {

bool appears(test::BackgroundProgram& program, const std::filesystem::path& file, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end && program.running()) {
    if (std::filesystem::exists(file)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST(CloseSignalsXvfb, TermClosesAnUnchangedProjectAsTheCloseButtonDoesAndRemovesItsLock) {
  for (const int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    test::TempDir data;
    test::ScopedEnv xdg{"XDG_DATA_HOME", data.path().string()};
    const std::filesystem::path project = data / "open.quarrend";
    const std::filesystem::path lock = data / "open.quarrend.lock";
    std::filesystem::copy_file(std::filesystem::path(QUARREND_SAMPLES) / "sample.quarrend", project);
    test::BackgroundProgram editor({test::program_path().string(), "--open", project.string()});
    ASSERT_TRUE(editor.started());
    ASSERT_TRUE(appears(editor, lock, std::chrono::seconds(120))) << "the editor opened the project";
    ASSERT_TRUE(editor.signal(sig));
    EXPECT_EQ(editor.exit_status(std::chrono::steady_clock::now() + std::chrono::seconds(120)), std::optional<int>(0));
    EXPECT_FALSE(std::filesystem::exists(lock)) << "the quit removed the lock";
  }
}

}  // namespace
}  // namespace quarrend::app
