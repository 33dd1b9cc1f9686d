#include "core/noise.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "core/wide_lanes.hpp"

namespace quarrend::core::noise {
namespace {

uint32_t bits_of(float v) { return std::bit_cast<uint32_t>(v); }

// Golden values from an independent single-precision model of the three functions (every step
// rounded to 32-bit floats in the documented order), so that any change of arithmetic order,
// constant or hash shows up here.
TEST(Noise, MatchesTheReferenceBitForBit) {
  struct Simplex {
    uint32_t seed;
    float x, y;
    uint32_t expected;
  };
  const Simplex simplex[] = {
      {0, 0.3f, 0.7f, 0x3F313271},           {7, -12.25f, 3.5f, 0x3ECCBC2F},
      {0xDEADBEEF, 1000.125f, -77.75f, 0x3DB16938}, {1, 0.1f, 0.2f, 0x3EB94DBA},
      {2, 0.1f, 0.2f, 0x3E9532F0},           {0, 5.37f, 9.91f, 0x3F23A75A},
  };
  for (const auto& c : simplex) {
    EXPECT_EQ(bits_of(simplex_seeded(c.seed, c.x, c.y)), c.expected) << c.seed << " " << c.x << " " << c.y;
  }
  struct Voronoi {
    uint32_t seed;
    float x, y, jitter;
    uint32_t expected;
  };
  const Voronoi voronoi[] = {
      {0, 0.25f, 0.75f, 1.0f, 0x3F77A88F},
      {9, -3.3f, 4.4f, 0.5f, 0x3F5E485D},
      {0xABCDEF, 123.456f, -0.001f, 0.8f, 0x3D44DC58},
  };
  for (const auto& c : voronoi) {
    EXPECT_EQ(bits_of(voronoi_seeded(c.seed, c.x, c.y, c.jitter)), c.expected) << c.seed << " " << c.x;
  }
  struct Value {
    uint32_t seed;
    float x, y, z;
    uint32_t expected;
  };
  const Value value[] = {
      {0, 0.5f, 0.25f, 0.75f, 0x3EE61CE0},
      {42, -1.5f, 2.25f, -3.125f, 0x3EC6B339},
      {0x6ED9EBA1, 100.1f, -50.2f, 7.7f, 0x3F01919E},
      {5, 3.0f, -4.0f, 2.0f, 0x3E3F9D70},  // a lattice point: its corner value
  };
  for (const auto& c : value) {
    EXPECT_EQ(bits_of(value3(c.seed, c.x, c.y, c.z)), c.expected) << c.seed << " " << c.x;
  }
}

// The many-point form answers exactly what value3 answers point by point, in the vector path
// (groups of eight ordinary coordinates) and beside it: the tail of a count that is not a multiple
// of eight, negative zero, integers, lattice edges, coordinates too large to convert, infinities
// and NaN.
TEST(Noise, ManyPointsMatchOnePointAtATime) {
  const float nan = std::nanf("");
  const float inf = INFINITY;
  const std::vector<float> special = {0.0f,       -0.0f,        1.0f,      -1.0f,       0.999999f, -0.999999f,
                                      -1e-30f,    1e-30f,       3.0f,      -4.0f,       4194303.5f, -4194303.5f,
                                      4194304.0f, -4194305.0f,  3e9f,      -3e9f,       1e20f,     inf,
                                      -inf,       nan,          -2.5f,     123.456f,    -77.75f,   0.5f};
  std::vector<float> x, y, z;
  for (size_t i = 0; i < special.size(); ++i) {
    // Each special value alone in a group of ordinary ones, on every axis in turn.
    for (size_t axis = 0; axis < 3; ++axis) {
      for (size_t k = 0; k < 8; ++k) {
        const float ordinary = static_cast<float>(k) * 1.37f - 4.1f + static_cast<float>(i) * 0.01f;
        const float v = k == 3 ? special[i] : ordinary;
        x.push_back(axis == 0 ? v : ordinary * 0.7f);
        y.push_back(axis == 1 ? v : -ordinary);
        z.push_back(axis == 2 ? v : ordinary + 0.25f);
      }
    }
  }
  for (size_t i = 0; i < 1000; ++i) {  // a spread of ordinary points, and a tail of 5
    const float t = static_cast<float>(i);
    x.push_back(std::sin(t) * 300.0f);
    y.push_back(std::cos(t * 1.3f) * 80.0f - 20.0f);
    z.push_back(t * 0.173f - 90.0f);
  }
  for (const uint32_t seed : {0u, 0x9E37u, 0xFFFFFFFFu}) {
    std::vector<float> out(x.size(), 7.0f);
    value3_many(seed, x.data(), y.data(), z.data(), out.data(), x.size() - 3);
    for (size_t i = 0; i + 3 < x.size(); ++i) {
      ASSERT_EQ(bits_of(out[i]), bits_of(value3(seed, x[i], y[i], z[i])))
          << "seed " << seed << " point " << i << " (" << x[i] << ", " << y[i] << ", " << z[i] << ")";
    }
    for (size_t i = x.size() - 3; i < x.size(); ++i) EXPECT_EQ(out[i], 7.0f) << "written past n";
    // And each group width on its own, the special values falling into groups of sixteen too.
    for (const size_t lanes : {size_t{8}, size_t{16}}) {
      if (lanes == 16 && !cpu_has_avx512f()) continue;
      std::vector<float> by_width(x.size(), 7.0f);
      detail::value3_many_lanes(lanes, seed, x.data(), y.data(), z.data(), by_width.data(), x.size() - 3);
      for (size_t i = 0; i + 3 < x.size(); ++i) {
        ASSERT_EQ(bits_of(by_width[i]), bits_of(out[i])) << lanes << " lanes, seed " << seed << " point " << i;
      }
    }
  }
}

// Each group width of value3_many answers what value3 answers point by point, on random points
// that crowd lattice planes (integers and their float neighbours, both signs), on runs of points
// sharing one cell, and on counts that leave every possible tail. The sixteen-lane width is held to it only on processors that run it.
TEST(Noise, EveryGroupWidthMatchesOnePointAtATime) {
  std::mt19937 rng(20261215);
  std::uniform_real_distribution<float> wide(-5000.0f, 5000.0f);
  std::uniform_int_distribution<int> cell(-300, 300);
  std::uniform_int_distribution<int> kind(0, 5);
  std::uniform_real_distribution<float> fraction(0.0f, 1.0f);
  const auto coordinate = [&]() {
    switch (kind(rng)) {
      case 0: return static_cast<float>(cell(rng));  // a lattice plane
      case 1: return std::nextafter(static_cast<float>(cell(rng)), -INFINITY);  // just below one
      case 2: return std::nextafter(static_cast<float>(cell(rng)), INFINITY);   // just above one
      case 3: return static_cast<float>(cell(rng)) * 0.25f;  // quarter steps
      case 4: return wide(rng) * 800.0f;  // up to 4e6, near where conversion stops being exact
      default: return wide(rng);
    }
  };
  std::vector<size_t> widths = {1, 8};
  if (cpu_has_avx512f()) widths.push_back(16);
  for (size_t n = 0; n <= 70; n += (n < 34 ? 1 : 9)) {
    std::vector<float> x(n), y(n), z(n);
    for (size_t i = 0; i < n; ++i) {
      x[i] = coordinate();
      y[i] = coordinate();
      z[i] = coordinate();
    }
    if (n % 5 == 4) x[n / 2] = -0.0f;
    // Or all in one lattice cell (as slowly varying fields put them), now and then one in the next.
    if (n % 3 != 0) {
      const float cx = static_cast<float>(cell(rng)), cy = static_cast<float>(cell(rng));
      const float cz = static_cast<float>(cell(rng));
      for (size_t i = 0; i < n; ++i) {
        const float edge = std::nextafter(1.0f, 0.0f);
        const float fx = i % 4 == 0 ? 0.0f : (i % 4 == 1 ? edge : fraction(rng));
        x[i] = cx + fx;
        y[i] = cy + fraction(rng);
        z[i] = cz + fraction(rng) + (n % 3 == 2 && i % 7 == 6 ? 1.0f : 0.0f);
      }
    }
    const uint32_t seed = static_cast<uint32_t>(rng());
    for (const size_t lanes : widths) {
      std::vector<float> out(n + 1, 7.0f);
      detail::value3_many_lanes(lanes, seed, x.data(), y.data(), z.data(), out.data(), n);
      for (size_t i = 0; i < n; ++i) {
        ASSERT_EQ(bits_of(out[i]), bits_of(value3(seed, x[i], y[i], z[i])))
            << lanes << " lanes, n " << n << " point " << i << " (" << x[i] << ", " << y[i] << ", " << z[i] << ")";
      }
      EXPECT_EQ(out[n], 7.0f) << lanes << " lanes wrote past n " << n;
    }
  }
}

// simplex_many answers what simplex_seeded answers point by point: on random points crowding the
// skewed lattice's lines, on coordinates too large for its fast path, NaN and infinities among
// ordinary ones, and on every count of tail points.
TEST(Noise, SimplexManyMatchesOnePointAtATime) {
  std::mt19937 rng(20261229);
  std::uniform_real_distribution<float> spread(-3000.0f, 3000.0f);
  std::uniform_int_distribution<int> cell(-200, 200);
  std::uniform_int_distribution<int> kind(0, 6);
  const float special[] = {NAN, INFINITY, -INFINITY, 3.0e7f, -5.0e6f, -0.0f, 4194303.0f, 1.0e38f};
  const auto coordinate = [&](size_t i) {
    switch (kind(rng)) {
      case 0: return static_cast<float>(cell(rng));
      case 1: return std::nextafter(static_cast<float>(cell(rng)), -INFINITY);
      case 2: return static_cast<float>(cell(rng)) * 0.5f;
      case 3: return spread(rng) * 1000.0f;  // about where the skewed coordinates stop converting exactly
      case 4: return i % 13 == 0 ? special[i / 13 % 8] : spread(rng);
      default: return spread(rng);
    }
  };
  for (size_t n = 0; n <= 200; n += (n < 34 ? 1 : 37)) {
    std::vector<float> x(n), y(n);
    for (size_t i = 0; i < n; ++i) {
      x[i] = coordinate(i);
      y[i] = coordinate(i + 5);
    }
    const uint32_t seed = n % 3 == 0 ? 0u : static_cast<uint32_t>(rng());
    std::vector<float> out(n + 1, 7.0f);
    simplex_many(seed, x.data(), y.data(), out.data(), n);
    for (size_t i = 0; i < n; ++i) {
      ASSERT_EQ(bits_of(out[i]), bits_of(simplex_seeded(seed, x[i], y[i])))
          << "n " << n << " point " << i << " (" << x[i] << ", " << y[i] << ")";
    }
    EXPECT_EQ(out[n], 7.0f) << "written past n " << n;
  }
}

TEST(Noise, SimplexIsOneHalfAtTheOriginForEverySeed) {
  for (uint32_t seed : {0u, 1u, 2u, 0x6ED9EBA1u, 0xFFFFFFFFu}) EXPECT_EQ(simplex_seeded(seed, 0.0f, 0.0f), 0.5f);
}

TEST(Noise, StaysInRangeAndSeedsGiveUnrelatedPatterns) {
  int simplex_differs = 0;
  double simplex_sum = 0;
  int samples = 0;
  for (int i = -40; i < 40; ++i) {
    for (int j = -40; j < 40; ++j) {
      const float x = static_cast<float>(i) * 0.37f;
      const float y = static_cast<float>(j) * 0.29f;
      const float a = simplex_seeded(1, x, y);
      const float b = simplex_seeded(2, x, y);
      ASSERT_GE(a, 0.0f);
      ASSERT_LE(a, 1.0f);
      simplex_differs += a != b;
      simplex_sum += a;
      ++samples;
      const float v = voronoi_seeded(3, x, y, 0.7f);
      ASSERT_GE(v, 0.0f);
      ASSERT_LE(v, 1.0f);
      const float w = value3(4, x, y, x - y);
      ASSERT_GE(w, -1.0f);
      ASSERT_LT(w, 1.0f);
    }
  }
  EXPECT_GT(simplex_differs, samples * 9 / 10);
  EXPECT_NEAR(simplex_sum / samples, 0.5, 0.05);
}

TEST(Noise, NegativeCoordinatesUseTheFloor) {
  // x = -0.5 lies in lattice cell -1: value noise there blends corners -1 and 0, which is the
  // midpoint of the lattice values at -1 and 0 when y and z sit on the lattice.
  const float lo = value3(11, -1.0f, 0.0f, 0.0f);
  const float hi = value3(11, 0.0f, 0.0f, 0.0f);
  EXPECT_FLOAT_EQ(value3(11, -0.5f, 0.0f, 0.0f), (hi - lo) * 0.5f + lo);
  // With jitter 0 the cellular pattern is a grid of unit squares: -0.5 is a centre, -1 an edge.
  EXPECT_EQ(voronoi_seeded(5, -0.5f, -0.5f, 0.0f), 1.0f);
  EXPECT_EQ(voronoi_seeded(5, -1.0f, -0.5f, 0.0f), 0.0f);
}

TEST(Noise, VoronoiWithoutJitterIsOneAtCentresAndZeroOnEdges) {
  for (uint32_t seed : {0u, 77u}) {
    EXPECT_EQ(voronoi_seeded(seed, 0.5f, 0.5f, 0.0f), 1.0f);
    EXPECT_EQ(voronoi_seeded(seed, 1.0f, 0.5f, 0.0f), 0.0f);
    EXPECT_EQ(voronoi_seeded(seed, 7.5f, -3.5f, 0.0f), 1.0f);
  }
}

TEST(Noise, VoronoiJitterIsClampedToZeroAndOne) {
  for (float x : {0.1f, 2.7f, -5.3f}) {
    EXPECT_EQ(bits_of(voronoi_seeded(8, x, 1.3f, -3.0f)), bits_of(voronoi_seeded(8, x, 1.3f, 0.0f)));
    EXPECT_EQ(bits_of(voronoi_seeded(8, x, 1.3f, 7.0f)), bits_of(voronoi_seeded(8, x, 1.3f, 1.0f)));
  }
}

TEST(Noise, HugeAndNonFiniteCoordinatesAreDefined) {
  // Lattice coordinates saturate instead of overflowing; the sanitizer build checks the casts.
  for (float c : {3.0e9f, -3.0e9f, 1.0e38f, -1.0e38f}) {
    (void)simplex_seeded(1, c, c);
    (void)voronoi_seeded(1, c, -c, 0.5f);
    (void)value3(1, c, -c, c);
  }
  (void)simplex_seeded(1, NAN, 0.0f);
  (void)voronoi_seeded(1, NAN, 0.0f, NAN);
  (void)value3(1, NAN, INFINITY, -INFINITY);
  SUCCEED();
}

TEST(Noise, EqualArgumentsGiveEqualBitsOnEveryThread) {
  auto sample = [] {
    std::vector<uint32_t> out;
    for (int i = 0; i < 500; ++i) {
      const float x = static_cast<float>(i) * 0.731f - 100.0f;
      out.push_back(bits_of(simplex_seeded(99, x, x * 0.5f)));
      out.push_back(bits_of(voronoi_seeded(99, x, -x, 0.6f)));
      out.push_back(bits_of(value3(99, x, 1.5f, -x)));
    }
    return out;
  };
  const std::vector<uint32_t> here = sample();
  std::vector<uint32_t> there;
  std::thread t([&] { there = sample(); });
  t.join();
  EXPECT_EQ(here, there);
}

}  // namespace
}  // namespace quarrend::core::noise
