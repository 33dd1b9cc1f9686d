#include "app/views/tool_overlays.hpp"

#include <gtest/gtest.h>

namespace quarrend::app::tool_overlays {
namespace {

TEST(AreaLabel, SquareMetresBelowTenThousandCellsThenSquareKilometres) {
  struct Case {
    uint64_t cells;
    const char* text;
  };
  const Case cases[] = {{1, "1 m\u00b2"}, {9999, "9999 m\u00b2"}, {10000, "0.01 km\u00b2"}, {2500000, "2.50 km\u00b2"}};
  for (const Case& c : cases) EXPECT_EQ(area_label(c.cells), c.text) << c.cells;
}

}  // namespace
}  // namespace quarrend::app::tool_overlays
