// Saturating float-to-integer conversions.
#include "core/numeric.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace quarrend::core {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(Numeric, SaturatingCastTruncatesAndClampsAtTheLimits) {
  EXPECT_EQ(saturating_cast<int32_t>(2.9f), 2);
  EXPECT_EQ(saturating_cast<int32_t>(-2.9f), -2);
  EXPECT_EQ(saturating_cast<int32_t>(3e9f), INT32_MAX);
  EXPECT_EQ(saturating_cast<int32_t>(-3e9f), INT32_MIN);
  EXPECT_EQ(saturating_cast<int32_t>(2147483648.0f), INT32_MAX);
  EXPECT_EQ(saturating_cast<int32_t>(-2147483648.0f), INT32_MIN);
  EXPECT_EQ(saturating_cast<int32_t>(kInf), INT32_MAX);
  EXPECT_EQ(saturating_cast<int32_t>(-kInf), INT32_MIN);
  EXPECT_EQ(saturating_cast<int32_t>(kNaN), 0);
  EXPECT_EQ(saturating_cast<uint8_t>(255.9), 255);
  EXPECT_EQ(saturating_cast<uint8_t>(256.0), 255);
  EXPECT_EQ(saturating_cast<uint8_t>(-0.5), 0);
  EXPECT_EQ(saturating_cast<uint64_t>(1e30), UINT64_MAX);
  EXPECT_EQ(saturating_cast<int64_t>(-1e30), INT64_MIN);
  EXPECT_EQ(saturating_cast<int16_t>(40000.0f), INT16_MAX);
}

TEST(Numeric, RoundSaturatingRoundsHalvesAwayFromZero) {
  EXPECT_EQ(round_saturating<int32_t>(2.5f), 3);
  EXPECT_EQ(round_saturating<int32_t>(-2.5f), -3);
  EXPECT_EQ(round_saturating<int32_t>(76.8f), 77);
  EXPECT_EQ(round_saturating<int32_t>(-0.4f), 0);
  EXPECT_EQ(round_saturating<int16_t>(32767.4f), 32767);
  EXPECT_EQ(round_saturating<int16_t>(32767.5f), 32767);
  EXPECT_EQ(round_saturating<int16_t>(-32768.6f), -32768);
  EXPECT_EQ(round_saturating<int32_t>(kNaN), 0);
}

}  // namespace
}  // namespace quarrend::core
