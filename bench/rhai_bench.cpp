// The script interpreter beside the same computation in C++, in the same run: ten million
// integer additions in a loop, a recursive Fibonacci of 25, and a string built by 10,000 and
// 100,000 appends. The same programs run in CPython and Lua 5.4 as child processes where
// `python3` and `lua5.4` are installed (each program times its own work in processor time, as
// Lua's os.clock does, so neither the interpreter's start nor a loaded machine's waits are
// counted: compare them with the CPU column of the script's rows). The CPython sum and fib run
// twice: at module level, where the loop's variables are globals, and inside a function, where
// they are locals. Targets: the sum and fib(25) no slower than CPython; 100,000 appends
// within ten times 10,000 appends times ten (the time grows with the string's length, not its
// square).
//
// Also a map grown key by key beside the same keys added as maps, and the cost of a native call,
// which every map API call of a script pays: ten million calls of a registered two-argument
// function from a script loop, beside the same loop without the call and beside the same calls
// made in C++.
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "scripting/rhai/engine.hpp"
#include "scripting/run_memory.hpp"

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

void BM_CppStringAppends(benchmark::State& state) {
  const int64_t n = state.range(0);
  for (auto _ : state) {
    std::string s;
    for (int64_t i = 0; i < n; ++i) s += 'x';
    benchmark::DoNotOptimize(s.data());
  }
}
BENCHMARK(BM_CppStringAppends)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_ScriptStringAppends(benchmark::State& state) {
  const int64_t n = state.range(0);
  Engine engine;
  auto ast = engine.compile("let s = \"\"; for i in 0.." + std::to_string(n) + " { s += \"x\"; } s.len()");
  if (!ast) {
    state.SkipWithError("does not compile");
    return;
  }
  for (auto _ : state) {
    auto r = engine.eval_ast(ast.value());
    if (!r || r.value().as_int() != n) state.SkipWithError("wrong length");
  }
}
BENCHMARK(BM_ScriptStringAppends)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// A map grown one key at a time (`m["k" + i] = i`) and the same keys added as one-entry maps
// (`m += one`), with the memory watch a script run has: what this process grew by, against a
// limit no run of this size reaches. Target: each way's time grows with the keys added (100,000
// keys within five times 25,000 keys' time), and key by key is no slower than adding maps.
void map_growth(benchmark::State& state, const char* body) {
  const int64_t n = state.range(0);
  Engine engine;
  auto held = std::make_shared<quarrend::scripting::RunMemory>(quarrend::scripting::ProcessMeter::of_this_process(), uint64_t{16} << 30);
  engine.set_max_memory(uint64_t{16} << 30, [held] { return held->now(); });
  auto ast = engine.compile("let m = #{}; for i in 0.." + std::to_string(n) + " { " + body + " } m.len()");
  if (!ast) {
    state.SkipWithError("does not compile");
    return;
  }
  for (auto _ : state) {
    auto r = engine.eval_ast(ast.value());
    if (!r || r.value().as_int() != n) state.SkipWithError("wrong size");
  }
}
void BM_ScriptMapKeyByKey(benchmark::State& state) { map_growth(state, "m[\"k\" + i] = i;"); }
BENCHMARK(BM_ScriptMapKeyByKey)->Arg(25'000)->Arg(100'000)->Arg(500'000)->Unit(benchmark::kMillisecond);
void BM_ScriptMapAddedMaps(benchmark::State& state) { map_growth(state, "let one = #{}; one[\"k\" + i] = i; m += one;"); }
BENCHMARK(BM_ScriptMapAddedMaps)->Arg(25'000)->Arg(100'000)->Arg(500'000)->Unit(benchmark::kMillisecond);

// Another interpreter's run of `program`, which prints the seconds its own work took: that is
// the iteration's time. Skipped when the interpreter is not installed.
void run_child(benchmark::State& state, const char* interpreter, const std::string& program) {
  const std::string probe = std::string("command -v ") + interpreter + " >/dev/null 2>&1";
  if (std::system(probe.c_str()) != 0) {
    state.SkipWithError((std::string(interpreter) + " is not installed").c_str());
    return;
  }
  const std::string path = std::string("/tmp/quarrend_bench_") + interpreter + "_" + std::to_string(::getpid());
  if (std::FILE* f = std::fopen(path.c_str(), "w")) {
    std::fputs(program.c_str(), f);
    std::fclose(f);
  }
  const std::string command = std::string(interpreter) + " " + path;
  for (auto _ : state) {
    std::FILE* p = ::popen(command.c_str(), "r");
    double seconds = -1;
    if (p == nullptr || std::fscanf(p, "%lf", &seconds) != 1) seconds = -1;
    if (p != nullptr) ::pclose(p);
    if (seconds < 0) {
      state.SkipWithError("the child printed no time");
      break;
    }
    state.SetIterationTime(seconds);
  }
  std::remove(path.c_str());
}

const char* kPythonSum = "import time\nt = time.process_time()\ns = 0\nfor i in range(10000000):\n    s += i\nprint(time.process_time() - t)\n";
const char* kPythonFib =
    "import time\ndef fib(n):\n    return n if n < 2 else fib(n - 1) + fib(n - 2)\nt = time.process_time()\nfib(25)\nprint(time.process_time() - t)\n";
// The same two programs with the work inside a function, where CPython keeps the loop's
// variables in fast locals and the recursive function is a local too: what a Python programmer
// writes, and the faster floor.
const char* kPythonSumInFunction =
    "import time\ndef main():\n    s = 0\n    for i in range(10000000):\n        s += i\n    return s\n"
    "t = time.process_time()\nmain()\nprint(time.process_time() - t)\n";
const char* kPythonFibInFunction =
    "import time\ndef main():\n    def fib(n):\n        return n if n < 2 else fib(n - 1) + fib(n - 2)\n"
    "    t = time.process_time()\n    fib(25)\n    return time.process_time() - t\nprint(main())\n";
const char* kPythonAppends =
    "import sys, time\nt = time.process_time()\ns = ''\nfor i in range(int(sys.argv[1]) if len(sys.argv) > 1 else 100000):\n    s += 'x'\nprint(time.process_time() - t)\n";
const char* kLuaSum = "local t = os.clock()\nlocal s = 0\nfor i = 0, 9999999 do s = s + i end\nprint(os.clock() - t)\n";
const char* kLuaFib =
    "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\nlocal t = os.clock()\nfib(25)\nprint(os.clock() - t)\n";

void BM_PythonSumLoop(benchmark::State& state) { run_child(state, "python3", kPythonSum); }
BENCHMARK(BM_PythonSumLoop)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
void BM_PythonFibonacci25(benchmark::State& state) { run_child(state, "python3", kPythonFib); }
BENCHMARK(BM_PythonFibonacci25)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
void BM_PythonSumLoopInFunction(benchmark::State& state) { run_child(state, "python3", kPythonSumInFunction); }
BENCHMARK(BM_PythonSumLoopInFunction)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
void BM_PythonFibonacci25InFunction(benchmark::State& state) { run_child(state, "python3", kPythonFibInFunction); }
BENCHMARK(BM_PythonFibonacci25InFunction)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
void BM_PythonStringAppends100k(benchmark::State& state) { run_child(state, "python3", kPythonAppends); }
BENCHMARK(BM_PythonStringAppends100k)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
void BM_LuaSumLoop(benchmark::State& state) { run_child(state, "lua5.4", kLuaSum); }
BENCHMARK(BM_LuaSumLoop)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
void BM_LuaFibonacci25(benchmark::State& state) { run_child(state, "lua5.4", kLuaFib); }
BENCHMARK(BM_LuaFibonacci25)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace
