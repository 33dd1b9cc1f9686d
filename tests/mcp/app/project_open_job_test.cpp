// A big project file opened by the agent is read on a worker as the agent's editing job: the call
// is answered when the file is in place, the map on screen held and unchanged until then, and a
// read that fails, or a file another editor took meanwhile, leaves everything as it was. Small
// files stay in the call.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "io/project_file/paged_load.hpp"
#include "io/project_file/project_save.hpp"
#include "support/agent_replies.hpp"
#include "support/door_fixture.hpp"
#include "support/fake_agent.hpp"
#include "support/app_fixture.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::app {
namespace {
namespace project_open_job {

using core::json::Value;

// 9000 × 8 cells: 18 regions in a row, few cells, so the file is big in tiles and quick to write.
constexpr uint64_t kWidth = 9000;
constexpr uint64_t kDepth = 8;

std::filesystem::path saved_map(const std::filesystem::path& path, uint64_t width, uint64_t depth, float level) {
  Result<core::TerrainProject> made = core::TerrainProject::new_flat(width, depth);
  EXPECT_TRUE(made.has_value());
  for (uint64_t i = 0; i < made->cells(); ++i) made->set_height_at(i, level);
  EXPECT_TRUE(io::save_project_atomic_with_progress(path, *made, nullptr, std::nullopt).has_value());
  return path;
}

Value open_args(const std::filesystem::path& path) {
  return test::json_args(R"({"path": ")" + path.string() + R"("})");
}

// A loader that reads the file as the window does once `release` is set (or ten seconds have
// passed, so that a read made in the call fails the test rather than hangs it), so a test can look
// at the application while the read is under way.
struct GatedLoader {
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  ProjectLoader loader() const {
    return [gate = gate](const std::filesystem::path& path, io::Progress* progress) {
      (void)gate.wait_for(std::chrono::seconds(10));
      return io::open_project(path, progress);
    };
  }
};

void wait_for_worker(test::DoorFixture& f) {
  while (!f.agent_calls.editing->finished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(ProjectOpenJob, ABigFileIsReadOnAWorkerAndTakesThePlaceOfTheMapOnlyAtTheEnd) {
  test::TempDir dir;
  const std::filesystem::path file = saved_map(dir.path() / "wide.quarrend", kWidth, kDepth, 77.0f);
  test::DoorFixture f;
  GatedLoader gated;
  f.project_loader = gated.loader();
  const core::TerrainProject* before = f.ctx.project.get();
  f.ctx.project_path = dir.path() / "current.quarrend";
  f.ctx.dirty = true;

  const McpOutcome started = f.call("project_open", open_args(file));
  const auto* deferred = std::get_if<McpDeferred>(&started);
  ASSERT_NE(deferred, nullptr);
  EXPECT_EQ(deferred->kind, McpJob::ProjectOpen);
  // While the file is read, the document is the one on screen, held against edits; reading calls
  // are answered and name the job.
  EXPECT_EQ(f.ctx.project.get(), before);
  EXPECT_EQ(f.ctx.project_path, dir.path() / "current.quarrend");
  EXPECT_TRUE(f.ctx.dirty);
  EXPECT_TRUE(f.calls.empty()) << f.calls.front();
  EXPECT_EQ(f.ctx.project_mut(), nullptr);
  const Value stroke = test::json_args(R"({"mode": "raise", "radius": 4, "path": [{"x": 10, "z": 4}]})");
  EXPECT_EQ(test::reply_error(f.run("tool_sculpt", stroke)), std::string(kRetryText));
  const Value status = test::reply_json(f.run("job_status"));
  ASSERT_TRUE(status.is_object());
  const Value* jobs = status.as_object().find("jobs");
  ASSERT_TRUE(jobs && jobs->is_array() && !jobs->as_array().empty());
  EXPECT_EQ(jobs->as_array().front().as_object().find("job")->as_string(), "project_open");
  EXPECT_TRUE(jobs->as_array().front().as_object().find("progress")->is_object()) << "the read counts its steps";
  // A second open meanwhile is asked to wait: the dispatcher runs it after this one.
  EXPECT_EQ(test::reply_error(f.run("project_open", open_args(file))), std::string(kRetryText));
  f.calls.clear();  // the stroke dropped a float first, as every edit does

  gated.release.set_value();
  wait_for_worker(f);
  EXPECT_EQ(f.ctx.project.get(), before) << "read, not yet in place";
  EXPECT_EQ(test::reply_text(f.finish_editing()),
            "Project opened: " + file.string() + " (9000 × 8 blocks).");
  ASSERT_NE(f.ctx.project.get(), before);
  EXPECT_EQ(f.ctx.project->width, kWidth);
  EXPECT_EQ(f.ctx.project->depth, kDepth);
  EXPECT_EQ(f.ctx.project->height_at(kWidth * kDepth - 1), 77.0f);
  EXPECT_EQ(f.ctx.project_path, file);
  EXPECT_EQ(f.calls, (std::vector<std::string>{"apply_load_result"}));
  EXPECT_NE(f.ctx.project_mut(), nullptr) << "the job let go of its hold";
}

TEST(ProjectOpenJob, AReadThatFailsOrAFileTakenMeanwhileLeavesTheMapAsItWas) {
  struct Case {
    const char* name;
    bool truncate;    // the file ends after its header: the read fails
    bool taken;       // another editor locks the file while it is read
    const char* starts;
  };
  const Case cases[] = {
      {"truncated", true, false, "Cannot load: "},
      {"taken meanwhile", false, true, "The project is open in another editor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::filesystem::path file = saved_map(dir.path() / "wide.quarrend", kWidth, kDepth, 77.0f);
    if (c.truncate) std::filesystem::resize_file(file, 200);
    test::DoorFixture f;
    GatedLoader gated;
    f.project_loader = gated.loader();
    const core::TerrainProject* before = f.ctx.project.get();
    f.ctx.project_path = dir.path() / "current.quarrend";
    f.ctx.dirty = true;
    f.ctx.undo.clear();

    ASSERT_TRUE(std::holds_alternative<McpDeferred>(f.call("project_open", open_args(file))));
    if (c.taken) test::write_file(dir.path() / "wide.quarrend.lock", "1700000000");
    gated.release.set_value();
    wait_for_worker(f);
    const std::string answer = test::reply_error(f.finish_editing());
    EXPECT_EQ(answer.rfind(c.starts, 0), 0u) << answer;
    EXPECT_EQ(f.ctx.project.get(), before);
    EXPECT_EQ(f.ctx.project_path, dir.path() / "current.quarrend");
    EXPECT_TRUE(f.ctx.dirty);
    EXPECT_TRUE(f.calls.empty()) << "no lock released or made, nothing adopted";
    EXPECT_NE(f.ctx.project_mut(), nullptr) << "the map is free for edits again";
    if (c.taken) EXPECT_EQ(test::read_file(dir.path() / "wide.quarrend.lock"), "1700000000");
  }
}

// Through the frames, as the agent's calls come: the open's answer waits for the read while the
// frames go on and the reading calls are answered, and a second open behind it runs once the
// first is in place.
TEST(ProjectOpenJob, FramesGoOnDuringTheReadAndASecondOpenRunsAfterTheFirst) {
  test::TempDir dir;
  const std::filesystem::path wide = saved_map(dir.path() / "wide.quarrend", kWidth, kDepth, 77.0f);
  const std::filesystem::path small = saved_map(dir.path() / "small.quarrend", 32, 16, 70.0f);
  test::AppFixture f;
  f.frame();
  GatedLoader gated;
  f.app->project_loader = gated.loader();
  test::FakeAgent agent(*f.app, {});
  agent.send("project_open", open_args(wide));
  agent.send("job_status");
  agent.send("project_open", open_args(small));
  const core::TerrainProject* before = f.app->project.get();

  ASSERT_TRUE(f.frames_until([&] { return !agent.answers.empty(); }));
  ASSERT_EQ(agent.answers.size(), 1u);
  EXPECT_EQ(agent.answers[0].first, "job_status");
  const std::string status = test::reply_text(agent.answers[0].second);
  EXPECT_NE(status.find("\"tool\": \"project_open\""), std::string::npos) << status;
  for (int i = 0; i < 5; ++i) f.frame();
  EXPECT_EQ(agent.answers.size(), 1u) << "neither open answered while the file is read";
  EXPECT_EQ(f.app->project.get(), before);

  gated.release.set_value();
  ASSERT_TRUE(f.frames_until([&] { return agent.answers.size() == 3; }));
  EXPECT_EQ(agent.answers[1].first, "project_open");
  EXPECT_EQ(test::reply_text(agent.answers[1].second), "Project opened: " + wide.string() + " (9000 × 8 blocks).");
  EXPECT_EQ(test::reply_text(agent.answers[2].second), "Project opened: " + small.string() + " (32 × 16 blocks).");
  EXPECT_EQ(f.app->project->width, 32u);
  EXPECT_EQ(f.app->project_path, small);
  EXPECT_FALSE(f.app->agent_calls.job.has_value());
  EXPECT_FALSE(f.app->agent_calls.editing.has_value());
}

}  // namespace project_open_job
}  // namespace
}  // namespace quarrend::app
