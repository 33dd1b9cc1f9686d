// A paged 1024 × 600 project whose tile (1, 0) cannot be read: its scratch file was truncated
// after the planes moved into it, while tile (0, 0) stays resident.
#pragma once

#include <filesystem>

#include <gtest/gtest.h>

#include "core/project/terrain_project.hpp"
#include "core/store/residency.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::test {

struct BrokenTile {
  test::TempDir dir;
  test::ScopedEnv xdg{"XDG_DATA_HOME", dir.path().string()};
  core::TerrainProject p = core::TerrainProject::new_flat(1024, 600).value();

  // Tile (0, 0) stays resident; tile (1, 0) must come from a scratch file that is now empty.
  BrokenTile() {
    EXPECT_EQ(p.maybe_enable_paging(uint64_t{3} << 20), std::nullopt);
    EXPECT_TRUE(p.is_paged());
    EXPECT_EQ(p.height_at(5), 64.0f);
    std::filesystem::resize_file(p.planes.store()->backing().scratch_file()->path(), 0);
  }
  ~BrokenTile() {
    while (core::residency::take_fault()) {
    }
  }
};

}  // namespace quarrend::test
