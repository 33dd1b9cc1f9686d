// The block cache and palette meshing over the built-in block source, each beside what it stands
// on in the same run:
// - a cold cache (every built-in record, then one side cell of each block) beside decoding the
//   same textures' PNG bytes with the picture decoder alone;
// - a warm `cell_for_block` beside a plain hash lookup and a 1,024-byte copy;
// - `build` of a 256-entry palette of mixed shapes beside copying its cells.
#include <benchmark/benchmark.h>

#include <cstring>
#include <unordered_map>

#include "io/block_sources/block_sources.hpp"
#include "io/block_sources/builtin_blocks.hpp"
#include "io/image/decode.hpp"
#include "render/block_model_mesh.hpp"
#include "render/block_provider.hpp"

namespace {

using namespace quarrend;
namespace bs = io::block_sources;

// The built-in source alone, whatever the machine's data folder holds.
void built_in_only() {
  static const bool once = [] {
    setenv("XDG_DATA_HOME", "/nonexistent-quarrend-bench", 1);
    bs::set_stack({});
    return true;
  }();
  (void)once;
}

std::vector<std::string> every_id() {
  built_in_only();
  render::DiskBlockProvider p;
  return p.all_ids();
}

void BM_ColdCacheEveryRecordAndOneCellPerBlock(benchmark::State& state) {
  const std::vector<std::string> ids = every_id();
  for (auto _ : state) {
    render::block_textures::empty_block_cache();
    render::DiskBlockProvider p;
    size_t found = 0;
    for (const std::string& id : ids) found += p.cell_for_block(id).has_value();
    benchmark::DoNotOptimize(found);
  }
  state.counters["blocks"] = static_cast<double>(ids.size());
}
BENCHMARK(BM_ColdCacheEveryRecordAndOneCellPerBlock)->Unit(benchmark::kMillisecond);

void BM_DecodeTheSamePngsAlone(benchmark::State& state) {
  built_in_only();
  for (auto _ : state) {
    size_t pixels = 0;
    for (const bs::BuiltinBlockFile& f : bs::BUNDLED_MINECRAFT_TEXTURES) {
      Result<core::image::Rgba8Image> img = io::image::decode_rgba8(as_bytes(f.bytes));
      if (img) pixels += img->pixels.size();
    }
    benchmark::DoNotOptimize(pixels);
  }
}
BENCHMARK(BM_DecodeTheSamePngsAlone)->Unit(benchmark::kMillisecond);

void BM_WarmCellForBlock(benchmark::State& state) {
  built_in_only();
  render::DiskBlockProvider p;
  (void)p.cell_for_block("minecraft:stone");
  for (auto _ : state) {
    auto cell = p.cell_for_block("minecraft:stone");
    benchmark::DoNotOptimize(cell);
  }
}
BENCHMARK(BM_WarmCellForBlock);

void BM_HashLookupAndCellCopy(benchmark::State& state) {
  std::unordered_map<std::string, std::vector<uint8_t>> map;
  map["minecraft:stone"] = std::vector<uint8_t>(1024, 7);
  const std::string key = "minecraft:stone";
  for (auto _ : state) {
    auto cell = map.find(key)->second;
    benchmark::DoNotOptimize(cell.data());
  }
}
BENCHMARK(BM_HashLookupAndCellCopy);

// 256 blocks of the built-in source, every fourth one a slab, so cubes, fences, plants and slabs
// mix.
std::vector<render::PaletteItem> mixed_palette(const std::vector<std::string>& ids) {
  std::vector<render::PaletteItem> items;
  for (size_t i = 0; i < 256; ++i) {
    const std::string& id = ids[(i * 7) % ids.size()];
    if (i % 4 == 3) {
      items.emplace_back(render::SlabItem{id, 1, 2});
    } else {
      items.emplace_back(render::NamedItem{id});
    }
  }
  return items;
}

void BM_BuildMixedPalette(benchmark::State& state) {
  const std::vector<std::string> ids = every_id();
  const std::vector<render::PaletteItem> items = mixed_palette(ids);
  render::DiskBlockProvider p;
  (void)render::block_model_mesh::build(items, p, 2048);
  for (auto _ : state) {
    render::PaletteMesh m = render::block_model_mesh::build(items, p, 2048);
    benchmark::DoNotOptimize(m.cells.data());
  }
}
BENCHMARK(BM_BuildMixedPalette)->Unit(benchmark::kMicrosecond);

void BM_CopyTheSameCells(benchmark::State& state) {
  const std::vector<std::string> ids = every_id();
  render::DiskBlockProvider p;
  const render::PaletteMesh built = render::block_model_mesh::build(mixed_palette(ids), p, 2048);
  for (auto _ : state) {
    std::vector<render::block_textures::Cell> cells = built.cells;
    benchmark::DoNotOptimize(cells.data());
  }
  state.counters["cells"] = static_cast<double>(built.cells.size());
}
BENCHMARK(BM_CopyTheSameCells)->Unit(benchmark::kMicrosecond);

}  // namespace
