#include "core/features/feature_grid.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <variant>
#include <vector>

#include "core/noise.hpp"

namespace quarrend::core {
namespace {

FeatureBatch noodle_batch(float thickness, float frequency, float scale, uint32_t seed = 0x6ED9EBA1u) {
  return FeatureBatch{NoodleCave{thickness, frequency, scale}, {}, seed, -64, 320, false};
}

FeatureBatch cheese_batch(float threshold, float scale, uint32_t seed = 0x8F1BBCDCu) {
  return FeatureBatch{CheeseCave{threshold, scale}, {}, seed, -64, 320, false};
}

// A grid built by hand: every field is f(i, j, k) at its points.
template <class F>
FeatureGrid hand_grid(FeatureKind kind, int32_t x0, int32_t y0, int32_t z0, int32_t n, F&& f) {
  FeatureGrid g{kind, x0, y0, z0, n, n, n, {}, {}, {}};
  const size_t count = static_cast<size_t>(n) * n * n;
  g.a.resize(count);
  g.b.resize(count);
  g.c.resize(count);
  for (int32_t j = 0; j < n; ++j) {
    for (int32_t k = 0; k < n; ++k) {
      for (int32_t i = 0; i < n; ++i) f(i, j, k, g.a[g.index(i, j, k)], g.b[g.index(i, j, k)], g.c[g.index(i, j, k)]);
    }
  }
  return g;
}

// A cheese cave's density at block (x, y, z), one step at a time as the grid's description gives it.
float cheese_density(uint32_t seed, float scale, float x, float y, float z) {
  const float X = x * scale, Y = y * scale, Z = z * scale;
  const float a1 = 0.6f * noise::value3(seed ^ 0xA9u, X * 0.05f + 7.0f, Y * 0.05f, Z * 0.05f);
  const float a2 = 3.14159265358979f * noise::value3(seed ^ 0xC1u, X * 0.06f, Y * 0.06f, Z * 0.06f);
  const float xr = std::cos(a2) * X - std::sin(a2) * Z;
  const float zr = std::sin(a2) * X + std::cos(a2) * Z;
  const float xrr = std::cos(a1) * xr - std::sin(a1) * Y;
  const float yrr = std::sin(a1) * xr + std::cos(a1) * Y;
  const float p = (xrr + 0.55f * noise::value3(seed ^ 0xD2u, xrr + 31.0f, yrr, zr)) / 2.5f;
  const float q = 0.8f * (yrr + 0.55f * noise::value3(seed ^ 0xE3u, xrr, yrr + 17.0f, zr));
  const float w = zr + 0.55f * noise::value3(seed ^ 0xF4u, xrr, yrr, zr + 51.0f);
  return (noise::value3(seed, p, q, w) + 0.5f * noise::value3(seed + 0x9E37u, 2 * p, 2 * q, 2 * w)) / 1.5f;
}

TEST(FeatureGrid, NoodleSamplesAreTheThreeFieldsAtEachPoint) {
  const FeatureBatch batch = noodle_batch(0.08f, 0.5f, 0.0125f);
  const uint32_t seed = 77;
  const FeatureGrid g = FeatureGrid::sample(batch, seed, -32, -60, 48, 3, 4, 2);
  ASSERT_EQ(g.a.size(), 24u);
  ASSERT_EQ(g.b.size(), 24u);
  ASSERT_EQ(g.c.size(), 24u);
  for (int32_t j = 0; j < 4; ++j) {
    for (int32_t k = 0; k < 2; ++k) {
      for (int32_t i = 0; i < 3; ++i) {
        const float x = static_cast<float>(-32 + 4 * i) * 0.0125f;
        const float y2 = static_cast<float>(-60 + 4 * j) * 0.025f;
        const float z = static_cast<float>(48 + 4 * k) * 0.0125f;
        const size_t at = static_cast<size_t>((j * 2 + k) * 3 + i);  // x fastest, then z, then y
        EXPECT_EQ(g.a[at], noise::value3(seed, x * 0.5f, y2 * 0.5f, z * 0.5f)) << i << j << k;
        EXPECT_EQ(g.b[at], noise::value3(seed ^ 0xA1u, x, y2, z));
        EXPECT_EQ(g.c[at], noise::value3(seed ^ 0xB7u, x + 13.7f, y2 + 5.3f, z + 7.1f));
      }
    }
  }
}

TEST(FeatureGrid, CheeseSampleIsTheRotatedWarpedDensity) {
  const FeatureBatch batch = cheese_batch(0.4f, 1.0f / 30.0f);
  const uint32_t seed = 0xFFFFF000u;  // the second octave's seed + 0x9E37 wraps to 0x8E37
  const FeatureGrid g = FeatureGrid::sample(batch, seed, 100, 8, -20, 2, 2, 2);
  EXPECT_TRUE(g.b.empty());
  EXPECT_TRUE(g.c.empty());
  // Point (1, 1, 0): block (104, 12, -20).
  static_assert(0xFFFFF000u + 0x9E37u == 0x00008E37u);
  const float expected = cheese_density(seed, 1.0f / 30.0f, 104.0f, 12.0f, -20.0f);
  EXPECT_FLOAT_EQ(g.a[g.index(1, 1, 0)], expected);
}

// Every point of grids as carving samples them (5 × n × 5, n not a multiple of eight, negative
// and positive coordinates) holds the one-point formula's value bit for bit.
TEST(FeatureGrid, EveryPointOfAGridMatchesTheOnePointFormula) {

  struct Case {
    int32_t x0, y0, z0, ny;
    uint32_t seed;
  };
  const Case cases[] = {{-48, -64, 32, 7, 5}, {1616, -58, -4032, 13, 0xFFFFF000u}, {0, 0, 0, 2, 0}};
  for (const Case& c : cases) {
    const CheeseCave cheese{0.4f, 1.0f / 30.0f};
    const FeatureGrid g = FeatureGrid::sample(cheese_batch(cheese.threshold, cheese.scale), c.seed, c.x0, c.y0, c.z0,
                                              5, c.ny, 5);
    const FeatureGrid n = FeatureGrid::sample(noodle_batch(0.08f, 0.5f, 0.0125f), c.seed, c.x0, c.y0, c.z0, 5, c.ny, 5);
    for (int32_t j = 0; j < c.ny; ++j) {
      for (int32_t k = 0; k < 5; ++k) {
        for (int32_t i = 0; i < 5; ++i) {
          const float x = static_cast<float>(c.x0 + 4 * i);
          const float y = static_cast<float>(c.y0 + 4 * j);
          const float z = static_cast<float>(c.z0 + 4 * k);
          const size_t at = g.index(i, j, k);
          ASSERT_EQ(std::bit_cast<uint32_t>(g.a[at]), std::bit_cast<uint32_t>(cheese_density(c.seed, cheese.scale, x, y, z)))
              << c.x0 << " " << i << " " << j << " " << k;
          const float X = x * 0.0125f, Y2 = y * 0.025f, Z = z * 0.0125f;
          ASSERT_EQ(n.a[at], noise::value3(c.seed, X * 0.5f, Y2 * 0.5f, Z * 0.5f));
          ASSERT_EQ(n.b[at], noise::value3(c.seed ^ 0xA1u, X, Y2, Z));
          ASSERT_EQ(n.c[at], noise::value3(c.seed ^ 0xB7u, X + 13.7f, Y2 + 5.3f, Z + 7.1f));
        }
      }
    }
  }
}

TEST(FeatureGrid, LocateGivesCellAndUnclampedFraction) {
  const FeatureGrid g = hand_grid(CheeseCave{0.5f, 0.1f}, 16, -8, 0, 3, [](int, int, int, float&, float&, float&) {});
  struct Case {
    float x, y, z;
    FeatureCell expected;
  };
  const Case cases[] = {
      {16.0f, -8.0f, 0.0f, {0, 0, 0, 0.0f, 0.0f, 0.0f}},      // on the first point
      {21.0f, -2.0f, 3.0f, {1, 1, 0, 0.25f, 0.5f, 0.75f}},    // inside
      {24.0f, 0.0f, 8.0f, {1, 1, 1, 1.0f, 1.0f, 1.0f}},       // far face of the last cell
      {30.0f, 10.0f, -4.0f, {1, 1, 0, 2.5f, 3.5f, -1.0f}},    // beyond both ends: extrapolated
      {std::numeric_limits<float>::quiet_NaN(), 1e30f, -1e30f, {0, 1, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const FeatureCell got = g.locate(c.x, c.y, c.z);
    EXPECT_EQ(got.cx, c.expected.cx) << c.x;
    EXPECT_EQ(got.cy, c.expected.cy) << c.y;
    EXPECT_EQ(got.cz, c.expected.cz) << c.z;
    if (std::isfinite(c.x)) {
      EXPECT_FLOAT_EQ(got.fx, c.expected.fx);
      EXPECT_FLOAT_EQ(got.fy, c.expected.fy);
      EXPECT_FLOAT_EQ(got.fz, c.expected.fz);
    }
  }
}

TEST(FeatureGrid, TrilerpOfALinearFieldIsExactInsideAndBeyondTheGrid) {
  // f = i + 10 j + 100 k: the interpolation reproduces it, with per-cell partial derivatives
  // 1 (x), 10 (y) and 100 (z), so the squared gradient is 10101 everywhere.
  const FeatureGrid g = hand_grid(CheeseCave{0.5f, 0.1f}, 0, 0, 0, 4, [](int i, int j, int k, float& a, float&, float&) {
    a = static_cast<float>(i + 10 * j + 100 * k);
  });
  struct Case {
    float x, y, z;
  };
  const Case cases[] = {{0, 0, 0}, {4, 8, 12}, {5, 6, 7}, {11, 1, 3}, {12, 12, 12}, {14, -2, 16}};
  for (const Case& c : cases) {
    const FeatureCell cell = g.locate(c.x, c.y, c.z);
    const float expected = c.x / 4 + 10 * c.y / 4 + 100 * c.z / 4;
    EXPECT_FLOAT_EQ(g.trilerp(g.a, cell), expected) << c.x << " " << c.y << " " << c.z;
    const ValueGrad2 vg = g.trilerp_grad2(g.a, cell);
    EXPECT_FLOAT_EQ(vg.value, expected);
    EXPECT_FLOAT_EQ(vg.grad2, 10101.0f);
  }
}

TEST(FeatureGrid, TrilerpOfOneCornerIsTheProductOfTheFractions) {
  // Only point (1, 1, 1) is 1. Block (5, 6, 7) lies in cell (1, 1, 1) at fractions (0.25, 0.5,
  // 0.75): value (1 - fx)(1 - fy)(1 - fz) = 0.09375; partials -(1 - fy)(1 - fz) = -0.125,
  // -(1 - fx)(1 - fz) = -0.1875 and -(1 - fx)(1 - fy) = -0.375.
  const FeatureGrid g = hand_grid(NoodleCave{}, 0, 0, 0, 3, [](int i, int j, int k, float&, float& b, float&) {
    b = (i == 1 && j == 1 && k == 1) ? 1.0f : 0.0f;
  });
  const FeatureCell cell = g.locate(5, 6, 7);
  EXPECT_FLOAT_EQ(g.trilerp(g.b, cell), 0.09375f);
  const ValueGrad2 vg = g.trilerp_grad2(g.b, cell);
  EXPECT_FLOAT_EQ(vg.value, 0.09375f);
  EXPECT_FLOAT_EQ(vg.grad2, 0.125f * 0.125f + 0.1875f * 0.1875f + 0.375f * 0.375f);
  // On a grid point the interpolation is that point's sample.
  EXPECT_EQ(g.trilerp(g.b, g.locate(4, 4, 4)), 1.0f);
  EXPECT_EQ(g.trilerp(g.b, g.locate(8, 4, 4)), 0.0f);
}

TEST(FeatureGrid, CheeseCarvesAboveTheThresholdThatStrengthRaises) {
  // Density 0.8 everywhere; threshold 0.5: carved when 0.8 > 1 - strength × 0.5.
  const FeatureGrid g = hand_grid(CheeseCave{0.5f, 0.1f}, 0, 0, 0, 2, [](int, int, int, float& a, float&, float&) {
    a = 0.8f;
  });
  EXPECT_TRUE(g.carved(1, 2, 3, 1.0f));
  EXPECT_TRUE(g.carved(1, 2, 3, 0.5f));
  EXPECT_FALSE(g.carved(1, 2, 3, 0.3f));
  EXPECT_FALSE(g.carved(1, 2, 3, 0.0f));
}

TEST(FeatureGrid, NoodleTunnelRadiusIsThicknessOverTheGradientScale) {
  // Region field 0.5 passes the test of frequency 0.3 (0.5 > 0.4). The tube fields are zero on
  // the planes x = 4 (field b, 0.1 per cell) and z = 4 (field c). With scale 0.1, G = 54 × 0.01
  // = 0.54, and a block is inside when 0.1 × w > |v| × sqrt(0.54), i.e. |v| < 0.1361 w: within
  // 5.44 w blocks of both planes (v changes 0.025 per block).
  const FeatureGrid g = hand_grid(NoodleCave{0.5f, 0.3f, 0.1f}, 0, 0, 0, 3,
                                  [](int i, int, int k, float& a, float& b, float& c) {
                                    a = 0.5f;
                                    b = static_cast<float>(i - 1) * 0.1f;
                                    c = static_cast<float>(k - 1) * 0.1f;
                                  });
  for (int d = -4; d <= 4; ++d) {
    // Strength 1: w = 0.5, radius 2.72 blocks. Strength 0.5: radius 1.36 blocks.
    EXPECT_EQ(g.carved(4.0f + static_cast<float>(d), 3, 4, 1.0f), std::abs(d) <= 2) << d;
    EXPECT_EQ(g.carved(4, 3, 4.0f + static_cast<float>(d), 1.0f), std::abs(d) <= 2) << d;
    EXPECT_EQ(g.carved(4.0f + static_cast<float>(d), 3, 4, 0.5f), std::abs(d) <= 1) << d;
  }
  // Off the other plane, nothing carves.
  EXPECT_FALSE(g.carved(4, 3, 8, 1.0f));
  // A region field below 1 - 2 × frequency carves nothing, even on the tube axis.
  const FeatureGrid low = hand_grid(NoodleCave{0.5f, 0.2f, 0.1f}, 0, 0, 0, 3,
                                    [](int i, int, int k, float& a, float& b, float& c) {
                                      a = 0.5f;  // not above 1 - 0.4 = 0.6
                                      b = static_cast<float>(i - 1) * 0.1f;
                                      c = static_cast<float>(k - 1) * 0.1f;
                                    });
  EXPECT_FALSE(low.carved(4, 3, 4, 1.0f));
}

// Block positions inside a sampled 5 × 12 × 5 grid at origin (16, -40, -32), in a fixed order.
std::vector<std::array<float, 3>> inside_positions() {
  std::vector<std::array<float, 3>> out;
  for (int y = -40; y <= 4; y += 1) {
    for (int z = -32; z <= -16; z += 3) {
      for (int x = 16; x <= 32; x += 2) out.push_back({static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)});
    }
  }
  return out;
}

struct KindCase {
  const char* name;
  FeatureBatch batch;
};

const KindCase kKinds[] = {
    {"noodle", noodle_batch(0.3f, 0.8f, 1.0f / 16.0f)},
    {"noodle_thick", noodle_batch(0.5f, 0.6f, 1.0f / 24.0f, 99)},
    {"cheese", cheese_batch(0.4f, 1.0f / 30.0f)},
    {"cheese_low", cheese_batch(-0.2f, 1.0f / 12.0f, 5)},
};

TEST(FeatureGrid, CarvingGrowsWithStrengthAndStrengthZeroNeverCarves) {
  const float strengths[] = {0.0f, 0.1f, 0.3f, 0.5f, 0.75f, 1.0f};
  for (const KindCase& kc : kKinds) {
    const FeatureGrid g = FeatureGrid::sample(kc.batch, kc.batch.seed, 16, -40, -32, 5, 12, 5);
    size_t carved_at_full = 0;
    for (const auto& p : inside_positions()) {
      bool before = false;
      for (float s : strengths) {
        const bool now = g.carved(p[0], p[1], p[2], s);
        if (s == 0.0f) {
          EXPECT_FALSE(now) << kc.name;
        }
        if (before) {
          EXPECT_TRUE(now) << kc.name << " at strength " << s;
        }
        before = now;
      }
      carved_at_full += before ? 1 : 0;
    }
    EXPECT_GT(carved_at_full, 0u) << kc.name << ": the fixture should carve something";
  }
}

// Skipping a cell on a false answer must never skip a block that would be carved, and the test
// must skip something, or it is no help.
TEST(FeatureGrid, CellThatMayNotCarveHoldsNoCarvedBlock) {
  const float strengths[] = {0.25f, 0.6f, 1.0f};
  size_t skipped = 0;
  for (const KindCase& kc : kKinds) {
    const FeatureGrid g = FeatureGrid::sample(kc.batch, kc.batch.seed, 16, -40, -32, 5, 12, 5);
    for (float max_strength : strengths) {
      for (int32_t j = 0; j + 1 < g.ny; ++j) {
        for (int32_t k = 0; k < 4; ++k) {
          for (int32_t i = 0; i < 4; ++i) {
            if (g.cell_may_carve(i, j, k, max_strength)) continue;
            ++skipped;
            for (int32_t dy = 0; dy < 4; ++dy) {
              for (int32_t dz = 0; dz < 4; ++dz) {
                for (int32_t dx = 0; dx < 4; ++dx) {
                  const float x = static_cast<float>(g.x0 + i * 4 + dx);
                  const float y = static_cast<float>(g.y0 + j * 4 + dy);
                  const float z = static_cast<float>(g.z0 + k * 4 + dz);
                  EXPECT_FALSE(g.carved(x, y, z, max_strength)) << kc.name << " cell " << i << "," << j << "," << k;
                  EXPECT_FALSE(g.carved(x, y, z, max_strength * 0.5f)) << kc.name;
                }
              }
            }
          }
        }
      }
    }
  }
  EXPECT_GT(skipped, 0u);
}

// The whole-row test answers for every cell of the row as the cell test does (the region test
// too), only for the cells asked about, on grids four cells wide and of other widths; a NaN corner
// lets its cells through.
TEST(FeatureGrid, RowTestAnswersAsTheCellTestForEachCell) {
  struct Shape {
    int32_t nx, ny, nz;
  };
  const Shape shapes[] = {{5, 12, 5}, {7, 6, 4}, {3, 5, 9}, {5, 4, 2}};
  std::mt19937 rng(77);
  size_t through = 0, skipped = 0;
  for (const KindCase& kc : kKinds) {
    const bool noodle = std::holds_alternative<NoodleCave>(kc.batch.kind);
    for (const Shape& sh : shapes) {
      FeatureGrid g = FeatureGrid::sample(kc.batch, kc.batch.seed, 1616, -58, -4032, sh.nx, sh.ny, sh.nz);
      const int32_t across = sh.nx - 1;
      for (int32_t j = 0; j + 1 < sh.ny; ++j) {
        for (const float strength : {0.1f, 0.6f, 1.0f}) {
          const uint64_t among = (static_cast<uint64_t>(rng()) << 32) | rng();
          const uint64_t all = g.row_may_carve(j, strength);
          const uint64_t some = g.row_may_carve(j, strength, among);
          for (int32_t k = 0; k + 1 < sh.nz; ++k) {
            for (int32_t i = 0; i < across; ++i) {
              const int32_t bit = k * across + i;
              const bool expected = g.cell_may_carve(i, j, k, strength);
              (expected ? through : skipped) += 1;
              ASSERT_EQ((all >> bit & 1) != 0, expected) << kc.name << " " << sh.nx << " cell " << i << "," << j << "," << k;
              ASSERT_EQ((some >> bit & 1) != 0, expected && (among >> bit & 1) != 0) << kc.name;
              if (noodle) {
                ASSERT_EQ((g.row_region_may_pass(j) >> bit & 1) != 0, g.region_may_pass(i, j, k));
              }
            }
          }
          const int32_t cells = across * (sh.nz - 1);
          ASSERT_EQ(all >> cells, 0u) << "no bits past the row's cells";
        }
      }
      // A NaN at one corner: every cell around it may carve, whatever its other corners.
      if (noodle) continue;
      g.a[g.index(1, 1, 1)] = std::numeric_limits<float>::quiet_NaN();
      for (const int32_t j : {0, 1}) {
        const uint64_t row = g.row_may_carve(j, 1.0f);
        for (int32_t k = 0; k < 2 && k + 1 < sh.nz; ++k) {
          for (const int32_t i : {0, 1}) EXPECT_NE(row >> (k * across + i) & 1, 0u) << sh.nx << " cell " << i << "," << k;
        }
      }
    }
  }
  EXPECT_GT(through, 100u);
  EXPECT_GT(skipped, 100u);
}

// Skipping a column on a false answer must never skip a block of it inside its cell that would be
// carved, and the test must skip columns that the cell test lets through, or it is no help.
TEST(FeatureGrid, ColumnThatMayNotCarveHoldsNoCarvedBlock) {
  const float strengths[] = {0.25f, 0.6f, 1.0f};
  size_t skipped = 0;
  for (const KindCase& kc : kKinds) {
    const FeatureGrid g = FeatureGrid::sample(kc.batch, kc.batch.seed, 16, -40, -32, 5, 12, 5);
    for (float max_strength : strengths) {
      for (int32_t z = 0; z < 16; ++z) {
        for (int32_t x = 0; x < 16; ++x) {
          const float wx = static_cast<float>(g.x0 + x), wz = static_cast<float>(g.z0 + z);
          for (int32_t j = 0; j + 1 < g.ny; ++j) {
            const FeatureCell cell = g.locate(wx, static_cast<float>(g.y0 + 4 * j), wz);
            FeatureColumn col;
            g.region_column(cell, col);
            if (g.column_may_carve(col, max_strength)) continue;
            skipped += g.cell_may_carve(cell.cx, j, cell.cz, max_strength) ? 1 : 0;
            for (int32_t dy = 0; dy <= 4; ++dy) {
              const float y = static_cast<float>(g.y0 + 4 * j + dy);
              EXPECT_FALSE(g.carved(wx, y, wz, max_strength)) << kc.name << " at " << wx << "," << y << "," << wz;
              EXPECT_FALSE(g.carved(wx, y, wz, max_strength * 0.5f)) << kc.name;
            }
          }
        }
      }
    }
  }
  EXPECT_GT(skipped, 0u);
}

// The column shortcut must answer as carved() does for every block of every column and cell,
// the last cell's blocks above the grid's last point included, at several strengths.
TEST(FeatureGrid, ColumnCarvingAnswersAsCarvedBitForBit) {
  size_t carved_blocks = 0;
  for (const KindCase& kc : kKinds) {
    const FeatureGrid g = FeatureGrid::sample(kc.batch, kc.batch.seed, 1616, -58, -4032, 5, 12, 5);
    for (int32_t z = 0; z < 16; ++z) {
      for (int32_t x = 0; x < 16; ++x) {
        const float wx = static_cast<float>(1616 + x);
        const float wz = static_cast<float>(-4032 + z);
        for (int32_t j = 0; j + 1 < g.ny; ++j) {
          const FeatureColumn col = g.column(g.locate(wx, static_cast<float>(-58 + 4 * j), wz));
          const int32_t rows = j + 2 == g.ny ? 10 : 4;  // the last cell reaches past its top point
          for (int32_t dy = 0; dy < rows; ++dy) {
            const float y = static_cast<float>(-58 + 4 * j + dy);
            for (const float strength : {0.2f, 0.7f, 1.0f}) {
              const bool expected = g.carved(wx, y, wz, strength);
              carved_blocks += expected ? 1 : 0;
              ASSERT_EQ(g.carved_in_column(col, wx, y, wz, strength), expected)
                  << kc.name << " at " << wx << "," << y << "," << wz << " strength " << strength;
            }
          }
        }
      }
    }
  }
  EXPECT_GT(carved_blocks, 0u);
}

// One grid resampled for each kind in turn, at changing sizes, holds what a fresh grid holds, and
// the region column completed on demand answers as carved() does.
TEST(FeatureGrid, ReusedGridAndLazyColumnAnswerAsFreshOnes) {
  FeatureGrid reused;
  size_t carved_blocks = 0;
  int32_t ny = 12;
  for (int round = 0; round < 2; ++round) {
    for (const KindCase& kc : kKinds) {
      ny = ny == 12 ? 7 : 12;
      FeatureGrid::sample_into(reused, kc.batch, kc.batch.seed, 1616, -58, -4032, 5, ny, 5);
      const FeatureGrid fresh = FeatureGrid::sample(kc.batch, kc.batch.seed, 1616, -58, -4032, 5, ny, 5);
      ASSERT_EQ(reused.ny, fresh.ny);
      ASSERT_EQ(reused.a, fresh.a) << kc.name;
      ASSERT_EQ(reused.b, fresh.b) << kc.name;
      ASSERT_EQ(reused.c, fresh.c) << kc.name;
      for (int32_t z = 0; z < 16; z += 3) {
        for (int32_t x = 0; x < 16; ++x) {
          const float wx = static_cast<float>(1616 + x);
          const float wz = static_cast<float>(-4032 + z);
          for (int32_t j = 0; j + 1 < ny; ++j) {
            const FeatureCell cell = reused.locate(wx, static_cast<float>(-58 + 4 * j), wz);
            for (const float strength : {0.3f, 1.0f}) {
              FeatureColumn col;
              reused.region_column(cell, col);
              for (int32_t dy = 0; dy < 4; ++dy) {
                const float y = static_cast<float>(-58 + 4 * j + dy);
                const bool expected = fresh.carved(wx, y, wz, strength);
                carved_blocks += expected ? 1 : 0;
                ASSERT_EQ(reused.carved_in_row(col, cell, static_cast<float>(dy) * 0.25f, strength), expected)
                    << kc.name << " at " << wx << "," << y << "," << wz << " strength " << strength;
              }
            }
          }
        }
      }
    }
  }
  EXPECT_GT(carved_blocks, 0u);
}

// The grid sampled for carving (tube fields only where a cell's region test may pass) answers
// cell_may_carve as the full grid does, and in every cell that it lets through holds the full
// grid's values and carves the same blocks; some points must be left out, or it saves nothing.
TEST(FeatureGrid, GridSampledForCarvingAnswersAsTheFullGridWhereCarvingLooks) {
  const FeatureBatch batches[] = {
      noodle_batch(0.08f, 0.46f, 1.0f / 72.0f, 0x6ed9eba1u), noodle_batch(0.065f, 0.42f, 1.0f / 48.0f, 0x13579bdfu),
      noodle_batch(0.3f, 0.8f, 1.0f / 16.0f), noodle_batch(0.1f, 0.1f, 1.0f / 30.0f, 7),
      cheese_batch(0.4f, 1.0f / 30.0f)};
  std::mt19937 rng(1234);
  std::uniform_int_distribution<int32_t> origin(-4000, 4000);
  FeatureGrid lazy;
  size_t left_out = 0, cells_through = 0, carved_blocks = 0;
  for (const FeatureBatch& batch : batches) {
    for (int round = 0; round < 12; ++round) {
      const int32_t x0 = origin(rng) * 4, z0 = origin(rng) * 4, y0 = -60 + round;
      const int32_t ny = 3 + round * 3;
      FeatureGrid::sample_for_carving(lazy, batch, batch.seed, x0, y0, z0, 5, ny, 5);
      const FeatureGrid full = FeatureGrid::sample(batch, batch.seed, x0, y0, z0, 5, ny, 5);
      ASSERT_EQ(lazy.a, full.a);
      ASSERT_EQ(lazy.b.size(), full.b.size());
      for (const float v : lazy.b) left_out += std::isnan(v) ? 1 : 0;
      for (int32_t j = 0; j + 1 < ny; ++j) {
        for (int32_t k = 0; k < 4; ++k) {
          for (int32_t i = 0; i < 4; ++i) {
            for (const float strength : {0.2f, 1.0f}) {
              ASSERT_EQ(lazy.cell_may_carve(i, j, k, strength), full.cell_may_carve(i, j, k, strength))
                  << i << "," << j << "," << k << " " << strength;
            }
            if (!full.cell_may_carve(i, j, k, 1.0f)) continue;
            ++cells_through;
            // The last row's blocks reach above its top point, as carving's do.
            const int32_t rows = j + 2 == ny ? 7 : 4;
            for (int32_t z = k * 4; z < k * 4 + 4; ++z) {
              for (int32_t x = i * 4; x < i * 4 + 4; ++x) {
                const float wx = static_cast<float>(x0 + x), wz = static_cast<float>(z0 + z);
                const FeatureCell cell = full.locate(wx, static_cast<float>(y0 + 4 * j), wz);
                FeatureColumn lazy_col, full_col;
                lazy.region_column(cell, lazy_col);
                full.region_column(cell, full_col);
                for (int32_t dy = 0; dy < rows; ++dy) {
                  const float fy = static_cast<float>(dy) * 0.25f;
                  const bool expected = full.carved_in_row(full_col, cell, fy, 1.0f);
                  carved_blocks += expected ? 1 : 0;
                  ASSERT_EQ(lazy.carved_in_row(lazy_col, cell, fy, 1.0f), expected);
                  ASSERT_EQ(lazy.carved_in_row(lazy_col, cell, fy, 0.3f), full.carved_in_row(full_col, cell, fy, 0.3f));
                }
              }
            }
          }
        }
      }
    }
  }
  EXPECT_GT(left_out, 0u);
  EXPECT_GT(cells_through, 0u);
  EXPECT_GT(carved_blocks, 0u);
}

// The same bits, NaN included.
bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](float x, float y) {
           return std::bit_cast<uint32_t>(x) == std::bit_cast<uint32_t>(y);
         });
}

