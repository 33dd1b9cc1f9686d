#include <gtest/gtest.h>

#include <functional>

#include "support/app_fixture.hpp"

namespace quarrend::app {
namespace {

TEST(LockFile, PathAddsLockToTheWholeName) {
  struct Case {
    const char* project;
    const char* lock;
  };
  const Case cases[] = {{"maps/island.quarrend", "maps/island.quarrend.lock"},
                        {"notes.old.quarrend", "notes.old.quarrend.lock"},
                        {"README", "README.lock"}};
  for (const Case& c : cases) EXPECT_EQ(QuarrendApp::lock_path(c.project), std::filesystem::path(c.lock));
}

TEST(LockFile, CreateWritesTheTimeAndCleanRemovesIt) {
  test::AppFixture f;
  test::TempDir dir;
  f.app->create_lock();  // no path: nothing
  EXPECT_TRUE(test::file_names(dir.path(), ".lock").empty());
  f.app->project_path = dir / "island.quarrend";
  f.app->create_lock();
  EXPECT_EQ(test::read_file(dir / "island.quarrend.lock"), "1700000000");
  f.services->seconds = std::nullopt;
  f.app->create_lock();
  EXPECT_EQ(test::read_file(dir / "island.quarrend.lock"), "");
  EXPECT_TRUE(std::filesystem::exists(dir / "island.quarrend.lock"));
  f.app->clean_lock();
  EXPECT_FALSE(std::filesystem::exists(dir / "island.quarrend.lock"));
  f.app->clean_lock();  // already gone: nothing visible
  f.app->create_lock();
  f.app.reset();  // dropping the application removes its lock first
  EXPECT_FALSE(std::filesystem::exists(dir / "island.quarrend.lock"));
}

TEST(LockFile, JoinSaveGivesNoneTheChainOrPanicked) {
  test::AppFixture f;
  EXPECT_EQ(f.app->join_save(), std::nullopt);
  auto start = [&](std::function<Result<io::QuarrendIndex>(io::Progress&)> work) {
    SaveJob job;
    job.job = Job<io::QuarrendIndex>::start(std::move(work));
    f.app->jobs.save = std::move(job);
  };
  start([](io::Progress&) -> Result<io::QuarrendIndex> { return io::QuarrendIndex{}; });
  EXPECT_EQ(f.app->join_save(), std::nullopt);
  start([](io::Progress&) -> Result<io::QuarrendIndex> { return Error::other("no space").context("writing meta"); });
  EXPECT_EQ(f.app->join_save(), "writing meta: no space");
  EXPECT_FALSE(f.app->jobs.save.has_value());
  start([](io::Progress&) -> Result<io::QuarrendIndex> { throw std::runtime_error("boom"); });
  EXPECT_EQ(f.app->join_save(), "worker panicked");
}

TEST(MessageDialog, ANewMessageReplacesAndOkClosesWithTheLock) {
  test::AppFixture f;
  f.app->message = Message{"First", "a"};
  f.app->message = Message{"Second", "b"};
  f.app->dialogs.locked_path = "/x/island.quarrend";
  f.frame();
  EXPECT_EQ(f.app->message->title, "Second");
  f.app->answer_message(QuarrendApp::MessageChoice::Ok);
  EXPECT_FALSE(f.app->message.has_value());
  EXPECT_FALSE(f.app->dialogs.locked_path.has_value());
  EXPECT_FALSE(f.app->jobs.load.has_value()) << "nothing is opened";
}

TEST(MessageDialog, OpenAnywayRemovesTheLockAndOpens) {
  test::AppFixture f;
  test::TempDir dir;
  const auto path = dir / "island.quarrend";
  test::write_file(dir / "island.quarrend.lock", "not a number");
  f.app->message = Message{"File locked", "..."};
  f.app->dialogs.locked_path = path;
  f.app->answer_message(QuarrendApp::MessageChoice::OpenAnyway);
  EXPECT_FALSE(std::filesystem::exists(dir / "island.quarrend.lock"));
  EXPECT_TRUE(f.app->jobs.load.has_value());
  EXPECT_FALSE(f.app->message.has_value());
  ASSERT_TRUE(f.frames_until([&] { return !f.app->jobs.load.has_value(); }));
  EXPECT_EQ(f.app->status.rfind("Load failed: ", 0), 0u) << "the load reports its own failure";
}

TEST(LockFile, EveryWayInAsksBeforeOpeningAFileAnotherEditorHolds) {
  test::TempDir dir;
  const auto path = dir / "island.quarrend";
  test::write_file(path, "held elsewhere");
  test::write_file(dir / "island.quarrend.lock", "1700000000");
  struct Case {
    const char* what;
    std::function<void(test::AppFixture&)> open;
  };
  const Case cases[] = {
      {"File > Open", [&](test::AppFixture& f) {
         f.services->open_answer = path;
         f.app->open_dialog();
       }},
      {"recent list and start screen", [&](test::AppFixture& f) { f.app->open_recent_guarded(path); }},
      {"dropped file", [&](test::AppFixture& f) { f.app->route_dropped_files({path}); }},
      {"load_and_open", [&](test::AppFixture& f) { f.app->load_and_open(path); }},
  };
  for (const Case& c : cases) {
    test::AppFixture f;
    c.open(f);
    EXPECT_FALSE(f.app->jobs.load.has_value()) << c.what;
    ASSERT_TRUE(f.app->message.has_value()) << c.what;
    EXPECT_EQ(f.app->message->title, "File locked") << c.what;
    EXPECT_EQ(f.app->dialogs.locked_path, path) << c.what;
    EXPECT_TRUE(std::filesystem::exists(dir / "island.quarrend.lock")) << c.what;
  }
  // --open at start-up.
  test::AppFixture f({"quarrend", "--open", path.string()});
  EXPECT_FALSE(f.app->jobs.load.has_value());
  EXPECT_EQ(f.app->dialogs.locked_path, path);
}

TEST(LockFile, ReopeningTheOwnProjectDoesNotAsk) {
  test::AppFixture f;
  test::TempDir dir;
  const auto path = dir / "island.quarrend";
  f.app->project_path = path;
  f.app->create_lock();
  f.app->load_and_open(path);
  EXPECT_TRUE(f.app->jobs.load.has_value());
  EXPECT_FALSE(f.app->message.has_value());
}

}  // namespace
}  // namespace quarrend::app
