// Dragging a moved selection across the painted 4096² island. Argument: the selection's side.
//
// BM_FloatDragStep: one step of the preview as it is worked out, in the frame or on a worker: the
// last preview's area put back, the new area kept, the content lifted out of its place and pasted
// at the new one.
//
// BM_FloatDragFrames: a drag as the window runs it (worker 0: every preview in the frame, as a small
// float's is), one call of the float's per-frame upkeep a
// frame with the float moved 7 cells each frame, 60 frames a second at most, and then its end
// (end 0: Apply once the last move is shown; 1: Apply right after the last move; 2: Cancel once
// it is shown; 3: Cancel right after the last move), frame by frame until the float is gone.
// Counters: "longest_frame_ms", the longest time the upkeep held a frame during the drag (what the
// window cannot draw meanwhile); "previews", the previews written in during the drag;
// "settle_ms", from the last move until its preview is in (ends 0 and 2); "end_frame_ms", the
// longest frame of the apply or cancel; "end_ms", from the apply or cancel until the float is gone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "app/map_tools/select_tool/float_content.hpp"
#include "core/edit/clipboard/clipboard.hpp"
#include "core/edit/clipboard/float_step.hpp"
#include "core/edit/clipboard/region_backup.hpp"
#include "painted_island.hpp"
#include "support/fake_app_host.hpp"

namespace {

using namespace quarrend;
using Clock = std::chrono::steady_clock;

const core::TerrainProject& island() {
  static const core::TerrainProject map = bench::island_project(4096);
  return map;
}

const std::vector<core::ClipboardEntry> kAll = {core::ClipboardEntry{core::ClipboardEntry::All{}}};
constexpr uint64_t kCorner = 1024;

void BM_FloatDragStep(benchmark::State& state) {
  const auto side = static_cast<uint64_t>(state.range(0));
  const bool apart = state.range(1) != 0;
  core::TerrainProject p = island().clone().value();
  const uint64_t x0 = kCorner, z0 = kCorner;
  auto data = std::make_shared<const core::ClipboardData>(
      core::ClipboardData::snapshot(p, x0, z0, x0 + side - 1, z0 + side - 1, kAll, nullptr));
  core::PasteTransform t;
  t.center_z = static_cast<float>(z0) + static_cast<float>(side) / 2.0f;
  std::optional<core::RegionBackup> backup;
  float shift = 0.0f;
  for (auto _ : state) {
    // A drag of 7 cells to the right since the last preview.
    shift += 7.0f;
    t.center_x = static_cast<float>(x0) + static_cast<float>(side) / 2.0f + shift;
    const uint64_t right = std::min<uint64_t>(x0 + side - 1 + static_cast<uint64_t>(shift) + 1, p.width - 1);
    const core::RegionBackup::Area region{x0, right, z0, z0 + side - 1};
    if (apart) {
      core::FloatStep step = core::float_step(
          p, backup ? &*backup : nullptr,
          core::FloatStepInput{data, std::pair<uint64_t, uint64_t>{x0, z0}, t, core::HeightBlend::Merge, region});
      if (backup) backup->restore(p);
      step.shown.restore(p);
      backup = std::move(step.under);
      continue;
    }
    if (backup) backup->restore(p);
    backup = core::RegionBackup::capture(p, region);
    core::ClipboardData::lift(*data, p, x0, z0);
    core::ClipboardData::apply(*data, p, t, core::HeightBlend::Merge, nullptr);
  }
}
BENCHMARK(BM_FloatDragStep)
    ->ArgNames({"side", "apart"})
    ->Args({512, 0})
    ->Args({1024, 0})
    ->Args({2048, 0})
    ->Args({2048, 1})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3);