// A grid sampled for carving with the values of an earlier grid it overlaps (a neighbouring
// chunk's, one shifted or of another height, one whose lattice does not line up, one of another
// kind) holds exactly what it holds sampled on its own.
TEST(FeatureGrid, GridSampledFromAnEarlierOneHoldsWhatItHoldsAlone) {
  const FeatureBatch batches[] = {noodle_batch(0.08f, 0.46f, 1.0f / 72.0f, 0x6ed9eba1u),
                                  noodle_batch(0.3f, 0.8f, 1.0f / 16.0f), cheese_batch(0.4f, 1.0f / 30.0f)};
  struct Step {
    int32_t dx, dy, dz, ny;
  };
  // From the first grid (1600, -58, -4032, ny 12): east, east again taller, north, a shifted
  // height, far away, a lattice off by two blocks, its south-west neighbour.
  const Step steps[] = {{16, 0, 0, 12}, {16, 0, 0, 20}, {0, 0, 16, 9}, {0, 8, 0, 12},
                        {4000, 0, 0, 12}, {18, 0, 0, 12}, {-16, 0, -16, 6}};
  for (const FeatureBatch& batch : batches) {
    FeatureGrid previous, next;
    int32_t x0 = 1600, y0 = -58, z0 = -4032;
    FeatureGrid::sample_for_carving(previous, batch, batch.seed, x0, y0, z0, 5, 12, 5);
    for (const Step& st : steps) {
      x0 += st.dx;
      y0 += st.dy;
      z0 += st.dz;
      FeatureGrid::sample_for_carving(next, batch, batch.seed, x0, y0, z0, 5, st.ny, 5, &previous);
      FeatureGrid alone;
      FeatureGrid::sample_for_carving(alone, batch, batch.seed, x0, y0, z0, 5, st.ny, 5);
      ASSERT_TRUE(same_bits(next.a, alone.a)) << x0 << " " << y0 << " " << z0;
      ASSERT_TRUE(same_bits(next.b, alone.b)) << x0 << " " << y0 << " " << z0;
      ASSERT_TRUE(same_bits(next.c, alone.c)) << x0 << " " << y0 << " " << z0;
      std::swap(previous, next);
    }
    // A grid of another kind at the same place lends nothing.
    const FeatureBatch other = std::holds_alternative<CheeseCave>(batch.kind) ? batches[0] : batches[2];
    FeatureGrid foreign;
    FeatureGrid::sample_for_carving(foreign, other, batch.seed, x0, y0, z0, 5, 12, 5);
    FeatureGrid::sample_for_carving(next, batch, batch.seed, x0, y0, z0, 5, 12, 5, &foreign);
    FeatureGrid alone;
    FeatureGrid::sample_for_carving(alone, batch, batch.seed, x0, y0, z0, 5, 12, 5);
    ASSERT_TRUE(same_bits(next.a, alone.a));
    ASSERT_TRUE(same_bits(next.b, alone.b));
  }
}

