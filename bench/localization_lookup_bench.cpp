// Text look-ups as the interface makes them every frame: a key of the table's own, a key only the
// English table has, and a key no table has, with no look-up observer installed (what every run
// of the program pays for the observer hook is the difference against a build without it); and
// the start's choice of the system language, an English start's data folder holding the English
// table as the program writes it there.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "core/platform/localization.hpp"
#include "support/temp_dir.hpp"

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

// The system's language (none the tables know, so English) from a data folder whose English
// table is the built-in text, as a start finds it.
void BM_SystemLocaleFromDataFolder(benchmark::State& state) {
  quarrend::test::TempDir data;
  quarrend::test::ScopedEnv xdg("XDG_DATA_HOME", data.path().string());
  quarrend::test::ScopedEnv language("LANGUAGE", std::nullopt), all("LC_ALL", std::nullopt),
      messages("LC_MESSAGES", std::nullopt), lang("LANG", "C.UTF-8");
  const std::filesystem::path translations = data / "Quarrend" / "translations";
  std::filesystem::create_directories(translations);
  quarrend::test::write_file(translations / "en.toml",
                             std::string(*quarrend::core::localization::builtin_table("en")));
  for (auto _ : state) benchmark::DoNotOptimize(Locale::from_system().entries.size());
}
BENCHMARK(BM_SystemLocaleFromDataFolder)->Unit(benchmark::kMillisecond);

}  // namespace
