// The command palette's per-frame rebuild (all 79 candidates: labels, fuzzy scores, sort and
// shortcut texts) for a three-letter query, against a plain case-insensitive substring filter
// over the same labels in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>

#include "app/kit/command_palette/command_palette.hpp"

namespace {

using namespace quarrend;
using namespace quarrend::app;

const core::localization::Locale& english() {
  static const core::localization::Locale loc = core::localization::Locale::from_lang("en");
  return loc;
}

void BM_PaletteRowsThreeLetterQuery(benchmark::State& state) {
  const Keymap keymap;
  const command_palette::PaletteContext ctx{english(), keymap, false, true, true};
  for (auto _ : state) {
    auto rows = command_palette::palette_rows("sav", ctx);
    benchmark::DoNotOptimize(rows.data());
  }
}
BENCHMARK(BM_PaletteRowsThreeLetterQuery);

// The same search texts, filtered by a lower-cased substring test and sorted by label.
void BM_SubstringFilterSameLabels(benchmark::State& state) {
  const Keymap keymap;
  const auto all = command_palette::palette_rows("", command_palette::PaletteContext{english(), keymap, false, true, true});
  std::vector<std::string> texts;
  for (const auto& r : all) texts.push_back(r.group + " " + r.label);
  const auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  for (auto _ : state) {
    std::vector<std::string> hits;
    for (const std::string& t : texts) {
      if (lower(t).find("sav") != std::string::npos) hits.push_back(t);
    }
    std::sort(hits.begin(), hits.end());
    benchmark::DoNotOptimize(hits.data());
  }
}
BENCHMARK(BM_SubstringFilterSameLabels);

}  // namespace