// Row k of `g` as a grid of its own, one point deep along z (as a table of chunk edges keeps it).
FeatureGrid slab_of(const FeatureGrid& g, int32_t k) {
  FeatureGrid s{g.kind, g.x0, g.y0, g.z0 + 4 * k, g.nx, g.ny, 1, {}, {}, {}};
  for (int32_t j = 0; j < g.ny; ++j) {
    for (int32_t i = 0; i < g.nx; ++i) {
      s.a.push_back(g.a[g.index(i, j, k)]);
      if (g.b.empty()) continue;
      s.b.push_back(g.b[g.index(i, j, k)]);
      s.c.push_back(g.c[g.index(i, j, k)]);
    }
  }
  return s;
}

// A chunk's grid sampled with the help of several lenders (its west neighbour's whole grid, the
// edges of its north and south neighbours as one-point-deep slabs, of other heights, with tube
// fields left out where those grids did not need them, lenders that do not line up or of another
// kind) holds exactly what it holds sampled on its own.
TEST(FeatureGrid, GridSampledFromSeveralLendersHoldsWhatItHoldsAlone) {
  const FeatureBatch batches[] = {noodle_batch(0.08f, 0.46f, 1.0f / 72.0f, 0x6ed9eba1u),
                                  noodle_batch(0.3f, 0.8f, 1.0f / 16.0f), cheese_batch(0.4f, 1.0f / 30.0f)};
  struct Case {
    int32_t west_ny, north_ny, south_ny, ny;
    int32_t north_dx;  // the north slab's shift along x (2: off the lattice)
    bool foreign_south;  // the south slab of another kind
  };
  const Case cases[] = {{12, 12, 12, 12, 0, false}, {6, 20, 9, 14, 0, false}, {0, 12, 0, 12, 0, false},
                        {0, 0, 15, 10, 0, false},   {12, 12, 12, 12, 2, true}, {3, 4, 5, 20, 16, false}};
  size_t lent = 0;
  for (const FeatureBatch& batch : batches) {
    const FeatureBatch& other = std::holds_alternative<CheeseCave>(batch.kind) ? batches[0] : batches[2];
    for (const Case& c : cases) {
      const int32_t x0 = 1616, y0 = -58, z0 = -4032;
      FeatureGrid west, north, south, next, alone;
      if (c.west_ny > 0) FeatureGrid::sample_for_carving(west, batch, batch.seed, x0 - 16, y0, z0, 5, c.west_ny, 5);
      if (c.north_ny > 0) {
        FeatureGrid::sample_for_carving(north, batch, batch.seed, x0 + c.north_dx, y0, z0 - 16, 5, c.north_ny, 5);
      }
      if (c.south_ny > 0) {
        const FeatureBatch& b = c.foreign_south ? other : batch;
        FeatureGrid::sample_for_carving(south, b, batch.seed, x0, y0, z0 + 16, 5, c.south_ny, 5);
      }
      const FeatureGrid north_slab = slab_of(north, 4), south_slab = slab_of(south, 0);
      const std::array<const FeatureGrid*, 3> lenders = {c.west_ny > 0 ? &west : nullptr,
                                                         c.north_ny > 0 ? &north_slab : nullptr,
                                                         c.south_ny > 0 ? &south_slab : nullptr};
      FeatureGrid::sample_for_carving(next, batch, batch.seed, x0, y0, z0, 5, c.ny, 5, lenders);
      FeatureGrid::sample_for_carving(alone, batch, batch.seed, x0, y0, z0, 5, c.ny, 5);
      ASSERT_TRUE(same_bits(next.a, alone.a)) << c.ny;
      ASSERT_TRUE(same_bits(next.b, alone.b)) << c.ny;
      ASSERT_TRUE(same_bits(next.c, alone.c)) << c.ny;
      for (const FeatureGrid* l : lenders) lent += l != nullptr ? l->a.size() : 0;
    }
  }
  EXPECT_GT(lent, 0u);
}

