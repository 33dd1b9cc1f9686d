// A paged project whose tiles other than the resident one can no longer be read, as after its
// scratch file was cut short, with the process's fault latches reset for the test to observe.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "core/project/terrain_project.hpp"
#include "core/store/residency.hpp"
#include "support/scratch_file.hpp"

namespace quarrend::test {

// Pages `p` with room for one tile, so that tile (0, 0) stays resident and every other tile must
// come from the scratch file, then empties that file.
inline void lose_tiles_but_first(core::TerrainProject& p) {
  ASSERT_EQ(p.maybe_enable_paging(uint64_t{3} << 20), std::nullopt);
  ASSERT_TRUE(p.is_paged());
  ASSERT_EQ(p.height_at(0), p.height_at(0));  // tile (0, 0) resident
  test::cut_scratch(p);
  core::residency::testing::reset();
}

}  // namespace quarrend::test
