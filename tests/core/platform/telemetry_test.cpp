/*
 * Checks what usage and crash reports contain, when they may be sent and what they leave on disk.
 * A StatsStub collects the requests, while install-id, app.log and the running- markers are read
 * from a temporary data folder. Most tests first create a ReportsOn, which clears the switch-off
 * variables and resets the shared state, then start the stub, then send. To show that something is
 * sent they wait for a number of requests; to show that nothing is, they sleep for a fixed time.
 * The opt-in, the GPU record and the marker belong to the whole process, so they are reset after
 * each such test.
 */
#include "core/platform/telemetry.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <thread>

#include "core/store/residency.hpp"
#include "support/run_process.hpp"
#include "support/stats_stub.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::core::telemetry {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TempDir;

// A data folder of its own, reports on (the test binary switches them off for every other test)
// and the opt-in restored afterwards.
struct ReportsOn {
  // Must stay the first member, because the initialiser of xdg reads its path.
  TempDir tmp;
  ScopedEnv xdg{"XDG_DATA_HOME", tmp.path().string()};
  ScopedEnv off{"QUARREND_NO_TELEMETRY", std::nullopt};
  ScopedEnv dnt{"DO_NOT_TRACK", std::nullopt};
  // Read before the constructor body and before the test can change the opt-in, so the destructor
  // has the right value to put back.
  bool saved_opt_in = OPT_IN.load();
  // Starts without a marker of this process and with no adapter on record, whatever an earlier
  // test left behind.
  ReportsOn() {
    mark_clean_exit();
    reset_gpu_record_for_tests();
  }
  // Runs before the members are destroyed, so XDG_DATA_HOME still points at this folder when the
  // marker is removed.
  ~ReportsOn() {
    mark_clean_exit();
    OPT_IN.store(saved_opt_in);
    reset_gpu_record_for_tests();
  }
  fs::path data() const { return tmp / "Quarrend"; }
  std::string log() const { return test::read_file(data() / "app.log"); }
};

// Waits until the log holds `needle` or the limit passes.
bool log_shows(const ReportsOn& env, const std::string& needle, std::chrono::milliseconds limit = 10s) {
  // The steady clock keeps the limit right even if the system time is changed meanwhile.
  const auto until = std::chrono::steady_clock::now() + limit;
  while (env.log().find(needle) == std::string::npos) {
    // Checked only after a search has failed, so the log is read at least once even with a limit
    // of zero.
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

TEST(Telemetry, SwitchOffVariablesCountOnlyOneAndTrue) {
  ReportsOn env;
  OPT_IN.store(true);
  struct Case {
    const char* value;
    bool off;
  };
  // Upper and lower case are equal, but nothing is trimmed and no prefix counts: a space before 1
  // or after true leaves reports on.
  const Case cases[] = {{"1", true},   {"TRUE", true},  {"true", true},  {"tRuE", true}, {"0", false},
                        {"yes", false}, {"", false},     {" 1", false},   {"true ", false}, {"truee", false}};
  for (const char* variable : {"DO_NOT_TRACK", "QUARREND_NO_TELEMETRY"}) {
    for (const Case& c : cases) {
      ScopedEnv set(variable, c.value);
      EXPECT_EQ(switched_off_by(variable), c.off) << variable << "=" << c.value;
      // The other variable is cleared and the opt-in is set, so each variable is shown to be
      // enough on its own.
      EXPECT_EQ(allowed(), !c.off) << variable << "=" << c.value;
    }
  }
  OPT_IN.store(false);
  // No variable is set any more, so the opt-in alone decides here.
  EXPECT_FALSE(allowed());
}

TEST(Telemetry, LaunchEventDocumentHeadersAndInstallId) {
  ReportsOn env;
  test::StatsStub stub;
  ASSERT_TRUE(stub.ready());
  // Ends up in the event as fr-FR: the encoding is dropped and the underscore becomes a hyphen.
  ScopedEnv lang("LC_ALL", "fr_FR.UTF-8");
  spawn_launch_ping(true);
  const auto got = stub.wait_for(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].method, "POST");
  EXPECT_EQ(got[0].path, "/stats/api/send");
  EXPECT_EQ(got[0].headers.value("User-Agent", ""), "Quarrend/1.10.2 (linux)");
  EXPECT_EQ(got[0].headers.value("Content-Type", ""), "application/json");

  const std::string id = test::read_file(env.data() / "install-id");
  // The id is random, so its form is checked first and it is then pasted into the expected body.
  ASSERT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{32}"))) << id;
  // Compact, keys in byte order at every level.
  const std::string expected =
      R"({"payload":{"data":{"arch":"x86_64","first_launch":true,"install_id":")" + id +
      R"(","os":"linux","version":"1.10.2"},"hostname":"quarrend.app","language":"fr-FR","name":"app-launch",)"
      R"("url":"/launch","website":"3f1c9a52-7d4e-4b8a-9c61-2e5f0d8b7a13"},"type":"event"})";
  // Compared as text, not as parsed JSON, so key order and the absence of spaces count too.
  EXPECT_EQ(got[0].body, expected);

  // The next start keeps the id and is no first launch.
  spawn_launch_ping(true);
  // The stub counts from its start, so 2 includes the first launch and the new event is at index
  // 1.
  const auto again = stub.wait_for(2);
  ASSERT_EQ(again.size(), 2u);
  EXPECT_EQ(again[1].json()["payload"]["data"]["install_id"], id);
  EXPECT_EQ(again[1].json()["payload"]["data"]["first_launch"], false);
}

