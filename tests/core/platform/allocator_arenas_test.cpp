#include "core/platform/allocator_arenas.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace quarrend::core::arenas
