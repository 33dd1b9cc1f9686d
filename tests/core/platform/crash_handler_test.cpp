/*
 * Checks what a failure leaves on disk: a report under crash-reports in the data folder and a
 * [PANIC] line in app.log. The first tests call handle_failure() and its helpers in this process,
 * after prepare(), with the environment pointed at a temporary folder. The PanicHookDeathTest
 * cases install the hook in a forked child and let it die, and the parent then reads the files the
 * child wrote to the same folder.
 */
#include "core/platform/crash_handler.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <csignal>
#include <cstring>
#include <regex>
#include <stdexcept>
#include <thread>

#include "core/platform/panic_hook.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::core::crash {
namespace {

using test::ScopedEnv;
using test::TempDir;
namespace fs = std::filesystem;

// The error_code overload turns a missing folder into an empty list instead of an exception, so a
// report that was never written shows up as a wrong count.
std::vector<fs::path> reports(const fs::path& data) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(data / "crash-reports", ec)) out.push_back(e.path());
  return out;
}

TEST(CrashHandler, WritesTheReportAndThePanicLogLine) {
  prepare();
  TempDir tmp;
  // Set after prepare(), yet the report is expected below it: the data folder has to be looked up
  // when the failure is handled.
  ScopedEnv xdg("XDG_DATA_HOME", tmp.path().string());
  ASSERT_TRUE(handle_failure({"index out of range\nsecond line", "src/core/tile.cpp:41:9"}));

  const fs::path data = tmp / "Quarrend";
  const auto files = reports(data);
  ASSERT_EQ(files.size(), 1u);
  const std::string name = files[0].filename().string();
  EXPECT_TRUE(std::regex_match(name, std::regex(R"(crash-\d{4}-\d\d-\d\d_\d\d\.\d\d\.\d\d\.txt)"))) << name;

  const std::string report = test::read_file(files[0]);
  // In this regex dialect a dot stops at a line break, so [^]+ is what spans the lines of the
  // backtrace.
  const std::regex head(
      "Quarrend v1\\.10\\.2 — crash report\n"
      "Date: \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\n"
      "OS: linux\n"
      "Thread: main\n"
      "Location: src/core/tile\\.cpp:41:9\n"
      "Reason: index out of range\nsecond line\n"
      "Offsets: [0-9a-f~|]*\n"
      "\n"
      "Backtrace:\n"
      "[^]+");
  EXPECT_TRUE(std::regex_match(report, head)) << report;
  // The date in the file name and in the report are the same instant.
  const std::string stamp = name.substr(6, 19);
  // Swapping the separators at 10, 13 and 16 turns YYYY-MM-DD_hh.mm.ss into YYYY-MM-DD hh:mm:ss,
  // the form the report uses.
  std::string date = stamp;
  date[10] = ' ';
  date[13] = ':';
  date[16] = ':';
  EXPECT_NE(report.find("Date: " + date + "\n"), std::string::npos);

  const std::string log = test::read_file(data / "app.log");
  const std::string line = "] [PANIC] thread 'main' à src/core/tile.cpp:41:9 : index out of range\nsecond line (rapport : " +
                           files[0].string() + ")\n";
  EXPECT_NE(log.find(line), std::string::npos) << log;
  EXPECT_TRUE(std::regex_search(log, std::regex(R"(^\[\d\d:\d\d \d\d-\d\d-\d{4}\] \[PANIC\])"))) << log;
}

TEST(CrashHandler, NamesTheFailingThread) {
  prepare();
  TempDir tmp;
  ScopedEnv xdg("XDG_DATA_HOME", tmp.path().string());
  std::string named, unnamed;
  std::thread([&] {
    pthread_setname_np(pthread_self(), "script-runner");
    char buf[32];
    current_thread_name(buf, sizeof buf);
    named = buf;
  }).join();
  // On Linux a new thread starts out with its creator's name, yet a thread that was never named is
  // expected to give the unknown placeholder and not that inherited name.
  std::thread([&] {
    char buf[32];
    current_thread_name(buf, sizeof buf);
    unnamed = buf;
  }).join();
  char here[32];
  current_thread_name(here, sizeof here);
  EXPECT_EQ(named, "script-runner");
  EXPECT_EQ(unnamed, "<unknown>");
  EXPECT_STREQ(here, "main");
}

TEST(CrashHandler, WithoutADataFolderNothingIsWritten) {
  prepare();
  ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
  ScopedEnv home("HOME", std::nullopt);
  EXPECT_FALSE(handle_failure({"boom", "<unknown>"}));
}