TEST(Telemetry, SwitchedOffSendsNothingAndMakesNoInstallId) {
  ReportsOn env;
  test::StatsStub stub;
  ASSERT_TRUE(stub.ready());
  struct Case {
    const char* variable;
    const char* value;
    bool sent;
  };
  for (const Case& c : {Case{"DO_NOT_TRACK", "1", false}, Case{"QUARREND_NO_TELEMETRY", "TRUE", false},
                        Case{"DO_NOT_TRACK", "0", true}, Case{"QUARREND_NO_TELEMETRY", "yes", true},
                        Case{"DO_NOT_TRACK", "", true}}) {
    std::error_code ec;
    // Each row begins without an id, so a file found afterwards was made by that row. The error
    // code keeps a missing file from throwing.
    fs::remove(env.data() / "install-id", ec);
    // One stub serves all the rows, so requests are counted from here.
    const size_t before = stub.requests().size();
    ScopedEnv set(c.variable, c.value);
    spawn_launch_ping(true);
    send_report({"app-warning", "/warning", "render", "here", "why", ""});
    if (c.sent) {
      // Two more requests: the launch event and the warning.
      EXPECT_EQ(stub.wait_for(before + 2).size(), before + 2) << c.variable << "=" << c.value;
    } else {
      // There is no event to wait for when nothing is sent, so the test gives a late request time
      // to arrive.
      std::this_thread::sleep_for(300ms);
      EXPECT_EQ(stub.requests().size(), before) << c.variable << "=" << c.value;
      EXPECT_FALSE(fs::exists(env.data() / "install-id")) << c.variable << "=" << c.value;
    }
  }
}

TEST(Telemetry, PreferenceOffAtStartThenOnSendsWarningsButNoLaunch) {
  ReportsOn env;
  test::StatsStub stub;
  ASSERT_TRUE(stub.ready());
  spawn_launch_ping(false);
  send_report({"app-warning", "/warning", "render", "here", "before", ""});
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(stub.requests().empty());
  OPT_IN.store(true);  // what the preferences window does when its box is ticked
  send_report({"app-warning", "/warning", "render", "here", "after", ""});
  std::this_thread::sleep_for(300ms);
  const auto got = stub.requests();
  // Exactly one request: the warning refused earlier is not sent later, and switching reports on
  // does not make up for the missed launch event.
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].json()["payload"]["name"], "app-warning");
  EXPECT_EQ(got[0].json()["payload"]["data"]["reason"], "after");
}

TEST(Telemetry, InstallIdFileIsKeptOnlyWhenItHoldsThirtyTwoHexDigits) {
  ReportsOn env;
  fs::create_directories(env.data());
  const std::string good = "0123456789abcdef0123456789ABCDEF";
  struct Case {
    std::string content;
    bool kept;
  };
  // White space around the id is accepted, and hexadecimal digits may have either case. 31 digits,
  // 33 digits or one g among 32 characters make the file invalid, as does an empty file.
  const Case cases[] = {{good, true},
                        {good + "\n", true},
                        {"  " + good + "\r\n", true},
                        {good.substr(0, 31), false},
                        {good.substr(0, 31) + "g", false},
                        {good + "0", false},
                        {"", false}};
  for (const Case& c : cases) {
    test::write_file(env.data() / "install-id", c.content);
    const InstallId id = install_id();
    if (c.kept) {
      EXPECT_EQ(id.id, good) << c.content;  // upper case kept
      EXPECT_FALSE(id.first_launch);
      EXPECT_EQ(test::read_file(env.data() / "install-id"), c.content) << "left as it was";
    } else {
      EXPECT_TRUE(std::regex_match(id.id, std::regex("[0-9a-f]{32}"))) << c.content;
      // Replacing a bad file counts as a first launch, since the former identity is lost.
      EXPECT_TRUE(id.first_launch);
      EXPECT_EQ(test::read_file(env.data() / "install-id"), id.id) << "replaced, without a line break";
    }
  }
}

