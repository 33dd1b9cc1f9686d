// The agent's "project_save" runs as the window's own save, in its one save slot: the call is
// answered in the frame the save ends, the window's Save, Save As and autosave start no second
// write while it runs (nor the agent's save while the window's runs), and a save that fails
// answers its error and leaves the document unsaved, the old file as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>

#include "support/agent_replies.hpp"
#include "support/app_fixture.hpp"
#include "support/fake_agent.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::app {
namespace {
namespace project_save_job {

using core::json::Value;

Value path_args(const std::filesystem::path& path) { return test::json_args(R"({"path": ")" + path.string() + R"("})"); }

// The application's writer, gated: each write waits until `release` is set (at most ten seconds,
// so that a write nobody releases fails the test rather than hangs it). It counts the writes that
// began and the most that ran at once.
struct GatedWriter {
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  std::shared_ptr<std::atomic<int>> started = std::make_shared<std::atomic<int>>(0);
  std::shared_ptr<std::atomic<int>> running = std::make_shared<std::atomic<int>>(0);
  std::shared_ptr<std::atomic<int>> most = std::make_shared<std::atomic<int>>(0);

  void install(QuarrendApp& app) {
    const SaveWriter real = app.save_writer;
    app.save_writer = [real, gate = gate, started = started, running = running, most = most](const SaveRequest& request,
                                                                                              io::Progress& progress) {
      started->fetch_add(1);
      const int now = running->fetch_add(1) + 1;
      int seen = most->load();
      while (now > seen && !most->compare_exchange_weak(seen, now)) {
      }
      (void)gate.wait_for(std::chrono::seconds(10));
      Result<io::QuarrendIndex> saved = real(request, progress);
      running->fetch_sub(1);
      return saved;
    };
  }
};

// A call that answers at once.
McpReply answered(QuarrendApp& app, const std::string& tool, const std::string& json) {
  McpOutcome outcome = app.exec_mcp_tool(tool, test::json_args(json));
  EXPECT_TRUE(std::holds_alternative<McpReply>(outcome)) << tool;
  return std::holds_alternative<McpReply>(outcome) ? std::get<McpReply>(outcome) : McpReply(std::string("deferred"));
}

// A small project in place, changed since it was made.
void changed_project(test::AppFixture& f) {
  f.frame();
  ASSERT_EQ(test::reply_error(answered(*f.app, "project_new", R"({"width": 64, "height": 48})")), "<success>");
  f.app->project_mut()->set_height_at(5, 91.5f);
  f.app->after_external_edit(0, 0, 10, 10);
  ASSERT_TRUE(f.app->dirty);
}

TEST(ProjectSaveJob, IsTheWindowsSaveAnsweredWhenItEndsAndNoWindowSaveWritesMeanwhile) {
  test::TempDir dir;
  test::AppFixture f;
  changed_project(f);
  const std::filesystem::path file = dir.path() / "agent.quarrend";
  const std::filesystem::path other = dir.path() / "window.quarrend";
  GatedWriter writer;
  writer.install(*f.app);
  test::FakeAgent agent(*f.app, {});
  agent.send("project_save", path_args(file));
  agent.send("job_status");

  ASSERT_TRUE(f.frames_until([&] { return !agent.answers.empty() && writer.started->load() == 1; }));
  ASSERT_EQ(agent.answers.size(), 1u) << "the save is not answered before it ends";
  const std::string status = test::reply_text(agent.answers[0].second);
  EXPECT_NE(status.find("\"job\": \"project_save\""), std::string::npos) << status;
  EXPECT_NE(status.find("\"tool\": \"project_save\""), std::string::npos) << status;
  ASSERT_TRUE(f.app->jobs.save.has_value());
  EXPECT_EQ(f.app->jobs.save->path, file);
  EXPECT_TRUE(f.app->dirty);

  // The window's Save, its Save As and an autosave due at every frame all find the slot taken.
  f.app->options.autosave_enabled = true;
  f.app->options.autosave_interval_secs = 0;
  f.app->project_path = other;
  f.app->save();
  f.app->save_to_path(dir.path() / "elsewhere.quarrend");
  // The first save's worker starts writing in its own time; the frames after it must not start another.
  ASSERT_TRUE(f.frames_until([&] { return writer.started->load() >= 1; }));
  for (int i = 0; i < 10; ++i) f.frame();
  EXPECT_EQ(writer.started->load(), 1);
  EXPECT_EQ(agent.answers.size(), 1u);

  writer.release.set_value();
  ASSERT_TRUE(f.frames_until([&] { return agent.answers.size() == 2; }));
  EXPECT_EQ(agent.answers[1].first, "project_save");
  EXPECT_EQ(test::reply_text(agent.answers[1].second), "Project saved: " + file.string());
  EXPECT_FALSE(f.app->dirty);
  EXPECT_EQ(f.app->project_path, file);
  EXPECT_TRUE(f.app->dirty_regions.empty());
  EXPECT_TRUE(f.app->project_index.has_value());
  EXPECT_TRUE(std::filesystem::exists(QuarrendApp::lock_path(file)));
  ASSERT_FALSE(f.app->options.recent_files.empty());
  EXPECT_EQ(f.app->options.recent_files.front(), file.string());
  EXPECT_FALSE(f.app->agent_calls.editing.has_value());
  EXPECT_FALSE(f.app->message.has_value());
  for (int i = 0; i < 5; ++i) f.frame();
  EXPECT_EQ(writer.started->load(), 1) << "a saved project is not autosaved";
  EXPECT_EQ(writer.most->load(), 1);
  EXPECT_FALSE(std::filesystem::exists(other));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "elsewhere.quarrend"));

