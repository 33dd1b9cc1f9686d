// Colour groups by k-means, nearest groups and the grid sampler.
#include "core/posterize/posterize.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include <tbb/task_arena.h>

namespace quarrend::core::posterize {
namespace {

// Expands each run in the order given, so {{255, 0, 0}, 5} becomes five equal neighbours and the
// expected counts can be read straight from the call.
std::vector<Color> repeat(std::initializer_list<std::pair<Color, int>> runs) {
  std::vector<Color> out;
  for (const auto& [c, n] : runs) out.insert(out.end(), n, c);
  return out;
}

// Keeps the middle channel within 0..63 while the outer two use the full byte. The generator's
// sequence is fixed by the standard, so a seed gives the same colours on every platform.
std::vector<Color> many_colours(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<Color> out(n);
  for (Color& c : out) c = {static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng() % 64), static_cast<uint8_t>(rng())};
  return out;
}

TEST(Kmeans, EmptyInputsAndTheGroupLimit) {
  EXPECT_TRUE(kmeans({}, 4, 1).empty());
  const std::vector<Color> px = many_colours(2000, 1);
  EXPECT_TRUE(kmeans(px, 0, 1).empty());
  const std::vector<ColorGroup> g = kmeans(px, 20, 1);
  EXPECT_EQ(g.size(), 15u);
  // The comparison is strict, so groups with equal counts may stand side by side in either order.
  EXPECT_TRUE(std::is_sorted(g.begin(), g.end(), [](const auto& a, const auto& b) { return a.count > b.count; }));
  uint64_t total = 0;
  for (const ColorGroup& c : g) total += c.count;
  EXPECT_EQ(total, px.size());
}

TEST(Kmeans, FewDistinctColoursGiveThemWithTheirCounts) {
  // Three distinct colours are fewer than the eight groups asked for, so each becomes its own
  // group. The result is ordered by count, 9, 5, 2, and not by first appearance.
  const std::vector<Color> px = repeat({{{255, 0, 0}, 5}, {{0, 0, 255}, 9}, {{0, 255, 0}, 2}});
  const std::vector<ColorGroup> g = kmeans(px, 8, 3);
  ASSERT_EQ(g.size(), 3u);
  EXPECT_EQ(g[0], (ColorGroup{std::nullopt, 9, false, false, {0, 0, 255}}));
  EXPECT_EQ(g[1], (ColorGroup{std::nullopt, 5, false, false, {255, 0, 0}}));
  EXPECT_EQ(g[2], (ColorGroup{std::nullopt, 2, false, false, {0, 255, 0}}));
}

TEST(Kmeans, SameGroupsForShuffledPixels) {
  std::vector<Color> px = many_colours(50000, 5);
  const std::vector<ColorGroup> a = kmeans(px, 7, 42);
  // Whatever permutation the library's shuffle yields, the groups must come out equal in colour,
  // count and order, so k-means may not depend on where a pixel stands.
  std::shuffle(px.begin(), px.end(), std::mt19937(9));
  EXPECT_EQ(kmeans(px, 7, 42), a);
  EXPECT_EQ(kmeans(px, 7, 42), a);
}

TEST(Kmeans, LockedColours) {
  const std::vector<Color> px = repeat({{{250, 0, 0}, 10}, {{0, 0, 250}, 4}, {{5, 250, 5}, 6}});
  // As many locked colours as clusters: none moves; the unused third is ignored.
  const Color locked[] = {{0, 0, 255}, {255, 0, 0}, {0, 255, 0}, {9, 9, 9}};
  const std::vector<ColorGroup> g = kmeans(px, 2, 1, locked);
  ASSERT_EQ(g.size(), 2u);
  // The count is 10 reds plus 6 greens. The group keeps the locked {255, 0, 0}, although its
  // pixels are {250, 0, 0} and {5, 250, 5}.
  EXPECT_EQ(g[0], (ColorGroup{std::nullopt, 16, false, true, {255, 0, 0}}));  // green joins red
  EXPECT_EQ(g[1], (ColorGroup{std::nullopt, 4, false, true, {0, 0, 255}}));
  // A locked colour no pixel is nearest to is still returned, empty.
  const Color grey[] = {{128, 128, 128}};
  const std::vector<Color> reds = repeat({{{255, 0, 0}, 3}, {{250, 0, 0}, 3}, {{0, 0, 0}, 3}});
  const std::vector<ColorGroup> h = kmeans(reds, 3, 1, grey);
  ASSERT_FALSE(h.empty());
  EXPECT_TRUE(std::any_of(h.begin(), h.end(), [](const ColorGroup& c) { return c.locked && c.color == Color{128, 128, 128}; }));
}

TEST(NearestGroup, TiesGoToTheEarlierGroup) {
  const std::vector<ColorGroup> groups = {{std::nullopt, 0, false, false, {10, 0, 0}},
                                          {std::nullopt, 0, false, false, {0, 10, 0}},
                                          {std::nullopt, 0, false, false, {0, 0, 0}}};
  // The squared channel differences are 50 to all three groups, for example 5² + 5² to {10, 0, 0},
  // so only the order of the groups decides. For {1, 1, 1} they are 83, 83 and 3, which is no tie.
  EXPECT_EQ(nearest_group({5, 5, 0}, groups), 0u);
  EXPECT_EQ(nearest_group({1, 1, 1}, groups), 2u);
  EXPECT_EQ(nearest_group({200, 200, 200}, std::span(groups).first(1)), 0u);
  EXPECT_EQ(assign_pixels(std::vector<Color>{{0, 9, 0}, {9, 0, 0}}, groups), (std::vector<size_t>{1, 0}));
}

image::Rgb8Image picture(uint32_t w, uint32_t h, uint32_t seed) {
  // Widening `w` first makes the whole product a `size_t`, so it can't wrap at 32 bits.
  image::Rgb8Image img{w, h, std::vector<uint8_t>(size_t{w} * h * 3)};
  std::mt19937 rng(seed);
  for (uint8_t& b : img.pixels) b = static_cast<uint8_t>(rng());
  return img;
}

TEST(GridSampler, SameSizeReturnsEveryPixel) {
  const image::Rgb8Image img = picture(7, 5, 1);
  const GridSampler s = GridSampler::make(img, 7, 5);
  for (uint32_t z = 0; z < 5; ++z) {
    for (uint32_t x = 0; x < 7; ++x) {
      // Pixels lie row by row with three bytes each: x = 2, z = 1 starts at byte 3 * (2 + 7) = 27.
      const uint8_t* p = &img.pixels[3 * (x + z * 7)];
      EXPECT_EQ(s.pixel(x, z), (Color{p[0], p[1], p[2]})) << x << "," << z;
    }
  }
}

TEST(GridSampler, SmallPicturesInterpolateAndRepeatTheirEdges) {
  const image::Rgb8Image one{1, 1, {10, 20, 30}};
  const GridSampler s1 = GridSampler::make(one, 4, 3);
  for (uint32_t z = 0; z < 3; ++z) {
    for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(s1.pixel(x, z), (Color{10, 20, 30}));
  }
  const image::Rgb8Image two{2, 1, {0, 0, 0, 200, 100, 40}};
  const GridSampler s2 = GridSampler::make(two, 8, 1);
  // Stretched over 8 pixels, the two source centres fall at 2 and 6. Output pixel 0 has its centre
  // at 0.5 and pixel 7 at 7.5, both outside that span, so they take the edge colours. Pixel 4, at
  // 4.5, lies between and must blend.
  EXPECT_EQ(s2.pixel(0, 0), (Color{0, 0, 0}));        // before the first centre
  EXPECT_EQ(s2.pixel(7, 0), (Color{200, 100, 40}));   // past the last centre
  const Color mid = s2.pixel(4, 0);
  EXPECT_GT(mid[0], 0);
  EXPECT_LT(mid[0], 200);
  const Taps t = triangle_taps(3, 2, 8);
  // Weights that add up to 1 keep a flat area at its own colour; the comparison leaves room for
  // float rounding.
  EXPECT_FLOAT_EQ(t.weights[0] + t.weights[1] + t.weights[2], 1.0f);
}

TEST(GridSampler, LargerOnOneAxisIsResizedOnBoth) {
  const image::Rgb8Image wide = picture(40, 3, 2);
  // The width shrinks from 40 to 10 while the height grows from 3 to 6, yet the sampler's source
  // already has the target size on both axes.
  const GridSampler s = GridSampler::make(wide, 10, 6);
  EXPECT_EQ(s.source().width, 10u);
  EXPECT_EQ(s.source().height, 6u);
  const image::Rgb8Image flat{20, 20, std::vector<uint8_t>(20 * 20 * 3, 77)};
  const GridSampler f = GridSampler::make(flat, 5, 5);
  for (uint32_t i = 0; i < 25; ++i) EXPECT_EQ(f.pixel(i % 5, i / 5), (Color{77, 77, 77}));
}

}  // namespace
}  // namespace quarrend::core::posterize

