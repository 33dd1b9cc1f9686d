// Costs of the selection and of floating content, each beside a plain pass over the same cells: a
// 16384² rectangle selected through the tool beside setting every bit of a plain bitmap of that
// size; a 10,000-point lasso over a 4096² box beside a plain scanline fill of the same polygon
// into a bitmap; one preview update of a 1024² float moved by a cell (restore, backup, apply)
// beside copying the same planes three times.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "app/map_tools/select_tool/float_content.hpp"
#include "app/map_tools/select_tool/select_tool.hpp"
#include "support/fake_app_host.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace quarrend;
using Point = std::pair<int64_t, int64_t>;

// A map of the side whose planes are paged (kept off the heap): the selection never reads them.
std::shared_ptr<core::TerrainProject> paged_map(uint64_t side) {
  return std::make_shared<core::TerrainProject>(std::move(core::TerrainProject::new_flat_auto(side, side, 1).value().project));
}

// Presses at `from`, then releases at `to`, as the views hand a drawn shape to the tool.
void draw_shape(app::AppContext& ctx, app::SelectShape shape, const std::vector<Point>& path) {
  app::selection::SelectInput in;
  in.primary = true;
  in.over_view = true;
  for (const Point& p : path) {
    in.hovered = p;
    app::selection::select_frame(ctx, nullptr, shape, 1, in, {});
  }
  in.primary = false;
  app::selection::select_frame(ctx, nullptr, shape, 1, in, {});
}

void BM_SelectRectangle16384(benchmark::State& state) {
  quarrend::test::TempDir dir;
  quarrend::test::ScopedEnv xdg{"XDG_DATA_HOME", dir.path().string()};
  app::AppContext ctx;
  quarrend::test::english_context(ctx, paged_map(16384));
  for (auto _ : state) {
    ctx.selection.mask.reset();
    draw_shape(ctx, app::SelectShape::Rectangle, {{0, 0}, {16383, 16383}});
    benchmark::DoNotOptimize(ctx.selection.mask->count());
  }
}
BENCHMARK(BM_SelectRectangle16384)->Unit(benchmark::kMillisecond);

void BM_PlainBitmapFill16384(benchmark::State& state) {
  constexpr uint64_t kSide = 16384;
  for (auto _ : state) {
    std::vector<uint64_t> bits(kSide * kSide / 64);
    for (uint64_t z = 0; z < kSide; ++z) {
      for (uint64_t x = 0; x < kSide; ++x) {
        const uint64_t i = x + z * kSide;
        bits[i >> 6] |= uint64_t{1} << (i & 63);
      }
    }
    benchmark::DoNotOptimize(bits.data());
  }
}
BENCHMARK(BM_PlainBitmapFill16384)->Unit(benchmark::kMillisecond);

// 10,000 points round a wobbly ring filling a 4096² box, cell-to-cell as a dragged pointer gives.
std::vector<Point> lasso_points() {
  std::vector<Point> out;
  constexpr int kPoints = 10000;
  for (int k = 0; k < kPoints; ++k) {
    const double a = k * 2.0 * std::numbers::pi / kPoints;
    const double r = 1900.0 + 140.0 * std::sin(a * 37.0);
    out.emplace_back(static_cast<int64_t>(2048.0 + r * std::cos(a)), static_cast<int64_t>(2048.0 + r * std::sin(a)));
  }
  return out;
}

void BM_SelectLasso10000Points(benchmark::State& state) {
  quarrend::test::TempDir dir;
  quarrend::test::ScopedEnv xdg{"XDG_DATA_HOME", dir.path().string()};
  app::AppContext ctx;
  quarrend::test::english_context(ctx, paged_map(4096));
  const std::vector<Point> path = lasso_points();
  for (auto _ : state) {
    ctx.selection.mask.reset();
    draw_shape(ctx, app::SelectShape::Lasso, path);
    benchmark::DoNotOptimize(ctx.selection.mask->count());
  }
}
BENCHMARK(BM_SelectLasso10000Points)->Unit(benchmark::kMillisecond);