TEST(Telemetry, WithoutADataFolderEveryIdIsNew) {
  ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
  ScopedEnv home("HOME", std::nullopt);
  // With nowhere to store the id, the second call can't find the first one's, so both report a
  // first launch.
  const InstallId a = install_id(), b = install_id();
  EXPECT_TRUE(a.first_launch);
  EXPECT_TRUE(b.first_launch);
  EXPECT_NE(a.id, b.id);
  EXPECT_NE(random_id(), random_id());
}

TEST(Telemetry, UnreachableHostIsLoggedAndCostsLittle) {
  ReportsOn env;
  // A loopback address fails without depending on any outside network.
  ScopedEnv host("QUARREND_WEB_HOST", "https://127.0.0.1:9");
  const auto start = std::chrono::steady_clock::now();
  spawn_launch_ping(true);
  // Sending must happen away from the caller, whose start would otherwise be held up by the
  // connection.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << "the start does not wait for the event";
  ASSERT_TRUE(log_shows(env, "[telemetry] app-launch skipped: ", 6s)) << env.log();
  // The \S demands a reason after the colon, so an empty error text would fail.
  EXPECT_TRUE(std::regex_search(env.log(), std::regex(R"(\[telemetry\] app-launch skipped: \S.*\n)"))) << env.log();
}

