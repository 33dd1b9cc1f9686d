// One step of dragging a moved selection across the map, as the select tool previews it each time
// the float moves: the last preview's area put back, the new area kept, the content lifted out of
// its place and pasted at the new one. Argument: the selection's side on the 4096² island.
#include <benchmark/benchmark.h>

#include "core/edit/clipboard/clipboard.hpp"
#include "core/edit/clipboard/region_backup.hpp"
#include "painted_island.hpp"

namespace {

using namespace quarrend;

const core::TerrainProject& island() {
  static const core::TerrainProject map = bench::island_project(4096);
  return map;
}

void BM_FloatDragStep(benchmark::State& state) {
  const auto side = static_cast<uint64_t>(state.range(0));
  core::TerrainProject p = island().clone().value();
  const uint64_t x0 = 1024, z0 = 1024;
  const std::vector<core::ClipboardEntry> all = {core::ClipboardEntry{core::ClipboardEntry::All{}}};
  const core::ClipboardData data = core::ClipboardData::snapshot(p, x0, z0, x0 + side - 1, z0 + side - 1, all, nullptr);
  core::PasteTransform t;
  t.center_z = static_cast<float>(z0) + static_cast<float>(side) / 2.0f;
  std::optional<core::RegionBackup> backup;
  float shift = 0.0f;
  for (auto _ : state) {
    // A drag of 7 cells to the right since the last preview.
    shift += 7.0f;
    t.center_x = static_cast<float>(x0) + static_cast<float>(side) / 2.0f + shift;
    if (backup) backup->restore(p);
    const uint64_t right = std::min<uint64_t>(x0 + side - 1 + static_cast<uint64_t>(shift) + 1, p.width - 1);
    backup = core::RegionBackup::capture(p, {x0, right, z0, z0 + side - 1});
    core::ClipboardData::lift(data, p, x0, z0);
    core::ClipboardData::apply(data, p, t, core::HeightBlend::Merge, nullptr);
  }
}
BENCHMARK(BM_FloatDragStep)->Arg(512)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond)->Repetitions(3);

}  // namespace
