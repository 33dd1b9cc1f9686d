// The script interpreter beside the same computation in C++, in the same run: ten million
// integer additions in a loop, and a recursive Fibonacci of 25. The targets are ratios: the
// script within 200 times the C++ time for each.
//
// Also the cost of a native call, which every map API call of a script pays: ten million calls
// of a registered two-argument function from a script loop, beside the same loop without the
// call and beside the same calls made in C++.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "scripting/rhai/engine.hpp"

namespace {

using namespace quarrend::scripting::rhai;

constexpr int64_t kAdditions = 10'000'000;

void BM_CppSumLoop(benchmark::State& state) {
  for (auto _ : state) {
    int64_t sum = 0;
    for (int64_t i = 0; i < kAdditions; ++i) {
      sum += i;
      benchmark::DoNotOptimize(sum);
    }
  }
}
BENCHMARK(BM_CppSumLoop)->Unit(benchmark::kMillisecond);

void BM_ScriptSumLoop(benchmark::State& state) {
  Engine engine;
  auto ast = engine.compile("let sum = 0; for i in 0..10000000 { sum += i; } sum");
  if (!ast) {
    state.SkipWithError("does not compile");
    return;
  }
  for (auto _ : state) {
    auto r = engine.eval_ast(ast.value());
    if (!r || r.value().as_int() != kAdditions * (kAdditions - 1) / 2) state.SkipWithError("wrong sum");
  }
}
BENCHMARK(BM_ScriptSumLoop)->Unit(benchmark::kMillisecond);

[[gnu::noinline]] int64_t fibonacci(int64_t n) { return n < 2 ? n : fibonacci(n - 1) + fibonacci(n - 2); }

void BM_CppFibonacci25(benchmark::State& state) {
  for (auto _ : state) {
    int64_t n = 25;
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(fibonacci(n));
  }
}
BENCHMARK(BM_CppFibonacci25)->Unit(benchmark::kMillisecond);

void BM_ScriptFibonacci25(benchmark::State& state) {
  Engine engine;
  auto ast = engine.compile("fn fib(n) { if n < 2 { n } else { fib(n - 1) + fib(n - 2) } } fib(25)");
  if (!ast) {
    state.SkipWithError("does not compile");
    return;
  }
  for (auto _ : state) {
    auto r = engine.eval_ast(ast.value());
    if (!r || r.value().as_int() != 75025) state.SkipWithError("wrong result");
  }
}
BENCHMARK(BM_ScriptFibonacci25)->Unit(benchmark::kMillisecond);

constexpr int64_t kCalls = 10'000'000;

[[gnu::noinline]] int64_t mix(int64_t a, int64_t b) { return (a ^ b) & 0xFFFF; }

// The expected result of folding 0..kCalls through mix.
int64_t mixed_total() {
  int64_t s = 0;
  for (int64_t i = 0; i < kCalls; ++i) s = mix(s, i);
  return s;
}

void BM_CppNativeCalls(benchmark::State& state) {
  for (auto _ : state) {
    int64_t s = 0;
    for (int64_t i = 0; i < kCalls; ++i) {
      s = mix(s, i);
      benchmark::DoNotOptimize(s);
    }
  }
}
BENCHMARK(BM_CppNativeCalls)->Unit(benchmark::kMillisecond);

void BM_ScriptLoopAlone(benchmark::State& state) {
  Engine engine;
  auto ast = engine.compile("let s = 0; for i in 0..10000000 { s = i; } s");
  if (!ast) {
    state.SkipWithError("does not compile");
    return;
  }
  for (auto _ : state) {
    auto r = engine.eval_ast(ast.value());
    if (!r || r.value().as_int() != kCalls - 1) state.SkipWithError("wrong result");
  }
}
BENCHMARK(BM_ScriptLoopAlone)->Unit(benchmark::kMillisecond);

void BM_ScriptNativeCalls(benchmark::State& state) {
  Engine engine;
  engine.register_fn("mix", [](INT a, INT b) { return mix(a, b); });
  auto ast = engine.compile("let s = 0; for i in 0..10000000 { s = mix(s, i); } s");
  if (!ast) {
    state.SkipWithError("does not compile");
    return;
  }
  const int64_t expected = mixed_total();
  for (auto _ : state) {
    auto r = engine.eval_ast(ast.value());
    if (!r || r.value().as_int() != expected) state.SkipWithError("wrong result");
  }
}
BENCHMARK(BM_ScriptNativeCalls)->Unit(benchmark::kMillisecond);

}  // namespace