TEST(Telemetry, ClipKeepsFiveHundredCharactersAndNeverSplitsOne) {
  const std::string e = "\xC3\xA9";  // é, two bytes, one character
  struct Case {
    std::string in, out;
  };
  std::string e500, e497;
  for (int i = 0; i < 500; ++i) e500 += e;
  for (int i = 0; i < 497; ++i) e497 += e;
  // Lengths are in characters, not bytes: 500 times é is 1000 bytes and stays whole. Anything
  // longer is cut to 497 characters plus three dots, 500 in all. In the fifth row 496 letters and
  // five é make 501 characters, so one é is kept.
  const Case cases[] = {
      {std::string(500, 'a'), std::string(500, 'a')},
      {std::string(501, 'a'), std::string(497, 'a') + "..."},
      {e500, e500},
      {e500 + "x", e497 + "..."},
      {std::string(496, 'a') + e + e + e + e + e, std::string(496, 'a') + e + "..."},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(clip(c.in), c.out) << c.in.size();
}

TEST(Telemetry, ResidentSlotsFollowVideoMemoryAndTheCap) {
  constexpr uint64_t GiB = 1ull << 30;
  struct Case {
    std::optional<uint64_t> vram;
    uint64_t cap, slots;
  };
  // The result is held between 1 and 64 and never exceeds a cap of at least 1. 4 GiB allows 57
  // slots, but a cap of 32 lowers that to 32, while a cap of 999 does not lift the limit of 64.
  // Unknown or zero memory sets no limit of its own, and the largest 64-bit value must not
  // overflow into a small count.
  const Case cases[] = {{2 * GiB, 64, 16}, {3 * GiB, 64, 33}, {4 * GiB, 64, 57}, {6 * GiB, 64, 64},
                        {64 * GiB, 999, 64}, {std::nullopt, 64, 64}, {0, 64, 64},  {std::nullopt, 20, 20},
                        {4 * GiB, 32, 32},   {2 * GiB, 0, 1},      {std::nullopt, 0, 1}, {UINT64_MAX, 64, 64}};
  for (const Case& c : cases) EXPECT_EQ(resident_slots(c.vram, c.cap), c.slots) << c.vram.value_or(0) << " " << c.cap;
}

TEST(Telemetry, ReportDataWithAndWithoutAnAdapter) {
  ReportsOn env;
  // Relies on the reset in ReportsOn: an adapter recorded by an earlier test would replace the two
  // "inconnu" values.
  nlohmann::json d = report_data({"app-warning", "/warning", "paging", "store::report_fault", "bad", ""}, "abc");
  EXPECT_EQ(d, nlohmann::json::parse(R"({"arch":"x86_64","coarse_drop":0,"gpu":"inconnu","install_id":"abc",
      "location":"store::report_fault","os":"linux","quality_tier":0,"reason":"bad","resident_slots":64,
      "thread":"paging","version":"1.10.2","vram":"inconnu"})"));

  // The size is in bytes and is reported in units of 2^20: 4 << 30 gives "4096 Mo".
  record_adapter("llvmpipe (OpenGL, Cpu)", 4ull << 30);
  record_adapter("another", 1);  // only the first counts
  record_slot_cap(40);
  record_coarse_drop(2);
  record_tier(3);
  record_tier(1);  // only ever raised
  d = report_data({"app-crash", "/crash", "main", "a.cpp:1:2", std::string(600, 'r'), "1a|~|2b"}, "abc");
  EXPECT_EQ(d["gpu"], "llvmpipe (OpenGL, Cpu)");
  EXPECT_EQ(d["vram"], "4096 Mo");
  // 4 GiB would allow 57 slots, so the recorded cap of 40 decides.
  EXPECT_EQ(d["resident_slots"], 40);
  EXPECT_EQ(d["coarse_drop"], 2);
  EXPECT_EQ(d["quality_tier"], 3);
  EXPECT_EQ(d["backtrace"], "1a|~|2b");
  // The reason goes through the same cut as clip(): 600 characters become 497 and three dots.
  EXPECT_EQ(d["reason"], std::string(497, 'r') + "...");
}

TEST(Telemetry, PagingFaultSendsItsWarning) {
  ReportsOn env;
  test::StatsStub stub;
  ASSERT_TRUE(stub.ready());
  OPT_IN.store(true);
  // The paging code reaches telemetry only through this function pointer, so it has to be set
  // before the fault is reported.
  residency::set_warning_sender(residency::send_usage_warning);
  residency::testing::reset();
  residency::report_fault("lecture de cellule", Error::other("tile 3 truncated"));
  const auto got = stub.wait_for(1);
  ASSERT_EQ(got.size(), 1u);
  const nlohmann::json p = got[0].json()["payload"];
  EXPECT_EQ(p["name"], "app-warning");
  EXPECT_EQ(p["url"], "/warning");
  EXPECT_EQ(p["data"]["thread"], "paging");
  EXPECT_EQ(p["data"]["location"], "store::report_fault");
  // Made of a fixed prefix, the name of the operation and the error's own text, joined by colons.
  EXPECT_EQ(p["data"]["reason"], "non-fatal paging error: lecture de cellule: tile 3 truncated");
  EXPECT_FALSE(p["data"].contains("backtrace"));
  residency::testing::reset();
  // The pointer is shared by the whole process, so it is taken back for the tests that follow.
  residency::set_warning_sender(nullptr);
}

TEST(Telemetry, RawBacktraceIsCompact) {
  const std::string text = raw_backtrace();
  // No longer than the limit of clip(), which would therefore leave it whole.
  EXPECT_LE(text.size(), 500u);
  EXPECT_TRUE(std::regex_match(text, std::regex(R"([0-9a-f~]+(\|[0-9a-f~]+)*)"))) << text;
  // The pattern alone would also accept a text of nothing but ~ and bars, so at least one
  // hexadecimal digit is required.
  EXPECT_NE(text.find_first_of("0123456789abcdef"), std::string::npos) << "the test's own frames are in the image";
}

// --- run markers ------------------------------------------------------------------------------

std::vector<std::string> markers(const fs::path& data) {
  std::vector<std::string> out;
  for (const std::string& name : test::tree_listing(data)) {
    // rfind with position 0 can only match at the start, which makes it a prefix test.
    if (name.rfind("running-", 0) == 0) out.push_back(name);
  }
  return out;
}

TEST(TelemetryMarkers, ThisRunsMarkerHoldsTheTierAndGoesAtACleanExit) {
  ReportsOn env;
  // Besides looking for old markers, this call creates the marker of the current run, which
  // note_state then rewrites.
  check_unclean_exit();
  const fs::path own = env.data() / ("running-" + std::to_string(::getpid()));
  EXPECT_EQ(test::read_file(own), "quality_tier=0");
  note_state(12);
  note_state(4);
  // The value may go down, unlike the one kept by record_tier. The text is also shorter than the
  // one for 12, so a leftover digit would show that the file was not cut.
  EXPECT_EQ(test::read_file(own), "quality_tier=4");
  mark_clean_exit();
  EXPECT_FALSE(fs::exists(own));
  mark_clean_exit();
  note_state(2);  // no marker: nothing written
  EXPECT_FALSE(fs::exists(own));
}

TEST(TelemetryMarkers, AKilledRunIsReportedOnceAtTheNextStart) {
  ReportsOn env;
  test::StatsStub stub;
  ASSERT_TRUE(stub.ready());
  OPT_IN.store(true);
  pid_t child = 0;
  // The child shares the data folder but has its own process id, hence its own marker. SIGKILL
  // can't be caught, so no clean-up runs, and in_child gives no exit status.
  const std::optional<int> status = test::in_child([&] {
    check_unclean_exit();
    note_state(3);
    ::raise(SIGKILL);
    return 0;
  });
  EXPECT_FALSE(status.has_value()) << "killed";
  const auto left = markers(env.data());
  ASSERT_EQ(left.size(), 1u);
  // "running-" is 8 characters long, so the rest of the name is the process id.
  child = std::stoi(left[0].substr(8));
  EXPECT_EQ(test::read_file(env.data() / left[0]), "quality_tier=3");

  check_unclean_exit();
  EXPECT_FALSE(fs::exists(env.data() / ("running-" + std::to_string(child))));
  const auto got = stub.wait_for(1);
  ASSERT_EQ(got.size(), 1u);
  const nlohmann::json p = got[0].json()["payload"];
  EXPECT_EQ(p["name"], "app-crash");
  EXPECT_EQ(p["url"], "/crash");
  EXPECT_EQ(p["data"]["thread"], "<unknown>");
  EXPECT_EQ(p["data"]["location"], "unclean-exit");
  EXPECT_EQ(p["data"]["reason"], "previous session ended without clean exit (quality_tier=3)");
  EXPECT_FALSE(p["data"].contains("backtrace"));
  const std::string line = "[telemetry] session precedente morte sans sortie propre (quality_tier=3)\n";
  const std::string log = env.log();
  EXPECT_NE(log.find(line), std::string::npos) << log;
  // The first and the last match are the same, so the line appears exactly once.
  EXPECT_EQ(log.find(line), log.rfind(line)) << "logged once";

  // The next start finds nothing more.
  check_unclean_exit();
  std::this_thread::sleep_for(300ms);
  // The earlier check left a marker for this process too, and that one must not be taken for a
  // dead run.
  EXPECT_EQ(stub.requests().size(), 1u);
}

TEST(TelemetryMarkers, WithReportsOffAStaleMarkerIsLoggedAndDeletedButNotSent) {
  ReportsOn env;
  test::StatsStub stub;
  ASSERT_TRUE(stub.ready());
  // The variable wins over the opt-in set on the next line.
  ScopedEnv off("DO_NOT_TRACK", "1");
  OPT_IN.store(true);
  fs::create_directories(env.data());
  // Written by hand, so no process holds a lock on it. The spaces and line break around the text
  // are trimmed before it is logged.
  test::write_file(env.data() / "running-999999999", "  quality_tier=5\n");
  check_unclean_exit();
  EXPECT_FALSE(fs::exists(env.data() / "running-999999999"));
  EXPECT_NE(env.log().find("(quality_tier=5)\n"), std::string::npos) << env.log();
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(stub.requests().empty());
}

TEST(TelemetryMarkers, TwoLiveRunsNeverReportEachOther) {
  ReportsOn env;
  // The child writes to ready once its marker exists, and the parent closes release to let it end.
  // The child has to close its own copy of the writing end of release, or its read would never see
  // the end of the pipe.
  int ready[2], release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  // Empties the output buffers before the fork, so that buffered text is not printed by both
  // processes.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    ::close(release[1]);
    // Takes the child's marker and its lock before the parent is told to go on.
    check_unclean_exit();
    (void)!::write(ready[1], "r", 1);
    char c;
    (void)!::read(release[0], &c, 1);  // until the parent closes its end
    _exit(0);  // no clean exit: the marker stays, unlocked
  }
  ::close(ready[1]);
  ::close(release[0]);
  char c;
  // Blocks until the child's marker is in place; checking sooner could pass without having tested
  // anything.
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  const fs::path theirs = env.data() / ("running-" + std::to_string(child));
  // Also creates the parent's own marker, which the later check must leave alone.
  check_unclean_exit();
  EXPECT_TRUE(fs::exists(theirs)) << "a live run's marker is left alone";
  EXPECT_EQ(env.log().find("morte"), std::string::npos);
  ::close(release[1]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(ready[0]);
  // Now its run is over; our own live marker is still not reported.
  check_unclean_exit();
  // The child was waited for first, so its lock is gone and its marker now counts as left behind.
  EXPECT_FALSE(fs::exists(theirs));
  EXPECT_TRUE(fs::exists(env.data() / ("running-" + std::to_string(::getpid()))));
  const std::string log = env.log();
  EXPECT_NE(log.find("morte sans sortie propre (quality_tier=0)"), std::string::npos) << log;
  // One single match: only the child is reported, not this process.
  EXPECT_EQ(log.find("morte"), log.rfind("morte")) << log;
}

}  // namespace
}  // namespace quarrend::core::telemetry