// The textbook scanline fill: each row's crossings with every edge, sorted, spans set in pairs.
void BM_PlainScanlineFill10000Points(benchmark::State& state) {
  constexpr uint64_t kSide = 4096;
  const std::vector<Point> path = lasso_points();
  std::vector<double> crossings;
  for (auto _ : state) {
    std::vector<uint64_t> bits(kSide * kSide / 64);
    for (uint64_t z = 0; z < kSide; ++z) {
      const double cz = static_cast<double>(z) + 0.5;
      crossings.clear();
      for (size_t i = 0, j = path.size() - 1; i < path.size(); j = i++) {
        const double zi = static_cast<double>(path[i].second) + 0.5, zj = static_cast<double>(path[j].second) + 0.5;
        if ((zi > cz) == (zj > cz)) continue;
        const double xi = static_cast<double>(path[i].first) + 0.5, xj = static_cast<double>(path[j].first) + 0.5;
        crossings.push_back(xi + (cz - zi) * (xj - xi) / (zj - zi));
      }
      std::sort(crossings.begin(), crossings.end());
      for (size_t k = 0; k + 1 < crossings.size(); k += 2) {
        const auto x0 = static_cast<uint64_t>(std::max(0.0, std::ceil(crossings[k] - 0.5)));
        const auto x1 = static_cast<uint64_t>(std::min(static_cast<double>(kSide), std::ceil(crossings[k + 1] - 0.5)));
        for (uint64_t x = x0; x < x1; ++x) {
          const uint64_t c = x + z * kSide;
          bits[c >> 6] |= uint64_t{1} << (c & 63);
        }
      }
    }
    benchmark::DoNotOptimize(bits.data());
  }
}
BENCHMARK(BM_PlainScanlineFill10000Points)->Unit(benchmark::kMillisecond);

// A 1024² float of varied relief over a 2048² map, moved one cell to the right per update.
void BM_FloatPreviewMoveByACell1024(benchmark::State& state) {
  quarrend::test::TempDir dir;
  quarrend::test::ScopedEnv xdg{"XDG_DATA_HOME", dir.path().string()};
  app::AppContext ctx;
  auto project = std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(2048, 2048).value());
  for (uint64_t z = 0; z < 1024; ++z) {
    for (uint64_t x = 0; x < 1024; ++x) project->set_height_at(x + z * 2048, 64.0f + static_cast<float>((x * 7 + z * 3) % 23));
  }
  quarrend::test::english_context(ctx, project);
  project.reset();  // a project shared with anyone else is a job's: the preview would wait
  auto mask = std::make_shared<core::SelectionMask>(2048, 2048);
  for (uint32_t z = 0; z < 1024; ++z) {
    for (uint32_t x = 0; x < 1024; ++x) mask->insert(x, z);
  }
  ctx.selection.mask = mask;
  const std::vector<core::ClipboardEntry> all{core::ClipboardEntry{core::ClipboardEntry::All{}}};
  app::FloatContent fc;
  fc.paste_height_mode = core::HeightBlend::Absolute;
  fc.clipboard = std::make_shared<const core::ClipboardData>(
      core::ClipboardData::snapshot(*ctx.project, 0, 0, 1023, 1023, all, ctx.selection.mask.get()));
  app::selection::begin_float(fc, ctx, nullptr, fc.clipboard, false, std::nullopt, false, 800.0f, 800.0f, {});
  float step = 1.0f;
  for (auto _ : state) {
    fc.floating->transform.center_x += step;
    step = -step;  // back and forth, so the float stays over the map
    app::selection::update_float_preview(fc, ctx, nullptr, {});
    if (!fc.floating->previewed) state.SkipWithError("the preview was not written");
  }
  app::selection::cancel_float(fc, ctx, nullptr);
}
BENCHMARK(BM_FloatPreviewMoveByACell1024)->Unit(benchmark::kMillisecond);

// The planes a preview touches (heights, surface, water level and fluid, biome) for 1024² cells,
// copied three times: what restoring, backing up and applying would cost as plain copies.
void BM_PlainPlaneCopies1024(benchmark::State& state) {
  constexpr size_t kCells = 1024 * 1024;
  std::vector<float> heights(kCells, 64.0f), heights_to(kCells);
  std::vector<uint8_t> surface(kCells, 1), surface_to(kCells), biome(kCells, 2), biome_to(kCells);
  std::vector<std::pair<int16_t, uint8_t>> water(kCells, {int16_t{62}, uint8_t{0}}), water_to(kCells);
  for (auto _ : state) {
    for (int pass = 0; pass < 3; ++pass) {
      std::memcpy(heights_to.data(), heights.data(), kCells * sizeof(float));
      std::memcpy(surface_to.data(), surface.data(), kCells);
      std::memcpy(biome_to.data(), biome.data(), kCells);
      std::copy(water.begin(), water.end(), water_to.begin());
      benchmark::ClobberMemory();
    }
  }
}
BENCHMARK(BM_PlainPlaneCopies1024)->Unit(benchmark::kMillisecond);

}  // namespace
