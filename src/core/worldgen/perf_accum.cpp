/*
 * Sums the timing counters of an export and turns them into aligned log lines. Chunk code hands
 * over per-material times through the two merge methods, which share one mutex and one table. When
 * the export ends, report has perf_report_text read the counters and a copy of that table into one
 * string, then logs it line by line. PerfTimer and log_total build their stage lines with the same
 * padding helpers.
 */
#include "core/worldgen/perf_accum.hpp"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/text/quote.hpp"
#include "core/platform/log.hpp"

namespace quarrend::core::worldgen {
namespace {

// Text already at or over the width comes back whole, so a large number pushes its column out and
// loses no digits. The test also keeps the unsigned subtraction from wrapping.
std::string pad_left(std::string text, size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

std::string pad_right(std::string text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

uint64_t ms_of(uint64_t ns) { return ns / 1000000; }

// Chunks per second for a CPU time in milliseconds; 0 when no whole millisecond was spent.
std::string rate(uint64_t chunks, uint64_t ms) {
  // For example, 250 chunks in 2000 ms give 125. The zero case avoids a division by zero, so a
  // stage under 1 ms shows a rate of 0.
  const double r = ms == 0 ? 0.0 : static_cast<double>(chunks) / (static_cast<double>(ms) / 1000.0);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.0f", r);
  return buf;
}

std::string num(uint64_t v) { return std::to_string(v); }

}  // namespace

namespace {

// Adds (name, ns) pairs sorted by name to the table. Each pair is looked for first just after the
// previous one: once the table holds every material, a chunk's entries are found in a compare or
// two each, and the caller's lock is held that much shorter.
template <class Pairs>
void merge_sorted(std::map<std::string, uint64_t, std::less<>>& table, const Pairs& local) {
  auto at = table.begin();
  for (const auto& [name, ns] : local) {
    // With a, b, c in the table and a, c incoming, a matches at once and leaves the cursor on b; c
    // misses there and is found by lower_bound. Unsorted or repeated names would still add up
    // correctly, only with more searches.
    if (at == table.end() || at->first != name) {
      at = table.lower_bound(name);
      // lower_bound has stopped at the first key after the name, which is the exact hint for
      // inserting before it. The new entry starts at 0 so that the addition below serves both
      // cases.
      if (at == table.end() || at->first != name) at = table.emplace_hint(at, std::string(name), 0);
    }
    at->second += ns;
    ++at;
  }
}

}  // namespace

void PerfAccum::merge_resource_materials(const std::map<std::string, uint64_t>& local) {
  if (local.empty()) return;
  std::lock_guard lock(materials_mutex_);
  merge_sorted(materials_, local);
}

void PerfAccum::merge_sorted_materials(std::span<const std::pair<std::string_view, uint64_t>> sorted_local) {
  if (sorted_local.empty()) return;
  std::lock_guard lock(materials_mutex_);
  merge_sorted(materials_, sorted_local);
}

std::map<std::string, uint64_t> PerfAccum::materials_snapshot() const {
  std::lock_guard lock(materials_mutex_);
  return std::map<std::string, uint64_t>(materials_.begin(), materials_.end());
}

std::string perf_report_text(const PerfAccum& perf, uint64_t regions) {
  const uint64_t chunks = perf.chunks.load();
  const uint64_t fill_ms = ms_of(perf.fill_ns.load());
  const uint64_t post_ms = ms_of(perf.post_ns.load());
  const uint64_t encode_ms = ms_of(perf.encode_ns.load());
  const uint64_t write_ms = ms_of(perf.write_ns.load());
  std::string out;
  auto line = [&out](const std::string& text) { out += text + "\n"; };

  char mb[64];
  std::snprintf(mb, sizeof mb, "%.1f", static_cast<double>(perf.bytes.load()) / 1048576.0);
  line("[export]   chunks generated  : " + pad_left(num(chunks), 6) + "   |  " + num(regions) + " regions  |  " + mb +
       " MB");
  line("[export]   fill_chunk (CPU)  : " + pad_left(num(fill_ms), 6) + " ms  |  " + rate(chunks, fill_ms) +
       " chunk/s (all threads)");
  // A post-process total under 1 ms drops this whole block, the feature and material lines
  // included.
  if (post_ms != 0) {
    line("[export]   post-process (CPU): " + pad_left(num(post_ms), 6) + " ms  |  " + rate(chunks, post_ms) +
         " chunk/s (all threads)");
    const uint64_t noodle = perf.noodle_ns.load();
    const uint64_t cheese = perf.cheese_ns.load();
    // The limit is 1 ms, the smallest time that ms_of does not cut to 0, so at least one of the
    // two figures is nonzero.
    if (noodle >= 1000000 || cheese >= 1000000) {
      line("[export]     features        : noodle " + pad_left(num(ms_of(noodle)), 5) + " ms  |  cheese " +
           pad_left(num(ms_of(cheese)), 5) + " ms (CPU total)");
    }
    const auto table = perf.materials_snapshot();
    if (!table.empty()) {
      std::vector<std::pair<std::string, uint64_t>> rows(table.begin(), table.end());
      // The rows arrive in name order, and the stable sort keeps that order among equal times.
      std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
      line("[export]     resources by material (CPU total):");
      for (const auto& [name, ns] : rows) {
        line("[export]       " + pad_right(name, 32) + " " + pad_left(num(ms_of(ns)), 6) + " ms");
      }
    }
  }
  line("[export]   encode+comp (CPU) : " + pad_left(num(encode_ms), 6) + " ms  |  " + rate(chunks, encode_ms) +
       " chunk/s (all threads)");
  line("[export]   write .mca        : " + pad_left(num(write_ms), 6) + " ms  |  " + num(regions) + " regions");
  return out;
}

void PerfAccum::report(uint64_t regions) const {
  const std::string text = perf_report_text(*this, regions);
  size_t start = 0;
  while (start < text.size()) {
    // The search relies on the newline that ends each report line: without one, end would be npos,
    // end + 1 would wrap to 0 and the loop would start over.
    const size_t end = text.find('\n', start);
    log::info(std::string_view(text).substr(start, end - start));
    start = end + 1;
  }
}

uint64_t elapsed_ns(std::chrono::steady_clock::duration d) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
  // A negative count cast to unsigned would become a huge time and swamp a sum.
  return ns < 0 ? 0 : static_cast<uint64_t>(ns);
}

u128 elapsed_ms(std::chrono::steady_clock::duration d) { return static_cast<u128>(elapsed_ns(d) / 1000000); }

std::string stage_line(std::string_view name, u128 ms) {
  return "[export] " + pad_right(std::string(name), 20) + ": " + pad_left(core::decimal_text(ms), 6) + " ms";
}

void log_total(u128 ms) {
  std::string sep = "[export] ";
  for (int i = 0; i < 45; ++i) sep += "\u2500";
  log::info(sep);
  log::info(stage_line("TOTAL export", ms));
}

PerfTimer::PerfTimer(std::string name) : name_(std::move(name)), start_(std::chrono::steady_clock::now()) {}

// The start time stays unchanged, so a second call logs again, measured from construction.
void PerfTimer::finish() const { log::info(stage_line(name_, elapsed_ms(std::chrono::steady_clock::now() - start_))); }

}  // namespace quarrend::core::worldgen
