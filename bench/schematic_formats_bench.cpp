// Schematic files of a 256 x 128 x 256 terrain (stone with ores under dirt and grass, air above):
// the Sponge reader on the gzip file beside zlib inflating the same bytes alone, and the Litematica
// writer (document, gzip, file) beside zlib deflating its uncompressed document alone at the
// writer's level. The ratios are what the formats' own work costs over the compression floor.
// bytes/s are the file's compressed bytes for reading, the document's bytes for writing.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/schematic/schematic.hpp"
#include "io/import/schematic/litematica.hpp"
#include "io/import/schematic/schematic_nbt.hpp"
#include "io/import/schematic/sponge.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace quarrend;

constexpr int kW = 256, kH = 128, kL = 256;

core::Schematic terrain() {
  core::Schematic s;
  s.palette = {"minecraft:air",      "minecraft:stone",      "minecraft:dirt",
               "minecraft:grass_block[snowy=false]", "minecraft:coal_ore", "minecraft:iron_ore",
               "minecraft:gravel",   "minecraft:water[level=0]", "minecraft:oak_log[axis=y]",
               "minecraft:oak_leaves[distance=1,persistent=false,waterlogged=false]"};
  s.air_mask = core::schematic::compute_air_mask(s.palette);
  s.size = {kW, kH, kL};
  s.blocks.assign(static_cast<size_t>(kW) * kH * kL, 0);
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> roll(0, 99);
  const auto at = [&](int x, int y, int z) { return s.index(x, y, z); };
  for (int z = 0; z < kL; ++z) {
    for (int x = 0; x < kW; ++x) {
      const int top = 60 + static_cast<int>(12.0 * std::sin(x * 0.05) * std::cos(z * 0.07));
      for (int y = 0; y <= top; ++y) {
        uint16_t b = y == top ? 3 : y > top - 4 ? 2 : 1;
        if (b == 1) {
          const int r = roll(rng);
          b = r < 2 ? 4 : r < 3 ? 5 : r < 5 ? 6 : 1;
        }
        s.blocks[at(x, y, z)] = b;
      }
      for (int y = top + 1; y < 56; ++y) s.blocks[at(x, y, z)] = 7;
      if (top >= 56 && roll(rng) == 0 && top + 8 < kH) {
        for (int y = top + 1; y < top + 6; ++y) s.blocks[at(x, y, z)] = 8;
        s.blocks[at(x, top + 6, z)] = 9;
      }
    }
  }
  return s;
}

struct Files {
  core::Schematic schematic = terrain();
  Bytes sponge_gzip = io::schems::gzip_document(io::schems::sponge_document(schematic).value(), "", "").value();
  Bytes litematic_document = io::schems::litematic_document(schematic, "bench", 0).value();
  test::TempDir scratch;
};

Files& files() {
  static Files f;
  return f;
}

// The reader takes its bytes by value, as the registry hands them over: the copy is part of a read.
void BM_SpongeRead(benchmark::State& state) {
  const Bytes& file = files().sponge_gzip;
  for (auto _ : state) {
    auto s = io::schems::load_schematic_bytes(file);
    if (!s) {
      state.SkipWithError(s.error().to_string().c_str());
      break;
    }
    benchmark::DoNotOptimize(s->blocks.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
  state.counters["file_bytes"] = static_cast<double>(file.size());
}

// zlib alone on the same gzip bytes, into a buffer sized once: the floor of the read.
void BM_SpongeBytesInflateAlone(benchmark::State& state) {
  const Bytes& file = files().sponge_gzip;
  Bytes out(file.size() * 64);
  for (auto _ : state) {
    z_stream z{};
    inflateInit2(&z, 16 + MAX_WBITS);
    z.next_in = const_cast<Bytef*>(file.data());
    z.avail_in = static_cast<uInt>(file.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    if (rc != Z_STREAM_END) {
      state.SkipWithError("inflate did not reach the stream's end");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}

void BM_LitematicaWrite(benchmark::State& state) {
  Files& f = files();
  const auto path = f.scratch / "bench.litematic";
  for (auto _ : state) {
    const Status saved = io::schems::save_litematic(f.schematic, path);
    if (!saved) {
      state.SkipWithError(saved.error().to_string().c_str());
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.litematic_document.size()));
  state.counters["document_bytes"] = static_cast<double>(f.litematic_document.size());
}

// zlib alone at the writer's level 6 on the uncompressed document: the floor of the write.
void BM_LitematicaDocumentDeflateAlone(benchmark::State& state) {
  const Bytes& doc = files().litematic_document;
  Bytes out(compressBound(static_cast<uLong>(doc.size())));
  for (auto _ : state) {
    uLongf n = static_cast<uLongf>(out.size());
    compress2(out.data(), &n, doc.data(), static_cast<uLong>(doc.size()), 6);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

BENCHMARK(BM_SpongeRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SpongeBytesInflateAlone)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LitematicaWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LitematicaDocumentDeflateAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
