// A paged 1024 × 600 project whose tile (1, 0) cannot be read: its scratch file was truncated
// after the planes moved into it, while tile (0, 0) stays resident.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "core/project/terrain_project.hpp"
#include "core/store/residency.hpp"
#include "support/scratch_file.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::test {

struct BrokenTile {
  test::TempDir dir;
  test::ScopedEnv xdg{"XDG_DATA_HOME", dir.path().string()};
  core::TerrainProject p = core::TerrainProject::new_flat(1024, 600).value();
  std::string scratch_bytes;  // the scratch file as it was before it was emptied

  BrokenTile() : BrokenTile(64.0f) {}

  // Tile (0, 0) stays resident; tile (1, 0), every cell at `far_height` (a height other than the
  // blank 64 is terrain that a blank value cannot pass for), must come from a scratch file that is
  // now empty.
  explicit BrokenTile(float far_height) {
    if (far_height != 64.0f) {
      for (uint64_t z = 0; z < p.depth; ++z) {
        for (uint64_t x = 512; x < p.width; ++x) p.set_height_at(x + z * p.width, far_height);
      }
    }
    EXPECT_EQ(p.maybe_enable_paging(uint64_t{3} << 20), std::nullopt);
    EXPECT_TRUE(p.is_paged());
    EXPECT_EQ(p.height_at(5), 64.0f);
    scratch_bytes = scratch_contents(p);
    cut_scratch(p);
  }
  ~BrokenTile() {
    while (core::residency::take_fault()) {
    }
  }

  // The scratch file back as it was: tile (1, 0) reads again.
  void repair() { restore_scratch(p, scratch_bytes); }
};

}  // namespace quarrend::test
