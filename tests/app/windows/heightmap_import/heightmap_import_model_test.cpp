#include "app/windows/heightmap_import/heightmap_import_model.hpp"

#include <gtest/gtest.h>

#include <numeric>

#include "support/result_matchers.hpp"

namespace quarrend::app {
namespace {

using io::heightmap::DecodedHeightmap;
using io::heightmap::TilePosition;
using test::IsOk;

DecodedHeightmap picture(size_t w, size_t h, std::string name = "pic", uint16_t base = 0) {
  std::vector<uint16_t> s(w * h);
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<uint16_t>(base + i % 1000);
  return DecodedHeightmap::from_raw(std::move(s), w, h, std::move(name));
}

// A store that counts uploads, to see when the preview is coloured again.
class CountingStore final : public render::UiTextureStore {
 public:
  ~CountingStore() override { release_all(); }
  int uploads = 0;

 private:
  uint32_t max_side() const override { return 16384; }
  Result<std::uintptr_t> upload(std::uintptr_t existing, uint32_t, uint32_t, std::span<const uint8_t>,
                                render::TextureFilter) override {
    ++uploads;
    return existing != 0 ? existing : 7;
  }
  void destroy(std::uintptr_t) override {}
};

TEST(HeightmapPreview, ReducesToAtMost512OnTheLongerSide) {
  struct Case {
    size_t w, h, pw, ph;
  };
  for (const Case& c : {Case{4096, 1024, 512, 128}, Case{300, 200, 300, 200}, Case{1, 1, 1, 1}, Case{513, 2, 512, 1}}) {
    const HeightmapPreview p = HeightmapPreview::reduce(picture(c.w, c.h));
    EXPECT_EQ(p.width, c.pw) << c.w << "×" << c.h;
    EXPECT_EQ(p.height, c.ph) << c.w << "×" << c.h;
    EXPECT_EQ(p.samples.size(), c.pw * c.ph);
  }
  // Nearest sample: preview pixel (1, 1) of a 4096-wide picture is picture pixel (8, 8).
  const DecodedHeightmap big = picture(4096, 1024);
  EXPECT_EQ(HeightmapPreview::reduce(big).samples[1 + 512], big.samples[8 + 8 * 4096]);
}

TEST(HeightmapPreview, FlatPictureIsBlackAtTheLowPixelHeight) {
  const std::vector<uint16_t> row(4, 500);
  std::vector<uint8_t> rgba(16);
  // Sea level below the low pixel height: no water, so the grey shows as it is.
  heightmap_preview_image(rgba, row, 500, 500, {-64, 320, false, -65});
  EXPECT_EQ(rgba, (std::vector<uint8_t>{0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}));
  // Sea level exactly at the low pixel height: still dry, every pixel sits at −64.
  heightmap_preview_image(rgba, row, 500, 500, {-64, 320, false, -64});
  EXPECT_EQ(rgba[0], 0);
  heightmap_preview_image(rgba, row, 500, 500, {-64, 320, false, -63});
  EXPECT_NE(rgba[2], 0) << "one block of water tints it";
}

TEST(HeightmapPreview, WaterCoversTheSamplesTheMappingPutsBelowTheSea) {
  // Samples 0..383 over pixel heights −64..320: sample s lands at −64 + s; sea level 62 floods
  // samples below 126, the darkest third.
  std::vector<uint16_t> row(384);
  std::iota(row.begin(), row.end(), uint16_t{0});
  std::vector<uint8_t> rgba(row.size() * 4);
  heightmap_preview_image(rgba, row, 0, 383, {-64, 320, false, 62});
  for (size_t s : {0u, 60u, 125u, 126u, 200u, 383u}) {
    const uint8_t* px = &rgba[s * 4];
    const bool grey = px[0] == px[1] && px[1] == px[2];
    EXPECT_EQ(grey, s >= 126) << "sample " << s;
  }
  // With the full range the same samples all lie near the bottom: all under water.
  heightmap_preview_image(rgba, row, 0, 383, {-64, 320, true, 62});
  EXPECT_FALSE(rgba[383 * 4] == rgba[383 * 4 + 2]);
}

TEST(HeightmapPreview, RecolouredOnlyWhenItsValuesChange) {
  CountingStore store;
  HeightmapImportDialog d = HeightmapImportDialog::single("/p/hills.png", picture(600, 300), 62);
  ASSERT_THAT(d.preview_texture(store), IsOk());
  ASSERT_TRUE(d.preview);
  EXPECT_EQ(d.preview->width, 512u);
  EXPECT_EQ(d.preview->height, 256u);
  const int built = store.uploads;
  d.zone_x = 64;
  d.in_zone = true;
  d.split = 0.3f;
  ASSERT_THAT(d.preview_texture(store), IsOk());
  EXPECT_EQ(store.uploads, built) << "zone fields and the split do not recolour";
  d.sea_level = 10;
  ASSERT_THAT(d.preview_texture(store), IsOk());
  EXPECT_EQ(store.uploads, built + 1);
  d.full_range = true;
  ASSERT_THAT(d.preview_texture(store), IsOk());
  EXPECT_EQ(store.uploads, built + 2);
  EXPECT_EQ(d.preview->key, d.preview_key());
}

TEST(HeightmapImportDialogRecord, OpensOnOnePictureWithItsDefaults) {
  HeightmapImportDialog d = HeightmapImportDialog::single("/p/hills.png", picture(640, 480), 40);
  EXPECT_EQ(d.zone_width, 640u);
  EXPECT_EQ(d.zone_length, 480u);
  EXPECT_EQ(d.sea_level, 40);
  EXPECT_EQ(d.min_height, -64);
  EXPECT_EQ(d.max_height, 320);
  EXPECT_TRUE(d.resize_project);
  EXPECT_FALSE(d.full_range || d.in_zone || d.tiles || d.preview);
  EXPECT_EQ(d.split, 0.5f);
}

TEST(HeightmapImportDialogRecord, WorldBoundsCarryThePixelHeightsButNotTheOtherWay) {
  HeightmapImportDialog d = HeightmapImportDialog::single("/p/a.png", picture(4, 4), 62);
  d.choose_min_height(-128);
  EXPECT_EQ(d.pixel_min_height, -128);
  d.pixel_min_height = 5;
  EXPECT_EQ(d.min_height, -128);
  d.pixel_max_height = 5;
  EXPECT_FALSE(d.pixel_heights_valid());
  EXPECT_TRUE(d.heights_valid());
  d.choose_min_height(0);
  d.sea_level = -64;
  d.clamp_sea_level();
  EXPECT_EQ(d.sea_level, 0);
}

TEST(HeightmapTiles, ArrangedFromTheirNamesOrOnANameSortedGrid) {
  struct Case {
    std::vector<std::string> names;
    std::vector<TilePosition> positions;
    std::pair<size_t, size_t> grid;
  };
  const std::vector<Case> cases = {
      {{"x1_y1", "x0_y0", "x0_y1", "x1_y0"}, {{1, 1}, {0, 0}, {0, 1}, {1, 0}}, {2, 2}},
      {{"a_x0_y0", "b_x0_y0"}, {{0, 0}, {1, 0}}, {2, 1}},
      {{"e", "c", "a", "d", "b"}, {{1, 1}, {2, 0}, {0, 0}, {0, 1}, {1, 0}}, {3, 2}},
  };
  for (const Case& c : cases) {
    std::vector<DecodedHeightmap> tiles;
    for (const std::string& n : c.names) tiles.push_back(picture(8, 8, n));
    HeightmapImportDialog d = HeightmapImportDialog::new_tiled("/p/first.png", std::move(tiles), 62);
    ASSERT_TRUE(d.tiles);
    EXPECT_EQ(d.tiles->positions, c.positions) << c.names[0];
    EXPECT_EQ(d.tiles->grid(), c.grid) << c.names[0];
    EXPECT_EQ(d.heightmap->width, 8 * c.grid.first);
    EXPECT_EQ(d.zone_length, 8 * c.grid.second);
  }
}

TEST(HeightmapTiles, ASharedEdgeOf16GivesTwoTilesOf512A1008WidePicture) {
  std::vector<DecodedHeightmap> tiles{picture(512, 512, "t_x0_y0", 0), picture(512, 512, "t_x1_y0", 2000)};
  HeightmapImportDialog d = HeightmapImportDialog::new_tiled("/p/t_x0_y0.png", std::move(tiles), 62);
  EXPECT_EQ(d.tiles->max_overlap(), 511u);
  ASSERT_THAT(d.preview_texture(*render::make_null_texture_store()), IsOk());
  d.tiles->overlap = 16;
  d.reassemble();
  EXPECT_EQ(d.heightmap->width, 1008u);
  EXPECT_EQ(d.heightmap->height, 512u);
  EXPECT_EQ(d.zone_width, 1008u);
  EXPECT_FALSE(d.preview) << "the preview is built again for the new picture";
  // The second tile overwrites the shared edge: pixel 496 is its first column.
  EXPECT_EQ(d.heightmap->samples[496], 2000);
  // An overlap the tiles cannot have leaves the picture as it was.
  d.tiles->overlap = 512;
  d.reassemble();
  EXPECT_EQ(d.heightmap->width, 1008u);
}

TEST(HeightmapTiles, MovesSwapsAndFlipsKeepTheGridAtTheOrigin) {
  TileSet t;
  t.positions = {{0, 0}, {1, 0}, {1, 1}};
  // The only tile of column 0 moves to the empty cell of column 1: everything shifts left.
  EXPECT_TRUE(t.move_tile(0, {1, 2}));
  EXPECT_EQ(t.positions, (std::vector<TilePosition>{{0, 2}, {0, 0}, {0, 1}}));
  // Onto an occupied cell: the two swap.
  EXPECT_TRUE(t.move_tile(0, {0, 0}));
  EXPECT_EQ(t.positions, (std::vector<TilePosition>{{0, 0}, {0, 2}, {0, 1}}));
  EXPECT_FALSE(t.move_tile(0, {0, 0}));
  EXPECT_FALSE(t.move_tile(9, {0, 0}));

  t.positions = {{0, 0}, {1, 0}, {2, 0}, {0, 1}};
  t.flip_x();
  EXPECT_EQ(t.positions, (std::vector<TilePosition>{{2, 0}, {1, 0}, {0, 0}, {2, 1}}));
  t.flip_y();
  EXPECT_EQ(t.positions, (std::vector<TilePosition>{{2, 1}, {1, 1}, {0, 1}, {2, 0}}));
}

TEST(HeightmapTiles, TheCellUnderAPointIsClampedIntoTheGrid) {
  struct Case {
    ImVec2 p;
    TilePosition cell;
  };
  const ImVec2 origin(100, 50), step(20, 10);
  for (const Case& c : {Case{{100, 50}, {0, 0}}, Case{{139.9f, 69.9f}, {1, 1}}, Case{{140, 70}, {2, 2}},
                        Case{{0, 0}, {0, 0}}, Case{{1000, 1000}, {2, 3}}}) {
    EXPECT_EQ(tile_cell_at(c.p, origin, step, 3, 4), c.cell) << c.p.x << "," << c.p.y;
  }
}

}  // namespace
}  // namespace quarrend::app
