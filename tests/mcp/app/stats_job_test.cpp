// The map's statistics as the agent's reading job: the count holds a share of the project, so the
// map cannot change under it, and gives the document the call answered at once before; while such
// a job runs the frames go on, the calls that only read are answered and the others wait for its
// answer; a count asked for while another call waits for its job runs beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "core/store/backing.hpp"
#include "io/image/decode.hpp"
#include "core/store/plane_storage.hpp"
#include "core/store/residency.hpp"
#include "core/store/tile_store.hpp"
#include "support/agent_replies.hpp"
#include "support/app_fixture.hpp"
#include "support/door_fixture.hpp"
#include "support/fake_agent.hpp"
#include "support/height_sink.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::app {
namespace {

using Agent = test::FakeAgent;
using core::json::Value;

// Opened by the test; what waits on it polls.
struct Gate {
  std::shared_ptr<std::atomic<bool>> open = std::make_shared<std::atomic<bool>>(false);
  void wait() const {
    while (!open->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
};

// A paged map whose tiles are read from a stand-in of a project file only once the gate opens: a
// count of it stays running until the test lets it go on.
std::shared_ptr<core::TerrainProject> gated_map(const Gate& gate, uint64_t width, uint64_t depth) {
  auto p = std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(width, depth).value());
  auto stored = std::make_shared<std::map<uint64_t, std::vector<Bytes>>>();
  const uint64_t tiles_x = core::tiles_along(width);
  core::ProjectRegions regions;
  regions.read_region_blobs = [=](uint64_t t) -> Result<std::vector<Bytes>> {
    gate.wait();
    if (auto it = stored->find(t); it != stored->end()) return it->second;
    const auto [w, d] = core::tile_extent(width, depth, t % tiles_x, t / tiles_x);
    return core::Tile::blank(w, d).encode_dense_all();
  };
  regions.write_region_blobs = [=](uint64_t t, std::span<const Bytes> blobs) -> Status {
    (*stored)[t] = std::vector<Bytes>(blobs.begin(), blobs.end());
    return ok();
  };
  p->planes = core::PlaneStorage(
      core::TileStore::with_backing(width, depth, core::Backing::project(std::move(regions)), uint64_t{1} << 40, false));
  core::residency::testing::reset();
  return p;
}

TEST(StatsJob, TheCountHoldsTheMapUnchangedUntilItsAnswerWhichIsTheDocument) {
  test::DoorFixture f;
  f.ctx.project = std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(64, 64).value());
  const std::string before = test::reply_text(f.run("stats"));  // the same map held dense
  const Gate gate;
  f.ctx.project = gated_map(gate, 64, 64);

  const McpOutcome started = f.call("stats", Value(core::json::Object{}));
  const auto* deferred = std::get_if<McpDeferred>(&started);
  ASSERT_NE(deferred, nullptr);
  EXPECT_EQ(deferred->kind, McpJob::Stats);
  ASSERT_TRUE(f.agent_calls.reading.has_value());
  EXPECT_FALSE(f.agent_calls.reading->finished());
  // A second count waits for the first; an edit waits for the share to go.
  EXPECT_EQ(test::reply_error(f.run("stats")), std::string(kRetryText));
  EXPECT_EQ(f.ctx.project_mut(), nullptr);
  const Value stroke = test::json_args(R"({"mode": "raise", "radius": 4, "path": [{"x": 10, "z": 10}]})");
  EXPECT_EQ(test::reply_error(f.run("tool_sculpt", stroke)), std::string(kRetryText));

  gate.open->store(true);
  EXPECT_EQ(test::reply_text(f.finish_reading()), before);
  EXPECT_NE(f.ctx.project_mut(), nullptr);
  EXPECT_EQ(test::reply_error(f.run("tool_sculpt", stroke)), "<success>");
}

// A map preview is drawn by the same reading job on a device of its own: deferred, listed under its
// own tool's name, the map held unchanged, and its answer the picture the call made before.
TEST(StatsJob, AMapPreviewIsDrawnByTheReadingJobUnderItsOwnName) {
  test::DoorFixture f;
  f.ctx.project = std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(64, 64).value());
  const Value small = test::json_args(R"({"size": 64})");
  const app::McpReply before = f.run("render_preview", small);
  ASSERT_EQ(test::reply_error(before), "<success>");
  const Gate gate;
  f.ctx.project = gated_map(gate, 64, 64);

