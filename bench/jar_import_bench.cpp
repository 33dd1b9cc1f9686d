// Importing a generated jar of 1,000 blocks that share 50 models (each with a parent) and 200
// textures (100 of them named, so stored), beside reading every entry of the same jar once: the
// floor of an import that reads each entry once. The ratio of the two is what parsing, decoding
// and writing the textures and records adds to that one read. The import writes and decodes its
// textures on the thread pool, so both report wall time and the CPU time of the whole process.
// The first import goes into the same source again and again, as importing a jar again does; the
// second into a new source each time, as a first import does.
//
// The ratio rows run an import and then the floor, one read of every entry on this one thread, in
// each iteration, and give the ratios of their sums in wall time and in CPU time (every thread of
// the process, the pool's waiting included): the import's CPU time over the floor's is what it
// asks of the machine, whatever the number of threads it spreads over.
//
// Beside them, a resource pack of 200 block textures imported the same two ways, against reading
// each of its entries once: copying the textures is all its import does, so the ratio is what
// storing them costs.
#include <benchmark/benchmark.h>

#include <chrono>

#include "io/jar/jar_import.hpp"
#include "io/jar/resource_pack.hpp"
#include "io/jar/test_archives.hpp"
#include "run_stats.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace quarrend::io;

struct GeneratedJar {
  quarrend::Bytes zip;
  std::vector<std::string> ids;
};

const GeneratedJar& generated_jar() {
  static const GeneratedJar jar = [] {
    test_zip::ManyBlocksJar many = test_zip::many_blocks_jar(1000, 50, 200);
    return GeneratedJar{test_zip::make_zip(many.entries), std::move(many.ids)};
  }();
  return jar;
}

const quarrend::Bytes& generated_pack() {
  static const quarrend::Bytes pack = test_zip::make_zip(test_zip::many_textures_pack(200));
  return pack;
}

void read_every_entry_once(benchmark::State& state, const quarrend::Bytes& zip) {
  const jar::Archive archive = *jar::Archive::open(jar::ReadSeek::memory(zip));
  for (auto _ : state) {
    size_t bytes = 0;
    for (uint64_t i = 0; i < archive.entry_count(); ++i) bytes += archive.read_index(i)->size();
    benchmark::DoNotOptimize(bytes);
  }
}

using quarrend::bench::cpu_ms;

// Wall-clock and CPU milliseconds, summed over the iterations.
struct Cost {
  double wall = 0;
  double cpu = 0;
  template <class F>
  void add(F&& step) {
    const auto start = std::chrono::steady_clock::now();
    const double cpu0 = cpu_ms();
    step();
    cpu += cpu_ms() - cpu0;
    wall += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
};

// The import of the generated jar against reading each of its entries once; with `new_source`
// every import goes into a source of its own, as a first import does.
void import_against_read(benchmark::State& state, bool new_source) {
  const GeneratedJar& jar = generated_jar();
  quarrend::test::TempDir dir;
  quarrend::test::ScopedEnv xdg("XDG_DATA_HOME", dir.path().string());
  const jar::Archive archive = *jar::Archive::open(jar::ReadSeek::memory(jar.zip));
  Cost import, read;
  int imports = 0;
  for (auto _ : state) {
    import.add([&] {
      Progress progress;
      const std::string id = new_source ? "jar-ratio-" + std::to_string(imports++) : "jar-ratio";
      benchmark::DoNotOptimize(jar::import_jar_blocks_archive(archive, id, jar.ids, &progress));
    });
    read.add([&] {
      size_t bytes = 0;
      for (uint64_t i = 0; i < archive.entry_count(); ++i) bytes += archive.read_index(i)->size();
      benchmark::DoNotOptimize(bytes);
    });
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["import_ms"] = import.wall / n;
  state.counters["import_cpu_ms"] = import.cpu / n;
  state.counters["read_ms"] = read.wall / n;
  state.counters["read_cpu_ms"] = read.cpu / n;
  state.counters["import/read"] = import.wall / read.wall;
  state.counters["cpu:import/read"] = import.cpu / read.cpu;
}

void BM_JarImportAgainstRead(benchmark::State& state) { import_against_read(state, false); }
BENCHMARK(BM_JarImportAgainstRead)->Unit(benchmark::kMillisecond)->Iterations(40)->Repetitions(5)->UseRealTime();

void BM_JarImportNewSourceAgainstRead(benchmark::State& state) { import_against_read(state, true); }
BENCHMARK(BM_JarImportNewSourceAgainstRead)->Unit(benchmark::kMillisecond)->Iterations(40)->Repetitions(5)->UseRealTime();

void BM_JarImport1000Blocks(benchmark::State& state) {
  const GeneratedJar& jar = generated_jar();
  quarrend::test::TempDir dir;
  quarrend::test::ScopedEnv xdg("XDG_DATA_HOME", dir.path().string());
  const jar::Archive archive = *jar::Archive::open(jar::ReadSeek::memory(jar.zip));
  for (auto _ : state) {
    Progress progress;
    benchmark::DoNotOptimize(jar::import_jar_blocks_archive(archive, "jar-bench", jar.ids, &progress));
  }
}
BENCHMARK(BM_JarImport1000Blocks)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The same import into a new source each time: every texture is a new file.
void BM_JarImport1000BlocksNewSource(benchmark::State& state) {
  const GeneratedJar& jar = generated_jar();
  quarrend::test::TempDir dir;
  quarrend::test::ScopedEnv xdg("XDG_DATA_HOME", dir.path().string());
  const jar::Archive archive = *jar::Archive::open(jar::ReadSeek::memory(jar.zip));
  int imports = 0;
  for (auto _ : state) {
    Progress progress;
    benchmark::DoNotOptimize(
        jar::import_jar_blocks_archive(archive, "jar-bench-" + std::to_string(imports++), jar.ids, &progress));
  }
}
BENCHMARK(BM_JarImport1000BlocksNewSource)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_JarReadEveryEntryOnce(benchmark::State& state) { read_every_entry_once(state, generated_jar().zip); }
BENCHMARK(BM_JarReadEveryEntryOnce)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// Imports the pack into one source again and again, or with `new_source` into a new one each time.
void import_pack(benchmark::State& state, bool new_source) {
  quarrend::test::TempDir dir;
  quarrend::test::ScopedEnv xdg("XDG_DATA_HOME", dir.path().string());
  const jar::Archive archive = *jar::Archive::open(jar::ReadSeek::memory(generated_pack()));
  int imports = 0;
  for (auto _ : state) {
    Progress progress;
    const std::string id = new_source ? "pack-bench-" + std::to_string(imports++) : "pack-bench";
    benchmark::DoNotOptimize(resource_pack::import_pack_archive(archive, id, &progress));
  }
}

void BM_ResourcePackImport200Textures(benchmark::State& state) { import_pack(state, false); }
BENCHMARK(BM_ResourcePackImport200Textures)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_ResourcePackImport200TexturesNewSource(benchmark::State& state) { import_pack(state, true); }
BENCHMARK(BM_ResourcePackImport200TexturesNewSource)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_ResourcePackReadEveryEntryOnce(benchmark::State& state) { read_every_entry_once(state, generated_pack()); }
BENCHMARK(BM_ResourcePackReadEveryEntryOnce)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
