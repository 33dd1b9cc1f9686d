// Brush masks: sampling, the reach of rotated masks with their shared cache, and the procedural set.
#include "core/edit/brushes/brush.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <thread>

namespace quarrend::core::brush {
namespace {

// Returns a reference into the caller's vector, so that vector must outlive the result; passing a
// temporary would leave it dangling. A missing name throws, which fails the test at once.
const Brush& find(const std::vector<Brush>& brushes, std::string_view name) {
  for (const Brush& b : brushes) {
    if (b.name == name) return b;
  }
  throw std::runtime_error("no brush " + std::string(name));
}

// Entry i holds i / 15, so every pixel has its own value and a sampled weight shows which pixels
// it came from.
Brush ramp() {
  Brush b{"ramp", std::vector<float>(16), 4, next_brush_id()};
  for (size_t i = 0; i < 16; ++i) b.mask[i] = static_cast<float>(i) / 15.0f;
  return b;
}

TEST(BrushWeight, SamplesPixelCentresAndInterpolates) {
  const Brush b = ramp();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float u, v, expected;
  };
  // The range -1 to 1 runs from the first pixel's centre to the last one's, so u maps to (u + 1) /
  // 2 * 3: u = -2/3 gives 0.5, halfway between 0/15 and 1/15. Just outside that range, or at NaN,
  // the weight is 0.
  const Case cases[] = {
      {-1.0f, -1.0f, 0.0f},
      {1.0f, 1.0f, 1.0f},                       // the last entry
      {1.0f / 3.0f, -1.0f, 2.0f / 15.0f},       // pixel (2, 0) centre, unchanged
      {-2.0f / 3.0f, -1.0f, 0.5f / 15.0f},      // between pixels 0 and 1
      {1.0001f, 0.0f, 0.0f},
      {0.0f, -1.0001f, 0.0f},
      {nan, 0.0f, 0.0f},
      {0.0f, nan, 0.0f},
  };
  for (const Case& c : cases) EXPECT_NEAR(b.weight(c.u, c.v), c.expected, 1e-6f) << c.u << "," << c.v;
}

TEST(BrushReach, ProceduralBrushesAtAngles) {
  const std::vector<Brush> brushes = default_brushes();
  ASSERT_EQ(brushes.size(), 4u);
  EXPECT_EQ(brushes[0].name, "Soft circle");
  EXPECT_EQ(brushes[3].name, "Hard square");
  const Brush& square = find(brushes, "Hard square");
  EXPECT_EQ(square.reach_factor(0.0f), 1.0f);
  // Turned by 45 degrees, the corner (1, 1) lands on an axis at distance sqrt 2, so the reach
  // grows from 1 to 1.414. A NaN angle must give that largest value too.
  EXPECT_FLOAT_EQ(square.reach_factor(std::numbers::pi_v<float> / 4.0f), 1.4142135f);
  EXPECT_EQ(square.reach_factor(std::numeric_limits<float>::quiet_NaN()), 1.4142135f);
  const Brush& soft = find(brushes, "Soft circle");
  for (float a : {0.0f, 0.3f, 0.785398f, 2.0f}) EXPECT_EQ(soft.reach_factor(a), 1.0f) << a;
  // A mask with no weight has no extent to measure; its reach is 1, not 0.
  Brush zero{"zero", std::vector<float>(16, 0.0f), 4, next_brush_id()};
  EXPECT_EQ(zero.reach_factor(0.0f), 1.0f);
  EXPECT_NE(brushes[0].id, brushes[1].id);
}

TEST(BrushReach, AnyRotationIsTheMasksOwnExtent) {
  const std::vector<Brush> brushes = default_brushes();
  EXPECT_FLOAT_EQ(find(brushes, "Hard square").reach_any_rotation(), 1.4142135f);
  EXPECT_EQ(find(brushes, "Hard circle").reach_any_rotation(), 1.0f);
  Brush zero{"zero", std::vector<float>(16, 0.0f), 4, next_brush_id()};
  EXPECT_EQ(zero.reach_any_rotation(), 1.0f);
  // The rotation-dependent reach never exceeds it.
  const Brush& square = find(brushes, "Hard square");
  for (float a : {0.0f, 0.5f, 0.785398f}) EXPECT_LE(square.reach_factor(a), square.reach_any_rotation());
}

TEST(BrushReach, ManyThreadsWithTwoBrushesEachGetTheirOwnExtent) {
  const std::vector<Brush> brushes = default_brushes();
  const Brush& square = find(brushes, "Hard square");
  const Brush& circle = find(brushes, "Hard circle");
  const float angle = std::numbers::pi_v<float> / 4.0f;
  const float square_reach = square.reach_factor(angle);
  const float circle_reach = circle.reach_factor(angle);
  // If both reaches were equal, a thread handed the other brush's value would go unnoticed.
  ASSERT_GT(square_reach, circle_reach);
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // t is copied because the loop changes it while threads run; the rest is captured by
    // reference, which holds because all threads are joined before those locals end.
    threads.emplace_back([&, t] {
      const Brush& b = t % 2 ? square : circle;
      const float want = t % 2 ? square_reach : circle_reach;
      for (int i = 0; i < 2000; ++i) wrong += b.reach_factor(angle) != want;
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(BrushFromPicture, ResamplesToTheMaskSide) {
  image::Grey16Image wide{256, 64, std::vector<uint16_t>(256 * 64, 65535)};
  const Brush b = brush_from_grey16("wide", wide);
  EXPECT_EQ(b.size, kMaskSide);
  ASSERT_EQ(b.mask.size(), kMaskSide * kMaskSide);
  // Shrinking one axis and stretching the other must keep a uniform full-scale picture at exactly
  // 1.
  for (float w : b.mask) ASSERT_EQ(w, 1.0f);
  image::Grey16Image exact{128, 128, std::vector<uint16_t>(128 * 128, 0)};
  exact.pixels[5] = 32768;
  // A picture already at the mask side is only scaled by 65535: the lone grey pixel is not blended
  // with its black neighbours.
  EXPECT_EQ(brush_from_grey16("exact", exact).mask[5], 32768.0f / 65535.0f);
}

}  // namespace
}  // namespace quarrend::core::brush
