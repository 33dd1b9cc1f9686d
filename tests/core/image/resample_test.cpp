#include "core/image/resample.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quarrend::core::image {
namespace {

Rgba8Image filled(uint32_t w, uint32_t h, std::array<uint8_t, 4> px) {
  Rgba8Image img{w, h, {}};
  for (size_t i = 0; i < img.pixel_count(); ++i) img.pixels.insert(img.pixels.end(), px.begin(), px.end());
  return img;
}

// An opaque picture whose grey levels follow a fixed pseudo-random sequence.
Rgba8Image noise(uint32_t w, uint32_t h) {
  Rgba8Image img{w, h, std::vector<uint8_t>(size_t{w} * h * 4, 255)};
  uint32_t s = 12345;
  for (size_t i = 0; i < img.pixel_count(); ++i) {
    s = s * 1103515245u + 12345u;
    for (int c = 0; c < 3; ++c) img.pixels[i * 4 + c] = static_cast<uint8_t>((s >> (8 + 5 * c)) & 0xff);
  }
  return img;
}

TEST(Lanczos3, KernelHasUnitPeakZerosAtIntegersAndThreeLobes) {
  EXPECT_DOUBLE_EQ(lanczos3(0), 1.0);
  for (double x : {1.0, 2.0, -1.0, -2.0, 3.0, 3.5, -4.0}) EXPECT_NEAR(lanczos3(x), 0.0, 1e-12) << x;
  EXPECT_GT(lanczos3(0.5), 0);
  EXPECT_LT(lanczos3(1.5), 0);  // the first negative lobe
  EXPECT_GT(lanczos3(2.5), 0);
  EXPECT_DOUBLE_EQ(lanczos3(0.7), lanczos3(-0.7));
}

TEST(Lanczos3, ConstantPicturesStayConstant) {
  struct Case {
    uint32_t sw, sh, dw, dh;
    std::array<uint8_t, 4> px;
  };
  const Case cases[] = {
      {128, 128, 64, 64, {10, 200, 77, 255}},   // the thumbnail reduction
      {7, 5, 64, 64, {255, 0, 128, 255}},       // enlargement
      {1, 1, 9, 3, {1, 2, 3, 255}},             // a single pixel spread out
      {300, 2, 17, 40, {90, 90, 90, 128}},      // reduce one axis, enlarge the other, half transparent
      {16, 16, 16, 16, {0, 0, 0, 0}},           // transparent stays transparent
  };
  for (const Case& c : cases) {
    const Rgba8Image out = resize_lanczos3(filled(c.sw, c.sh, c.px), c.dw, c.dh);
    EXPECT_EQ(out, filled(c.dw, c.dh, c.px)) << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh;
  }
}

// The filter written as one 2D sum straight from its definition, in doubles: the weight of source
// pixel (i, j) for target (x, y) is L((i + ½ − cx) / sx) · L((j + ½ − cy) / sy) with the pixel
// index clamped into the picture, normalised by the sum of all weights.
double naive(const Rgba8Image& src, uint32_t dw, uint32_t dh, uint32_t x, uint32_t y, int channel) {
  const double scale_x = double(src.width) / dw, scale_y = double(src.height) / dh;
  const double sx = std::max(scale_x, 1.0), sy = std::max(scale_y, 1.0);
  const double cx = (x + 0.5) * scale_x, cy = (y + 0.5) * scale_y;
  double sum = 0, total = 0;
  for (int j = int(std::floor(cy - 3 * sy)); j <= int(std::ceil(cy + 3 * sy)); ++j) {
    for (int i = int(std::floor(cx - 3 * sx)); i <= int(std::ceil(cx + 3 * sx)); ++i) {
      const double w = lanczos3((i + 0.5 - cx) / sx) * lanczos3((j + 0.5 - cy) / sy);
      const int ci = std::clamp(i, 0, int(src.width) - 1), cj = std::clamp(j, 0, int(src.height) - 1);
      sum += w * src.pixels[(size_t(cj) * src.width + ci) * 4 + channel];
      total += w;
    }
  }
  return std::clamp(sum / total, 0.0, 255.0);
}

TEST(Lanczos3, OpaquePicturesMatchTheTwoDimensionalFormula) {
  struct Case {
    uint32_t sw, sh, dw, dh;
  };
  for (const Case c : {Case{12, 9, 5, 4}, Case{5, 4, 13, 11}, Case{20, 3, 7, 8}}) {
    const Rgba8Image src = noise(c.sw, c.sh);
    const Rgba8Image out = resize_lanczos3(src, c.dw, c.dh);
    ASSERT_EQ(out.pixels.size(), size_t{c.dw} * c.dh * 4);
    for (uint32_t y = 0; y < c.dh; ++y) {
      for (uint32_t x = 0; x < c.dw; ++x) {
        for (int ch = 0; ch < 3; ++ch) {
          EXPECT_NEAR(out.pixels[(size_t{y} * c.dw + x) * 4 + ch], naive(src, c.dw, c.dh, x, y, ch), 0.51)
              << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh << " at " << x << "," << y << " ch " << ch;
        }
        EXPECT_EQ(out.pixels[(size_t{y} * c.dw + x) * 4 + 3], 255);
      }
    }
  }
}

TEST(Lanczos3, EdgesRepeatTheBorderPixel) {
  // A picture that is white in its first column and black elsewhere, enlarged: near the left
  // edge the taps that fall outside repeat the white column, so the first target pixels are white
  // (no darkening toward the border), while a half-black, half-white kernel would give grey.
  Rgba8Image src = filled(4, 1, {0, 0, 0, 255});
  for (int c = 0; c < 3; ++c) src.pixels[c] = 255;
  const Rgba8Image out = resize_lanczos3(src, 16, 1);
  EXPECT_EQ(out.pixels[0], 255);
  EXPECT_EQ(out.pixels[4], 255);
  EXPECT_EQ(out.pixels[15 * 4], 0);  // the far edge repeats black
}

TEST(Lanczos3, TransparentPixelsLendNoColour) {
  // Left half opaque red, right half transparent with a green colour stored: after reduction no
  // pixel may turn green-tinted, since the green has no coverage.
  Rgba8Image src{8, 8, {}};
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t x = 0; x < 8; ++x) {
      const std::array<uint8_t, 4> px = x < 4 ? std::array<uint8_t, 4>{255, 0, 0, 255} : std::array<uint8_t, 4>{0, 255, 0, 0};
      src.pixels.insert(src.pixels.end(), px.begin(), px.end());
    }
  }
  const Rgba8Image out = resize_lanczos3(src, 3, 3);
  for (size_t i = 0; i < out.pixel_count(); ++i) {
    if (out.pixels[i * 4 + 3] == 0) continue;
    EXPECT_EQ(out.pixels[i * 4 + 1], 0) << i;
    EXPECT_GE(out.pixels[i * 4 + 0], 250) << i;
  }
}

TEST(Lanczos3, DegenerateSizes) {
  EXPECT_EQ(resize_lanczos3(filled(4, 4, {1, 2, 3, 4}), 0, 5).pixels.size(), 0u);
  const Rgba8Image from_empty = resize_lanczos3(Rgba8Image{}, 2, 2);
  EXPECT_EQ(from_empty, filled(2, 2, {0, 0, 0, 0}));
}

}  // namespace
}  // namespace quarrend::core::image
