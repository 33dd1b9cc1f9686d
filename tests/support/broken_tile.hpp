// A paged 1024 × 600 project whose tile (1, 0) cannot be read: its scratch file was truncated
// after the planes moved into it, while tile (0, 0) stays resident.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "core/project/terrain_project.hpp"
#include "core/store/residency.hpp"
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
    std::ifstream in(scratch_path(), std::ios::binary);
    scratch_bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::filesystem::resize_file(scratch_path(), 0);
  }
  ~BrokenTile() {
    while (core::residency::take_fault()) {
    }
  }

  std::filesystem::path scratch_path() { return p.planes.store()->backing().scratch_file()->path(); }

  // The scratch file back as it was: tile (1, 0) reads again.
  void repair() {
    std::ofstream out(scratch_path(), std::ios::binary | std::ios::trunc);
    out.write(scratch_bytes.data(), static_cast<std::streamsize>(scratch_bytes.size()));
  }
};

}  // namespace quarrend::test
