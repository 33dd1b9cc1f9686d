/*
 * Pins down the exact text and arithmetic of the export timing report. Tests fill an accumulator's
 * counters by hand, in nanoseconds, and compare the whole rendered string, so a change to spacing,
 * labels or line order fails here. Material times take a second path: they are merged table by
 * table, then read back through a snapshot or the report.
 */
#include "core/worldgen/perf_accum.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarrend::core::worldgen {
namespace {

TEST(PerfAccum, ReportLeavesOutPostProcessLinesUnderOneMillisecond) {
  PerfAccum perf;
  perf.chunks = 4;
  // 1.5 * 1048576, so the report's MB is a binary megabyte.
  perf.bytes = 1572864;
  perf.fill_ns = 999999;  // 0 ms: rate 0, not a division by zero
  perf.post_ns = 999999;
  perf.encode_ns = 2000000;
  perf.write_ns = 3000000;
  // Rates divide by whole milliseconds: 4 chunks in 2 ms of encoding give 2000 chunk/s.
  EXPECT_EQ(perf_report_text(perf, 1),
            "[export]   chunks generated  :      4   |  1 regions  |  1.5 MB\n"
            "[export]   fill_chunk (CPU)  :      0 ms  |  0 chunk/s (all threads)\n"
            "[export]   encode+comp (CPU) :      2 ms  |  2000 chunk/s (all threads)\n"
            "[export]   write .mca        :      3 ms  |  1 regions\n");
}

TEST(PerfAccum, ReportListsFeaturesAndMaterialsLargestFirst) {
  PerfAccum perf;
  perf.chunks = 10;
  perf.fill_ns = 5000000;
  perf.post_ns = 20000000;
  perf.noodle_ns = 1000000;
  perf.cheese_ns = 999999;
  // Diamond leads after this merge (7 ms against 2), but the next one lifts coal to 2 + 6 = 8 ms,
  // so the order must come from the totals.
  perf.merge_resource_materials({{"minecraft:coal_ore", 2000000}, {"minecraft:diamond_ore", 7000000}});
  perf.merge_resource_materials({{"minecraft:coal_ore", 6000000}});
  perf.merge_resource_materials({});
  EXPECT_EQ(perf_report_text(perf, 2),
            "[export]   chunks generated  :     10   |  2 regions  |  0.0 MB\n"
            "[export]   fill_chunk (CPU)  :      5 ms  |  2000 chunk/s (all threads)\n"
            "[export]   post-process (CPU):     20 ms  |  500 chunk/s (all threads)\n"
            "[export]     features        : noodle     1 ms  |  cheese     0 ms (CPU total)\n"
            "[export]     resources by material (CPU total):\n"
            "[export]       minecraft:coal_ore                    8 ms\n"
            "[export]       minecraft:diamond_ore                 7 ms\n"
            "[export]   encode+comp (CPU) :      0 ms  |  0 chunk/s (all threads)\n"
            "[export]   write .mca        :      0 ms  |  2 regions\n");
}

TEST(PerfAccum, MergedMaterialTimesAreTheSumsOfEveryChunksTable) {
  // Tables that add names before, between and after the ones held, repeat them, leave some out
  // and are empty: the merged table is the plain sum, name by name.
  const std::vector<std::map<std::string, uint64_t>> chunks = {
      {{"m", 1}, {"p", 2}},
      {},
      {{"a", 3}, {"m", 4}, {"z", 5}},
      {{"b", 6}, {"n", 7}, {"p", 8}, {"zz", 9}},
      {{"a", 10}, {"b", 11}, {"m", 12}, {"n", 13}, {"p", 14}, {"z", 15}, {"zz", 16}},
      {{"p", 17}},
      {{"0", 18}, {"zz", 19}},
  };
  PerfAccum perf;
  PerfAccum by_list;  // the same tables handed in as sorted lists of views
  std::map<std::string, uint64_t> want;
  for (const auto& table : chunks) {
    perf.merge_resource_materials(table);
    std::vector<std::pair<std::string_view, uint64_t>> list;
    {
      // The names live only for the call: the merged table must hold copies.
      std::vector<std::string> names;
      // Collect all the names before taking views: a growing vector moves its strings, which could
      // leave earlier views dangling.
      for (const auto& entry : table) names.push_back(entry.first);
      for (size_t k = 0; k < names.size(); ++k) list.emplace_back(names[k], table.at(names[k]));
      by_list.merge_sorted_materials(list);
      // Overwrites the characters in place, so a view kept by the accumulator would probably show
      // up as a wrong name in the snapshot below.
      for (std::string& name : names) name.assign(name.size(), '#');
    }
    for (const auto& [name, ns] : table) want[name] += ns;
    // Checked after each table, so a bad merge fails at the step that caused it; "p" ends at 2 + 8
    // + 14 + 17 = 41.
    EXPECT_EQ(perf.materials_snapshot(), want);
    EXPECT_EQ(by_list.materials_snapshot(), want);
  }
}

// Names pad to 20 characters and milliseconds to 6; a longer number widens the line and is not
// cut, as 1234567 shows.
TEST(PerfAccum, StageLinePadsNameAndMilliseconds) {
  EXPECT_EQ(stage_line("config preparation", 12), "[export] config preparation  :     12 ms");
  EXPECT_EQ(stage_line("exactly twenty chars", 1234567), "[export] exactly twenty chars: 1234567 ms");
  // Widen before shifting, since 2^70 does not fit in 64 bits.
  const u128 big = static_cast<u128>(1) << 70;
  EXPECT_EQ(stage_line("regions", big), "[export] regions             : 1180591620717411303424 ms");
}

}  // namespace
}  // namespace quarrend::core::worldgen
