// The live preview's frame step on a fake clock (the worker replaced by a recorder, so results
// arrive when the test says), and the worker body over the real evaluator.
#include "app/panels/nodes_panel/running/preview_worker.hpp"

#include <gtest/gtest.h>

#include "app/panels/nodes_panel/running/preview.hpp"
#include "support/context_fixture.hpp"

namespace quarrend::app::nodes_panel {
namespace {

using namespace std::chrono_literals;

uint32_t add(core::NodeGraph& g, core::NodeKind k) {
  core::Node n;
  n.kind = std::move(k);
  return g.add_node_copy(n, {0, 0}).value();
}
void wire(core::NodeGraph& g, uint32_t from, uint32_t to, uint8_t to_port = 0) {
  g.connections.push_back(core::Connection{from, 0, to, to_port});
}

std::shared_ptr<core::TerrainProject> ramp(uint64_t w, uint64_t d) {
  auto p = std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(w, d).value());
  p->materials.resize(2);
  for (uint64_t z = 0; z < d; ++z) {
    for (uint64_t x = 0; x < w; ++x) p->set_height_at(x + w * z, static_cast<float>(4 * x));
  }
  return p;
}

// The step driven by hand: runs are recorded, not started.
struct StepFixture {
  test::ContextFixture f;
  NodesUiState ui;
  NodePreviewState state;
  std::vector<std::string> retired;
  std::optional<render::UiTexture> map_overlay;
  std::vector<std::pair<PreviewRun, std::shared_ptr<PreviewChannel>>> runs;
  platform::TimePoint now{};
  int dirty_marks = 0;
  bool live = true;
  uint32_t preview = 0, constant = 0;

