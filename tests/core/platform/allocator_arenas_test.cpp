#include "core/platform/allocator_arenas.hpp"

#include <gtest/gtest.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <memory>
#include <thread>
#include <vector>

#include "support/run_process.hpp"

namespace quarrend::core::arenas {
namespace {

TEST(AllocatorArenas, TheCapKeepsTheReservationsWithinAnEighthOfTheLimit) {
  constexpr uint64_t kGiB = uint64_t{1} << 30;
  struct Case {
    std::optional<uint64_t> limit;
    unsigned cores;
    std::optional<int> cap;
  };
  const Case cases[] = {
      {std::nullopt, 15, std::nullopt},      // no limit: the library's own choice
      {kGiB * 12 / 10, 15, 2},               // 1.2 GiB: two arenas, not fifteen
      {4 * kGiB, 15, 8},                     // 8 × 64 MiB = 512 MiB, an eighth of 4 GiB
      {kGiB / 4, 15, 2},                     // never fewer than two
      {64 * kGiB, 15, std::nullopt},         // 128 arenas would fit: more than the library makes
      {4 * kGiB, 0, std::nullopt},           // an unknown core count counts as one: 8 fit anyway
      {kGiB * 12 / 10, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.limit ? *c.limit : 0) << " bytes, " << c.cores << " cores");
    EXPECT_EQ(cap_for(c.limit, c.cores), c.cap);
  }
}

// After a large block was freed (which raises glibc's own thresholds to its size and twice that),
// what a worker thread frees leaves its heap at once, and a block of kOwnMappingBytes or more is
// mapped on its own. Without fixed thresholds the worker's heap kept the 16 MiB it freed.
TEST(AllocatorArenas, FreedMemoryLeavesTheThreadsHeapsAtOnce) {
#if !defined(__GLIBC__)
  GTEST_SKIP() << "glibc's allocator only";
#else
  if (test::address_sanitizer()) GTEST_SKIP() << "the sanitizer's allocator replaces glibc's, whose thresholds this sets";
  {
    auto big = std::make_unique<char[]>(size_t{24} << 20);
    big[0] = 1;
  }
  return_freed_memory_promptly();
  const size_t heaps_before = mallinfo2().arena;
  std::thread worker([] {
    std::vector<std::unique_ptr<char[]>> blocks;
    for (int i = 0; i < 256; ++i) {
      blocks.push_back(std::make_unique<char[]>(size_t{64} << 10));
      blocks.back()[0] = 1;
    }
  });
  worker.join();
  EXPECT_LT(mallinfo2().arena, heaps_before + (size_t{4} << 20)) << "the worker's 16 MiB stayed in its heap";

  const size_t mapped_before = mallinfo2().hblks;
  auto own = std::make_unique<char[]>(kOwnMappingBytes);
  own[0] = 1;
  EXPECT_EQ(mallinfo2().hblks, mapped_before + 1);
#endif
}

}  // namespace
}  // namespace quarrend::core::arenas