namespace quarrend::core::posterize {
namespace {

image::Rgba8Image rgba_noise(uint32_t w, uint32_t h, uint32_t seed) {
  std::mt19937 rng(seed);
  image::Rgba8Image img{w, h, std::vector<uint8_t>(size_t{w} * h * 4)};
  for (uint8_t& b : img.pixels) b = static_cast<uint8_t>(rng());
  return img;
}

TEST(Quantize, SameShadesInTheSameOrderOnEveryRunAndWithOneOrEightThreads) {
  // At 300 pixels wide the picture exceeds 256, so the scaling step is also covered by the
  // comparison between runs and thread counts.
  const image::Rgba8Image img = rgba_noise(300, 170, 9);
  const std::vector<ColorGroup> first = quantize(img, 32, 77);
  EXPECT_EQ(first.size(), kMaxGroups) << "32 colours asked for give at most 15 shades";
  EXPECT_EQ(quantize(img, 32, 77), first);
  for (const int threads : {1, 8}) {
    // Parallel work started inside `execute` is limited to the arena's slots, so 1 gives a serial
    // run to compare with the one on 8.
    tbb::task_arena arena(threads);
    arena.execute([&] { EXPECT_EQ(quantize(img, 32, 77), first) << threads; });
  }
  EXPECT_NE(quantize(img, 32, 78), first) << "another seed seeds other centres";
}

TEST(Quantize, ThePictureIsScaledToFit256KeepingItsAspectAndItsAlphaIsDropped) {
  struct Case {
    uint32_t w, h;
    uint64_t pixels;  // of the scaled picture: the sum of the counts
  };
  // The longer side becomes 256, also when that enlarges the picture, and the shorter side is cut
  // to a whole number: 10 * 256 / 1000 = 2.56 gives 2, and 3 * 256 / 700 = 1.09 gives 1. A single
  // pixel grows to 256 x 256 = 65536.
  for (const Case& c : {Case{2, 1, 256 * 128}, Case{1000, 10, 256 * 2}, Case{3, 700, 1 * 256}, Case{256, 256, 65536},
                        Case{1, 1, 65536}}) {
    image::Rgba8Image img{c.w, c.h, std::vector<uint8_t>(size_t{c.w} * c.h * 4)};
    for (size_t i = 0; i < img.pixel_count(); ++i) {
      img.pixels[i * 4] = 90;
      img.pixels[i * 4 + 1] = 140;
      img.pixels[i * 4 + 2] = 20;
      img.pixels[i * 4 + 3] = static_cast<uint8_t>(i % 2 ? 0 : 255);  // alpha plays no part
    }
    const std::vector<ColorGroup> g = quantize(img, 6, 1);
    // All pixels share one colour, so a single group holds the whole scaled picture and its count
    // equals the number of scaled pixels. Alpha that leaked into the colours would split or shift
    // that group.
    ASSERT_EQ(g.size(), 1u) << c.w << "x" << c.h;
    EXPECT_EQ(g[0].count, c.pixels) << c.w << "x" << c.h;
    EXPECT_EQ(g[0].color, (Color{90, 140, 20}));
  }
  EXPECT_TRUE(quantize(image::Rgba8Image{}, 6, 1).empty());
}

TEST(Hex, SixLowerCaseDigitsRedFirst) {
  EXPECT_EQ(hex(0u), "#000000");
  // Red is the lowest byte of the number: 0x00c0ffee holds ee, then ff, then c0, and they are
  // printed in that order.
  EXPECT_EQ(hex(0x00c0ffeeu), "#eeffc0");
  EXPECT_EQ(hex(0xff0a0b0cu), "#0c0b0a") << "bits past blue are ignored";
  EXPECT_EQ(hex(Color{171, 205, 239}), "#abcdef");
}

}  // namespace
}  // namespace quarrend::core::posterize