  // The file holds the change and opens.
  ASSERT_EQ(test::reply_error(answered(*f.app, "project_new", R"({"width": 8, "height": 8})")), "<success>");
  ASSERT_EQ(test::reply_error(answered(*f.app, "project_open", R"({"path": ")" + file.string() + R"("})")),
            "<success>");
  EXPECT_EQ(f.app->project->height_at(5), 91.5f);
}

TEST(ProjectSaveJob, WaitsForTheWindowsSaveAndWritesOnlyOnceItHasEnded) {
  test::TempDir dir;
  test::AppFixture f;
  changed_project(f);
  const std::filesystem::path first = dir.path() / "window.quarrend";
  const std::filesystem::path second = dir.path() / "agent.quarrend";
  GatedWriter writer;
  writer.install(*f.app);
  f.app->save_to_path(first);
  ASSERT_TRUE(f.app->jobs.save.has_value());
  test::FakeAgent agent(*f.app, {});
  agent.send("project_save", path_args(second));
  ASSERT_TRUE(f.frames_until([&] { return writer.started->load() >= 1; }));
  for (int i = 0; i < 10; ++i) f.frame();
  EXPECT_TRUE(agent.answers.empty());
  EXPECT_EQ(writer.started->load(), 1);
  EXPECT_EQ(f.app->jobs.save->path, first);

  writer.release.set_value();
  ASSERT_TRUE(f.frames_until([&] { return !agent.answers.empty(); }));
  EXPECT_EQ(test::reply_text(agent.answers[0].second), "Project saved: " + second.string());
  EXPECT_EQ(writer.started->load(), 2);
  EXPECT_EQ(writer.most->load(), 1) << "the two saves never wrote at once";
  EXPECT_EQ(f.app->project_path, second);
  EXPECT_FALSE(std::filesystem::exists(QuarrendApp::lock_path(first)));
  EXPECT_TRUE(std::filesystem::exists(QuarrendApp::lock_path(second)));
}

TEST(ProjectSaveJob, AFailedSaveAnswersItsErrorAndLeavesTheProjectUnsavedAndTheOldFileIntact) {
  test::TempDir dir;
  test::AppFixture f;
  changed_project(f);
  const std::filesystem::path file = dir.path() / "kept.quarrend";
  test::FakeAgent agent(*f.app, {});
  agent.send("project_save", path_args(file));
  ASSERT_TRUE(f.frames_until([&] { return agent.answers.size() == 1; }));
  ASSERT_EQ(test::reply_text(agent.answers[0].second), "Project saved: " + file.string());
  const std::string before = test::read_file(file);
  ASSERT_FALSE(before.empty());
  const std::optional<io::QuarrendIndex> index = f.app->project_index;
  f.app->project_mut()->set_height_at(6, 80.0f);
  f.app->after_external_edit(0, 0, 10, 10);

  // A folder that cannot be made: its parent is a file.
  const std::filesystem::path blocker = dir.path() / "plain";
  test::write_file(blocker, "not a folder");
  const std::filesystem::path nowhere = blocker / "sub.quarrend";
  for (const std::filesystem::path& target : {nowhere, file}) {
    SCOPED_TRACE(target.string());
    agent.answers.clear();
    if (target == file) {
      // The file itself is replaced by something a save cannot write through.
      const SaveWriter real = f.app->save_writer;
      f.app->save_writer = [](const SaveRequest& request, io::Progress&) -> Result<io::QuarrendIndex> {
        return Error::other("the disk is full").context("saving " + request.path.string());
      };
      agent.send("project_save");
      ASSERT_TRUE(f.frames_until([&] { return agent.answers.size() == 1; }));
      f.app->save_writer = real;
    } else {
      agent.send("project_save", path_args(target));
      ASSERT_TRUE(f.frames_until([&] { return agent.answers.size() == 1; }));
    }
    const std::string answer = test::reply_error(agent.answers[0].second);
    EXPECT_EQ(answer.rfind("Cannot save: ", 0), 0u) << answer;
    EXPECT_NE(answer.find(target.filename().string()), std::string::npos) << answer;
    EXPECT_TRUE(f.app->dirty);
    EXPECT_FALSE(f.app->dirty_regions.empty());
    EXPECT_EQ(f.app->project_path, file);
    EXPECT_EQ(f.app->project_index.has_value(), index.has_value());
    EXPECT_FALSE(f.app->message.has_value()) << "the agent is told; no window message opens";
    EXPECT_FALSE(f.app->jobs.save.has_value());
    EXPECT_FALSE(f.app->agent_calls.editing.has_value());
    EXPECT_TRUE(test::read_file(file) == before) << "the old file is as it was";
  }
  EXPECT_FALSE(std::filesystem::exists(nowhere));
}

}  // namespace project_save_job
}  // namespace
}  // namespace quarrend::app
