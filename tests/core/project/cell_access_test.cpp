// The cell accessors on dense and paged projects of several sizes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "core/project/terrain_project.hpp"
#include "core/store/residency.hpp"
#include "support/scratch_file.hpp"
#include "support/temp_dir.hpp"
#include "support/result_matchers.hpp"

namespace quarrend::core {
namespace {

// A paged project whose planes exceed the budget by one byte: it pages, and most of its tiles
// fit (small maps keep one tile at a time).
TerrainProject paged(uint64_t w, uint64_t d) {
  TerrainProject p = TerrainProject::new_flat_auto(w, d, w * d * 9 - 1).value().project;
  EXPECT_TRUE(p.is_paged());
  return p;
}

TerrainProject make(uint64_t w, uint64_t d, bool is_paged) {
  return is_paged ? paged(w, d) : TerrainProject::new_flat(w, d).value();
}

// The cells a test writes: every cell of small maps; on large ones a spread of cells plus both
// sides of every tile border on a few rows and the last cell. Row-major, no repeats.
std::vector<uint64_t> cells_to_touch(uint64_t w, uint64_t d) {
  std::vector<uint64_t> cells;
  if (w * d <= 20000) {
    for (uint64_t i = 0; i < w * d; ++i) cells.push_back(i);
    return cells;
  }
  for (uint64_t i = 0; i < w * d; i += 7919) cells.push_back(i);
  for (uint64_t z : {uint64_t{0}, uint64_t{511}, uint64_t{512}, d - 1}) {
    if (z >= d) continue;
    for (uint64_t x = 511; x < w; x += 512) {
      cells.push_back(z * w + x);
      if (x + 1 < w) cells.push_back(z * w + x + 1);
    }
    cells.push_back(z * w + w - 1);
  }
  std::sort(cells.begin(), cells.end());
  cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
  return cells;
}

float height_for(uint64_t i) { return static_cast<float>(i % 100000) * 0.25f - 1000.0f; }
int16_t water_for(uint64_t i) { return static_cast<int16_t>(i * 5); }
uint8_t byte_for(uint64_t i, uint64_t k) { return static_cast<uint8_t>(i * k); }
LayerStack stack_for(uint64_t i, size_t kind) {
  return LayerStack{{static_cast<uint8_t>((i + kind) % 255 + 1), static_cast<uint8_t>(i)}};
}

struct Size {
  uint64_t w, d;
};

class CellAccess : public ::testing::TestWithParam<std::tuple<Size, bool>> {};

TEST_P(CellAccess, EveryPlaneAndStackReadsBackWhatWasWritten) {
  const auto [size, is_paged] = GetParam();
  TerrainProject p = make(size.w, size.d, is_paged);
  const std::vector<uint64_t> cells = cells_to_touch(size.w, size.d);

  for (uint64_t i : cells) {
    p.set_height_at(i, height_for(i));
    p.set_surface_at(i, byte_for(i, 3));
    p.set_tile_water_at(i, water_for(i));
    p.set_fluid_at(i, byte_for(i, 11));
    p.set_biome_at(i, byte_for(i, 13));
    for (size_t k = 0; k < kLayerKindCount; ++k) {
      p.stack_grid_mut(static_cast<LayerKind>(k)).insert(static_cast<uint32_t>(i), stack_for(i, k));
    }
  }
  for (uint64_t i : cells) {
    ASSERT_EQ(p.height_at(i), height_for(i)) << i;
    ASSERT_EQ(p.surface_at(i), byte_for(i, 3)) << i;
    ASSERT_EQ(p.tile_water_at(i), water_for(i)) << i;
    ASSERT_EQ(p.fluid_at(i), byte_for(i, 11)) << i;
    ASSERT_EQ(p.biome_at(i), byte_for(i, 13)) << i;
    ASSERT_EQ(p.get(i % size.w, i / size.w), static_cast<int16_t>(std::round(height_for(i)))) << i;
    for (size_t k = 0; k < kLayerKindCount; ++k) {
      const LayerStack want = stack_for(i, k);
      const StackSpan got = p.stack_at(static_cast<LayerKind>(k), static_cast<uint32_t>(i));
      ASSERT_TRUE(std::equal(got.begin(), got.end(), want.begin(), want.end())) << i;
    }
  }
  // A written row read back as a rectangle, and cells nobody wrote still blank.
  const uint64_t last = cells.back();
  const uint64_t z = last / size.w;
  const std::vector<float> row = p.heights_rect(0, z, size.w, 1);
  ASSERT_EQ(row.size(), size.w);
  for (uint64_t x = 0; x < size.w; ++x) ASSERT_EQ(row[x], p.height_at(z * size.w + x));
  for (uint64_t i = 1; i < size.w * size.d; i += 4999) {
    if (std::binary_search(cells.begin(), cells.end(), i)) continue;
    ASSERT_EQ(p.height_at(i), 64.0f);
    ASSERT_EQ(p.tile_water_at(i), Tile::kNoWater);
    ASSERT_TRUE(p.stack_at(LayerKind::Annotation, static_cast<uint32_t>(i)).empty());
  }
  EXPECT_EQ(p.paging_faults(), 0u);
  EXPECT_THAT(p.validate(), test::IsOk());
}

INSTANTIATE_TEST_SUITE_P(Sizes, CellAccess,
                         ::testing::Combine(::testing::Values(Size{1, 1}, Size{3, 2}, Size{1000, 700}, Size{3000, 2000}),
                                            ::testing::Bool()),
                         [](const auto& info) {
                           const Size s = std::get<0>(info.param);
                           return std::to_string(s.w) + "x" + std::to_string(s.d) +
                                  (std::get<1>(info.param) ? "Paged" : "Dense");
                         });

class BothForms : public ::testing::TestWithParam<bool> {};

TEST_P(BothForms, ValuesRoundTripBitForBit) {
  TerrainProject p = make(600, 530, GetParam());
  const uint64_t last = 600 * 530 - 1;  // x 599 lies in tile column 1 at in-tile x 87
  const float odd_nan = std::bit_cast<float>(0x7FC01234u);
  p.set_height_at(last, odd_nan);
  p.set_tile_water_at(last, Tile::kNoWater);
  p.set_tile_water_at(599, -20064);  // a drained cell's stored level
  EXPECT_EQ(std::bit_cast<uint32_t>(p.height_at(last)), 0x7FC01234u);
  EXPECT_EQ(p.tile_water_at(last), Tile::kNoWater);
  EXPECT_EQ(p.tile_water_at(599), -20064);
  p.set_height_at(599, -0.0f);
  EXPECT_TRUE(std::signbit(p.height_at(599)));
}

TEST_P(BothForms, HeightsRectWalksRowsAcrossTileColumns) {
  TerrainProject p = make(600, 600, GetParam());
  for (uint64_t z = 3; z < 5; ++z) {
    for (uint64_t x = 500; x < 530; ++x) p.set_height_at(x + z * 600, static_cast<float>(x * 10 + z));
  }
  const std::vector<float> r = p.heights_rect(500, 3, 30, 2);
  ASSERT_EQ(r.size(), 60u);
  for (uint64_t k = 0; k < 60; ++k) EXPECT_EQ(r[k], static_cast<float>((500 + k % 30) * 10 + 3 + k / 30)) << k;
  EXPECT_TRUE(p.heights_rect(10, 10, 0, 5).empty());
  EXPECT_TRUE(p.heights_rect(10, 10, 5, 0).empty());
}

TEST_P(BothForms, GetRoundsHalvesAwayFromZeroAndSaturates) {
  TerrainProject p = make(600, 1, GetParam());
  struct Case {
    float h;
    int16_t block;
  };
  const Case cases[] = {{64.5f, 65}, {64.4f, 64}, {-0.5f, -1}, {1e6f, 32767}, {-1e6f, -32768},
                        {std::numeric_limits<float>::quiet_NaN(), 0}};
  for (const Case& c : cases) {
    p.set_height_at(550, c.h);
    EXPECT_EQ(p.get(550, 0), c.block) << c.h;
  }
}

TEST_P(BothForms, SlopeUsesBlockHeightsAndOneSidedBorders) {
  TerrainProject p = make(3, 3, GetParam());
  EXPECT_EQ(p.slope_deg(1, 1), 0.0f);
  p.set_height_at(1, 66.0f);  // east of (0, 0)
  EXPECT_FLOAT_EQ(p.slope_deg(0, 0), 45.0f);
  p.set_height_at(1, 64.4f);
  EXPECT_EQ(p.slope_deg(0, 0), 0.0f) << "64.4 counts as 64";
  p.set_height_at(1, 64.5f);
  EXPECT_FLOAT_EQ(p.slope_deg(0, 0), std::atan(0.5f) * 57.29578f) << "64.5 counts as 65";
  p.set_height_at(1, 40000.0f);
  EXPECT_FLOAT_EQ(p.slope_deg(0, 0), std::atan((32767.0f - 64.0f) * 0.5f) * 57.29578f);
}

INSTANTIATE_TEST_SUITE_P(Forms, BothForms, ::testing::Bool(),
                         [](const auto& info) { return info.param ? std::string("Paged") : std::string("Dense"); });

TEST(PagedCells, HeightWritesWidenTheTilesRecordedRange) {
  TerrainProject p = paged(600, 600);
  TileStore& s = *p.planes.store();
  p.set_height_at(0, 64.0f);
  EXPECT_EQ(s.sidecar(0), (MinMax{64.0f, 64.0f}));
  p.set_height_at(1, 90.0f);
  EXPECT_EQ(s.sidecar(0), (MinMax{64.0f, 90.0f}));
  p.set_height_at(2, 70.0f);
  p.set_height_at(3, std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(s.sidecar(0), (MinMax{64.0f, 90.0f}));
  p.set_height_at(1, 64.0f);
  EXPECT_EQ(s.sidecar(0), (MinMax{64.0f, 90.0f})) << "lowering a maximum waits for a recompute";
  p.set_surface_at(0, 5);
  EXPECT_EQ(s.sidecar(0), (MinMax{64.0f, 90.0f}));
}

// A paged project whose scratch file is cut short under it.
class TruncatedScratch : public ::testing::Test {
 protected:
  void SetUp() override { residency::testing::reset(); }
  void TearDown() override { residency::testing::reset(); }

  std::string log_text() const { return test::read_file(dir_ / "Quarrend" / "app.log"); }
  static size_t paging_lines(const std::string& log) {
    size_t n = 0;
    for (size_t at = log.find("[paging]"); at != std::string::npos; at = log.find("[paging]", at + 1)) ++n;
    return n;
  }

  test::TempDir dir_;
  test::ScopedEnv xdg_{"XDG_DATA_HOME", dir_.path().string()};
};

TEST_F(TruncatedScratch, ReadsAnswerBlankOnceReportedAndWritesAreDropped) {
  TerrainProject p = TerrainProject::new_flat(1024, 600).value();
  for (uint64_t i = 0; i < 1024 * 600; i += 97) p.set_height_at(i, 3.0f);
  p.set_height_at(510, 3.0f);
  p.set_height_at(511, 3.0f);
  EXPECT_EQ(p.maybe_enable_paging(1), std::nullopt);
  ASSERT_TRUE(p.is_paged());
  ASSERT_EQ(p.height_at(97), 3.0f);  // tile (0, 0) is resident now
  test::cut_scratch(p);

  const uint64_t in_tile_1 = 512 + 3;  // tile (1, 0), not resident
  EXPECT_EQ(p.height_at(97 * 6), 64.0f) << "blank instead of the written 3.0";
  EXPECT_EQ(paging_lines(log_text()), 1u) << log_text();
  EXPECT_NE(log_text().find("[paging] lecture de cellule: "), std::string::npos);
  EXPECT_EQ(residency::take_fault(), FaultKind::Read);
  EXPECT_EQ(residency::take_fault(), std::nullopt);

  p.set_height_at(in_tile_1, 100.0f);
  EXPECT_EQ(p.height_at(in_tile_1), 64.0f) << "a dropped write is not read back";
  EXPECT_EQ(p.height_at(600 * 1024 - 512 + 3), 64.0f) << "nor read in another failed tile";
  EXPECT_EQ(p.tile_water_at(in_tile_1), Tile::kNoWater);
  EXPECT_EQ(paging_lines(log_text()), 1u);
  EXPECT_EQ(residency::take_fault(), std::nullopt);
  EXPECT_GE(p.paging_faults(), 4u);
  EXPECT_EQ(p.heights_rect(510, 0, 4, 1), (std::vector<float>{3.0f, 3.0f, 64.0f, 64.0f}))
      << "the resident tile still answers, the failed one is blank";
  p.range_dirty = true;
  (void)p.min_max();
  EXPECT_FALSE(p.clone().has_value()) << "a copy refuses to pass blank cells off as terrain";
}

}  // namespace
}  // namespace quarrend::core