TEST(FeatureGrid, ParametersThatCannotCarveInsideTheGrid) {
  const FeatureBatch never[] = {cheese_batch(1.0f, 1.0f / 12.0f), noodle_batch(10.0f, 0.0f, 1.0f / 24.0f)};
  for (const FeatureBatch& batch : never) {
    const FeatureGrid g = FeatureGrid::sample(batch, batch.seed, 16, -40, -32, 5, 12, 5);
    for (const auto& p : inside_positions()) EXPECT_FALSE(g.carved(p[0], p[1], p[2], 1.0f));
  }
}

TEST(FeatureGrid, NoodleFrequencyOneLeavesOnlyTheTubeTest) {
  const FeatureBatch batch = noodle_batch(0.3f, 1.0f, 1.0f / 24.0f);
  const FeatureGrid g = FeatureGrid::sample(batch, batch.seed, 16, -40, -32, 5, 12, 5);
  const float s = 1.0f / 24.0f;
  const float big_g = (4 * s * s + 2 * s * s) * 0.5625f * 16.0f;
  for (const auto& p : inside_positions()) {
    const FeatureCell cell = g.locate(p[0], p[1], p[2]);
    const ValueGrad2 b = g.trilerp_grad2(g.b, cell);
    const ValueGrad2 c = g.trilerp_grad2(g.c, cell);
    const float w2 = 0.3f * 0.3f;
    const bool tubes = b.grad2 * w2 > b.value * b.value * big_g && c.grad2 * w2 > c.value * c.value * big_g;
    EXPECT_EQ(g.carved(p[0], p[1], p[2], 1.0f), tubes);
  }
}

