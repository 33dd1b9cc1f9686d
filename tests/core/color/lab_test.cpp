// sRGB <-> Lab: fixed points, clamping and the round trip of every byte triple.
#include "core/color/lab.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quarrend::core::color {
namespace {

TEST(Lab, BlackAndWhite) {
  EXPECT_EQ(srgb_to_lab(0, 0, 0), (Lab{0, 0, 0}));
  EXPECT_EQ(lab_to_srgb(Lab{0, 0, 0}), (Srgb{0, 0, 0}));
  const Lab white = srgb_to_lab(255, 255, 255);
  // White lands slightly above 100, and the tolerance is tight enough to reject an exact 100. The
  // way back must still give 255 in each channel.
  EXPECT_NEAR(white.l, 100.0000039, 1e-7);
  EXPECT_NEAR(white.a, 0.0, 0.00002);
  EXPECT_NEAR(white.b, 0.0, 0.00002);
  EXPECT_EQ(lab_to_srgb(white), (Srgb{255, 255, 255}));
}

TEST(Lab, FixedConversionsAndClamping) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    Lab lab;
    Srgb rgb;
  };
  // Channels are clamped separately: {50, 200, 0} pins red at 255 and green at 0 while blue stays
  // at 130. A NaN lightness gives black, and an infinite a still gives a defined colour.
  const Case cases[] = {
      {{50, 0, 0}, {119, 119, 119}}, {{100, 0, 0}, {255, 255, 255}}, {{50, 200, 0}, {255, 0, 130}},
      {{150, 0, 0}, {255, 255, 255}}, {{nan, 0, 0}, {0, 0, 0}},        {{-50, 0, 0}, {0, 0, 0}},
      {{50, std::numeric_limits<double>::infinity(), 0}, {255, 0, 255}},
  };
  for (const Case& c : cases) EXPECT_EQ(lab_to_srgb(c.lab), c.rgb) << c.lab.l << " " << c.lab.a << " " << c.lab.b;
}

TEST(Lab, LinearAndCurvedDecodingBranchesMeet) {
  // Byte 10 decodes on the linear branch, 11 on the curved one; both stay ordered and round-trip.
  EXPECT_LT(srgb_to_lab(10, 10, 10).l, srgb_to_lab(11, 11, 11).l);
  // The expected value follows the linear part of the Lab curve too: 116 × 4/29 cancels the 16,
  // leaving about 2.74.
  EXPECT_NEAR(srgb_to_lab(10, 10, 10).l, 116.0 * ((10 / 255.0 / 12.92) / 0.12841854934601665 + 4.0 / 29) - 16, 1e-6);
}

TEST(Lab, EveryByteTripleRoundTrips) {
  size_t failures = 0;
  for (int r = 0; r < 256; ++r) {
    for (int g = 0; g < 256; ++g) {
      for (int b = 0; b < 256; ++b) {
        const Srgb c{static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)};
        // The counter moves only on a mismatch, so the first four bad triples are printed while
        // all of them are counted.
        if (lab_to_srgb(srgb_to_lab(c)) != c && ++failures < 5) ADD_FAILURE() << r << "," << g << "," << b;
      }
    }
  }
  EXPECT_EQ(failures, 0u);
}

}  // namespace
}  // namespace quarrend::core::color
