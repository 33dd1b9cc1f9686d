// The timing report of one export: CPU times of the chunk pipeline summed over every worker
// thread, and the stage lines the driver logs around them. Counters are only ever added to while
// the parallel loop runs and are read once it has ended.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace quarrend::core::worldgen {

using u128 = unsigned __int128;

struct PerfAccum {
  std::atomic<uint64_t> fill_ns{0};
  std::atomic<uint64_t> post_ns{0};
  std::atomic<uint64_t> encode_ns{0};
  std::atomic<uint64_t> write_ns{0};
  std::atomic<uint64_t> bytes{0};
  std::atomic<uint64_t> chunks{0};
  std::atomic<uint64_t> noodle_ns{0};
  std::atomic<uint64_t> cheese_ns{0};

  // Adds a chunk's own per-material times (resource name -> nanoseconds). An empty table takes no
  // lock, so chunks without resources never contend.
  void merge_resource_materials(const std::map<std::string, uint64_t>& local);
  // The same from a list sorted by name with each name once, which a chunk fills without
  // allocating; the names need only live until the call returns.
  void merge_sorted_materials(std::span<const std::pair<std::string_view, uint64_t>> sorted_local);

  // Logs the block of CPU times for an export of `regions` regions.
  void report(uint64_t regions) const;

  // A copy of the per-material table, for the report and for tests.
  [[nodiscard]] std::map<std::string, uint64_t> materials_snapshot() const;

 private:
  mutable std::mutex materials_mutex_;
  // Looked up by string_view, so a chunk's names are copied only the first time they are met.
  std::map<std::string, uint64_t, std::less<>> materials_;
};

// Nanoseconds of a duration (whole seconds x 10^9 + the rest), for the atomic adds above.
[[nodiscard]] uint64_t elapsed_ns(std::chrono::steady_clock::duration d);

// Whole milliseconds of a duration, truncated.
[[nodiscard]] u128 elapsed_ms(std::chrono::steady_clock::duration d);

// "[export] {name padded to 20}: {ms padded to 6} ms".
[[nodiscard]] std::string stage_line(std::string_view name, u128 ms);

// Logs the separator and the "TOTAL export" stage line.
void log_total(u128 ms);

// One stage of the driver: logs its stage line with the milliseconds since it was started.
class PerfTimer {
 public:
  explicit PerfTimer(std::string name);
  void finish() const;

 private:
  std::string name_;
  std::chrono::steady_clock::time_point start_;
};

// The report's lines as text, without logging them (what `report` logs, in order).
[[nodiscard]] std::string perf_report_text(const PerfAccum& perf, uint64_t regions);

}  // namespace quarrend::core::worldgen
