// Measures the benchmarks of whole operations share: the process's resident memory and its peak,
// and the median and range of a few rounds, reported as counters.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace quarrend::bench {

// Resident memory now and at its peak since the last reset, in bytes (Linux).
struct Resident {
  uint64_t now = 0;
  uint64_t peak = 0;
};

inline Resident resident() {
  std::ifstream in("/proc/self/status");
  std::string key;
  Resident r;
  while (in >> key) {
    uint64_t kb = 0;
    if (key == "VmRSS:" && in >> kb) r.now = kb * 1024;
    if (key == "VmHWM:" && in >> kb) r.peak = kb * 1024;
  }
  return r;
}

// CPU time of the whole process (every thread) in milliseconds: on a machine shared with other
// work, ratios of CPU time hold where wall-clock ratios do not.
inline double cpu_ms() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
  return ms(u.ru_utime) + ms(u.ru_stime);
}

// Makes the peak start again from the current resident memory.
inline void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct Stats {
  std::vector<double> values;
  double median() {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
  }
  double low() const { return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end()); }
  double high() const { return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end()); }
};

inline void put(benchmark::State& state, const std::string& name, Stats& s) {
  state.counters[name] = s.median();
  state.counters[name + "_lo"] = s.low();
  state.counters[name + "_hi"] = s.high();
}

}  // namespace quarrend::bench
