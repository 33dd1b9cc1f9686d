// The palette composer and the block thumbnails:
// - the rows rebuilt from 3,000 ids (palette first, search, toggles) beside a plain filtered copy
//   of the same ids: the price of the composer's rules over the bare filter;
// - an idle frame's key compare (rows kept) beside a frame whose key changed (rows rebuilt);
// - the drain of 24 block thumbnails (render, Lanczos resize, texture) beside 24 render_thumbnail
//   calls alone, on the software renderer through EGL surfaceless.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "app/views/object_previews/block_thumbs.hpp"
#include "app/views/object_previews/object_previews.hpp"
#include "app/windows/palette_browser/palette_browser.hpp"
#include "bench_device.hpp"
#include "render/billboard_snapshot.hpp"
#include "render/render_state.hpp"

namespace {

using namespace quarrend;
using app::palette_browser::PaletteBrowser;

struct Ids {
  std::vector<std::string> all;
  std::set<std::string, std::less<>> full;
  std::vector<std::string> picked{"minecraft:block_0100", "minecraft:block_2000", "mod:block_0007"};
  Ids() {
    for (int i = 0; i < 3000; ++i) {
      char id[32];
      std::snprintf(id, sizeof id, "%s:block_%04d", i % 3 == 0 ? "mod" : "minecraft", i);
      all.emplace_back(id);
      if (i % 2 == 0) full.insert(all.back());
    }
  }
};

PaletteBrowser browser(const Ids& ids) {
  PaletteBrowser b = app::palette_browser::open(app::palette_browser::PaletteKind::Material, app::edit_target::Project{0});
  b.search = "BLOCK_1";
  b.filters = {{"vanilla", "Vanilla", true}, {"jar-mod", "Mod", false}};
  for (const std::string& id : ids.all) {
    if (id.starts_with("mod:")) b.owner[id] = "jar-mod";
  }
  return b;
}

void BM_Rebuild3000(benchmark::State& state) {
  const Ids ids;
  PaletteBrowser b = browser(ids);
  for (auto _ : state) {
    b.rebuild(ids.all, ids.full, ids.picked);
    benchmark::DoNotOptimize(b.rows.data());
  }
  state.SetItemsProcessed(state.iterations() * 3000);
}
BENCHMARK(BM_Rebuild3000)->Unit(benchmark::kMicrosecond);

void BM_PlainFilteredCopy3000(benchmark::State& state) {
  const Ids ids;
  std::vector<std::string> rows;
  for (auto _ : state) {
    rows.clear();
    for (const std::string& id : ids.all) {
      if (ids.full.contains(id) && id.find("block_1") != std::string::npos) rows.push_back(id);
    }
    benchmark::DoNotOptimize(rows.data());
  }
  state.SetItemsProcessed(state.iterations() * 3000);
}
BENCHMARK(BM_PlainFilteredCopy3000)->Unit(benchmark::kMicrosecond);

// One frame's row step: the key formed and compared; rebuilt only when it differs.
void frame_rows(PaletteBrowser& b, const Ids& ids) {
  app::palette_browser::RowsKey key = b.key(ids.picked);
  if (b.rows_key && *b.rows_key == key) return;
  b.rebuild(ids.all, ids.full, ids.picked);
  b.rows_key = std::move(key);
}

void BM_FrameRowsUnchangedKey(benchmark::State& state) {
  const Ids ids;
  PaletteBrowser b = browser(ids);
  frame_rows(b, ids);
  for (auto _ : state) {
    frame_rows(b, ids);
    benchmark::DoNotOptimize(b.rows.data());
  }
}
BENCHMARK(BM_FrameRowsUnchangedKey)->Unit(benchmark::kMicrosecond);

void BM_FrameRowsChangedKey(benchmark::State& state) {
  const Ids ids;
  PaletteBrowser b = browser(ids);
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    b.full_only = flip;  // what a click on "Only full blocks" does
    frame_rows(b, ids);
    benchmark::DoNotOptimize(b.rows.data());
  }
}
BENCHMARK(BM_FrameRowsChangedKey)->Unit(benchmark::kMicrosecond);

const std::vector<std::string>& thumb_ids() {
  static const std::vector<std::string> ids = [] {
    std::vector<std::string> out;
    for (const char* id : {"stone", "dirt", "oak_planks", "oak_log", "cobblestone", "sand", "gravel", "grass_block",
                           "bricks", "glass", "oak_leaves", "granite", "diorite", "andesite", "spruce_planks",
                           "birch_planks", "sandstone", "clay", "snow_block", "ice", "obsidian", "netherrack",
                           "terracotta", "white_wool"}) {
      out.push_back(std::string("minecraft:") + id);
    }
    return out;
  }();
  return ids;
}

void BM_Drain24BlockThumbnails(benchmark::State& state) {
  const render::RenderState rs = render::render_state_of(bench::open_device());
  app::object_previews::Previews previews;
  previews.snapshot = render::SnapshotRenderer::make(rs.device);
  const std::unique_ptr<render::UiTextureStore> store = render::make_null_texture_store();
  // The device's first draw compiles its shaders: done once before the timing, as on the other side.
  (void)app::object_previews::block_thumbnail(previews, rs, store.get(), thumb_ids().front());
  for (auto _ : state) {
    state.PauseTiming();
    app::object_previews::BlockThumbs thumbs;
    for (const std::string& id : thumb_ids()) thumbs.request(id);
    state.ResumeTiming();
    thumbs.drain(app::object_previews::BlockThumbs::kComposerBudget, store.get(), [&](const std::string& id) {
      return app::object_previews::block_thumbnail(previews, rs, store.get(), id);
    });
    benchmark::DoNotOptimize(thumbs.cache.size());
  }
  state.SetItemsProcessed(state.iterations() * 24);
}
BENCHMARK(BM_Drain24BlockThumbnails)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Render24ThumbnailsAlone(benchmark::State& state) {
  const render::RenderState rs = render::render_state_of(bench::open_device());
  render::gpu::Queue queue = rs.queue;
  render::SnapshotRenderer renderer = render::SnapshotRenderer::make(rs.device);
  std::vector<render::BillboardSnapshotJob> jobs;
  for (const std::string& id : thumb_ids()) {
    if (auto job = render::billboard::block_snapshot_job(id)) jobs.push_back(std::move(*job));
  }
  // A job without instances or cells is a blank picture made without the GPU: count the drawn ones.
  state.counters["drawn"] = static_cast<double>(std::count_if(jobs.begin(), jobs.end(), [](const auto& job) {
    return !job.instances.empty() && !job.mesh.cells.empty();
  }));
  if (!jobs.empty()) (void)renderer.render_thumbnail(rs.device, queue, jobs.front());  // the shaders' first draw
  for (auto _ : state) {
    for (const render::BillboardSnapshotJob& job : jobs) {
      auto shot = renderer.render_thumbnail(rs.device, queue, job);
      if (!shot) return state.SkipWithError(shot.error().to_string().c_str());
      benchmark::DoNotOptimize(shot->rgba.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(jobs.size()));
}
BENCHMARK(BM_Render24ThumbnailsAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
