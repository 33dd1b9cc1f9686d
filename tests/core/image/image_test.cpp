#include "core/image/image.hpp"

#include <gtest/gtest.h>

namespace quarrend::core::image {
namespace {

TEST(Luminance, GreyMapsOntoItselfAndWeightsFollowRec709) {
  for (uint16_t v : {0, 1, 128, 255, 257, 32768, 65534, 65535}) EXPECT_EQ(luminance16(v, v, v), v);
  EXPECT_EQ(luminance16(65535, 0, 0), 13933);  // 0.2126
  EXPECT_EQ(luminance16(0, 65535, 0), 46870);  // 0.7152
  EXPECT_EQ(luminance16(0, 0, 65535), 4732);   // 0.0722
}

TEST(Grey16FromRgba8, WidensDropsAlphaAndReducesColour) {
  const Rgba8Image rgba{3, 1, {0, 0, 0, 0, 255, 255, 255, 10, 255, 0, 0, 255}};
  const Grey16Image grey = grey16_from_rgba8(rgba);
  EXPECT_EQ(grey.width, 3u);
  EXPECT_EQ(grey.pixels, (std::vector<uint16_t>{0, 65535, 54 * 257}));
}

}  // namespace
}  // namespace quarrend::core::image
