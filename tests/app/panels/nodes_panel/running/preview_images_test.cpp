// The preview pictures and numbers: field thumbnails, the sink overlay, statistics and their text,
// noise pictures against the formulas they follow, and the colours known without evaluating.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "app/panels/nodes_panel/body/inputs_sync.hpp"
#include "app/panels/nodes_panel/running/preview.hpp"
#include "core/noise.hpp"

namespace quarrend::app::nodes_panel {
namespace {

constexpr float kImageNaN = std::numeric_limits<float>::quiet_NaN();

std::array<uint8_t, 4> px(const core::image::Rgba8Image& img, uint32_t x, uint32_t y) {
  const uint8_t* p = &img.pixels[4 * (x + size_t{img.width} * y)];
  return {p[0], p[1], p[2], p[3]};
}
bool all_pixels(const core::image::Rgba8Image& img, std::array<uint8_t, 4> v) {
  for (uint32_t y = 0; y < img.height; ++y) {
    for (uint32_t x = 0; x < img.width; ++x) {
      if (px(img, x, y) != v) return false;
    }
  }
  return true;
}

TEST(FieldPreviewImage, SizesAndConstantFields) {
  struct Case {
    uint32_t w, h;
    size_t n;
    float value;
    uint32_t ow, oh;
    uint8_t grey;
  };
  const Case cases[] = {
      {200, 50, 200 * 50, 0.5f, 67, 17, 255},  // constant, not zero: white
      {10, 10, 100, 0.0f, 10, 10, 0},          // constant zero: black
      {10, 10, 99, 0.5f, 1, 1, 0},             // wrong length: one black pixel
      {0, 10, 0, 0.5f, 1, 1, 0},               // empty grid
      {10, 4, 40, kImageNaN, 10, 4, 0},             // all NaN: black
  };
  for (const Case& c : cases) {
    const core::image::Rgba8Image img = build_field_preview_image(std::vector<float>(c.n, c.value), c.w, c.h);
    EXPECT_EQ(img.width, c.ow) << c.w << "x" << c.h;
    EXPECT_EQ(img.height, c.oh) << c.w << "x" << c.h;
    EXPECT_TRUE(all_pixels(img, {c.grey, c.grey, c.grey, 255})) << c.w << "x" << c.h;
  }
}

TEST(FieldPreviewImage, StretchesTheRangeAndSamplesEveryGthCell) {
  // 200 × 2, g = 3: column c samples cell 3c; values rise by 1 a cell, 0 … 199, NaN at cell 3.
  std::vector<float> v(400);
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<float>(i % 200);
  v[3] = kImageNaN;
  const core::image::Rgba8Image img = build_field_preview_image(v, 200, 2);
  ASSERT_EQ(img.width, 67u);
  ASSERT_EQ(img.height, 1u);
  EXPECT_EQ(px(img, 0, 0), (std::array<uint8_t, 4>{0, 0, 0, 255}));
  EXPECT_EQ(px(img, 1, 0)[0], 0);  // NaN
  EXPECT_EQ(px(img, 2, 0)[0], static_cast<uint8_t>(std::lround(6.0 / 199.0 * 255.0)));
  EXPECT_EQ(px(img, 66, 0)[0], 254);  // cell 198: 198/199 × 255 = 253.7
}

core::EvalSink sink(std::vector<uint8_t> mask, std::array<uint8_t, 3> color,
                    std::optional<std::vector<float>> alpha = std::nullopt) {
  core::EvalSink s;
  s.mask = std::move(mask);
  s.color = color;
  s.alpha = std::move(alpha);
  return s;
}

TEST(OverlayImage, TintsMasksWithPremultipliedStrengthAlpha) {
  EXPECT_FALSE(build_overlay_image({}, 4, 4).has_value());
  const auto big = build_overlay_image({sink(std::vector<uint8_t>(1000 * 1000, 0), {1, 2, 3})}, 1000, 1000);
  ASSERT_TRUE(big);
  EXPECT_EQ(big->width, 334u);
  EXPECT_EQ(big->height, 334u);
  EXPECT_TRUE(all_pixels(*big, {0, 0, 0, 0}));

  // Cells 0 and 1 masked by the first sink; cell 1 also by the second at half strength; a
  // third sink of the wrong length is skipped.
  const auto img = build_overlay_image({sink({1, 1, 0, 0}, {200, 100, 0}),
                                        sink({0, 1, 1, 0}, {200, 100, 10}, std::vector<float>{0, 0.5f, 0.0f}),
                                        sink({1, 1, 1}, {9, 9, 9})},
                                       2, 2);
  ASSERT_TRUE(img);
  EXPECT_EQ(px(*img, 0, 0), (std::array<uint8_t, 4>{118, 59, 0, 150}));  // full strength: alpha 150
  EXPECT_EQ(px(*img, 1, 0), (std::array<uint8_t, 4>{59, 29, 3, 75}));    // s = 128, alpha 75
  EXPECT_EQ(px(*img, 0, 1), (std::array<uint8_t, 4>{0, 0, 0, 0}));       // strength 0 leaves it
  EXPECT_EQ(px(*img, 1, 1), (std::array<uint8_t, 4>{0, 0, 0, 0}));
}

TEST(FieldStatistics, IgnoreNaNForRangeButNotForMean) {
  const auto s = field_stats(std::vector<float>{1.0f, -2.0f, 4.0f});
  ASSERT_TRUE(s);
  EXPECT_EQ(s->min, -2.0f);
  EXPECT_EQ(s->max, 4.0f);
  EXPECT_FLOAT_EQ(s->mean, 1.0f);
  const auto n = field_stats(std::vector<float>{kImageNaN, kImageNaN});
  ASSERT_TRUE(n);
  EXPECT_EQ(n->min, std::numeric_limits<float>::infinity());
  EXPECT_EQ(n->max, -std::numeric_limits<float>::infinity());
  EXPECT_TRUE(std::isnan(n->mean));
  EXPECT_FALSE(field_stats(std::vector<float>{}).has_value());
  EXPECT_FALSE(field_stats(core::PreviewField{core::image::Rgb8Image{1, 1, {1, 2, 3}}}).has_value());
}

TEST(FieldStatistics, FormattedWithTwoDecimalsBelowTen) {
  const std::pair<float, const char*> cases[] = {
      {-3.14159f, "-3.14"}, {250.0f, "250.0"}, {0.5f, "0.50"}, {12.345f, "12.3"}, {1.234f, "1.23"}, {-0.5f, "-0.50"}};
  for (const auto& [x, text] : cases) EXPECT_EQ(format_stat(x), text) << x;
}

TEST(PreviewThumbnail, PicturesBecomeOpaqueAtTheirOwnSize) {
  const core::PreviewField picture{core::image::Rgb8Image{2, 1, {1, 2, 3, 4, 5, 6}}};
  const core::image::Rgba8Image img = preview_thumbnail(picture, 50, 50);
  EXPECT_EQ(img.width, 2u);
  EXPECT_EQ(img.pixels, (std::vector<uint8_t>{1, 2, 3, 255, 4, 5, 6, 255}));
}

// White noise, written out from its definition as an independent reference.
uint8_t white_reference(uint32_t seed, uint32_t px, uint32_t py) {
  const float x = static_cast<float>(px) * (1.0f / 64.0f) * 100.0f;
  const float y = static_cast<float>(py) * (1.0f / 64.0f) * 100.0f;
  const uint32_t a = static_cast<uint32_t>(static_cast<int32_t>(std::floor(x)));
  const uint32_t b = static_cast<uint32_t>(static_cast<int32_t>(std::floor(y)));
  uint32_t h = (a * 2654435761u) ^ ((b * 2246822507u) ^ (seed * 668265263u));
  h ^= h >> 16;
  h *= 2146121005u;
  const float v = static_cast<float>((h >> 8) ^ (h >> 23)) / 16777216.0f;
  return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

TEST(NoisePreview, WhiteMatchesItsFormulaAndIgnoresScale) {
  core::kinds::NoiseField f;
  f.noise_type = core::NoiseType::White;
  f.seed = 7;
  f.scale = 1.0f;
  const core::image::Rgba8Image one = noise_preview_image(core::NodeKind(f));
  f.scale = 5.0f;
  const core::image::Rgba8Image five = noise_preview_image(core::NodeKind(f));
  ASSERT_EQ(one.width, 64u);
  EXPECT_EQ(one, five);
  for (uint32_t y = 0; y < 64; y += 7) {
    for (uint32_t x = 0; x < 64; x += 5) ASSERT_EQ(px(one, x, y)[0], white_reference(7, x, y)) << x << "," << y;
  }
}

TEST(NoisePreview, SimplexAndZonesFollowTheirFormulas) {
  core::kinds::NoiseField f;
  f.noise_type = core::NoiseType::Simplex;
  f.scale = 0.02f;
  f.octaves = 1;
  f.seed = 3;
  const core::image::Rgba8Image img = noise_preview_image(core::NodeKind(f));
  for (uint32_t p : {0u, 17u, 63u}) {
    const float c = static_cast<float>(p) * (1.0f / 64.0f) * 100.0f * 0.02f;
    const float v = core::noise::simplex_seeded(3, c, c);
    EXPECT_EQ(px(img, p, p)[0], static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)));
  }
  core::kinds::NoiseZone z;
  z.noise_type = core::NoiseType::Simplex;
  z.scale = 0.02f;
  z.seed = 3;
  z.thresholds = {};
  EXPECT_TRUE(all_pixels(noise_preview_image(core::NodeKind(z)), {255, 255, 255, 255}));
  z.thresholds = {2.0f};  // above every value: no band reached
  EXPECT_TRUE(all_pixels(noise_preview_image(core::NodeKind(z)), {0, 0, 0, 255}));
  const core::image::Rgba8Image other = noise_preview_image(core::NodeKind(core::kinds::Constant{}));
  EXPECT_EQ(other.width, 1u);
}

// The other noises, written out from their definitions: a sample point spans 100 units of the
// noise plane at scale 1, the fractal sums weigh octave i by 0.5^i at frequency 2^i.
float sample_coord(uint32_t p, float scale) { return static_cast<float>(p) * (1.0f / 64.0f) * 100.0f * scale; }
float simplex_fractal_reference(uint32_t seed, uint32_t octaves, float x, float y) {
  float total = 0.0f, norm = 0.0f;
  for (uint32_t i = 0; i < octaves; ++i) {
    const float a = std::pow(0.5f, static_cast<float>(i)), f = std::pow(2.0f, static_cast<float>(i));
    const float off = 137.31f * static_cast<float>(i);
    total += a * (2.0f * core::noise::simplex_seeded(seed, x * f + off, y * f + off) - 1.0f);
    norm += a;
  }
  return total / norm * 0.5f + 0.5f;
}
float ridged_reference(uint32_t seed, uint32_t octaves, float jitter, float x, float y) {
  const float e = std::clamp(jitter, 0.0f, 1.0f) * 3.0f + 1.0f;
  float total = 0.0f, norm = 0.0f;
  for (uint32_t i = 0; i < std::max(octaves, 1u); ++i) {
    const float fi = static_cast<float>(i);
    const float a = std::pow(0.5f, fi), f = std::pow(2.0f, fi), theta = 2.399963f * fi + 0.53f;
    const float u = x * f, w = y * f;
    const float ru = u * std::cos(theta) - w * std::sin(theta) + 137.31f * fi;
    const float rw = u * std::sin(theta) + w * std::cos(theta) + 71.93f * fi;
    const float n = 1.0f - std::fabs(2.0f * core::noise::simplex_seeded(seed, ru, rw) - 1.0f);
    total += a * std::pow(n, e);
    norm += a;
  }
  return total / norm;
}

constexpr uint32_t kSeed = 11;
constexpr float kScale = 0.03f;
// A NoiseField or NoiseZone with the tests' seed and scale.
template <class Kind>
core::NodeKind with_noise(Kind kind, core::NoiseType type, uint32_t octaves, float jitter) {
  kind.noise_type = type;
  kind.scale = kScale;
  kind.octaves = octaves;
  kind.jitter = jitter;
  kind.seed = kSeed;
  return core::NodeKind(kind);
}
uint8_t grey_of(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

TEST(NoisePreview, FractalCellAndRidgedNoisesAndZoneBandsFollowTheirFormulas) {
  struct Case {
    core::NoiseType type;
    uint32_t octaves;
    float jitter;
    std::function<float(float, float)> value;
  };
  const Case cases[] = {
      {core::NoiseType::Simplex, 3, 0.0f, [](float x, float y) { return simplex_fractal_reference(kSeed, 3, x, y); }},
      {core::NoiseType::Voronoi, 1, 0.7f, [](float x, float y) { return core::noise::voronoi_seeded(kSeed, x, y, 0.7f); }},
      {core::NoiseType::Ridged, 4, 0.4f, [](float x, float y) { return ridged_reference(kSeed, 4, 0.4f, x, y); }},
      {core::NoiseType::Ridged, 0, 2.0f, [](float x, float y) { return ridged_reference(kSeed, 0, 1.0f, x, y); }},
  };
  for (const Case& c : cases) {
    const core::image::Rgba8Image img = noise_preview_image(with_noise(core::kinds::NoiseField{}, c.type, c.octaves, c.jitter));
    core::kinds::NoiseZone zone;
    zone.thresholds = {0.6f, 0.3f};  // sorted: 0.3, 0.6
    const core::image::Rgba8Image bands = noise_preview_image(with_noise(zone, c.type, c.octaves, c.jitter));
    ASSERT_EQ(img.width, 64u);
    ASSERT_EQ(bands.width, 64u);
    for (uint32_t y = 0; y < 64; y += 3) {
      for (uint32_t x = 0; x < 64; x += 3) {
        const float v = c.value(sample_coord(x, kScale), sample_coord(y, kScale));
        ASSERT_EQ(px(img, x, y), (std::array<uint8_t, 4>{grey_of(v), grey_of(v), grey_of(v), 255}))
            << static_cast<int>(c.type) << " at " << x << "," << y;
        const int reached = (v >= 0.3f) + (v >= 0.6f);
        ASSERT_EQ(px(bands, x, y)[0], static_cast<uint8_t>(std::lround(reached / 2.0 * 255.0)))
            << static_cast<int>(c.type) << " at " << x << "," << y;
      }
    }
  }
}

TEST(NoisePreview, CacheKeyFollowsParametersOnly) {
  core::kinds::NoiseZone z;
  z.thresholds = {0.2f, 0.6f};
  const auto key = noise_cache_key(core::NodeKind(z));
  ASSERT_TRUE(key);
  core::kinds::NoiseZone same = z;
  same.thresholds = {0.6f, 0.2f};  // sorted the same
  EXPECT_EQ(noise_cache_key(core::NodeKind(same)), key);
  z.thresholds[0] = 0.3f;
  EXPECT_NE(noise_cache_key(core::NodeKind(z)), key);
  EXPECT_FALSE(noise_cache_key(core::NodeKind(core::kinds::Constant{})).has_value());
}

TEST(StaticOutputColor, ConstantColorsAndKnownPosterizeGroups) {
  core::NodeGraph g;
  core::Node c;
  c.id = 1;
  c.kind = core::kinds::ConstantColor{{10, 20, 30}};
  core::Node p;
  p.id = 2;
  p.kind = core::kinds::Posterize{};
  g.nodes = {c, p};
  const std::map<uint32_t, std::vector<std::array<uint8_t, 3>>> groups{{2, {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}}}};
  using Rgb = std::optional<std::array<uint8_t, 3>>;
  EXPECT_EQ(static_output_color(g, groups, 1, 5), (Rgb{{10, 20, 30}}));
  EXPECT_EQ(static_output_color(g, groups, 2, 3), (Rgb{{2, 2, 2}}));
  EXPECT_EQ(static_output_color(g, groups, 2, 2), std::nullopt);
  EXPECT_EQ(static_output_color(g, groups, 2, 9), std::nullopt);  // group 4 not found
  EXPECT_EQ(static_output_color(g, {}, 2, 3), std::nullopt);
  EXPECT_EQ(static_output_color(g, groups, 99, 1), std::nullopt);
}

}  // namespace
}  // namespace quarrend::app::nodes_panel