  const McpOutcome started = f.call("render_preview", small);
  const auto* deferred = std::get_if<McpDeferred>(&started);
  ASSERT_NE(deferred, nullptr);
  EXPECT_EQ(deferred->kind, McpJob::Preview);
  ASSERT_TRUE(f.agent_calls.reading.has_value());
  EXPECT_NE(test::reply_text(f.run("job_status")).find("\"render_preview\""), std::string::npos);
  EXPECT_EQ(test::reply_error(f.run("stats")), std::string(kRetryText));
  EXPECT_EQ(f.ctx.project_mut(), nullptr);

  gate.open->store(true);
  const app::McpReply drawn = f.finish_reading();
  EXPECT_EQ(test::reply_error(drawn), "<success>");
  EXPECT_EQ(drawn, before) << "the same text and picture";
  EXPECT_EQ(f.agent_calls.reading_kind, McpJob::Stats) << "the next job names itself";
  EXPECT_EQ(test::reply_text(f.run("job_status")).find("render_preview"), std::string::npos);
}

// A big map's heightmap is encoded and written by the reading job: deferred, listed, the map held,
// nothing written before the end; a write that fails is answered as the failure it is.
TEST(StatsJob, ABigMapsHeightmapIsWrittenByTheReadingJob) {
  test::TempDir folder;
  test::DoorFixture f;
  const Gate gate;
  f.ctx.project = gated_map(gate, 9000, 8);  // 18 tiles along
  const std::filesystem::path out = folder.path() / "h.png";
  const McpOutcome started = f.call("export_heightmap", test::json_args(R"({"path": ")" + out.string() + R"("})"));
  const auto* deferred = std::get_if<McpDeferred>(&started);
  ASSERT_NE(deferred, nullptr);
  EXPECT_EQ(deferred->kind, McpJob::HeightmapExport);
  EXPECT_NE(test::reply_text(f.run("job_status")).find("\"export_heightmap\""), std::string::npos);
  EXPECT_EQ(f.ctx.project_mut(), nullptr);
  EXPECT_FALSE(std::filesystem::exists(out));

  gate.open->store(true);
  const std::string text = test::reply_text(f.finish_reading());
  EXPECT_EQ(text.rfind("16-bit heightmap written: heights ", 0), 0u) << text;
  Result<core::image::Grey16Image> written = io::image::decode_grey16_file(out);
  ASSERT_TRUE(written.has_value()) << written.error().to_string();
  EXPECT_EQ(written->width, 9000u);
  EXPECT_EQ(written->height, 8u);

  // A folder where the file should go: the encoding is done, the write refused.
  std::filesystem::create_directory(folder.path() / "taken.png");
  const app::McpReply refused =
      f.run("export_heightmap", test::json_args(R"({"path": ")" + (folder.path() / "taken.png").string() + R"("})"));
  EXPECT_EQ(test::reply_error(refused).rfind("Cannot write: ", 0), 0u) << test::reply_error(refused);
}

// With "apply_nodes" the map's copy and the bake are the job's: the call returns while the copy
// still waits for the map's tiles, and the graph is the one the call saw, whatever it becomes after.
TEST(StatsJob, AppliedNodesAreBakedInTheJobFromTheGraphTheCallSaw) {
  test::DoorFixture f;
  const Gate gate;
  f.ctx.project = gated_map(gate, 64, 64);
  test::add_height_sink(f.ctx.node_graph);
  const Value apply_nodes = test::json_args(R"({"apply_nodes": true})");
  const McpOutcome started = f.call("stats", apply_nodes);
  ASSERT_TRUE(std::holds_alternative<McpDeferred>(started)) << "answered before the map could be read";
  ASSERT_TRUE(f.agent_calls.reading.has_value());
  EXPECT_FALSE(f.agent_calls.reading->finished());
  f.ctx.node_graph = core::NodeGraph{};

  gate.open->store(true);
  const Value counted = test::reply_json(f.finish_reading());
  EXPECT_TRUE(test::member(counted, "nodes_applied").as_bool());
  EXPECT_EQ(test::member(test::member(counted, "altitude"), "min").as_double(), 80.0);
  EXPECT_EQ(f.ctx.project->height_at(0), 64.0f) << "the project itself is not baked";
  EXPECT_FALSE(test::member(test::reply_json(f.run("stats", apply_nodes)), "nodes_applied").as_bool())
      << "no sink left in the graph";
}

