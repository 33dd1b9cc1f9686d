// The sample project the repository carries (samples/sample.quarrend, written by
// tools/make_sample_project) must keep opening with this build and stay a map worth exporting.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "core/project/terrain_project.hpp"
#include "io/project_file/project_load.hpp"
#include "support/result_matchers.hpp"

namespace quarrend::io {
namespace {

std::filesystem::path sample_path() {
  return std::filesystem::path(QUARREND_TEST_DATA) / ".." / ".." / "samples" / "sample.quarrend";
}

TEST(SampleProject, OpensAndValidates) {
  Progress progress;
  Result<LoadedProject> loaded = load_project(sample_path(), &progress);
  ASSERT_THAT(loaded, test::IsOk());
  EXPECT_EQ(progress.done.load(), progress.total.load());
  core::TerrainProject& p = loaded->project;
  EXPECT_THAT(p.validate(), test::IsOk());
  EXPECT_EQ(p.width, 256u);
  EXPECT_EQ(p.depth, 256u);
  EXPECT_EQ(p.min_height, -64);
  EXPECT_EQ(p.max_height, 320);
}

TEST(SampleProject, HasSeaLandAndAShoreWithKnownMaterials) {
  Result<LoadedProject> loaded = load_project(sample_path(), nullptr);
  ASSERT_THAT(loaded, test::IsOk());
  core::TerrainProject& p = loaded->project;
  uint64_t sea = 0, land = 0, sand = 0;
  for (uint64_t i = 0; i < p.cells(); ++i) {
    const float h = p.height_at(i);
    ASSERT_GE(h, p.min_height) << i;
    ASSERT_LE(h, p.max_height) << i;
    ASSERT_LT(p.surface_at(i), p.materials.size()) << i;
    ASSERT_LT(p.biome_at(i), p.biome_defs.size()) << i;
    (h < p.water_level ? sea : land) += 1;
    if (p.materials[p.surface_at(i)].name == "Sand") ++sand;
  }
  EXPECT_GT(sea, p.cells() / 10);
  EXPECT_GT(land, p.cells() / 10);
  EXPECT_GT(sand, 0u);
  // The player starts on dry land.
  EXPECT_GT(p.get(p.spawn_x, p.spawn_z), p.water_level);
}

}  // namespace
}  // namespace quarrend::io
