// Text look-ups as the interface makes them every frame: a key of the table's own, a key only the
// English table has, and a key no table has, with no look-up observer installed (what every run
// of the program pays for the observer hook is the difference against a build without it).
#include <benchmark/benchmark.h>

#include "core/platform/localization.hpp"

namespace {

using quarrend::core::localization::Locale;
using quarrend::core::localization::parse_toml_str;

// A partial table: its own "menu.file", English for everything else.
Locale partial_french() {
  return Locale{"fr", parse_toml_str("[menu]\nfile = \"Fichier\"\n"), "Quarrend", ".quarrend"};
}

void BM_LookupOwnKey(benchmark::State& state) {
  const Locale locale = partial_french();
  for (auto _ : state) benchmark::DoNotOptimize(locale.get("menu.file").view().size());
}
BENCHMARK(BM_LookupOwnKey);

void BM_LookupEnglishFallback(benchmark::State& state) {
  const Locale locale = partial_french();
  for (auto _ : state) benchmark::DoNotOptimize(locale.get("menu.save_as").view().size());
}
BENCHMARK(BM_LookupEnglishFallback);

void BM_LookupMissingKey(benchmark::State& state) {
  const Locale locale = partial_french();
  for (auto _ : state) benchmark::DoNotOptimize(locale.get("no.such_key").view().size());
}
BENCHMARK(BM_LookupMissingKey);

}  // namespace