// A stand-in for the count: a reading job that ends once the gate opens, started as the tool starts
// it, so that the calls' order around it can be followed frame by frame.
struct GatedCount {
  Gate gate;
  mcp::ScopedTool tool{"stats", [this](const AgentDoor& door, const Value&) -> McpOutcome {
                         if (door.agent_calls.reading) return mcp_busy();
                         door.agent_calls.reading = Job<McpReply>::start([g = gate](io::Progress&) -> Result<McpReply> {
                           g.wait();
                           return mcp_ok("counted");
                         });
                         return McpDeferred{McpJob::Stats, {}};
                       }};
};

std::vector<std::string> answered(const Agent& agent) {
  std::vector<std::string> names;
  for (const auto& a : agent.answers) names.push_back(a.first);
  return names;
}

TEST(StatsJob, TheFramesGoOnReadersAreAnsweredAndOtherCallsWaitForTheCountsAnswer) {
  test::AppFixture f;
  f.app->splash.show = false;
  GatedCount count;
  Agent agent(*f.app, {});
  for (const char* tool : {"stats", "overlay", "project_info", "job_status"}) agent.send(tool);

  for (int i = 0; i < 8; ++i) f.frame();
  ASSERT_TRUE(f.app->agent_calls.job.has_value());
  EXPECT_EQ(f.app->agent_calls.job->tool, "stats");
  // The window asks for frames to see the count end, and answers the readers meanwhile.
  EXPECT_NE(std::find(f.host.delayed.begin(), f.host.delayed.end(), std::chrono::milliseconds(15)), f.host.delayed.end());
  EXPECT_EQ(answered(agent), (std::vector<std::string>{"project_info", "job_status"}));
  const Value status = test::reply_json(agent.answers[1].second);
  EXPECT_EQ(status.as_object().find("waiting_call")->as_object().find("tool")->as_string(), "stats");
  const core::json::Array& jobs = status.as_object().find("jobs")->as_array();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].as_object().find("job")->as_string(), "stats");
  EXPECT_FALSE(jobs[0].as_object().find("cancellable")->as_bool());

  count.gate.open->store(true);
  ASSERT_TRUE(f.frames_until([&] { return agent.answers.size() == 4; }));
  EXPECT_EQ(answered(agent), (std::vector<std::string>{"project_info", "job_status", "stats", "overlay"}));
  EXPECT_EQ(test::reply_text(agent.answers[2].second), "counted");
  EXPECT_FALSE(f.app->agent_calls.reading.has_value());
  EXPECT_FALSE(f.app->agent_calls.job.has_value());
}

// While another call waits for its job, a count runs beside it and is answered when it ends; a
// second count waits for the first one's end; the waiting call keeps its place.
TEST(StatsJob, ACountAskedForDuringAnotherJobRunsBesideItAndASecondWaitsForTheFirst) {
  test::AppFixture f;
  f.app->splash.show = false;
  GatedCount count;
  Agent agent(*f.app, {"export_world"});
  agent.handler = [](const AgentContext&, const std::string&) -> McpOutcome { return McpDeferred{McpJob::Export, {}}; };
  for (const char* tool : {"export_world", "stats", "stats", "job_cancel"}) agent.send(tool);

  for (int i = 0; i < 8; ++i) f.frame();
  ASSERT_TRUE(f.app->agent_calls.job.has_value());
  EXPECT_EQ(f.app->agent_calls.job->kind, McpJob::Export);
  ASSERT_TRUE(f.app->agent_calls.beside.has_value());
  EXPECT_EQ(f.app->agent_calls.beside->tool, "stats");
  EXPECT_EQ(answered(agent), (std::vector<std::string>{"job_cancel"}));
  EXPECT_EQ(test::reply_error(agent.answers[0].second),
            "The running job cannot be cancelled: only a script run can; the others end on their own.");

  count.gate.open->store(true);
  ASSERT_TRUE(f.frames_until([&] { return agent.answers.size() == 3; }));
  EXPECT_EQ(answered(agent), (std::vector<std::string>{"job_cancel", "stats", "stats"}));
  EXPECT_FALSE(f.app->agent_calls.beside.has_value());
  ASSERT_TRUE(f.app->agent_calls.job.has_value());
  f.app->mcp_job_done(McpJob::Export, mcp_ok("exported"));
  EXPECT_EQ(answered(agent), (std::vector<std::string>{"job_cancel", "stats", "stats", "export_world"}));
}

}  // namespace
}  // namespace quarrend::app
