// What a run holds by the process's own figures: the resident growth, the allocated growth once the
// resident one passes the limit, and the statm text the resident bytes come from.
#include "scripting/run_memory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace quarrend::scripting {
namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;

// A figure read from a list, one reading per call (the first at the run's start), the last
// repeated; none for an empty list.
std::function<std::optional<uint64_t>()> readings(std::vector<uint64_t> values, std::shared_ptr<int> calls = std::make_shared<int>(0)) {
  return [values = std::move(values), calls]() -> std::optional<uint64_t> {
    const size_t call = static_cast<size_t>((*calls)++);
    if (values.empty()) return std::nullopt;
    const size_t at = std::min(call, values.size() - 1);
    return values[at];
  };
}

TEST(RunMemory, CountsTheProcessGrowthAndAsksTheAllocatorOnlyPastTheLimit) {
  struct Case {
    const char* what;
    std::vector<uint64_t> resident;   // at the start, then at the measure
    std::vector<uint64_t> allocated;  // likewise; empty: the allocator does not say
    uint64_t held;
    int allocator_reads;  // including the one at the start
  };
  const Case cases[] = {
      {"resident growth within the limit", {500 * kMiB, 700 * kMiB}, {300 * kMiB, 900 * kMiB}, 200 * kMiB, 1},
      {"a process that shrank holds nothing", {500 * kMiB, 400 * kMiB}, {300 * kMiB, 200 * kMiB}, 0, 1},
      {"memory freed but still resident", {500 * kMiB, 1600 * kMiB}, {300 * kMiB, 350 * kMiB}, 50 * kMiB, 2},
      {"memory held", {500 * kMiB, 1600 * kMiB}, {300 * kMiB, 1400 * kMiB}, 1100 * kMiB, 2},
      {"allocated but never touched", {500 * kMiB, 1600 * kMiB}, {300 * kMiB, 3000 * kMiB}, 1100 * kMiB, 2},
      {"no allocator figures", {500 * kMiB, 1600 * kMiB}, {}, 1100 * kMiB, 1},
      {"no resident figures", {}, {300 * kMiB, 900 * kMiB}, 600 * kMiB, 2},
      {"no figures at all", {}, {}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto allocator_reads = std::make_shared<int>(0);
    RunMemory held(ProcessMeter{readings(c.resident), readings(c.allocated, allocator_reads)}, 1024 * kMiB);
    EXPECT_EQ(held.now(), c.held);
    EXPECT_EQ(*allocator_reads, c.allocator_reads);
  }
}

TEST(RunMemory, ReadsTheResidentPagesOfAStatmText) {
  struct Case {
    const char* text;
    std::optional<uint64_t> bytes;
  };
  const Case cases[] = {
      {"1000 250 40 10 0 300 0\n", uint64_t{250} * 4096},
      {"1000 0 0 0 0 0 0", uint64_t{0}},
      {"1000", std::nullopt},
      {"1000 x 40", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(resident_from_statm(c.text, 4096), c.bytes) << c.text;
}

TEST(RunMemory, ThisProcessResidentBytesFollowWhatItWrites) {
  const ProcessMeter meter = ProcessMeter::of_this_process();
  const std::optional<uint64_t> resident = meter.resident();
  ASSERT_TRUE(resident.has_value());
  EXPECT_GT(*resident, 0u);
  // A block of 64 MiB written through shows in the resident bytes.
  auto block = std::make_unique<char[]>(64 * kMiB);
  for (size_t i = 0; i < 64 * kMiB; i += 4096) block[i] = static_cast<char>(i);
  const std::optional<uint64_t> after = meter.resident();
  ASSERT_TRUE(after.has_value());
  EXPECT_GE(*after, *resident + 48 * kMiB);
}

}  // namespace
}  // namespace quarrend::scripting
