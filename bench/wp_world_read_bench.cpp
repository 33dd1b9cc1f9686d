// Reading a WorldPainter world of 64 x 64 tiles: parsing its object stream and walking it into the
// import records, beside inflating the file's gzip bytes alone (the floor any reader pays).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include "io/anvil/chunk_compression.hpp"
#include "io/import/worldpainter/walk.hpp"
#include "io/import/worldpainter/stream_builder.hpp"

namespace {

using namespace quarrend;
namespace wp = test::wp;

constexpr int kSide = 64;

// Each tile has its own heights, terrain and one nibble layer, as a saved world does.
const Bytes& world_stream() {
  static const Bytes bytes = [] {
    const std::string P = "org.pepsoft.worldpainter.";
    const wp::JP layer = wp::obj(P + "layers.groundcover.GroundCoverLayer",
                                 {{"name", wp::str("Cover")}, {"dataSize", wp::enm(P + "layers.Layer$DataSize", "NIBBLE")}});
    std::vector<std::pair<wp::JP, wp::JP>> tiles;
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) {
        Bytes heights(2 * 16384), terrain(16384), nibbles(8192);
        for (size_t i = 0; i < 16384; ++i) {
          const auto h = static_cast<uint16_t>((60 + (i % 128 + x * 3 + y) % 40) * 256 + (i * 7) % 256);
          heights[2 * i] = uint8_t(h >> 8);
          heights[2 * i + 1] = uint8_t(h);
          terrain[i] = uint8_t((i / 128 + x) % 5);
        }
        for (size_t i = 0; i < nibbles.size(); ++i) nibbles[i] = uint8_t((i + y) % 256);
        tiles.emplace_back(wp::str(std::to_string(x) + "," + std::to_string(y)),
                           wp::obj(P + "Tile", {{"x", wp::i32(x)}, {"y", wp::i32(y)},
                                                {"heightMap", wp::prims_raw('S', std::move(heights))},
                                                {"terrain", wp::prims_raw('B', std::move(terrain))},
                                                {"layerData", wp::hashmap({{layer, wp::prims_raw('B', std::move(nibbles))}})}}));
      }
    }
    const wp::JP dim = wp::obj(P + "Dimension", {{"name", wp::str("Surface")}, {"tiles", wp::hashmap(tiles)}});
    return wp::stream({wp::obj(P + "World2", {{"name", wp::str("Bench")}, {"dimensionsByAnchor", wp::hashmap({{wp::str("d"), dim}})}})});
  }();
  return bytes;
}

// The stream in gzip at level 6, as a world file holds it.
const Bytes& world_file() {
  static const Bytes gz = [] {
    const Bytes& raw = world_stream();
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    Bytes out(deflateBound(&z, uLong(raw.size())));
    z.next_in = const_cast<Bytef*>(raw.data());
    z.avail_in = uInt(raw.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
  }();
  return gz;
}

void BM_WpInflate(benchmark::State& state) {
  const Bytes& gz = world_file();
  for (auto _ : state) {
    auto raw = io::anvil::inflate_stream(gz, size_t{1} << 31, true);
    if (!raw || raw->size() != world_stream().size()) state.SkipWithError("the file did not inflate");
    benchmark::DoNotOptimize(raw);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(world_stream().size()));
}
BENCHMARK(BM_WpInflate)->Unit(benchmark::kMillisecond);

void BM_WpParseAndWalk(benchmark::State& state) {
  const Bytes& raw = world_stream();
  for (auto _ : state) {
    auto parsed = io::worldpainter::jser::parse(raw);
    io::worldpainter::ProgressInner progress;
    auto world = io::worldpainter::walk(parsed.value(), progress);
    if (!world || world->dimension.tiles.size() != kSide * kSide) state.SkipWithError("the world did not read");
    benchmark::DoNotOptimize(world);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(raw.size()));
}
BENCHMARK(BM_WpParseAndWalk)->Unit(benchmark::kMillisecond);

}  // namespace