TEST(CrashHandler, UnwritableReportFolderStillLogsWithoutTheReportPart) {
  prepare();
  TempDir tmp;
  ScopedEnv xdg("XDG_DATA_HOME", tmp.path().string());
  fs::create_directories(tmp / "Quarrend");
  test::write_file(tmp / "Quarrend" / "crash-reports", "a file, not a folder");
  // A regular file occupies the folder's name, so the report cannot be created. The false result
  // speaks of the report alone: the log line is still written and ends right after the reason.
  EXPECT_FALSE(handle_failure({"boom", "a.cpp:1:2"}));
  const std::string log = test::read_file(tmp / "Quarrend" / "app.log");
  EXPECT_NE(log.find("[PANIC] thread 'main' à a.cpp:1:2 : boom\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("rapport"), std::string::npos);
}

TEST(CrashHandler, CompactBacktraceIsBoundedAndFoldsForeignFrames) {
  prepare();
  void* own = reinterpret_cast<void*>(&compact_backtrace);
  void* foreign = reinterpret_cast<void*>(uintptr_t{0x10});
  char out[600];
  void* const mixed[] = {own, foreign, foreign, own, foreign};
  compact_backtrace(mixed, 5, out, sizeof out);
  EXPECT_TRUE(std::regex_match(out, std::regex(R"(~\|[0-9a-f]+\|~)"))) << out;

  // Even at one digit a frame, 400 frames with separators need 799 characters, so the list must be
  // cut. The buffer holds 600, which makes the limit of 500 the function's own, and the pattern
  // below refuses a cut that leaves a separator at the end.
  std::vector<void*> many(400, own);
  compact_backtrace(many.data(), static_cast<int>(many.size()), out, sizeof out);
  EXPECT_LE(std::strlen(out), 500u);
  EXPECT_GT(std::strlen(out), 450u);
  EXPECT_TRUE(std::regex_match(out, std::regex(R"([0-9a-f]+(\|[0-9a-f]+)*)")));
}

// The hook itself, in a child process that really fails. The "fast" style forks without
// re-running main, so the child keeps this test's data folder.
class PanicHookDeathTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }
  TempDir tmp;
  // Must stay below tmp, since members are built in declaration order and this one reads the path
  // of tmp.
  ScopedEnv xdg{"XDG_DATA_HOME", tmp.path().string()};
  fs::path data() const { return tmp / "Quarrend"; }
};

// Takes a raw wait status: death by a signal passes, and so does a non-zero exit code; a normal
// exit with 0 is refused.
bool died(int status) { return !WIFEXITED(status) || WEXITSTATUS(status) != 0; }

TEST_F(PanicHookDeathTest, UncaughtExceptionOnAWorkerThread) {
  // An exception that leaves a thread's function calls std::terminate, so the hook runs on the
  // worker while the join holds the child's main thread back.
  EXPECT_EXIT(
      {
        log::install_panic_hook();
        std::thread([] { throw std::runtime_error("worker gave up"); }).join();
      },
      died, "worker gave up");
  const auto files = reports(data());
  ASSERT_EQ(files.size(), 1u);  // the abort that follows is not reported a second time
  const std::string report = test::read_file(files[0]);
  EXPECT_NE(report.find("Thread: <unknown>\nLocation: <unknown>\nReason: worker gave up\n"), std::string::npos)
      << report;
  const std::string log = test::read_file(data() / "app.log");
  EXPECT_NE(log.find("[PANIC] thread '<unknown>' à <unknown> : worker gave up (rapport : "), std::string::npos) << log;
}

TEST_F(PanicHookDeathTest, ThrowingSomethingElseHasNoMessage) {
  // An int has no what() text, so a fixed placeholder is reported. The empty pattern accepts
  // whatever the child prints.
  EXPECT_EXIT(
      {
        log::install_panic_hook();
        std::thread([] { throw 42; }).join();
      },
      died, "");
  const auto files = reports(data());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_NE(test::read_file(files[0]).find("Reason: <panic sans message>\n"), std::string::npos);
}

TEST_F(PanicHookDeathTest, FatalSignal) {
  EXPECT_EXIT(
      {
        log::install_panic_hook();
        std::raise(SIGSEGV);
      },
      died, "");
  const auto files = reports(data());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_NE(test::read_file(files[0]).find("Thread: main\nLocation: <unknown>\nReason: fatal signal SIGSEGV\n"),
            std::string::npos);
  EXPECT_NE(test::read_file(data() / "app.log").find("[PANIC] thread 'main' à <unknown> : fatal signal SIGSEGV"),
            std::string::npos);
}

TEST_F(PanicHookDeathTest, PanicCarriesItsSourceLocation) {
  // The stderr pattern is in googletest's own regex syntax, which on POSIX systems need not know
  // \d, hence [0-9] here and \d in the std::regex below.
  EXPECT_EXIT(
      {
        log::install_panic_hook();
        log::panic("slot table corrupt");
      },
      died, "panicked at .*crash_handler_test\\.cpp:[0-9]+:[0-9]+:\nslot table corrupt");
  const auto files = reports(data());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(std::regex_search(test::read_file(files[0]),
                                std::regex(R"(Location: .*crash_handler_test\.cpp:\d+:\d+\nReason: slot table corrupt\n)")));
}

}  // namespace
}  // namespace quarrend::core::crash
