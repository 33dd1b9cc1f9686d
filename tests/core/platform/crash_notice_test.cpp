/*
 * Follows a crash from the failing process to its helper, which reads a notice of length-prefixed
 * fields, sends a telemetry event and shows an error box. The first test checks the notice format
 * within one process. Most CrashHelperTest cases crash a child inside EXPECT_EXIT, and the parent
 * then compares the traces: report files, app.log, events at the loopback server and recorded
 * boxes. start_run() belongs in the child, before the failure, so that hook, opt-in and marker do
 * not alter the test process itself.
 */
#include "core/platform/crash_notice.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <regex>
#include <stdexcept>
#include <thread>

#include <tbb/parallel_for.h>

#include "core/platform/crash_handler.hpp"
#include "core/platform/localization.hpp"
#include "core/platform/panic_hook.hpp"
#include "core/platform/telemetry.hpp"
#include "core/platform/thread_start.hpp"
#include "render/gpu/gpu_error.hpp"
#include "support/child_process.hpp"
#include "support/run_process.hpp"
#include "support/stats_stub.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::core::crash {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TempDir;

TEST(CrashNotice, WrittenAndReadBack) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  telemetry::reset_gpu_record_for_tests();
  telemetry::record_adapter("llvmpipe (OpenGL, Cpu)", 8ull << 30);
  telemetry::record_tier(4);
  // One thread writes and then reads, so the notice has to fit the pipe's buffer, or this call
  // would block for ever.
  write_notice(fds[1], {"two\nlines", "a.cpp:1:2", "main", "1f|~", ""});
  ::close(fds[1]);
  std::string stream;
  char buf[512];
  // read() returns 0 at the end of the stream, which comes only once the write end is closed;
  // without the close above, this loop would wait for ever.
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) stream.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  // Cleared before parsing, so that the GPU values checked below can come from the stream alone.
  telemetry::reset_gpu_record_for_tests();
  const std::optional<Notice> n = parse_notice(stream);
  ASSERT_TRUE(n.has_value()) << stream;
  EXPECT_EQ(n->reason, "two\nlines");
  EXPECT_EQ(n->location, "a.cpp:1:2");
  EXPECT_EQ(n->thread, "main");
  EXPECT_EQ(n->offsets, "1f|~");
  EXPECT_EQ(n->report, "");
  EXPECT_EQ(n->gpu, "llvmpipe (OpenGL, Cpu)");
  EXPECT_EQ(n->vram_bytes, 8ull << 30);
  EXPECT_EQ(n->max_tier, 4);
  EXPECT_EQ(n->slot_cap, 64u);
  // A stream cut anywhere inside a field is refused, not half read.
  EXPECT_FALSE(parse_notice(stream.substr(0, 10)).has_value());
  // The header announces 99 bytes and just 6 follow.
  EXPECT_FALSE(parse_notice("reason 99\nshort\n").has_value());
}

// A crash in a child of this binary: its crash helper is this binary again, whose main runs the
// helper as the program's does. The helper's box goes to a stand-in zenity that records its
// arguments, its event to the loopback server.
class CrashHelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "fast");
    ASSERT_TRUE(stub.ready());
    fs::create_directories(bin.path());
    // Appends one line per argument and then an end mark, so several boxes pile up in one file and
    // can be counted. Quoting $@ keeps an argument with spaces or line breaks whole.
    test::write_file(bin / "zenity", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"" +
                                         (bin / "boxes.txt").string() + "\"\necho '<end>' >> \"" +
                                         (bin / "boxes.txt").string() + "\"\n");
    ::chmod((bin / "zenity").c_str(), 0755);
  }
  fs::path data() const { return tmp / "Quarrend"; }
  std::vector<fs::path> reports() const {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(data() / "crash-reports", ec)) out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string boxes() const { return test::read_file(bin / "boxes.txt"); }
  size_t box_count() const {
    const std::string b = boxes();
    size_t n = 0;
    for (size_t at = 0; (at = b.find("<end>", at)) != std::string::npos; ++at) ++n;
    return n;
  }
  bool markers_left() const {
    for (const std::string& name : test::tree_listing(data())) {
      if (name.rfind("running-", 0) == 0) return true;
    }
    return false;
  }

  TempDir tmp;
  ScopedEnv xdg{"XDG_DATA_HOME", tmp.path().string()};
  // Both opt-out variables are cleared, or a setting on the developer's machine could suppress the
  // events these tests count.
  ScopedEnv on{"QUARREND_NO_TELEMETRY", std::nullopt};
  ScopedEnv dnt{"DO_NOT_TRACK", std::nullopt};
  TempDir bin;
  ScopedEnv path{"PATH", bin.path().string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")};
  ScopedEnv display{"DISPLAY", ":77"};
  ScopedEnv lang{"LANGUAGE", "en"};
  test::StatsStub stub;
};

