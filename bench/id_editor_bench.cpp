// The id editor's per-frame candidate search over a catalogue of 3,000 block ids (namespace
// prefix, Unicode lower case, substring, at most 50), against a plain ASCII case-insensitive
// substring filter over the same ids in the same run. Three typed texts: nothing (the search stops
// after 50), a common piece ("stone", hits spread over the list) and a text nothing holds (every id
// is looked at).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "app/kit/block_widgets/id_edit.hpp"

namespace {

using namespace quarrend::app::block_widgets;

// 3,000 ids: mostly "minecraft", some of another namespace, every seventh with "Stone" in it.
const std::vector<std::string>& catalogue() {
  static const std::vector<std::string> ids = [] {
    std::vector<std::string> out;
    for (int i = 0; i < 3000; ++i) {
      const std::string ns = i % 10 == 9 ? "mymod" : "minecraft";
      const std::string piece = i % 7 == 0 ? "Stone_" : "block_";
      out.push_back(ns + ":" + piece + "variant_" + std::to_string(i));
    }
    return out;
  }();
  return ids;
}

const char* const kTyped[] = {"", "stone", "zzz"};

void BM_IdEditorCandidates(benchmark::State& state) {
  const std::string typed = kTyped[state.range(0)];
  for (auto _ : state) {
    auto found = name_candidates(catalogue(), "minecraft", typed);
    benchmark::DoNotOptimize(found.data());
  }
  state.SetLabel(typed.empty() ? "(empty)" : typed);
}
BENCHMARK(BM_IdEditorCandidates)->DenseRange(0, 2);

// Every id lower-cased with the C library and searched, no namespace test, no limit.
void BM_PlainCaseInsensitiveFilter(benchmark::State& state) {
  const std::string typed = kTyped[state.range(0)];
  const auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  for (auto _ : state) {
    std::vector<std::string> found;
    const std::string needle = lower(typed);
    for (const std::string& id : catalogue()) {
      if (lower(id).find(needle) != std::string::npos) found.push_back(id);
    }
    benchmark::DoNotOptimize(found.data());
  }
  state.SetLabel(typed.empty() ? "(empty)" : typed);
}
BENCHMARK(BM_PlainCaseInsensitiveFilter)->DenseRange(0, 2);

}  // namespace
