/*
 * Checks the lookup that turns a coordinate pair on a picture into four floats, using one table
 * for channel counts, truncated data and pictures that yield plain white.
 */
#include "io/models/texel.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace quarrend::io::models {
namespace {

using Vec4 = std::array<float, 4>;

TEST(TexelAt, ReadsEachEightBitLayoutAndFallsBackToWhite) {
  const Bytes grey = {0, 51, 102, 255};
  const Bytes grey_alpha = {10, 20, 51, 102};
  const Bytes rgb = {255, 0, 51, 0, 0, 0};
  struct Case {
    const char* name;
    TexelPicture picture;
    float u, v;
    Vec4 expected;
  };
  // Bytes scale by 1/255, so 51 gives 0.2. In a picture two wide, u 0.5 lands on column 1, which
  // for grey and alpha starts at byte 2.
  const std::vector<Case> cases = {
      {"grey", {2, 2, 1, 8, grey}, 0.75f, 0.25f, {0.2f, 0.2f, 0.2f, 1}},
      {"grey and alpha", {2, 1, 2, 8, grey_alpha}, 0.5f, 0, {0.2f, 0.2f, 0.2f, 0.4f}},
      {"rgb", {2, 1, 3, 8, rgb}, -1.0f, 0, {1, 0, 0.2f, 1}},
      {"a byte past the data reads 255", {2, 1, 3, 8, ByteSpan(rgb).first(4)}, 0.5f, 0, {0, 1, 1, 1}},
      {"not a number is column 0", {2, 1, 3, 8, rgb}, NAN, NAN, {1, 0, 0.2f, 1}},
      {"16-bit", {1, 1, 4, 16, rgb}, 0, 0, {1, 1, 1, 1}},
      {"empty", {0, 0, 4, 8, {}}, 0, 0, {1, 1, 1, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(texel_at(c.picture, c.u, c.v), c.expected) << c.name;
}

}  // namespace
}  // namespace quarrend::io::models
