#include "io/voxelizer/voxelizer.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "support/result_matchers.hpp"

namespace quarrend::io::voxelizer {
namespace {

using models::Mesh;
using test::HasMessage;
using ::testing::ElementsAre;
using Dims = std::array<uint32_t, 3>;

// A closed box of 12 triangles from (0, 0, 0) to (sx, sy, sz).
Mesh box(float sx, float sy, float sz) {
  Mesh m;
  for (int i = 0; i < 8; ++i) m.positions.push_back({i & 1 ? sx : 0, i & 2 ? sy : 0, i & 4 ? sz : 0});
  // Two triangles per face, corners by bit pattern (x = 1, y = 2, z = 4).
  m.indices = {0, 1, 3, 0, 3, 2, 4, 5, 7, 4, 7, 6,   // z = 0, z = sz
               0, 1, 5, 0, 5, 4, 2, 3, 7, 2, 7, 6,   // y = 0, y = sy
               0, 2, 6, 0, 6, 4, 1, 3, 7, 1, 7, 5};  // x = 0, x = sx
  return m;
}

// A flat square in the x–z plane from (x0, 0, 0) to (x0 + side, 0, side).
void add_square(Mesh& m, float x0, float side, std::array<float, 4> color) {
  const auto base = static_cast<uint32_t>(m.positions.size());
  const std::array<std::pair<float, float>, 4> corners{{{0.0f, 0.0f}, {side, 0.0f}, {side, side}, {0.0f, side}}};
  for (const auto& [x, z] : corners) {
    m.positions.push_back({x0 + x, 0, z});
    m.colors.push_back(color);
  }
  m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

size_t solid_count(const core::Schematic& s) {
  return static_cast<size_t>(std::count_if(s.blocks.begin(), s.blocks.end(), [](uint16_t b) { return b != 0; }));
}

TEST(Voxelizer, UnitCubeIsAHollowShellWithAllSixFaces) {
  auto s = voxelize_mesh(box(1, 1, 1), 16, false);
  ASSERT_THAT(s, test::IsOk());
  EXPECT_EQ(s->size, (std::array<uint16_t, 3>{16, 16, 16}));
  ASSERT_THAT(s->validate(), test::IsOk());
  EXPECT_THAT(s->palette, ElementsAre("minecraft:air", "minecraft:stone"));
  EXPECT_THAT(s->air_mask, ElementsAre(true, false));
  EXPECT_EQ(s->origin, (std::array<int32_t, 3>{8, 0, 8}));
  for (size_t y = 0; y < 16; ++y) {
    for (size_t z = 0; z < 16; ++z) {
      for (size_t x = 0; x < 16; ++x) {
        const bool on_face = x == 0 || x == 15 || y == 0 || y == 15 || z == 0 || z == 15;
        ASSERT_EQ(s->blocks[s->index(x, y, z)], on_face ? 1 : 0) << x << "," << y << "," << z;
      }
    }
  }
}

TEST(Voxelizer, GridSizes) {
  Mesh flat;
  add_square(flat, 0, 1, {1, 1, 1, 1});
  Mesh point;
  point.positions = {{2, 2, 2}, {2, 2, 2}, {2, 2, 2}};
  point.indices = {0, 1, 2};
  struct Case {
    const char* name;
    Mesh mesh;
    uint32_t resolution;
    std::optional<Dims> dims;
  };
  const std::vector<Case> cases = {
      {"unit cube at 16", box(1, 1, 1), 16, Dims{16, 16, 16}},
      {"1 × 4 × 2 box at 8", box(1, 4, 2), 8, Dims{8, 32, 16}},
      {"flat square at 10", flat, 10, Dims{10, 1, 10}},
      {"coincident vertices", point, 10, std::nullopt},
      {"resolution 0 is 1", box(1, 4, 2), 0, Dims{1, 4, 2}},
      {"no positions", Mesh{}, 4, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(grid_dims(c.mesh, c.resolution), c.dims);
    auto s = voxelize_mesh(c.mesh, c.resolution, false);
    if (!c.dims) {
      EXPECT_FALSE(s.has_value());
      continue;
    }
    ASSERT_THAT(s, test::IsOk());
    EXPECT_EQ(s->size, (std::array<uint16_t, 3>{static_cast<uint16_t>((*c.dims)[0]), static_cast<uint16_t>((*c.dims)[1]),
                                                static_cast<uint16_t>((*c.dims)[2])}));
  }
}

TEST(Voxelizer, FlatSquareFillsItsWholeLayer) {
  Mesh flat;
  add_square(flat, 0, 1, {1, 1, 1, 1});
  auto s = voxelize_mesh(flat, 10, false);
  ASSERT_THAT(s, test::IsOk());
  EXPECT_EQ(solid_count(*s), 100u);
}

TEST(Voxelizer, RefusesMeshesWithoutShape) {
  Mesh point;
  point.positions = {{2, 2, 2}};
  point.indices = {0, 0, 0};
  Mesh no_faces = box(1, 1, 1);
  no_faces.indices.resize(2);
  Mesh no_positions;
  no_positions.indices = {0, 1, 2};
  Mesh broken = box(1, 1, 1);
  for (auto& i : broken.indices) i += 100;  // every triangle names missing vertices
  Mesh long_thin;
  long_thin.positions = {{0, 0, 0}, {1, 70000, 0}, {0, 70000, 0}};
  long_thin.indices = {0, 1, 2};
  const std::vector<std::pair<Mesh, std::string>> cases = {
      {point, "maillage dégénéré (bounding box nulle)"},
      {no_faces, "le modèle ne contient aucune face"},
      {no_positions, "maillage vide"},
      {broken, "voxelisation vide (aucun voxel rempli)"},
      {long_thin, "dimensions voxelisées trop grandes (1×70000×1)"},
  };
  for (const auto& [mesh, message] : cases) {
    auto s = voxelize_mesh(mesh, 1, false);
    ASSERT_FALSE(s.has_value()) << message;
    EXPECT_EQ(s.error().to_string(), message);
  }
}

TEST(Voxelizer, GridsBeyondTheFreeMemoryAreRefusedBeforeAllocating) {
  // 200³ voxels pass the side limit; three bytes each do not fit in 1 MiB of free memory.
  const core::planes::MemFigures small{uint64_t{1} << 30, uint64_t{1} << 20};
  auto s = voxelize_mesh_within(box(1, 1, 1), 200, false, small);
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error().kind(), ErrorKind::OutOfMemory);
  EXPECT_EQ(s.error().to_string(), "grille voxelisée trop grande pour la mémoire (200×200×200)");
  // 60,000³ voxels fit no machine.
  EXPECT_THAT(voxelize_mesh(box(1, 1, 1), 60000, true), HasMessage("trop grande pour la mémoire (60000×60000×60000)"));
  // Unknown memory lets a small grid through.
  EXPECT_THAT(voxelize_mesh_within(box(1, 1, 1), 8, false, std::nullopt), test::IsOk());
}

TEST(Voxelizer, WoolPaletteInTheOrderVoxelsFirstNeedIt) {
  Mesh m;
  // Along x at z = 0 the red square's voxels come first, then the blue one's; in the wool table
  // blue comes before red.
  add_square(m, 0, 1, {0.63f, 0.15f, 0.13f, 1});
  add_square(m, 2, 1, {0.21f, 0.22f, 0.62f, 1});
  add_square(m, 4, 1, {1, 1, 1, 1});
  add_square(m, 6, 1, {0, 0, 0, 1});
  auto s = voxelize_mesh(m, 4, true);
  ASSERT_THAT(s, test::IsOk());
  EXPECT_THAT(s->palette, ElementsAre("minecraft:air", "minecraft:red_wool", "minecraft:blue_wool",
                                      "minecraft:white_wool", "minecraft:black_wool"));
  EXPECT_EQ(s->blocks[s->index(0, 0, 0)], 1);
  EXPECT_EQ(s->blocks[s->index(9, 0, 0)], 2);
  EXPECT_EQ(s->blocks[s->index(17, 0, 3)], 3);
  EXPECT_EQ(s->blocks[s->index(25, 0, 3)], 4);
  EXPECT_EQ(s->blocks[s->index(5, 0, 0)], 0);  // between the squares
}

TEST(Voxelizer, ColourCountsOtherThanThePositionsGiveStone) {
  Mesh m;
  add_square(m, 0, 1, {1, 0, 0, 1});
  m.colors.pop_back();
  auto s = voxelize_mesh(m, 2, true);
  ASSERT_THAT(s, test::IsOk());
  EXPECT_THAT(s->palette, ElementsAre("minecraft:air", "minecraft:stone"));
}

// ---- Pictures ----

images::LoadedImage picture(uint32_t w, uint32_t h, std::array<float, 4> px) {
  return {std::vector<std::array<float, 4>>(size_t{w} * h, px), w, h};
}

TEST(VoxelizeImage, ScalesTheSmallerSideToTheResolutionButNeverUp) {
  struct Case {
    uint32_t w, h, resolution;
    std::array<uint16_t, 3> flat, upright;
  };
  const std::vector<Case> cases = {
      {100, 50, 10, {20, 1, 10}, {1, 10, 20}},
      {100, 50, 200, {100, 1, 50}, {1, 50, 100}},
      {3, 7, 0, {1, 1, 2}, {1, 2, 1}},  // resolution 0 is 1: 1 × 2.33 → 1 × 2
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " at " + std::to_string(c.resolution));
    const auto img = picture(c.w, c.h, {1, 1, 1, 1});
    auto flat = voxelize_image(img, c.resolution, ImageMode::Flat, false);
    auto upright = voxelize_image(img, c.resolution, ImageMode::Upright, true);
    ASSERT_THAT(flat, test::IsOk());
    ASSERT_THAT(upright, test::IsOk());
    EXPECT_EQ(flat->size, c.flat);
    EXPECT_EQ(upright->size, c.upright);
    EXPECT_THAT(flat->validate(), test::IsOk());
    EXPECT_EQ(solid_count(*flat), flat->blocks.size());
    EXPECT_THAT(flat->palette, ElementsAre("minecraft:air", "minecraft:stone"));
    EXPECT_THAT(upright->palette, ElementsAre("minecraft:air", "minecraft:white_wool"));
    EXPECT_EQ(flat->origin, (std::array<int32_t, 3>{c.flat[0] / 2, 0, c.flat[2] / 2}));
  }
}

TEST(VoxelizeImage, HalfAnAlphaIsOpaque) {
  struct Case {
    float alpha;
    bool opaque;
  };
  for (const Case& c : {Case{0.5f, true}, Case{0.49f, false}, Case{0.0f, false}}) {
    auto s = voxelize_image(picture(4, 4, {0, 0, 0, c.alpha}), 4, ImageMode::Flat, true);
    if (c.opaque) {
      ASSERT_THAT(s, test::IsOk());
      EXPECT_EQ(solid_count(*s), 16u);
    } else {
      ASSERT_FALSE(s.has_value());
      EXPECT_EQ(s.error().to_string(), "voxelisation vide (image entièrement transparente)");
    }
  }
  // Averaged: a 2 × 2 picture at resolution 1 is one block whose alpha is the mean of four.
  for (const Case& c : {Case{0.5f, true}, Case{0.49f, false}}) {
    images::LoadedImage img{{{1, 1, 1, 1}, {1, 1, 1, 4 * c.alpha - 1}, {1, 1, 1, 0}, {1, 1, 1, 0}}, 2, 2};
    auto s = voxelize_image(img, 1, ImageMode::Flat, false);
    EXPECT_EQ(s.has_value(), c.opaque) << c.alpha;
    if (s) {
      EXPECT_EQ(s->size, (std::array<uint16_t, 3>{1, 1, 1}));
    }
  }
}

TEST(VoxelizeImage, PlacesTheTopLeftPixelByMode) {
  // 3 wide, 2 high: only the top-left pixel is opaque.
  images::LoadedImage img = picture(3, 2, {0, 0, 0, 0});
  img.pixels[0] = {1, 1, 1, 1};
  auto flat = voxelize_image(img, 2, ImageMode::Flat, false);
  auto upright = voxelize_image(img, 2, ImageMode::Upright, false);
  ASSERT_THAT(flat, test::IsOk());
  ASSERT_THAT(upright, test::IsOk());
  EXPECT_EQ(flat->blocks[flat->index(0, 0, 0)], 1);
  EXPECT_EQ(solid_count(*flat), 1u);
  EXPECT_EQ(upright->size, (std::array<uint16_t, 3>{1, 2, 3}));
  EXPECT_EQ(upright->blocks[upright->index(0, 1, 0)], 1);
  EXPECT_EQ(solid_count(*upright), 1u);
  EXPECT_EQ(upright->origin, (std::array<int32_t, 3>{0, 0, 1}));
}

TEST(VoxelizeImage, RefusesEmptyPictures) {
  images::LoadedImage short_of_pixels = picture(4, 4, {1, 1, 1, 1});
  short_of_pixels.pixels.pop_back();
  for (const auto& img : {picture(0, 5, {1, 1, 1, 1}), picture(5, 0, {1, 1, 1, 1}), short_of_pixels}) {
    auto s = voxelize_image(img, 4, ImageMode::Flat, false);
    ASSERT_FALSE(s.has_value());
    EXPECT_EQ(s.error().to_string(), "image vide");
  }
}

}  // namespace
}  // namespace quarrend::io::voxelizer