  StepFixture() {
    f.ctx.replace_project(ramp(64, 48));
    core::NodeGraph& g = f.ctx.node_graph;
    const uint32_t height = add(g, core::kinds::HeightInput{});
    preview = add(g, core::kinds::Preview{});
    wire(g, height, preview);
    constant = add(g, core::kinds::Constant{0.25f});
    state.start_worker = [this](PreviewRun run, std::shared_ptr<PreviewChannel> ch, std::function<void()>) {
      runs.emplace_back(std::move(run), std::move(ch));
      return true;
    };
  }
  void step() {
    NodePreviewDeps d{.ctx = f.ctx,
                      .ui = ui,
                      .state = state,
                      .live_preview = live,
                      .now = now,
                      .textures = &f.gui.textures(),
                      .retired = retired,
                      .map_overlay = map_overlay,
                      .mark_all_dirty = [this] { ++dirty_marks; },
                      .request_repaint = [] {},
                      .request_repaint_after = [](std::chrono::milliseconds) {}};
    step_node_preview(d);
  }
  void edit_constant(float v) {
    for (core::Node& n : f.ctx.node_graph.nodes) {
      if (n.id == constant) n.kind = core::kinds::Constant{v};
    }
    f.ctx.node_inputs_changed = true;
  }
  // Runs the recorded run `i` for real and hands its result over.
  void finish(size_t i) { deliver(i, run_node_preview(std::move(runs[i].first))); }
  // Hands `r` over as the result of the recorded run `i`.
  void deliver(size_t i, NodePreviewResult r) {
    std::lock_guard lock(runs[i].second->mutex);
    runs[i].second->result = std::move(r);
  }
  // A change, the quiet time, and the run it starts.
  void start_run() {
    f.ctx.node_inputs_changed = true;
    step();
    now += 150ms;
    step();
  }
};

core::image::Rgba8Image picture(uint8_t grey) { return core::image::Rgba8Image{2, 2, std::vector<uint8_t>(16, grey)}; }

TEST(NodePreviewStep, BurstOfEditsStartsOneRunAfterTheQuietTime) {
  StepFixture s;
  s.f.ctx.node_inputs_changed = true;
  s.step();
  EXPECT_EQ(s.state.generation, 1u);
  s.now += 100ms;
  s.edit_constant(0.5f);
  s.f.ctx.node_graph.connections.push_back({s.constant, 0, s.preview, 0});  // the key must change
  s.f.ctx.node_graph.connections.erase(s.f.ctx.node_graph.connections.begin());
  s.step();
  EXPECT_EQ(s.state.generation, 2u);
  s.now += 149ms;
  s.step();
  EXPECT_TRUE(s.runs.empty());
  s.now += 1ms;
  s.step();
  ASSERT_EQ(s.runs.size(), 1u);
  EXPECT_EQ(s.runs[0].first.generation, 2u);
  EXPECT_EQ(s.runs[0].first.step, 4u);
  EXPECT_EQ(s.runs[0].first.grid_w, 16u);
  EXPECT_EQ(s.runs[0].first.grid_h, 12u);
}

TEST(NodePreviewStep, UnchangedKeyStartsNothingAndTheLiveSwitchChangesIt) {
  StepFixture s;
  s.f.ctx.node_inputs_changed = true;
  s.step();
  s.f.ctx.node_inputs_changed = true;  // nothing the previews show changed
  s.step();
  EXPECT_EQ(s.state.generation, 1u);
  s.live = false;
  s.f.ctx.node_inputs_changed = true;
  s.step();
  EXPECT_EQ(s.state.generation, 2u);
}

TEST(NodePreviewStep, EditDuringARunCancelsItAndKeepsOnlyItsCache) {
  StepFixture s;
  s.f.ctx.node_inputs_changed = true;
  s.step();
  s.now += 150ms;
  s.step();
  ASSERT_EQ(s.runs.size(), 1u);
  std::shared_ptr<std::atomic<bool>> cancel = s.runs[0].first.cancel;
  s.now += 10ms;
  s.live = false;
  s.f.ctx.node_inputs_changed = true;
  s.step();
  EXPECT_TRUE(cancel->load());
  s.now += 500ms;
  s.step();
  EXPECT_EQ(s.runs.size(), 1u);  // waits for the running job's result
  s.finish(0);
  s.step();  // the stale result: its cache adopted, nothing shown; the new run starts
  EXPECT_TRUE(s.ui.preview_textures.empty());
  ASSERT_EQ(s.runs.size(), 2u);
  EXPECT_EQ(s.runs[1].first.generation, 2u);
}

TEST(NodePreviewStep, AdoptionShowsPicturesOverlayAndPreviewProject) {
  StepFixture s;
  core::NodeGraph& g = s.f.ctx.node_graph;
  const uint32_t alt = add(g, core::kinds::Altitude{64, 128});
  const uint32_t sink = add(g, core::kinds::ApplyMaterial{1});
  wire(g, alt, sink);
  s.f.ctx.node_inputs_changed = true;
  s.step();
  s.now += 150ms;
  s.step();
  ASSERT_EQ(s.runs.size(), 1u);
  s.now += 500ms;
  s.step();  // running past 400 ms: the status bar shows it
  EXPECT_EQ(s.f.ctx.status_progress_label, "Computing preview…");
  EXPECT_GE(s.f.ctx.status_progress_total, 1u);
  s.finish(0);
  s.step();
  EXPECT_EQ(s.ui.preview_textures.at(s.preview), "fp_" + std::to_string(s.preview));
  EXPECT_TRUE(s.ui.field_stats.contains(s.preview));
  ASSERT_TRUE(s.map_overlay.has_value());
  ASSERT_TRUE(s.f.ctx.preview_project);
  EXPECT_EQ(s.f.ctx.preview_project->surface_at(20), 1);
  EXPECT_EQ(s.f.ctx.project->surface_at(20), 0);
  EXPECT_EQ(s.dirty_marks, 1);
  s.step();
  EXPECT_EQ(s.f.ctx.status_progress_total, 0u);  // the bar hidden once no run is left

  // Live preview off: the next result has neither, and the views go back to the project.
  s.live = false;
  s.f.ctx.node_inputs_changed = true;
  s.step();
  s.now += 150ms;
  s.step();
  ASSERT_EQ(s.runs.size(), 2u);
  s.finish(1);
  s.step();
  EXPECT_FALSE(s.map_overlay.has_value());
  EXPECT_FALSE(s.f.ctx.preview_project);
  EXPECT_EQ(s.dirty_marks, 2);
  EXPECT_EQ(s.retired, (std::vector<std::string>{"nodes_preview"}));
}

// A run that finished before it saw the newer change: its pictures are dropped, but the values it
// computed go on to the next run.
TEST(NodePreviewStep, AnOlderGenerationIsDroppedButItsCacheGoesOn) {
  StepFixture s;
  s.start_run();
  ASSERT_EQ(s.runs.size(), 1u);
  s.live = false;
  s.f.ctx.node_inputs_changed = true;
  s.step();
  s.runs[0].first.cancel->store(false);  // it ran to its end before the cancel reached it
  s.finish(0);
  s.now += 150ms;
  s.step();
  EXPECT_TRUE(s.ui.preview_textures.empty());
  EXPECT_TRUE(s.ui.field_stats.empty());
  ASSERT_EQ(s.runs.size(), 2u);
  EXPECT_FALSE(s.runs[1].first.cache.entries.empty());
}

TEST(NodePreviewStep, ARunShorterThan400MsNeverShowsItsProgress) {
  StepFixture s;
  s.f.ctx.status_progress_label.clear();
  s.start_run();
  ASSERT_EQ(s.runs.size(), 1u);
  s.now += 399ms;
  s.step();
  EXPECT_NE(s.f.ctx.status_progress_label, "Computing preview…");
  s.finish(0);
  s.step();
  s.step();
  EXPECT_NE(s.f.ctx.status_progress_label, "Computing preview…");
}

// Each adopted result says which nodes have pictures: a node that is gone from it loses its
// thumbnail, statistics, posterize picture and colours, and their textures are retired.
TEST(NodePreviewStep, ANodeMissingFromTheResultLosesItsPictures) {
  StepFixture s;
  constexpr uint32_t kPosterize = 40;
  s.start_run();
  NodePreviewResult first;
  first.generation = s.state.generation;
  first.thumbnails.emplace_back(s.preview, picture(10));
  first.field_stats.emplace_back(s.preview, FieldStats{0, 1, 0.5f});
  first.posterize_groups.emplace_back(kPosterize, picture(20), std::vector<std::array<uint8_t, 3>>{{1, 2, 3}});
  s.deliver(0, std::move(first));
  s.step();
  NodesUiState& ui = s.ui;
  EXPECT_EQ(ui.preview_textures.at(s.preview), "fp_" + std::to_string(s.preview));
  EXPECT_TRUE(ui.field_stats.contains(s.preview));
  EXPECT_EQ(ui.posterize_textures.at(kPosterize), "pz_40");
  EXPECT_EQ(ui.posterize_colors.at(kPosterize).size(), 1u);
  EXPECT_TRUE(ui.retired_textures.empty());

  s.edit_constant(0.5f);
  s.f.ctx.node_graph.connections.clear();  // the key must change
  s.start_run();
  ASSERT_EQ(s.runs.size(), 2u);
  NodePreviewResult empty;
  empty.generation = s.state.generation;
  s.deliver(1, std::move(empty));
  s.step();
  EXPECT_TRUE(ui.preview_textures.empty());
  EXPECT_TRUE(ui.field_stats.empty());
  EXPECT_TRUE(ui.posterize_textures.empty());
  EXPECT_TRUE(ui.posterize_colors.empty());
  EXPECT_EQ(ui.retired_textures, (std::vector<std::string>{"fp_" + std::to_string(s.preview), "pz_40"}));
}

// "Recompute preview" with an unchanged graph: the key and the cache are forgotten, so a new run
// starts, and it starts without a cache.
TEST(NodePreviewStep, RecomputeStartsAnUncachedRunOfTheSameGraph) {
  StepFixture s;
  s.f.ctx.node_inputs_changed = true;
  s.step();
  s.now += 150ms;
  s.step();
  ASSERT_EQ(s.runs.size(), 1u);
  s.finish(0);
  s.step();
  ASSERT_TRUE(s.state.cache.has_value());
  ASSERT_FALSE(s.state.cache->entries.empty());

  refresh_node_preview(s.f.ctx, s.state);
  s.step();
  EXPECT_EQ(s.state.generation, 2u);  // the same graph, a new request
  s.now += 150ms;
  s.step();
  ASSERT_EQ(s.runs.size(), 2u);
  EXPECT_TRUE(s.runs[1].first.cache.entries.empty());
}

TEST(NodePreviewStep, EmptyMapAcceptsTheChangeButStartsNoRun) {
  StepFixture s;
  auto empty = ramp(1, 1);
  empty->width = 0;  // only the size is looked at before a run would start
  s.f.ctx.replace_project(std::move(empty));
  s.f.ctx.node_inputs_changed = true;
  s.step();
  EXPECT_EQ(s.state.generation, 1u);
  s.now += 1s;
  s.step();
  EXPECT_TRUE(s.runs.empty());
  EXPECT_FALSE(s.state.pending_since.has_value());
}

TEST(NodePreviewRun, GridAndProgressTotals) {
  EXPECT_EQ(preview_grid(1000, 1002, 4), (std::pair<uint32_t, uint32_t>{250, 251}));
  EXPECT_EQ(preview_grid(10, 10, 0), (std::pair<uint32_t, uint32_t>{10, 10}));
  EXPECT_EQ(preview_progress_total(core::NodeGraph{}, true), 1u + 3u);
  EXPECT_EQ(preview_progress_total(core::NodeGraph{}, false), 1u);
  core::NodeGraph g;
  add(g, core::kinds::Altitude{});
  add(g, core::kinds::ApplyMaterial{1});
  EXPECT_EQ(preview_progress_total(g, false), 2u);
  EXPECT_EQ(preview_progress_total(g, true), 2u + 1u + 3u);
}

PreviewRun make_run(const core::NodeGraph& g, std::shared_ptr<const core::TerrainProject> p, core::EvalCache cache,
                    bool live) {
  PreviewRun run;
  run.graph = g.clone();
  run.project = std::move(p);
  run.step = 4;
  std::tie(run.grid_w, run.grid_h) = preview_grid(run.project->width, run.project->depth, 4);
  run.cancel = std::make_shared<std::atomic<bool>>(false);
  run.progress = std::make_shared<core::ProgressPair>();
  run.progress->second.store(preview_progress_total(g, live));
  run.cache = std::move(cache);
  run.live = live;
  return run;
}

TEST(NodePreviewRun, CachedRunRecomputesOnlyTheEditedBranchWithTheSamePictures) {
  core::NodeGraph g;
  const uint32_t height = add(g, core::kinds::HeightInput{});
  const uint32_t a = add(g, core::kinds::Preview{});
  wire(g, height, a);
  const uint32_t constant = add(g, core::kinds::Constant{0.25f});
  const uint32_t b = add(g, core::kinds::Preview{});
  wire(g, constant, b);
  auto project = ramp(64, 48);
  NodePreviewResult first = run_node_preview(make_run(g, project, {}, false));
  ASSERT_FALSE(first.cancelled);
  const auto before = first.cache.entries;  // the values are shared: their addresses tell reuse
  g.nodes[2].kind = core::kinds::Constant{0.75f};
  PreviewRun cached = make_run(g, project, std::move(first.cache), false);
  auto cached_progress = cached.progress;
  NodePreviewResult second = run_node_preview(std::move(cached));
  PreviewRun fresh = make_run(g, project, {}, false);
  fresh.progress->second.store(1000);  // so that done is not forced up to a small total
  NodePreviewResult uncached = run_node_preview(std::move(fresh));
  ASSERT_EQ(second.thumbnails.size(), 2u);
  EXPECT_EQ(second.thumbnails, uncached.thumbnails);
  EXPECT_EQ(second.field_stats.size(), uncached.field_stats.size());
  EXPECT_EQ(second.thumbnails[0].first, a);
  EXPECT_EQ(second.thumbnails[1].first, b);
  // The heights' branch came from the cache; only the edited branch was computed again.
  size_t reused = 0, fresh_values = 0;
  for (const auto& [key, entry] : second.cache.entries) {
    auto old = before.find(key);
    if (old != before.end() && old->second.value.get() == entry.value.get()) {
      ++reused;
    } else {
      ++fresh_values;
    }
  }
  EXPECT_GE(reused, 1u);
  EXPECT_GE(fresh_values, 1u);
  EXPECT_LT(fresh_values, second.cache.entries.size());
}

TEST(NodePreviewRun, SmallMemoryGivesNoPreviewProjectButTheOverlay) {
  core::NodeGraph g;
  const uint32_t alt = add(g, core::kinds::Altitude{64, 128});
  const uint32_t sink = add(g, core::kinds::ApplyMaterial{1});
  wire(g, alt, sink);
  auto project = ramp(64, 48);
  PreviewRun run = make_run(g, project, {}, true);
  run.memory = core::planes::MemFigures{4096, 16};
  NodePreviewResult r = run_node_preview(std::move(run));
  EXPECT_FALSE(r.project);
  ASSERT_TRUE(r.overlay_image);
  EXPECT_EQ(r.overlay_image->width, 16u);
  NodePreviewResult full = run_node_preview(make_run(g, project, {}, true));
  ASSERT_TRUE(full.project);
  EXPECT_EQ(full.project->surface_at(16), 1);
  EXPECT_EQ(full.project->surface_at(40), 0);
}

TEST(NodePreviewRun, CancelledRunHandsBackOnlyTheCache) {
  core::NodeGraph g;
  const uint32_t height = add(g, core::kinds::HeightInput{});
  wire(g, height, add(g, core::kinds::Preview{}));
  PreviewRun run = make_run(g, ramp(16, 16), {}, true);
  run.cancel->store(true);
  run.generation = 9;
  NodePreviewResult r = run_node_preview(std::move(run));
  EXPECT_TRUE(r.cancelled);
  EXPECT_EQ(r.generation, 9u);
  EXPECT_TRUE(r.thumbnails.empty());
  EXPECT_FALSE(r.overlay_image);
}

}  // namespace
}  // namespace quarrend::app::nodes_panel
