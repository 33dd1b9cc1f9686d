#include "core/platform/huge_pages.hpp"

#include <gtest/gtest.h>

namespace quarrend::core::huge_pages {
namespace {

TEST(HugePages, StartsAgainOnlyWhereTheAllocatorMustAskAndHasNotBeenTold) {
  struct Case {
    const char* enabled;
    const char* given;
    std::optional<std::string> tunables;
  };
  const Case cases[] = {
      {"always [madvise] never\n", nullptr, "glibc.malloc.hugetlb=1"},
      {"always [madvise] never\n", "", "glibc.malloc.hugetlb=1"},
      // The user's own tunables are kept.
      {"always [madvise] never\n", "glibc.malloc.check=3", "glibc.malloc.check=3:glibc.malloc.hugetlb=1"},
      // Told already: the user's choice, or the program's own start; never a second start.
      {"always [madvise] never\n", "glibc.malloc.hugetlb=1", std::nullopt},
      {"always [madvise] never\n", "glibc.malloc.check=3:glibc.malloc.hugetlb=0", std::nullopt},
      // Every block has huge pages already, or none can.
      {"[always] madvise never\n", nullptr, std::nullopt},
      {"always madvise [never]\n", nullptr, std::nullopt},
      {"", nullptr, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.enabled << " / " << (c.given ? c.given : "(unset)"));
    EXPECT_EQ(tunables_to_start_with(c.enabled, c.given), c.tunables);
  }
}

}  // namespace
}  // namespace quarrend::core::huge_pages