TEST(FeatureGrid, ChunkGridsAgreeWithOneGridAcrossTheSeam) {
  // Grids of neighbouring chunks share the points on their common face, so every block of either
  // chunk is decided exactly as by one grid spanning both.
  for (const KindCase& kc : kKinds) {
    const FeatureGrid wide = FeatureGrid::sample(kc.batch, kc.batch.seed, -16, -40, 32, 9, 12, 9);
    for (int32_t cx = -1; cx <= 0; ++cx) {
      for (int32_t cz = 2; cz <= 3; ++cz) {
        const FeatureGrid chunk = FeatureGrid::sample(kc.batch, kc.batch.seed, cx * 16, -40, cz * 16, 5, 12, 5);
        for (int32_t y = -40; y < 4; y += 3) {
          for (int32_t z = 0; z < 16; ++z) {
            for (int32_t x = 0; x < 16; ++x) {
              const float wx = static_cast<float>(cx * 16 + x), wy = static_cast<float>(y),
                          wz = static_cast<float>(cz * 16 + z);
              ASSERT_EQ(std::bit_cast<uint32_t>(chunk.trilerp(chunk.a, chunk.locate(wx, wy, wz))),
                        std::bit_cast<uint32_t>(wide.trilerp(wide.a, wide.locate(wx, wy, wz))))
                  << kc.name << " " << wx << " " << wy << " " << wz;
              for (float s : {0.3f, 1.0f}) ASSERT_EQ(chunk.carved(wx, wy, wz, s), wide.carved(wx, wy, wz, s));
            }
          }
        }
      }
    }
  }
}

