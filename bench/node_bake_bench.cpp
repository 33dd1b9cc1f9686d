// What a bake costs over a big map: a graph of ten sinks baked into a 4096 × 4096 project, dense
// and paged under a budget of a quarter of its planes (16 of its 64 tiles resident at a time, the
// others written back to the scratch file and read again), beside a plain loop on all threads
// writing everything the ten sinks write into a dense project (checked once to leave the same
// cells); and Posterize of a 4096 × 4096 picture beside the plain k-means of its 256-pixel
// thumbnail.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "core/edit/compact_stacks.hpp"
#include "core/image/resize_triangle.hpp"
#include "core/node_eval/apply.hpp"
#include "core/node_eval/eval_memo.hpp"
#include "core/nodes/posterize_groups.hpp"
#include "core/project/terrain_project.hpp"
#include "core/store/tile_store.hpp"

namespace quarrend::core {
namespace {

constexpr uint64_t kSide = 4096;

float ground(uint64_t i) { return static_cast<float>((i * 2654435761u) % 200); }

// A map four times larger than its budget, as a user's paged map is larger than memory.
constexpr uint64_t kPagedBudget = kSide * kSide * 9 / 4;

TerrainProject make_project(bool paged) {
  TerrainProject p = paged ? TerrainProject::new_flat_auto(kSide, kSide, kPagedBudget).value().project
                           : TerrainProject::new_flat(kSide, kSide).value();
  for (uint64_t i = 0; i < kSide * kSide; ++i) p.set_height_at(i, ground(i));
  return p;
}

uint32_t add(NodeGraph& g, NodeKind k) {
  Node n;
  n.kind = std::move(k);
  return g.add_node_copy(n, {0, 0}).value();
}

// Ten sinks, each fed by its own altitude band: biome, material, four layers, an annotation,
// water, a Remove and an ApplyHeight.
NodeGraph ten_sinks() {
  NodeGraph g;
  const NodeKind sinks[] = {kinds::ApplyBiome{3},      kinds::ApplyMaterial{2}, kinds::ApplyCover{1},
                            kinds::ApplyObject{1},     kinds::ApplyResource{1}, kinds::ApplyFeature{1},
                            kinds::ApplyAnnotation{2}, kinds::ApplyWater{2.0f}, kinds::Remove{},
                            kinds::ApplyHeight{HeightMode::Add}};
  int16_t lo = 0;
  for (const NodeKind& k : sinks) {
    const uint32_t band = add(g, kinds::Altitude{lo, static_cast<int16_t>(lo + 30)});
    const uint32_t sink = add(g, k);
    g.connections.push_back(Connection{band, 0, sink, 0});
    lo = static_cast<int16_t>(lo + 18);
  }
  return g;
}

void BM_BakeTenSinks(benchmark::State& state) {
  const bool paged = state.range(0) == 1;
  const NodeGraph g = ten_sinks();
  for (auto _ : state) {
    state.PauseTiming();
    TerrainProject p = make_project(paged);
    state.ResumeTiming();
    auto baked = g.bake_with_progress(p, nullptr, std::nullopt);
    if (!baked) {
      state.SkipWithError(baked.error().to_string().c_str());
      return;
    }
    benchmark::DoNotOptimize(baked);
    // Shows that the paged map did not fit: at most its budget's tiles stay resident.
    if (paged) state.counters["resident_tiles"] = static_cast<double>(p.planes.store()->resident_count());
  }
  state.SetLabel(paged ? "paged, a quarter resident" : "dense");
}
BENCHMARK(BM_BakeTenSinks)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

// The floor: what the ten sinks leave in the project, written by one plain loop on all threads
// (bands of 16 rows, so each band owns its stack blocks): the Remove reads every plane and stack
// it would clear, then the biome, surface, four layers, annotation, water and height writes, then
// the stack compaction the bake ends with.
void plain_bake(TerrainProject& p) {
  DensePlanes& d = *p.planes.dense();
  std::array<StackGrid*, kLayerKindCount> grids{};
  for (LayerKind k : kLayerKinds) grids[index_of(k)] = &p.stack_grid_mut(k);
  for (LayerKind k : {LayerKind::GroundCover, LayerKind::Object, LayerKind::Resource, LayerKind::Feature,
                      LayerKind::Annotation}) {
    grids[index_of(k)]->allocate_blocks();
  }
  const LayerInst one{1, 255}, two{2, 255};
  constexpr uint64_t kBand = StackGrid::kBlockSide;
  const uint64_t bands = (kSide + kBand - 1) / kBand;
  std::vector<std::array<int64_t, kLayerKindCount>> added(bands);
  tbb::parallel_for(tbb::blocked_range<uint64_t>(0, bands, 1), [&](const tbb::blocked_range<uint64_t>& r) {
    for (uint64_t band = r.begin(); band < r.end(); ++band) {
      std::array<int64_t, kLayerKindCount>& n = added[band];
      n.fill(0);
      auto put = [&](LayerKind k, uint64_t i, const LayerInst& l) {
        n[index_of(k)] += grids[index_of(k)]->put(static_cast<uint32_t>(i), StackSpan(&l, 1));
      };
      for (uint64_t z = band * kBand; z < std::min(kSide, (band + 1) * kBand); ++z) {
        for (uint64_t i = z * kSide; i < (z + 1) * kSide; ++i) {
          const float h = d.heights[i];
          if (h >= 144 && h <= 174) {
            if (d.surface[i] != 0) d.surface[i] = 0;
            if (d.biome[i] != 0) d.biome[i] = 0;
            for (size_t k = 0; k < kLayerKindCount; ++k) {
              if (!grids[k]->get(static_cast<uint32_t>(i)).empty()) n[k] += grids[k]->put(static_cast<uint32_t>(i), {});
            }
          }
          if (h >= 0 && h <= 30) d.biome[i] = 3;
          if (h >= 18 && h <= 48) d.surface[i] = 2;
          if (h >= 36 && h <= 66) put(LayerKind::GroundCover, i, one);
          if (h >= 54 && h <= 84) put(LayerKind::Object, i, one);
          if (h >= 72 && h <= 102) put(LayerKind::Resource, i, one);
          if (h >= 90 && h <= 120) put(LayerKind::Feature, i, one);
          if (h >= 108 && h <= 138) put(LayerKind::Annotation, i, two);
          if (h >= 126 && h <= 156) {
            d.water[i] = static_cast<int16_t>(std::floor(h + 2.0f));
            d.fluid[i] = 0;
          }
          if (h >= 162 && h <= 192) d.heights[i] = h + 1.0f;
        }
      }
    }
  });
  for (size_t k = 0; k < kLayerKindCount; ++k) {
    int64_t total = 0;
    for (const auto& n : added) total += n[k];
    grids[k]->adjust_entries(total);
  }
  p.range_dirty = true;
  compact_stacks(p);
}

// Whether the floor leaves the project as the bake does, every plane and stack of every cell.
bool floor_matches_bake() {
  TerrainProject baked = make_project(false);
  TerrainProject plain = make_project(false);
  if (!ten_sinks().bake_with_progress(baked, nullptr, std::nullopt).has_value()) return false;
  plain_bake(plain);
  const DensePlanes &a = *baked.planes.dense(), &b = *plain.planes.dense();
  if (a.heights != b.heights || a.surface != b.surface || a.biome != b.biome) return false;
  if (a.water != b.water || a.fluid != b.fluid) return false;
  for (LayerKind k : kLayerKinds) {
    if (baked.stacks[index_of(k)].entries() != plain.stacks[index_of(k)].entries()) return false;
    for (uint32_t i = 0; i < kSide * kSide; ++i) {
      const StackSpan x = baked.stack_at(k, i), y = plain.stack_at(k, i);
      if (!std::equal(x.begin(), x.end(), y.begin(), y.end())) return false;
    }
  }
  return true;
}

void BM_PlainPlaneLoop(benchmark::State& state) {
  if (!floor_matches_bake()) {
    state.SkipWithError("the plain loop does not write what the bake writes");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    TerrainProject p = make_project(false);
    state.ResumeTiming();
    plain_bake(p);
    benchmark::DoNotOptimize(p.height_at(0));
  }
  state.SetLabel("all threads, every sink");
}
BENCHMARK(BM_PlainPlaneLoop)->Unit(benchmark::kMillisecond)->Iterations(2);

std::shared_ptr<const image::Rgb8Image> big_picture() {
  static const auto img = [] {
    auto i = std::make_shared<image::Rgb8Image>();
    i->width = kSide;
    i->height = kSide;
    i->pixels.resize(kSide * kSide * 3);
    for (uint64_t k = 0; k < i->pixels.size(); ++k) i->pixels[k] = static_cast<uint8_t>((k * 2654435761u) >> 24);
    return std::shared_ptr<const image::Rgb8Image>(std::move(i));
  }();
  return img;
}

void BM_PosterizeNode(benchmark::State& state) {
  TerrainProject p = TerrainProject::new_flat(kSide, kSide).value();
  NodeGraph g;
  auto images = std::make_shared<std::unordered_map<std::string, LoadedImage>>();
  (*images)["pic"] = LoadedImage{1, big_picture()};
  g.images = images;
  const uint32_t in = add(g, kinds::ImageInput{"pic"});
  const uint32_t post = add(g, kinds::Posterize{8, 1});
  g.connections.push_back(Connection{in, 1, post, 0});
  for (auto _ : state) {
    EvalMemo memo;
    benchmark::DoNotOptimize(g.eval(post, 0, p, 1, memo));
  }
}
BENCHMARK(BM_PosterizeNode)->Unit(benchmark::kMillisecond);

void BM_KmeansOfThumbnail(benchmark::State& state) {
  const image::Rgb8Image thumb = image::resize_box(*big_picture(), 256, 256);
  std::vector<posterize::Color> pixels(thumb.pixel_count());
  for (size_t i = 0; i < pixels.size(); ++i) {
    pixels[i] = {thumb.pixels[i * 3], thumb.pixels[i * 3 + 1], thumb.pixels[i * 3 + 2]};
  }
  for (auto _ : state) benchmark::DoNotOptimize(posterize::kmeans(pixels, 8, 1));
}
BENCHMARK(BM_KmeansOfThumbnail)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quarrend::core
