// The jobs the user starts from the window that read a share of the map (the colour-map and
// heightmap exports, the erosion) make the agent's edits wait as its own jobs do: the agent's job
// list names them, and its cancel says they cannot be stopped rather than that nothing runs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "support/agent_replies.hpp"
#include "support/door_fixture.hpp"

namespace quarrend::app {
namespace {
namespace window_jobs {

using core::json::Value;

TEST(WindowJobs, TheWindowsExportsAndErosionAreListedAsStartedByTheWindow) {
  struct Case {
    const char* job;
    bool with_progress;
  };
  const Case cases[] = {{"export_colormap", true}, {"export_heightmap", false}, {"tool_erosion", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.job);
    test::DoorFixture f;
    auto release = std::make_shared<std::atomic<bool>>(false);
    const auto wait = [release] {
      while (!release->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    const std::string job = c.job;
    if (job == "export_colormap") {
      ColormapExportJob running;
      running.project = f.ctx.project;
      running.tiles_done = 2;
      running.tiles_total = 8;
      f.ctx.jobs.colormap = std::move(running);
    } else if (job == "export_heightmap") {
      f.ctx.jobs.heightmap_export = HeightmapExportJob{
          Job<std::pair<float, float>>::start([wait](io::Progress&) -> Result<std::pair<float, float>> {
            wait();
            return std::pair{0.0f, 1.0f};
          }),
          "out.png", "."};
    } else {
      f.ctx.jobs.erosion = ErosionJob{
          Job<std::shared_ptr<core::UndoDiff>>::start([wait](io::Progress& p) -> Result<std::shared_ptr<core::UndoDiff>> {
            p.start(8);
            p.done.store(3);
            wait();
            return std::shared_ptr<core::UndoDiff>();
          }),
          nullptr, f.ctx.project};
      while (f.ctx.jobs.erosion->job.progress().done.load() != 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    const Value status = test::reply_json(f.run("job_status"));
    const core::json::Array& jobs = status.as_object().find("jobs")->as_array();
    ASSERT_EQ(jobs.size(), 1u);
    const core::json::Object& row = jobs[0].as_object();
    EXPECT_EQ(row.find("job")->as_string(), c.job);
    EXPECT_EQ(row.find("started_by")->as_string(), "window");
    EXPECT_FALSE(row.find("cancellable")->as_bool());
    if (c.with_progress) {
      EXPECT_EQ(row.find("progress")->as_object().find("total")->as_u64(), 8u);
    }
    EXPECT_EQ(test::reply_error(f.run("job_cancel")),
              "The running job cannot be cancelled: only a script run can; the others end on their own.");

    release->store(true);
    f.ctx.jobs.colormap.reset();
    if (f.ctx.jobs.heightmap_export) ASSERT_TRUE(f.ctx.jobs.heightmap_export->job.wait_for(std::chrono::seconds(20)));
    f.ctx.jobs.heightmap_export.reset();
    if (f.ctx.jobs.erosion) ASSERT_TRUE(f.ctx.jobs.erosion->job.wait_for(std::chrono::seconds(20)));
    f.ctx.jobs.erosion.reset();
    EXPECT_TRUE(test::reply_json(f.run("job_status")).as_object().find("jobs")->as_array().empty());
  }
}

}  // namespace window_jobs
}  // namespace
}  // namespace quarrend::app
