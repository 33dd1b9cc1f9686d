// The shared scene record: visible cells, the scaffold layers, the palette signature.
#include "core/preview/preview_scene.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "core/siphash.hpp"

namespace quarrend::core::preview {
namespace {

std::vector<PreviewEntry> blocks(size_t n) {
  std::vector<PreviewEntry> p;
  for (size_t i = 0; i < n; ++i) p.push_back(BlockEntry{"minecraft:b" + std::to_string(i)});
  return p;
}

TEST(FinishScene, ASolidGridShowsExactlyItsSixFaces) {
  SceneGrid grid(4, 5, 6);
  std::fill(grid.cells.begin(), grid.cells.end(), uint16_t{0});
  const PreviewScene scene = finish_scene(std::move(grid), blocks(1));
  EXPECT_EQ(scene.voxels.size(), 4u * 5u * 6u - 2u * 3u * 4u);
  for (const PreviewVoxel& v : scene.voxels) {
    const bool face = v.x == 0 || v.x == 3 || v.y == 0 || v.y == 4 || v.z == 0 || v.z == 5;
    EXPECT_TRUE(face) << v.x << "," << v.y << "," << v.z;
  }
  // Scan order: y outermost, then z, then x.
  EXPECT_TRUE(std::is_sorted(scene.voxels.begin(), scene.voxels.end(), [](const PreviewVoxel& a, const PreviewVoxel& b) {
    return std::tie(a.y, a.z, a.x) < std::tie(b.y, b.z, b.x);
  }));
  EXPECT_EQ(scene.center[0], 2.0f);
  EXPECT_EQ(scene.center[1], 2.5f);
  EXPECT_EQ(scene.center[2], 3.0f);
  EXPECT_EQ(scene.extent, 6.0f);
}

TEST(FinishScene, WhatANeighbourHoldsDecidesWhetherTheCentreShows) {
  // Palette: 0 Block, 1 Color, 2 Truncated. The centre of a 3 × 3 × 3 block of index 0 is hidden
  // unless a neighbour lets light through.
  const std::vector<PreviewEntry> palette{BlockEntry{"minecraft:stone"}, ColorEntry{{1, 2, 3}},
                                          TruncatedEntry{"minecraft:snow", 1, 4}};
  struct Case {
    const char* name;
    uint16_t neighbour;
    bool centre_shown;
  };
  const Case cases[] = {
      {"block", 0, false},
      {"colour", 1, false},
      {"truncated", 2, true},
      {"past the palette", 7, false},
      {"empty", kEmptyCell, true},
  };
  for (const Case& c : cases) {
    SceneGrid grid(3, 3, 3);
    std::fill(grid.cells.begin(), grid.cells.end(), uint16_t{0});
    grid.cells[grid.at(1, 2, 1)] = c.neighbour;
    const PreviewScene scene = finish_scene(std::move(grid), palette);
    const bool shown = std::any_of(scene.voxels.begin(), scene.voxels.end(),
                                   [](const PreviewVoxel& v) { return v.x == 1 && v.y == 1 && v.z == 1; });
    EXPECT_EQ(shown, c.centre_shown) << c.name;
  }
}

TEST(FinishScene, ACellAmongTruncatedNeighboursIsShownAndTheirOwnOpacityDoesNotMatter) {
  const std::vector<PreviewEntry> palette{BlockEntry{"minecraft:stone"}, TruncatedEntry{"minecraft:snow", 1, 4}};
  SceneGrid grid(3, 3, 3);
  std::fill(grid.cells.begin(), grid.cells.end(), uint16_t{1});
  grid.cells[grid.at(1, 1, 1)] = 0;
  EXPECT_EQ(finish_scene(std::move(grid), palette).voxels.size(), 27u);

  // A truncated cell surrounded by blocks is itself hidden: only its neighbours count.
  SceneGrid solid(3, 3, 3);
  std::fill(solid.cells.begin(), solid.cells.end(), uint16_t{0});
  solid.cells[solid.at(1, 1, 1)] = 1;
  EXPECT_EQ(finish_scene(std::move(solid), palette).voxels.size(), 26u);
}

TEST(FinishScene, EmptyAndSizelessGridsGiveNoVoxelsAndKeepThePalette) {
  const PreviewScene empty = finish_scene(SceneGrid(2, 2, 2), blocks(3));
  EXPECT_TRUE(empty.voxels.empty());
  EXPECT_EQ(empty.palette.size(), 3u);
  const PreviewScene sizeless = finish_scene(SceneGrid(0, 4, -1), blocks(1));
  EXPECT_TRUE(sizeless.voxels.empty());
  EXPECT_EQ(sizeless.extent, 4.0f);
}

TEST(PaletteSignature, HashesTheDocumentedByteStream) {
  const std::vector<PreviewEntry> palette{BlockEntry{"a"}, ColorEntry{{1, 2, 3}}, TruncatedEntry{"b", 3, 8}};
  const std::vector<uint8_t> bytes{
      3, 0, 0, 0, 0, 0, 0, 0,        // entry count
      0, 'a', 0xFF,                  // Block "a"
      1, 3, 0, 0, 0, 0, 0, 0, 0,     // Color: the number 3
      1, 2, 3,                       //   and the colour bytes
      2, 'b', 0xFF, 3, 8,            // Truncated "b", level 3 of 8
  };
  EXPECT_EQ(palette_signature(palette), siphash13(bytes, 0, 0));
  EXPECT_EQ(finish_scene(SceneGrid(1, 1, 1), palette).palette_hash, siphash13(bytes, 0, 0));
}

TEST(PaletteSignature, EqualPalettesAgreeAndOneLevelByteChangesIt) {
  const std::vector<PreviewEntry> a{BlockEntry{"minecraft:stone"}, TruncatedEntry{"minecraft:snow", 2, 8}};
  std::vector<PreviewEntry> b = a;
  EXPECT_EQ(palette_signature(a), palette_signature(b));
  std::get<TruncatedEntry>(b[1]).level = 3;
  EXPECT_NE(palette_signature(a), palette_signature(b));
  // The separator keeps "ab" + "c" apart from "a" + "bc".
  EXPECT_NE(palette_signature({BlockEntry{"ab"}, BlockEntry{"c"}}), palette_signature({BlockEntry{"a"}, BlockEntry{"bc"}}));
}

// The scaffold of one column as layer -> index.
std::map<int32_t, uint16_t> scaffold_column(int32_t size_y, int32_t min_height, int32_t max_height) {
  SceneGrid grid(2, size_y, 2);
  fill_scaffold(grid, 2, min_height, max_height);
  std::map<int32_t, uint16_t> out;
  for (int32_t y = 0; y < size_y; ++y) {
    if (grid.cells[grid.at(1, y, 1)] != kEmptyCell) out[y] = grid.cells[grid.at(1, y, 1)];
  }
  return out;
}

TEST(FillScaffold, LayersFollowTheShownRange) {
  struct Case {
    int32_t size_y, min_height, max_height;
    std::map<int32_t, uint16_t> layers;
  };
  const Case cases[] = {
      {384, -64, 320, {{0, 2}, {63, 1}, {64, 0}}},  // the game's range
      {10, 0, 10, {{0, 0}}},                        // stone replaces the bedrock floor
      {10, -1, 10, {{0, 1}, {1, 0}}},               // deepslate takes the floor, stone above
      {10, 1, 10, {{0, 2}}},                        // range above 0: the floor only
      {10, -5, 0, {{0, 2}, {4, 1}}},                // max 0: no stone
      {10, -5, -1, {{0, 2}}},                       // max below 0: no deepslate either
      {10, -64, 320, {{0, 2}}},                     // the layers of -1 and 0 lie past the grid
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scaffold_column(c.size_y, c.min_height, c.max_height), c.layers)
        << c.min_height << ".." << c.max_height;
  }
}

TEST(FillScaffold, CoversOnlyTheSquareOfItsSide) {
  SceneGrid grid(5, 2, 4);
  fill_scaffold(grid, 3, 5, 10);
  for (int32_t z = 0; z < 4; ++z) {
    for (int32_t x = 0; x < 5; ++x) {
      EXPECT_EQ(grid.cells[grid.at(x, 0, z)], x < 3 && z < 3 ? 2 : kEmptyCell) << x << "," << z;
      EXPECT_EQ(grid.cells[grid.at(x, 1, z)], kEmptyCell);
    }
  }
  EXPECT_EQ(scaffold_palette(), (std::vector<PreviewEntry>{BlockEntry{"minecraft:stone"},
                                                          BlockEntry{"minecraft:deepslate"},
                                                          BlockEntry{"minecraft:bedrock"}}));
}

}  // namespace
}  // namespace quarrend::core::preview
