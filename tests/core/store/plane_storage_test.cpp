#include "core/store/plane_storage.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "core/store/residency.hpp"
#include "support/result_matchers.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::core {
namespace {

using planes::MemFigures;
using test::ScopedEnv;
using test::TempDir;

TEST(Meminfo, ParsesTotalAndAvailableInKibibytes) {
  struct Case {
    const char* text;
    std::optional<MemFigures> want;
  };
  const Case cases[] = {
      {"MemTotal:       16 kB\nMemFree:  3 kB\nMemAvailable:    8 kB\n", MemFigures{16384, 8192}},
      {"MemAvailable: 8 kB\r\nMemTotal: +16 kB\r\n", MemFigures{16384, 8192}},
      {"MemTotal: 16 kB\nMemAvailable: abc kB\nMemAvailable: 8 kB\n", std::nullopt},
      {"MemTotal: 16 kB\nMemFree: 8 kB\n", std::nullopt},
      {"MemTotal:\nMemAvailable: 8 kB\n", std::nullopt},
      {"MemTotal: 16kB\nMemAvailable: 8 kB\n", std::nullopt},
      {"MemTotal: 99999999999999999999 kB\nMemAvailable: 8 kB\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(planes::parse_meminfo(c.text), c.want) << c.text;
}

TEST(Meminfo, AMissingFileGivesNoFigures) {
  TempDir dir;
  EXPECT_EQ(planes::ram_status_from(dir / "absent"), std::nullopt);
  test::write_file(dir / "meminfo", "MemTotal: 2 kB\nMemAvailable: 1 kB\n");
  EXPECT_EQ(planes::ram_status_from(dir / "meminfo"), (MemFigures{2048, 1024}));
}

TEST(DenseCopyFits, KeepsAFifthOfTheAvailableMemoryFree) {
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  struct Case {
    uint64_t cells;
    std::optional<MemFigures> figures;
    bool fits;
  };
  const Case cases[] = {
      {888, MemFigures{0, 10000}, true},   // 7992 <= 8000
      {889, MemFigures{0, 10000}, false},  // 8001 > 8000
      {0, MemFigures{0, 9}, true},
      {1, MemFigures{0, 9}, false},  // limit 4
      {kMax, std::nullopt, true},
      {kMax / 9 + 1, MemFigures{kMax, kMax}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(planes::dense_copy_fits_with(c.cells, c.figures), c.fits) << c.cells;
}

TEST(DensePlanes, NewFlatHoldsTheBlankValues) {
  const DensePlanes d = DensePlanes::new_flat(3);
  EXPECT_EQ(d.heights, (std::vector<float>{64.0f, 64.0f, 64.0f}));
  EXPECT_EQ(d.water, (std::vector<int16_t>(3, Tile::kNoWater)));
  EXPECT_EQ(d.surface, (std::vector<uint8_t>(3, 0)));
  EXPECT_EQ(d.fluid, (std::vector<uint8_t>(3, 0)));
  EXPECT_EQ(d.biome, (std::vector<uint8_t>(3, 0)));
  EXPECT_EQ(DensePlanes::new_flat(0).cells(), 0u);
}

// Dense planes of a 1000 × 700 map whose every cell differs from its neighbours in every plane.
DensePlanes patterned(uint64_t w, uint64_t d) {
  DensePlanes p = DensePlanes::new_flat(w * d);
  for (uint64_t i = 0; i < w * d; ++i) {
    p.heights[i] = static_cast<float>(i) * 0.5f;
    p.surface[i] = static_cast<uint8_t>(i);
    p.water[i] = static_cast<int16_t>(i * 3);
    p.fluid[i] = static_cast<uint8_t>(i * 5);
    p.biome[i] = static_cast<uint8_t>(i * 7);
  }
  return p;
}

TEST(PlaneStorage, CloneOfPagedPlanesPutsEdgeTilesInTheirPlace) {
  TempDir dir;
  const DensePlanes source = patterned(1000, 700);
  PlaneStorage paged(TileStore::new_scratch_planes(source, 1000, 700, dir / "c.scratch", 1).value());
  Result<PlaneStorage> copy = paged.clone();
  ASSERT_THAT(copy, test::IsOk());
  ASSERT_FALSE(copy->is_paged());
  EXPECT_EQ(copy->dense()->cells(), 700000u);
  EXPECT_TRUE(*copy->dense() == source);
}

class PagedFaults : public ::testing::Test {
 protected:
  void SetUp() override { residency::testing::reset(); }
  void TearDown() override { residency::testing::reset(); }
  TempDir dir_;
  ScopedEnv xdg_{"XDG_DATA_HOME", dir_.path().string()};
};

TEST_F(PagedFaults, CloneFailsInsteadOfCopyingBlankTerrain) {
  const DensePlanes source = patterned(600, 600);
  PlaneStorage paged(TileStore::new_scratch_planes(source, 600, 600, dir_ / "f.scratch", 1).value());
  std::filesystem::resize_file(paged.store()->backing().scratch_file()->path(), 0);
  Result<PlaneStorage> copy = paged.clone();
  ASSERT_THAT(copy, test::FailsWith(ErrorKind::InvalidData));
  EXPECT_EQ(copy.error().message(), "copying tile (0, 0) of the paged planes");
  EXPECT_EQ(residency::take_fault(), FaultKind::Read);
  const std::string log = test::read_file(dir_ / "Quarrend" / "app.log");
  EXPECT_NE(log.find("[paging] densify: "), std::string::npos) << log;
}

TEST_F(PagedFaults, CellsOfAnUnloadableTileReadBlankAndDropWrites) {
  const DensePlanes source = patterned(600, 600);
  PlaneStorage paged(TileStore::new_scratch_planes(source, 600, 600, dir_ / "g.scratch", 1).value());
  std::filesystem::resize_file(paged.store()->backing().scratch_file()->path(), 0);
  const uint64_t a = 5 + 5 * 600;          // tile (0, 0), in-tile index 5 + 5 × 512
  const uint64_t b = 512 + 5 + 5 * 600;    // tile (1, 0), same in-tile index
  EXPECT_FALSE(paged.set<Plane::Heights>(a, 100.0f));
  EXPECT_FALSE(paged.set<Plane::Water>(a, 7));
  EXPECT_EQ(paged.get<Plane::Heights>(a), 64.0f) << "the dropped write is not read back";
  EXPECT_EQ(paged.get<Plane::Heights>(b), 64.0f) << "nor does it show up in another failed tile";
  EXPECT_EQ(paged.get<Plane::Water>(b), Tile::kNoWater);
  EXPECT_EQ(paged.load_failures(), 5u);
  EXPECT_EQ(paged.store()->sidecar(0), source.carve_tile(600, 600, 0, 0).minmax) << "no range grown for a dropped write";
}

}  // namespace
}  // namespace quarrend::core
