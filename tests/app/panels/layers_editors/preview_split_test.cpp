#include "app/panels/layers_editors/preview_split.hpp"

#include <gtest/gtest.h>

namespace quarrend::app {
namespace {

TEST(PreviewSplit, LeftColumnKeepsBothMinimums) {
  struct Case {
    float share, total, min_left, min_right, left;
  };
  for (const Case& c : {Case{0.5f, 1000, 200, 200, 500}, Case{0.1f, 1000, 200, 200, 200},
                        Case{0.9f, 1000, 200, 200, 800}, Case{0.5f, 300, 200, 200, 200},
                        Case{0.3f, 960, 376, 200, 376}, Case{0.8f, 960, 376, 200, 760}}) {
    EXPECT_FLOAT_EQ(preview_split_left(c.share, c.total, c.min_left, c.min_right), c.left)
        << c.share << " of " << c.total;
  }
}

TEST(PreviewSplit, DraggedShareStaysBetweenAFifthAndFourFifths) {
  EXPECT_FLOAT_EQ(preview_split_share(500, 100, 1000), 0.6f);
  EXPECT_FLOAT_EQ(preview_split_share(500, -1000, 1000), 0.2f);
  EXPECT_FLOAT_EQ(preview_split_share(500, 1000, 1000), 0.8f);
  EXPECT_FLOAT_EQ(preview_split_share(500, 10, 0), 0.5f);
}

}  // namespace
}  // namespace quarrend::app
