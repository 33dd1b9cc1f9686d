#include "core/image/resize_triangle.hpp"

#include <gtest/gtest.h>

namespace quarrend::core::image {
namespace {

TEST(ResizeTriangleRgba, TransparentPixelsLendNoColourAndOpaqueOnesKeepTheirs) {
  // Left half opaque red, right half fully transparent green; halved in both directions.
  Rgba8Image src{4, 2, {}};
  for (int z = 0; z < 2; ++z) {
    for (int x = 0; x < 4; ++x) {
      const bool left = x < 2;
      src.pixels.insert(src.pixels.end(), {uint8_t(left ? 255 : 0), uint8_t(left ? 0 : 255), 0, uint8_t(left ? 255 : 0)});
    }
  }
  const Rgba8Image out = resize_triangle(src, 2, 1);
  ASSERT_EQ(out.width, 2u);
  ASSERT_EQ(out.height, 1u);
  ASSERT_EQ(out.pixels.size(), 8u);
  // Wherever any alpha arrives, the colour is the red of the opaque pixels.
  for (int i = 0; i < 2; ++i) {
    const uint8_t* p = &out.pixels[i * 4];
    if (p[3] == 0) continue;
    EXPECT_EQ(p[0], 255) << i;
    EXPECT_EQ(p[1], 0) << i;
  }
  EXPECT_GT(out.pixels[3], out.pixels[7]) << "the opaque side stays the more opaque";
  EXPECT_EQ(resize_triangle(Rgba8Image{}, 3, 2).pixels, std::vector<uint8_t>(24, 0));
}

// Sizes whose downsampling weights sum past the resizer's own sanity limit: the resize still
// gives the picture's one grey everywhere instead of stopping the program.
TEST(ResizeTriangleGrey16, AwkwardRatiosResizeAFlatPictureFlat) {
  for (const auto& [w, h] : {std::pair{5u, 172u}, std::pair{172u, 5u}, std::pair{300u, 129u}}) {
    const Grey16Image src{w, h, std::vector<uint16_t>(size_t{w} * h, 40000)};
    const Grey16Image out = resize_triangle(src, 128, 128);
    ASSERT_EQ(out.pixels.size(), 128u * 128u) << w << " x " << h;
    for (uint16_t v : out.pixels) ASSERT_NEAR(v, 40000, 1) << w << " x " << h;
  }
}

}  // namespace
}  // namespace quarrend::core::image
