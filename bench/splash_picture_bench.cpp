// The start screen's picture as its worker makes it at a start without picture files: the built-in
// illustration, then fitted to the screen's left column at a scale of 1. The worker runs while the
// first frames are drawn and shares their cores, so its time is taken from theirs on a busy machine.
#include <benchmark/benchmark.h>

#include "app/kit/splash/splash.hpp"

namespace {

using namespace quarrend;

void BM_BuiltinIllustration(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(app::splash::builtin_illustration());
}
BENCHMARK(BM_BuiltinIllustration)->Unit(benchmark::kMillisecond);

void BM_FittedPicture(benchmark::State& state) {
  const core::image::Rgba8Image picture = app::splash::builtin_illustration();
  for (auto _ : state) benchmark::DoNotOptimize(app::splash::fit_cover(picture, 564.0, static_cast<double>(600.013f)));
}
BENCHMARK(BM_FittedPicture)->Unit(benchmark::kMillisecond);

}  // namespace
