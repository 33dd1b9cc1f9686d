#include <gtest/gtest.h>

#include "core/project/generated_project.hpp"
#include "support/app_fixture.hpp"
#include "support/project_compare.hpp"

namespace quarrend::app {
namespace {

std::shared_ptr<core::TerrainProject> copy_of(const core::TerrainProject& p) {
  auto c = p.clone();
  EXPECT_TRUE(c);
  return std::make_shared<core::TerrainProject>(std::move(c).value());
}

// Raises a 10 × 4 block of cells starting at (600, 1000) in a copy.
std::shared_ptr<core::TerrainProject> raised_copy(const core::TerrainProject& p) {
  auto c = copy_of(p);
  for (uint64_t z = 1000; z < 1004; ++z) {
    for (uint64_t x = 600; x < 610; ++x) c->set_height_at(x + z * c->width, c->height_at(x + z * c->width) + 5.0f);
  }
  return c;
}

struct Replies {
  std::vector<McpReply> got;
  McpReplySender sender() {
    return [this](McpReply r) { got.push_back(std::move(r)); };
  }
};

void start_bake(QuarrendApp& app, std::function<Result<BakeOutput>(io::Progress&)> work, std::vector<uint32_t> sinks) {
  BakeJob job;
  job.sink_ids = std::move(sinks);
  job.started_from = app.project;
  job.job = Job<BakeOutput>::start(std::move(work));
  app.jobs.bake = std::move(job);
}

TEST(JobSteps, RunningJobShowsItsProgressWithATotalOfAtLeastOne) {
  test::AppFixture f;
  auto release = std::make_shared<std::atomic<bool>>(false);
  start_bake(*f.app, [release](io::Progress&) -> Result<BakeOutput> {
    while (!*release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return BakeOutput{};
  }, {});
  f.frame();
  EXPECT_EQ(f.app->status_progress_total, 1u);
  EXPECT_EQ(f.app->status_progress_label, "Applying nodes to the map…");
  EXPECT_GE(f.host.repaints, 1);
  *release = true;
  while (!f.app->jobs.bake->job.finished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The frame that ends the job drew the status bar before it did: it asks for one more frame,
  // in which the outcome shows, and that frame asks for none.
  f.host.repaints = 0;
  f.frame();
  EXPECT_FALSE(f.app->jobs.bake.has_value());
  EXPECT_EQ(f.app->status_progress_total, 0u);
  EXPECT_EQ(f.app->status, "Nothing to apply");
  EXPECT_GE(f.host.repaints, 1);
  f.host.repaints = 0;
  f.frame();
  EXPECT_EQ(f.host.repaints, 0);
}

TEST(JobSteps, BakeAdoptsTheCopyWithOneUndoStepAndMarksTheArea) {
  test::AppFixture f;
  Replies replies;
  f.app->agent_calls.job = McpJobWait{std::nullopt, replies.sender(), McpJob::NodeBake, "nodes_bake"};
  core::Node sink;
  sink.id = 4;
  f.app->node_graph.nodes.push_back(sink);
  auto baked = raised_copy(*f.app->project);
  // The difference owns its packed tiles, so the job takes it from a shared holder.
  auto diff = std::make_shared<std::optional<core::UndoDiff>>(core::UndoDiff::compute(*f.app->project, *baked));
  ASSERT_TRUE(*diff);
  start_bake(*f.app, [baked, diff](io::Progress& p) -> Result<BakeOutput> {
    p.start(2);
    return BakeOutput{baked, true, std::move(*diff)};
  }, {4});
  const uint64_t revision = f.app->project_revision;
  f.app->renderer.dirty_rect.reset();  // only the bake's rectangle counts below
  ASSERT_TRUE(f.frames_until([&] { return !f.app->jobs.bake.has_value(); }));
  EXPECT_EQ(f.app->project.get(), baked.get());
  EXPECT_EQ(f.app->undo.undo_count(), 1u);
  EXPECT_TRUE(f.app->dirty);
  EXPECT_EQ(f.app->project_revision, revision + 1);
  EXPECT_EQ(f.app->renderer.dirty_rect, (render::CellRect{600, 1000, 609, 1003}));
  EXPECT_TRUE(f.app->renderer.dirty_pages.contains(render::PageKey{0, 0}));
  EXPECT_EQ(f.app->dirty_regions, (std::set<std::pair<int64_t, int64_t>>{{1, 1}}));
  EXPECT_TRUE(f.app->node_graph.nodes[0].disabled);
  EXPECT_EQ(f.app->nodes_ui.baked_sinks.at(*f.app->undo.last_id()), (std::vector<uint32_t>{4}));
  EXPECT_EQ(f.app->status, "Node graph applied to the map");
  ASSERT_EQ(replies.got.size(), 1u);
  const auto& items = std::get<std::vector<core::json::Value>>(replies.got[0]);
  EXPECT_EQ(items[0].as_object().find("text")->as_string(),
            "Graph applied to the terrain: cells 600..609 × 1000..1003. Applied sinks are now disabled: [4].");
  EXPECT_FALSE(f.app->agent_calls.job.has_value());
}

TEST(JobSteps, BakeThatChangedNothingOrPanickedLeavesEverything) {
  for (bool panic : {false, true}) {
    test::AppFixture f;
    const auto* before = f.app->project.get();
    start_bake(*f.app, [panic](io::Progress&) -> Result<BakeOutput> {
      if (panic) throw std::bad_alloc();
      return BakeOutput{};
    }, {});
    ASSERT_TRUE(f.frames_until([&] { return !f.app->jobs.bake.has_value(); }));
    EXPECT_EQ(f.app->project.get(), before);
    EXPECT_TRUE(f.app->undo.empty());
    EXPECT_FALSE(f.app->dirty);
    // A worker that died is a failure, not a graph that changed nothing.
    EXPECT_EQ(f.app->status, panic ? "Applying the graph failed: worker panicked" : "Nothing to apply");
  }
}

TEST(JobSteps, BakeRefusalShowsItsMessage) {
  test::AppFixture f;
  start_bake(*f.app, [](io::Progress&) -> Result<BakeOutput> {
    return Error(ErrorKind::OutOfMemory, "Not enough memory to apply the graph");
  }, {});
  ASSERT_TRUE(f.frames_until([&] { return !f.app->jobs.bake.has_value(); }));
  EXPECT_EQ(f.app->status, "Not enough memory to apply the graph");
}

TEST(JobSteps, ResultForAProjectReplacedMeanwhileIsDropped) {
  test::AppFixture f;
  auto baked = raised_copy(*f.app->project);
  start_bake(*f.app, [baked](io::Progress&) -> Result<BakeOutput> { return BakeOutput{baked, true, std::nullopt}; }, {});
  auto other = core::TerrainProject::new_flat(16, 16);
  f.app->replace_project(std::make_shared<core::TerrainProject>(std::move(other).value()));
  ASSERT_TRUE(f.frames_until([&] { return !f.app->jobs.bake.has_value(); }));
  EXPECT_EQ(f.app->project->width, 16u);
  EXPECT_FALSE(f.app->dirty);
  EXPECT_EQ(f.app->status, "Nothing to apply");
}

TEST(JobSteps, ErosionWritesTheDifferenceOfItsStartIntoTheMap) {
  test::AppFixture f;
  const core::TerrainProject* started = f.app->project.get();
  auto eroded = raised_copy(*started);
  auto diff = std::make_shared<core::UndoDiff>(core::UndoDiff::compute(*started, *eroded).value());
  ErosionJob job;
  job.started_from = f.app->project;
  job.job = Job<std::shared_ptr<core::UndoDiff>>::start(
      [diff](io::Progress&) -> Result<std::shared_ptr<core::UndoDiff>> { return diff; });
  diff.reset();
  f.app->jobs.erosion = std::move(job);
  ASSERT_TRUE(f.frames_until([&] { return !f.app->jobs.erosion.has_value() && !f.app->jobs.map_write.has_value(); }));
  EXPECT_EQ(f.app->project.get(), started);
  test::expect_same_project(*f.app->project, *eroded);
  EXPECT_EQ(f.app->undo.undo_count(), 1u);
  EXPECT_EQ(core::patch_rect(f.app->undo.newest()->patch), (core::CellRect{600, 1000, 609, 1003}));
  EXPECT_EQ(f.app->status, "Erosion applied");
}

TEST(JobSteps, ACancelledErosionSaysSoAndANoChangeOneHasNothingToApply) {
  struct Case {
    const char* name;
    bool cancelled;
    const char* status;
  };
  for (const Case& c : {Case{"cancelled", true, "Erosion cancelled"}, Case{"no change", false, "Nothing to apply"}}) {
    test::AppFixture f;
    const auto before = f.app->project;
    ErosionJob job;
    job.started_from = f.app->project;
    job.cancel->store(c.cancelled);
    // The simulation gives nothing back, as it does once it reads the cancel flag.
    job.job = Job<std::shared_ptr<core::UndoDiff>>::start(
        [](io::Progress&) -> Result<std::shared_ptr<core::UndoDiff>> { return nullptr; });
    f.app->jobs.erosion = std::move(job);
    ASSERT_TRUE(f.frames_until([&] { return !f.app->jobs.erosion.has_value(); })) << c.name;
    EXPECT_EQ(f.app->project, before) << c.name;
    EXPECT_EQ(f.app->undo.undo_count(), 0u) << c.name;
    EXPECT_EQ(f.app->status, c.status) << c.name;
  }
}

TEST(JobSteps, JobsFinishingTogetherCompleteInSlotOrder) {
  test::AppFixture f;
  SaveJob save;
  save.path = f.data.path() / "order.quarrend";
  save.job = Job<io::QuarrendIndex>::start([](io::Progress&) -> Result<io::QuarrendIndex> {
    return Error::other("refused");
  });
  f.app->jobs.save = std::move(save);
  start_bake(*f.app, [](io::Progress&) -> Result<BakeOutput> { return BakeOutput{}; }, {});
  while (!f.app->jobs.save->job.finished() || !f.app->jobs.bake->job.finished()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  f.app->set_status("before");
  f.frame();
  EXPECT_FALSE(f.app->jobs.save.has_value());
  EXPECT_FALSE(f.app->jobs.bake.has_value());
  ASSERT_TRUE(f.app->message.has_value());
  EXPECT_EQ(f.app->message->title, "Save failed");
  EXPECT_EQ(f.app->message->body, "An error occurred while saving:\n\nrefused");
  EXPECT_EQ(f.app->status, "Nothing to apply");
}

TEST(JobSteps, CallWaitingForAnExportIsNotAnsweredByABake) {
  test::AppFixture f;
  Replies replies;
  f.app->agent_calls.job = McpJobWait{std::nullopt, replies.sender(), McpJob::Export, "export_world"};
  start_bake(*f.app, [](io::Progress&) -> Result<BakeOutput> { return BakeOutput{}; }, {});
  ASSERT_TRUE(f.frames_until([&] { return !f.app->jobs.bake.has_value(); }));
  EXPECT_TRUE(replies.got.empty());
  ASSERT_TRUE(f.app->agent_calls.job.has_value());
  EXPECT_EQ(f.app->agent_calls.job->kind, McpJob::Export);
}

void start_world(QuarrendApp& app, uint8_t kind, std::function<Result<std::shared_ptr<core::TerrainProject>>(io::Progress&)> work) {
  WorldJob job;
  job.kind = kind;
  if (kind != kWorldJobNewProject) job.started_from = app.project;
  job.job = Job<std::shared_ptr<core::TerrainProject>>::start(std::move(work));
  app.jobs.world = std::move(job);
}

TEST(JobSteps, WorldJobOutcomes) {
  struct Case {
    uint8_t kind;
    int outcome;  // 0 a project, 1 an error, 2 a panic
    const char* running;
    const char* status;
  };
  const Case cases[] = {
      {kWorldJobNewProject, 0, "Creating world…", "New project created"},
      {1, 0, "Editing world…", "World edited"},
      {0, 0, "Editing world…", "World edited"},
      {kWorldJobNewProject, 1, "Creating world…", "World processing failed: creating: no room"},
      {1, 2, "Editing world…", "World processing failed: an internal error occurred"},
  };
  for (const Case& c : cases) {
    test::AppFixture f;
    f.app->project_path = f.data.path() / "old.quarrend";
    f.app->project_index = io::QuarrendIndex{};
    f.app->dirty_regions = {{0, 0}};
    const auto before = f.app->project;
    auto made = std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(512, 256).value());
    auto release = std::make_shared<std::atomic<bool>>(false);
    start_world(*f.app, c.kind, [&c, made, release](io::Progress&) -> Result<std::shared_ptr<core::TerrainProject>> {
      while (!*release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (c.outcome == 1) return Error::other("no room").context("creating");
      if (c.outcome == 2) throw std::bad_alloc();
      return made;
    });
    f.frame();
    EXPECT_EQ(f.app->status_progress_label, c.running);
    *release = true;
    ASSERT_TRUE(f.frames_until([&] { return !f.app->jobs.world.has_value(); }));
    EXPECT_EQ(f.app->status, c.status) << int(c.kind);
    if (c.outcome != 0) {
      EXPECT_EQ(f.app->project, before) << "the previous project stays open";
      continue;
    }
    EXPECT_EQ(f.app->project, made);
    const bool geometry = c.kind == kWorldJobNewProject || (c.kind & 1);
    EXPECT_EQ(f.app->project_index.has_value(), !geometry) << int(c.kind);
    EXPECT_EQ(f.app->dirty_regions.empty(), geometry) << int(c.kind);
    EXPECT_EQ(f.app->project_path.has_value(), c.kind != kWorldJobNewProject);
    EXPECT_EQ(f.app->dirty, c.kind != kWorldJobNewProject) << "an edit is unsaved; a new project is clean";
    if (geometry) {
      EXPECT_FLOAT_EQ(f.app->orbit_camera.target[0], 256.0f);
    }
  }
}

// A file's map whose pages the views cannot hold within their share of the memory budget (8,192
// pages in one row: 2^32 cells, the most a project has) is dropped with the memory message when its
// load ends, before the views make anything for it; with room it opens.
TEST(JobSteps, ALoadedMapTheViewsCannotShowIsDroppedWithTheMemoryMessage) {
  constexpr uint64_t kWidth = uint64_t{1} << 23, kDepth = 512;
  struct Case {
    core::planes::MemFigures memory;
    bool opens;
  };
  for (const Case& c :
       {Case{{uint64_t{1} << 30, uint64_t{500} << 20}, false}, Case{{uint64_t{16} << 30, uint64_t{8} << 30}, true}}) {
    test::AppFixture f;
    f.services->ram = c.memory;
    const auto before = f.app->project;
    LoadJob job;
    job.path = f.data.path() / "long.quarrend";
    job.display_name = "long.quarrend";
    job.job = Job<io::LoadedProject>::start([](io::Progress&) -> Result<io::LoadedProject> {
      QRN_TRY(core::NewProject made, core::TerrainProject::new_flat_auto(kWidth, kDepth, uint64_t{64} << 20));
      return io::LoadedProject{std::move(made.project), {}, {}};
    });
    f.app->jobs.load = std::move(job);
    ASSERT_TRUE(f.frames_until([&] { return !f.app->jobs.load.has_value(); }));
    if (c.opens) {
      EXPECT_EQ(f.app->project->width, kWidth);
      continue;
    }
    EXPECT_EQ(f.app->project, before) << "the project on screen stays";
    EXPECT_FALSE(f.app->project_path.has_value());
    ASSERT_TRUE(f.app->message.has_value());
    EXPECT_EQ(f.app->message->title, f.app->locale.get("dialog.ram_low_title").str());
    EXPECT_EQ(f.app->message->body, f.app->locale.get("dialog.ram_low_body").str());
  }
}

TEST(JobSteps, WorldEditOfAProjectReplacedMeanwhileIsDropped) {
  test::AppFixture f;
  auto edited = copy_of(*f.app->project);
  start_world(*f.app, 1, [edited](io::Progress&) -> Result<std::shared_ptr<core::TerrainProject>> { return edited; });
  f.app->replace_project(std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(16, 16).value()));
  ASSERT_TRUE(f.frames_until([&] { return !f.app->jobs.world.has_value(); }));
  EXPECT_EQ(f.app->project->width, 16u);
  EXPECT_FALSE(f.app->dirty);
}

}  // namespace
}  // namespace quarrend::app