// The interactive run's state before the failure: hook, reports on, marker.
void start_run() {
  log::install_panic_hook();
  telemetry::OPT_IN.store(true);
  telemetry::check_unclean_exit();
}

bool died(int status) { return !WIFEXITED(status) || WEXITSTATUS(status) != 0; }

enum class Kind { Exception, Terminate, Segv, Panic };

TEST_F(CrashHelperTest, EachFailureSendsOneEventShowsOneBoxAndLeavesNoMarker) {
  struct Case {
    Kind kind;
    const char* thread;
    const char* reason;  // the report's reason
    const char* location_pattern;
  };
  const Case cases[] = {
      {Kind::Exception, "<unknown>", "worker gave up", "<unknown>"},
      {Kind::Terminate, "main", "<panic sans message>", "<unknown>"},
      {Kind::Segv, "main", "fatal signal SIGSEGV", "<unknown>"},
      {Kind::Panic, "main", "slot table corrupt", ".*crash_notice_test\\.cpp:\\d+:\\d+"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    std::error_code ec;
    fs::remove_all(data(), ec);
    fs::remove(bin / "boxes.txt", ec);
    // The fixture lives through all four rounds: files of the previous round are deleted above,
    // but the server keeps its events, so new ones are counted from here.
    const size_t events_before = stub.events("app-crash").size();
    // Nothing waits after this: report, event and box are expected as soon as the child is dead,
    // so the child has to stay alive until its helper is done.
    EXPECT_EXIT(
        {
          start_run();
          switch (c.kind) {
            case Kind::Exception: std::thread([] { throw std::runtime_error("worker gave up"); }).join(); break;
            // No break is needed, as std::terminate does not return. With no exception in flight
            // there is no text to report, hence the placeholder.
            case Kind::Terminate: std::terminate();
            case Kind::Segv: std::raise(SIGSEGV); break;
            case Kind::Panic: log::panic("slot table corrupt");
          }
        },
        died, "");
    const auto files = reports();
    ASSERT_EQ(files.size(), 1u);
    const std::string report = test::read_file(files[0]);
    EXPECT_TRUE(std::regex_search(report, std::regex(std::string("\nThread: ") + c.thread + "\nLocation: " +
                                                     c.location_pattern + "\nReason: " + c.reason + "\n")))
        << report;
    const std::string log = test::read_file(data() / "app.log");
    EXPECT_NE(log.find(" : " + std::string(c.reason) + " (rapport : " + files[0].string() + ")\n"), std::string::npos)
        << log;

    const auto events = stub.events("app-crash");
    ASSERT_EQ(events.size(), events_before + 1);
    const nlohmann::json d = events.back().json()["payload"]["data"];
    EXPECT_EQ(d["thread"], c.thread);
    EXPECT_EQ(d["reason"], c.reason);
    EXPECT_TRUE(std::regex_match(d["location"].get<std::string>(), std::regex(c.location_pattern))) << d;
    // A missing backtrace becomes an empty string, which the pattern refuses because it asks for
    // at least one entry.
    EXPECT_TRUE(std::regex_match(d.value("backtrace", ""), std::regex(R"([0-9a-f~]+(\|[0-9a-f~]+)*)"))) << d;

    EXPECT_EQ(box_count(), 1u);
    const std::string box = boxes();
    // Without --no-markup, zenity would read a thread or location in angle brackets, such as the
    // unknown placeholder, as a markup tag.
    EXPECT_NE(box.find("--error\n--no-markup\n--title=Quarrend — Crash report\n"), std::string::npos) << box;
    EXPECT_NE(box.find("--text=Quarrend encountered a fatal error and must close.\n\nReason: " + std::string(c.reason)),
              std::string::npos)
        << box;
    EXPECT_NE(box.find("\nThread: " + std::string(c.thread) + "\n\nFull report saved to:\n" + files[0].string() + "\n<end>"),
              std::string::npos)
        << box;
    // A crash that was reported must not leave its marker behind, or the next start could take it
    // for an unclean exit.
    EXPECT_FALSE(markers_left());
  }
}

// Recurses until the thread's stack is used up; the flag keeps the compiler from seeing an
// endless recursion it may refuse or turn into a loop.
volatile bool g_keep_going = true;
// At least 1 KiB goes per call, so a stack of 8 MiB lasts for at most 8192 calls. Reading frame[0]
// after the call keeps it from becoming a tail call that would reuse the frame.
[[gnu::noinline]] int use_up_stack(int depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  return g_keep_going ? use_up_stack(depth + 1) + frame[0] : 0;
}

// The two kinds of thread the program runs besides the main one, each overflowing its stack in a
// fresh process of this binary (a forked copy has no pool workers).
const test::ChildBody started_thread_overflows("started-thread-overflows", [] {
  start_run();
  // An overflow leaves no room for the SIGSEGV handler on the thread's own stack. An alternate
  // signal stack belongs to a single thread, so the main thread's does not help here and a started
  // thread needs its own.
  threads::start([] { use_up_stack(0); }).join();
});
const test::ChildBody pool_worker_overflows("pool-worker-overflows", [] {
  start_run();
  // One worker overflows (several at once would each write a report); the calling thread keeps
  // taking work until one does.
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<bool> taken{false};
  // At 10 ms an item, the calling thread alone would need about 10 s for the 1000 items, which
  // gives pool workers time to join in. The call blocks until the work is done, so taken outlives
  // the references to it.
  tbb::parallel_for(0, 1000, 1, [caller, &taken](int) {
    // exchange() returns the previous value, so just the first worker to get here sees false and
    // overflows.
    if (std::this_thread::get_id() != caller && !taken.exchange(true)) use_up_stack(0);
    std::this_thread::sleep_for(10ms);
  });
});

TEST_F(CrashHelperTest, AStackOverflowOnAWorkerThreadIsReportedLikeOneOnTheMainThread) {
  // Under AddressSanitizer every thread already has the sanitizer's signal stack, which ours then
  // leaves in place, and the sanitizer reports the overflow itself: the plain build checks ours.
  if (test::address_sanitizer()) GTEST_SKIP() << "the sanitizer handles stack overflows itself";
  for (const char* child : {"started-thread-overflows", "pool-worker-overflows"}) {
    SCOPED_TRACE(child);
    std::error_code ec;
    fs::remove_all(data(), ec);
    fs::remove(bin / "boxes.txt", ec);
    const size_t events_before = stub.events("app-crash").size();
    EXPECT_EXIT(test::exec_child(child), died, "");
    const auto files = reports();
    ASSERT_EQ(files.size(), 1u);
    const std::string report = test::read_file(files[0]);
    // A real fault carries an address and the reason shows it, whereas the raise() case above has
    // none.
    const std::regex reason(
        R"(\nThread: <unknown>\nLocation: <unknown>\nReason: fatal signal SIGSEGV \(address 0x[0-9a-f]+\)\n)");
    EXPECT_TRUE(std::regex_search(report, reason)) << report;
    EXPECT_NE(test::read_file(data() / "app.log").find(" (rapport : " + files[0].string() + ")\n"), std::string::npos);
    const auto events = stub.events("app-crash");
    ASSERT_EQ(events.size(), events_before + 1);
    EXPECT_EQ(events.back().json()["payload"]["data"]["thread"], "<unknown>");
    EXPECT_EQ(box_count(), 1u);
    EXPECT_NE(boxes().find("Reason: fatal signal SIGSEGV (address 0x"), std::string::npos) << boxes();
    EXPECT_FALSE(markers_left());
  }
}

TEST_F(CrashHelperTest, ASecondFailureInTheSameSecondKeepsBothReportsWithoutASecondEventOrBox) {
  // handle() returns to its caller, so one process can fail three times; exit code 3 proves that
  // the child got past all three calls.
  EXPECT_EXIT(
      {
        start_run();
        prepare();
        handle({"first", "a.cpp:1:1"});
        std::thread([] { handle({"second", "b.cpp:2:2"}); }).join();
        std::thread([] { handle({"third", "c.cpp:3:3"}); }).join();
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(3), "");
  const auto files = reports();
  ASSERT_EQ(files.size(), 3u);
  // Names sort as base, "-2", "-3" only within one second; check by content instead.
  std::vector<std::string> reasons;
  for (const fs::path& f : files) {
    const std::string text = test::read_file(f);
    const size_t at = text.find("Reason: ");
    // The label is 8 characters long: with at = 100 and the line break at 113, the length is 113 -
    // 100 - 8 = 5, as for the reason "first".
    reasons.push_back(text.substr(at + 8, text.find('\n', at) - at - 8));
  }
  std::sort(reasons.begin(), reasons.end());
  EXPECT_EQ(reasons, (std::vector<std::string>{"first", "second", "third"}));
  bool numbered = false;
  for (const fs::path& f : files) numbered |= std::regex_match(f.filename().string(), std::regex(R"(crash-.*_\d\d\.\d\d\.\d\d-[23]\.txt)"));
  EXPECT_TRUE(numbered) << "at least two of three quick failures share a second";
  // The first failure alone gets an event and a box; the two later ones still get their reports.
  EXPECT_EQ(stub.events("app-crash").size(), 1u);
  EXPECT_EQ(box_count(), 1u);
  EXPECT_NE(boxes().find("Reason: first\n"), std::string::npos) << boxes();
}

TEST_F(CrashHelperTest, ReportsOffStillWriteLogAndShowTheBoxInTheInterfaceLanguage) {
  ScopedEnv off("DO_NOT_TRACK", "1");
  // from_lang() is called for its side effect: the language it sets outranks the fixture's
  // LANGUAGE=en. The DO_NOT_TRACK set above must likewise win over the opt-in from start_run().
  EXPECT_EXIT(
      {
        start_run();
        (void)localization::Locale::from_lang("fr");
        log::panic("plus de place");
      },
      died, "");
  EXPECT_EQ(reports().size(), 1u);
  EXPECT_NE(test::read_file(data() / "app.log").find(" : plus de place (rapport : "), std::string::npos);
  // An absence cannot be waited for, so a stray request gets 200 ms to arrive; the check below
  // covers requests of every kind, not just crash events.
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(stub.requests().empty());
  EXPECT_EQ(box_count(), 1u);
  EXPECT_NE(boxes().find("--title=Quarrend — Rapport de plantage\n"), std::string::npos) << boxes();
  EXPECT_NE(boxes().find("Raison : plus de place\n"), std::string::npos) << boxes();
  EXPECT_FALSE(markers_left());
}

TEST_F(CrashHelperTest, WithoutADataFolderTheBoxHasNoSavedReportParagraph) {
  // start_run() is not used here, so no marker is set up. The variables go after the hook is
  // installed, which means the data folder must be looked up at failure time, and losing it must
  // not stop the event or the box.
  EXPECT_EXIT(
      {
        log::install_panic_hook();
        telemetry::OPT_IN.store(true);
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("HOME");
        log::panic("nowhere to write");
      },
      died, "");
  EXPECT_FALSE(fs::exists(data() / "crash-reports"));
  EXPECT_EQ(box_count(), 1u);
  EXPECT_NE(boxes().find("Reason: nowhere to write\n"), std::string::npos) << boxes();
  EXPECT_EQ(boxes().find("Full report saved to"), std::string::npos) << boxes();
  EXPECT_EQ(stub.events("app-crash").size(), 1u);
}

TEST_F(CrashHelperTest, WithoutADisplayTheHelperShowsNothing) {
  // Either variable could count as a display, so both are cleared; this inner guard overrides the
  // fixture's DISPLAY.
  ScopedEnv no_display("DISPLAY", std::nullopt);
  ScopedEnv no_wayland("WAYLAND_DISPLAY", std::nullopt);
  EXPECT_EXIT(
      {
        start_run();
        log::panic("headless");
      },
      died, "");
  EXPECT_EQ(box_count(), 0u);
  EXPECT_EQ(stub.events("app-crash").size(), 1u);
  EXPECT_FALSE(markers_left());
}

TEST_F(CrashHelperTest, AFailureAfterAGpuErrorOrLossNamesItInTheReasonEverywhere) {
  struct Case {
    bool lost;
    const char* warning;  // the warning the GPU failure sent first
    const char* reason;
  };
  const Case cases[] = {
      {false, "non-fatal GPU error: bad bind group", "slot table corrupt [after GPU error: bad bind group]"},
      {true, "GPU device lost (driver reset): Unknown: reset", "slot table corrupt [after GPU device loss: Unknown: reset]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    std::error_code ec;
    fs::remove_all(data(), ec);
    fs::remove(bin / "boxes.txt", ec);
    const size_t before = stub.requests().size();
    // The GPU callback sends its warning and returns; the panic that follows gets the remembered
    // message from the suffix hook, and the longer reason must reach report, log, event and box
    // alike.
    EXPECT_EXIT(
        {
          start_run();
          set_reason_suffix_hook(render::gpu_error::write_crash_suffix);
          if (c.lost) {
            render::gpu_error::on_device_lost(render::gpu::DeviceLostReason::Unknown, "reset");
          } else {
            render::gpu_error::on_uncaptured_error({render::gpu::ErrorFilter::Validation, "bad bind group"});
          }
          log::panic("slot table corrupt");
        },
        died, "");
    // Two requests are due, the warning and the crash, on top of those the server kept from the
    // earlier round.
    const auto got = stub.wait_for(before + 2);
    ASSERT_EQ(got.size(), before + 2);
    const auto warnings = stub.events("app-warning");
    ASSERT_FALSE(warnings.empty());
    EXPECT_EQ(warnings.back().json()["payload"]["data"]["reason"], c.warning);
    EXPECT_EQ(stub.events("app-crash").back().json()["payload"]["data"]["reason"], c.reason);
    const auto files = reports();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(test::read_file(files[0]).find(std::string("\nReason: ") + c.reason + "\n"), std::string::npos);
    EXPECT_NE(test::read_file(data() / "app.log").find(std::string(" : ") + c.reason + " (rapport : "), std::string::npos);
    EXPECT_NE(boxes().find(std::string("Reason: ") + c.reason + "\n"), std::string::npos) << boxes();
  }
}

TEST_F(CrashHelperTest, TheProgramRunsTheHelperWhenItsCrashHandlerStartsIt) {
  // A field is its name, the byte count of its value, then the value: vram 10 announces the ten
  // digits of 2147483648. An empty value keeps its line break, as after report 0.
  const std::string notice =
      "reason 4\nboom\nlocation 9\nx.cpp:1:1\nthread 6\nloader\noffsets 3\n1|~\nreport 0\n\nopt_in 1\n1\n"
      "lang 2\nfr\ngpu 4\ncard\nvram 10\n2147483648\nslot_cap 2\n64\ncoarse_drop 1\n1\ntier 1\n5\n";
  test::write_file(bin / "notice.txt", notice);
  ScopedEnv helper(kHelperVariable, "1");
  // The words after the script become $0 and $1, so paths with spaces need no escaping. exec
  // replaces the shell, so the status checked below is the program's own.
  const std::optional<int> status = test::run_process(
      {"/bin/sh", "-c", "exec \"$0\" < \"$1\"", test::program_path().string(), (bin / "notice.txt").string()},
      bin / "out.txt");
  EXPECT_EQ(status, 0);
  const auto events = stub.events("app-crash");
  ASSERT_EQ(events.size(), 1u);
  const nlohmann::json d = events[0].json()["payload"]["data"];
  EXPECT_EQ(d["reason"], "boom");
  EXPECT_EQ(d["thread"], "loader");
  EXPECT_EQ(d["gpu"], "card");
  // 2147483648 bytes divided by 1048576 is 2048.
  EXPECT_EQ(d["vram"], "2048 Mo");
  EXPECT_EQ(d["resident_slots"], 16);
  EXPECT_EQ(d["quality_tier"], 5);
  EXPECT_EQ(d["coarse_drop"], 1);
  EXPECT_EQ(d["backtrace"], "1|~");
  EXPECT_EQ(box_count(), 1u);
  // The notice's lang field, fr, outranks LANGUAGE=en, and its empty report field drops the
  // paragraph about the saved file, so the box ends after the thread.
  EXPECT_NE(boxes().find("Raison : boom\nEmplacement : x.cpp:1:1\nThread : loader\n<end>"), std::string::npos) << boxes();
}

}  // namespace
}  // namespace quarrend::core::crash