std::vector<int32_t> brute_erode(const std::vector<int32_t>& v, size_t w, size_t h, size_t r) {
  std::vector<int32_t> out(v.size());
  for (size_t row = 0; row < h; ++row) {
    for (size_t col = 0; col < w; ++col) {
      int32_t m = std::numeric_limits<int32_t>::max();
      for (size_t rr = 0; rr < h; ++rr) {
        for (size_t cc = 0; cc < w; ++cc) {
          const size_t dr = rr > row ? rr - row : row - rr;
          const size_t dc = cc > col ? cc - col : col - cc;
          if (dr <= r && dc <= r) m = std::min(m, v[rr * w + cc]);
        }
      }
      out[row * w + col] = m;
    }
  }
  return out;
}

TEST(ErodeMin, MatchesTheBruteForceSquareMinimum) {
  struct Case {
    size_t w, h, r;
  };
  const Case cases[] = {{1, 1, 0}, {1, 7, 2}, {7, 1, 3}, {5, 9, 0}, {13, 4, 3}, {32, 32, 8}, {6, 5, 100},
                        {9, 9, std::numeric_limits<size_t>::max()}};
  std::mt19937 rng(12345);
  std::uniform_int_distribution<int32_t> dist(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
  for (const Case& c : cases) {
    std::vector<int32_t> v(c.w * c.h);
    for (int32_t& x : v) x = dist(rng);
    EXPECT_EQ(erode_min(v, c.w, c.h, c.r), brute_erode(v, c.w, c.h, c.r)) << c.w << "x" << c.h << " r" << c.r;
  }
}

TEST(ErodeMin, InteriorPointSeesSeventeenSquareAndTheBorderIsCutOff) {
  std::vector<int32_t> v(32 * 32, 100);
  v[20 * 32 + 5] = -7;  // row 20, column 5
  const std::vector<int32_t> out = erode_min(v, 32, 32, 8);
  EXPECT_EQ(out[12 * 32 + 13], -7);  // eight rows up, eight columns right: inside the square
  EXPECT_EQ(out[11 * 32 + 13], 100);  // nine rows up
  EXPECT_EQ(out[20 * 32 + 14], 100);  // nine columns right
  EXPECT_EQ(out[28 * 32 + 0], -7);    // the square cut off at column 0 still holds it
  EXPECT_EQ(out[29 * 32 + 0], 100);
}

}  // namespace
}  // namespace quarrend::core