void BM_FloatDragFrames(benchmark::State& state) {
  const auto side = static_cast<uint64_t>(state.range(0));
  constexpr int kFrames = 90;
  const int end_kind = static_cast<int>(state.range(2));
  const bool cancel = end_kind >= 2, at_once = end_kind % 2 == 1;
  double longest = 0.0, settle = 0.0, end_frame = 0.0, end_total = 0.0, previews = 0.0;
  for (auto _ : state) {
    app::AppContext ctx;
    test::english_context(ctx, std::make_shared<core::TerrainProject>(island().clone().value()));
    auto mask = std::make_shared<core::SelectionMask>(4096, 4096);
    for (uint64_t z = kCorner; z < kCorner + side; ++z) {
      mask->insert_run(static_cast<uint32_t>(z), kCorner, static_cast<uint32_t>(kCorner + side - 1));
    }
    ctx.selection.mask = mask;
    ++ctx.selection_revision;
    app::FloatContent fc;
    if (state.range(1) == 0) fc.worker_cells = UINT64_MAX;  // every preview in the frame, as before
    app::selection::float_selection(fc, ctx, nullptr, kAll, true, false, {});
    longest = 0.0;
    previews = 0.0;
    // The frames of the drag: the float follows the pointer, the upkeep runs once a frame.
    for (int frame = 0; frame < kFrames; ++frame) {
      const Clock::time_point start = Clock::now();
      fc.floating->transform.center_x += 7.0f;
      const auto before = fc.floating->previewed;
      app::selection::update_float_preview(fc, ctx, nullptr, {});
      const auto& now = fc.floating->previewed;
      if (now && (!before || before->first.center_x != now->first.center_x)) previews += 1.0;
      const double took = std::chrono::duration<double>(Clock::now() - start).count();
      longest = std::max(longest, took);
      std::this_thread::sleep_for(std::chrono::duration<double>(std::max(0.0, 1.0 / 60.0 - took)));
    }
    // The pointer rests: the frames go on until the last position is shown.
    const Clock::time_point rest = Clock::now();
    while (!at_once && (app::selection::float_preview_running(fc) ||
           !(fc.floating->previewed && fc.floating->previewed->first.center_x == fc.floating->transform.center_x))) {
      const Clock::time_point start = Clock::now();
      app::selection::update_float_preview(fc, ctx, nullptr, {});
      longest = std::max(longest, std::chrono::duration<double>(Clock::now() - start).count());
      std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    settle = std::chrono::duration<double>(Clock::now() - rest).count();
    // The end: Apply or Cancel, then the frames until the float is gone.
    end_frame = 0.0;
    const Clock::time_point end = Clock::now();
    for (bool first = true; fc.floating; first = false) {
      const Clock::time_point start = Clock::now();
      if (!first) {
        app::selection::update_float_preview(fc, ctx, nullptr, {});
      } else if (cancel) {
        app::selection::cancel_float_beside(fc, ctx, nullptr);
      } else {
        app::selection::apply_float(fc, ctx, nullptr, {});
      }
      const double took = std::chrono::duration<double>(Clock::now() - start).count();
      end_frame = std::max(end_frame, took);
      std::this_thread::sleep_for(std::chrono::duration<double>(std::max(0.0, 1.0 / 60.0 - took)));
    }
    end_total = std::chrono::duration<double>(Clock::now() - end).count();
    state.SetIterationTime(std::max(longest, end_frame));
  }
  state.counters["longest_frame_ms"] = longest * 1000.0;
  state.counters["previews"] = previews;
  state.counters["settle_ms"] = settle * 1000.0;
  state.counters["end_frame_ms"] = end_frame * 1000.0;
  state.counters["end_ms"] = end_total * 1000.0;
}
BENCHMARK(BM_FloatDragFrames)
    ->ArgNames({"side", "worker", "end"})
    ->Args({1024, 1, 0})
    ->Args({2048, 0, 0})
    ->Args({2048, 1, 0})
    ->Args({2048, 1, 1})
    ->Args({2048, 0, 2})
    ->Args({2048, 1, 2})
    ->Args({2048, 1, 3})
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
