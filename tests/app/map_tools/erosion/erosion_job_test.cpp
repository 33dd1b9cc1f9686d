#include "app/map_tools/erosion/erosion_job.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "app/map_tools/tools/state.hpp"
#include "core/erosion/wander_field.hpp"
#include "support/app_fixture.hpp"
#define PEAK_ALLOC_SCOPE_ONLY
#include "support/peak_alloc.hpp"
#include "support/project_compare.hpp"

namespace quarrend::app {
namespace {

// A w × d map of rolling hills between about 70 and 150 blocks, above the sea.
std::shared_ptr<core::TerrainProject> hills(uint64_t w, uint64_t d) {
  auto p = std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(w, d).value());
  for (uint64_t z = 0; z < d; ++z) {
    for (uint64_t x = 0; x < w; ++x) {
      const float h = 110.0f + 30.0f * std::sin(static_cast<float>(x) / 17.0f) * std::cos(static_cast<float>(z) / 23.0f) +
                      8.0f * std::sin(static_cast<float>(x * 7 + z * 3) / 5.0f);
      p->set_height_at(x + z * w, h);
    }
  }
  return p;
}

std::vector<uint32_t> height_bits(const core::TerrainProject& p) {
  std::vector<uint32_t> bits(p.cells());
  for (uint64_t i = 0; i < p.cells(); ++i) bits[i] = std::bit_cast<uint32_t>(p.height_at(i));
  return bits;
}

erosion::ErosionRequest request_for(const std::shared_ptr<core::TerrainProject>& p) {
  Options options;
  options.erosion_strength = 1.0f;
  options.erosion_deposition = 0.5f;
  return {{}, p, erosion::erosion_params(options, *p), std::make_shared<std::atomic<bool>>(false)};
}

struct ErosionApp : test::AppFixture {
  explicit ErosionApp(std::shared_ptr<core::TerrainProject> p = hills(256, 256)) {
    app->replace_project(std::move(p));
    app->options.erosion_strength = 1.0f;
    frame();  // the views take up the new map before a test counts what the job marks
  }
  bool finish() {
    return frames_until([&] { return !app->jobs.erosion.has_value(); });
  }
};

TEST(ErosionJob, WorkerRunsSixPassesAndKeepsHeightsInsideTheBounds) {
  auto p = hills(256, 256);
  p->min_height = 95;
  p->max_height = 120;
  std::atomic<uint64_t> done{0};
  auto out = erosion::erode_project(request_for(p), &done);
  ASSERT_TRUE(out);
  ASSERT_TRUE(*out);
  EXPECT_EQ(done.load(), 6u);
  EXPECT_TRUE((*out)->range_dirty);
  EXPECT_NE(out->get(), p.get());
  for (uint64_t i = 0; i < p->cells(); ++i) {
    ASSERT_GE((*out)->height_at(i), 95.0f) << i;
    ASSERT_LE((*out)->height_at(i), 120.0f) << i;
  }
  // The shared project the worker read is untouched.
  EXPECT_EQ(height_bits(*p), height_bits(*hills(256, 256)));
}

TEST(ErosionJob, WorkerGivesNothingWhenNoHeightChanges) {
  struct Case {
    const char* name;
    uint64_t w, d;
    bool cancel;
    bool refuse_all;
  };
  for (const Case& c : {Case{"cancelled", 64, 64, true, false}, Case{"2 x 500", 2, 500, false, false},
                        Case{"constraints refuse", 64, 64, false, true}}) {
    auto p = hills(c.w, c.d);
    erosion::ErosionRequest request = request_for(p);
    if (c.refuse_all) request.constraints.constraints.push_back(core::brush::resolved::Altitude{-64, -60});
    auto cancel = std::make_shared<std::atomic<bool>>(c.cancel);
    request.cancel = cancel;
    std::atomic<uint64_t> done{0};
    auto out = erosion::erode_project(request, &done);
    ASSERT_TRUE(out) << c.name;
    EXPECT_EQ(*out, nullptr) << c.name;
    if (c.cancel) {
      EXPECT_EQ(done.load(), 0u);
    }
  }
}

TEST(ErosionJob, JobErodesTheMapAsOneUndoStepMarkingOnlyTheChangedArea) {
  ErosionApp f;
  const std::vector<uint32_t> before = height_bits(*f.app->project);
  const auto* started = f.app->project.get();
  f.app->renderer.dirty_rect.reset();
  erosion::spawn_erosion_job(*f.app, f.app->tools);
  ASSERT_TRUE(f.app->jobs.erosion.has_value());
  EXPECT_EQ(f.app->status, "Eroding…");
  // A second start while the job runs starts nothing.
  EXPECT_FALSE(erosion::can_start(*f.app));
  ASSERT_TRUE(f.finish());
  EXPECT_EQ(f.app->status, "Erosion applied");
  // Written into the map it started from, not swapped for the worker's copy.
  EXPECT_EQ(f.app->project.get(), started);
  ASSERT_EQ(f.app->undo.undo_count(), 1u);
  EXPECT_NE(height_bits(*f.app->project), before);
  const core::CellRect changed = core::patch_rect(f.app->undo.newest()->patch);
  EXPECT_EQ(f.app->renderer.dirty_rect, (render::CellRect{changed.x0, changed.z0, changed.x1, changed.z1}));
  EXPECT_TRUE(f.app->dirty);
  EXPECT_TRUE(erosion::can_start(*f.app));
  ASSERT_NE(f.app->project_mut(), nullptr);
  ASSERT_TRUE(f.app->undo.undo(*f.app->project_mut()));
  EXPECT_EQ(height_bits(*f.app->project), before);
}

TEST(ErosionJob, ABigMapIsWrittenAShareAFrameIntoTheSameMapAndUndoAsTheWorkersCopy) {
  // 9000 × 16 cells: 18 tiles in a row, more than a frame writes at once.
  ErosionApp f(hills(9000, 16));
  const core::TerrainProject* started = f.app->project.get();
  const std::shared_ptr<core::TerrainProject> before = std::make_shared<core::TerrainProject>(started->clone().value());
  std::atomic<uint64_t> done{0};
  // What the worker's copy held at the job's end, as the window's options erode it.
  const erosion::ErosionRequest request{{}, before, erosion::erosion_params(f.app->options, *before),
                                        std::make_shared<std::atomic<bool>>(false)};
  const std::shared_ptr<core::TerrainProject> eroded = erosion::erode_project(request, &done).value();
  ASSERT_NE(eroded, nullptr);
  erosion::spawn_erosion_job(*f.app, f.app->tools);
  ASSERT_TRUE(f.finish());
  ASSERT_TRUE(f.app->jobs.map_write.has_value());
  EXPECT_EQ(f.app->jobs.map_write->kind, McpJob::Erosion);
  // Held against edits and unfinished until the last share is in.
  EXPECT_EQ(f.app->project_mut(), nullptr);
  EXPECT_EQ(f.app->undo.undo_count(), 0u);
  EXPECT_EQ(f.app->status, "Eroding…");
  ASSERT_TRUE(f.frames_until([&] { return !f.app->jobs.map_write.has_value(); }));
  EXPECT_EQ(f.app->status, "Erosion applied");
  EXPECT_EQ(f.app->project.get(), started);
  test::expect_same_project(*f.app->project, *eroded);
  EXPECT_TRUE(f.app->dirty);
  ASSERT_EQ(f.app->undo.undo_count(), 1u);
  ASSERT_NE(f.app->project_mut(), nullptr);
  ASSERT_TRUE(f.app->undo.undo(*f.app->project_mut()));
  test::expect_same_project(*f.app->project, *before);
}

TEST(ErosionJob, UnseenNearRowFiltersTheJob) {
  ErosionApp f;
  const std::vector<uint32_t> before = height_bits(*f.app->project);
  // No cell carries annotation 1, and no dab has computed the row's mask: nothing may erode.
  core::brush::row::Near near;
  near.target = core::LayerRef::Annotation(1);
  near.dist = 3;
  f.app->tools.tool_constraints.rows.push_back(near);
  ASSERT_TRUE(f.app->tools.mask_cache.empty());
  erosion::spawn_erosion_job(*f.app, f.app->tools);
  ASSERT_TRUE(f.finish());
  EXPECT_EQ(f.app->status, "Nothing to apply");
  EXPECT_TRUE(f.app->undo.empty());
  EXPECT_EQ(height_bits(*f.app->project), before);
}

TEST(ErosionJob, CancelRightAfterTheStartChangesNothing) {
  ErosionApp f(hills(1024, 1024));  // large enough that the flag is up before the first pass
  const auto* started = f.app->project.get();
  erosion::spawn_erosion_job(*f.app, f.app->tools);
  ASSERT_TRUE(f.app->jobs.erosion.has_value());
  f.app->jobs.erosion->cancel->store(true);
  ASSERT_TRUE(f.finish());
  EXPECT_EQ(f.app->status, "Erosion cancelled");
  EXPECT_EQ(f.app->project.get(), started);
  EXPECT_TRUE(f.app->undo.empty());
}

TEST(ErosionJob, DeadWorkerShowsTheFailureAndKeepsTheTerrain) {
  ErosionApp f;
  const auto* started = f.app->project.get();
  ErosionJob job;
  job.started_from = f.app->project;
  job.job = Job<std::shared_ptr<core::UndoDiff>>::start(
      [](io::Progress&) -> Result<std::shared_ptr<core::UndoDiff>> { throw std::runtime_error("boom"); });
  f.app->jobs.erosion = std::move(job);
  ASSERT_TRUE(f.finish());
  EXPECT_EQ(f.app->status, "Erosion failed: an internal error occurred");
  EXPECT_EQ(f.app->project.get(), started);
  EXPECT_TRUE(f.app->undo.empty());
  EXPECT_FALSE(f.app->dirty);
}

TEST(ErosionJob, MemoryFiguresTooSmallRefuseBeforeAnyCopy) {
  const core::erosion::ErosionParams params;
  const uint64_t need = erosion::job_peak_bytes(256, 256, params);
  // The copy alone (9 bytes a cell) fits in all but the first; the job's whole peak only in the last.
  const uint64_t copy_fits = 256 * 256 * 9 * 2;
  struct Case {
    uint64_t available;
    bool starts;
  };
  for (const Case& c : {Case{1024, false}, Case{copy_fits, false}, Case{need * 2, true}}) {
    ErosionApp f;
    f.services->ram = core::planes::MemFigures{need * 4, c.available};
    erosion::spawn_erosion_job(*f.app, f.app->tools);
    EXPECT_EQ(f.app->jobs.erosion.has_value(), c.starts) << c.available;
    EXPECT_EQ(f.app->message.has_value(), !c.starts) << c.available;
    if (!c.starts) {
      EXPECT_EQ(f.app->message->title, "Not enough memory");
    }
    if (c.starts) {
      ASSERT_TRUE(f.finish());
    }
  }
  EXPECT_TRUE(erosion::job_fits(256, 256, params, std::nullopt));
  EXPECT_FALSE(erosion::job_fits(uint64_t{1} << 32, uint64_t{1} << 32, params, core::planes::MemFigures{~0ull, ~0ull}));
}

// What the worker allocates from the heights out to the undo step stays under the figure the
// start checks, and the simulation no longer sits beside a copy of the whole project.
TEST(ErosionJob, WorkerHoldsNoMoreThanThePeakItIsCheckedWith) {
  for (float deposition : {0.0f, 0.5f}) {
    auto p = hills(1100, 700);  // more than one tile each way, edge tiles partly filled
    erosion::ErosionRequest request = request_for(p);
    request.params.deposition = deposition;
    request.params.smoothing = 0.3f;
    const uint64_t cells = p->cells();
    // The most a call allocates at once; each run computes and holds its own wander field.
    const auto peak_of = [&](auto run) {
      (void)core::erosion::wander_field(7, 7);
      std::atomic<uint64_t> done{0};
      peak_alloc::Scope scope;
      EXPECT_TRUE(run(&done)) << "deposition " << deposition;
      return scope.peak();
    };
    const uint64_t eroding = peak_of([&](std::atomic<uint64_t>* done) {
      Result<std::shared_ptr<core::TerrainProject>> copy = erosion::erode_project(request, done);
      return copy && *copy;
    });
    // Up to the eroded copy: the simulation's lists, the flow and the wander field, under 48
    // bytes a cell; a copy of the project beside them would add 9 more, a second list of the
    // heights 4 more.
    EXPECT_LE(eroding, 48 * cells) << "deposition " << deposition;
    EXPECT_LE(eroding, core::erosion::peak_bytes(p->width, p->depth, request.params) + (1u << 20))
        << "deposition " << deposition;
    const uint64_t whole = peak_of([&](std::atomic<uint64_t>* done) {
      Result<std::shared_ptr<core::UndoDiff>> diff = erosion::erosion_difference(request, done);
      return diff && *diff;
    });
    // On to the undo step, whose comparison of a few tiles at once outweighs the simulation on a
    // map this small.
    EXPECT_LE(whole, erosion::job_peak_bytes(p->width, p->depth, request.params)) << "deposition " << deposition;
  }
}

TEST(ErosionJob, StartNeedsCellsAndNoOtherMapJob) {
  ErosionApp f;
  EXPECT_TRUE(erosion::can_start(*f.app));
  BakeJob bake;
  bake.job = Job<BakeOutput>::start([](io::Progress&) -> Result<BakeOutput> { return BakeOutput{}; });
  f.app->jobs.bake = std::move(bake);
  EXPECT_FALSE(erosion::can_start(*f.app));
  erosion::spawn_erosion_job(*f.app, f.app->tools);
  EXPECT_FALSE(f.app->jobs.erosion.has_value());
  f.app->jobs.bake.reset();
  auto empty = std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(0, 16).value());
  f.app->replace_project(std::move(empty));
  EXPECT_FALSE(erosion::can_start(*f.app));
}

TEST(ErosionJob, ResultForAProjectOpenedMeanwhileIsDropped) {
  ErosionApp f;
  erosion::spawn_erosion_job(*f.app, f.app->tools);
  ASSERT_TRUE(f.app->jobs.erosion.has_value());
  auto other = hills(32, 32);
  const auto* opened = other.get();
  f.app->replace_project(std::move(other));
  ASSERT_TRUE(f.finish());
  EXPECT_EQ(f.app->project.get(), opened);
  EXPECT_TRUE(f.app->undo.empty());
  EXPECT_EQ(f.app->status, "Nothing to apply");
}

}  // namespace
}  // namespace quarrend::app
