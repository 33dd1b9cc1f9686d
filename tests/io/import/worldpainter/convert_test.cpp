#include "io/import/worldpainter/convert.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "core/project/failing_tiles.hpp"
#include "core/store/residency.hpp"
#include "io/import/worldpainter/layerdata.hpp"
#include "support/result_matchers.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::io::worldpainter {
namespace {

namespace fs = std::filesystem;

// A tile whose height follows its cells, so a tile written in the wrong place shows.
WpTile tile_at(int32_t x, int32_t z, uint8_t terrain = 0) {
  WpTile t;
  t.x = x;
  t.z = z;
  t.heights.resize(kTileCells);
  for (size_t i = 0; i < kTileCells; ++i) {
    const int64_t v = static_cast<int64_t>(i % 128 + i / 128) + 7 * int64_t{x} + 3 * int64_t{z};
    t.heights[i] = 60.0f + static_cast<float>((v % 40 + 40) % 40);
  }
  t.terrain.assign(kTileCells, terrain);
  return t;
}

WpWorld world_of(std::vector<WpTile> tiles) {
  WpWorld w;
  w.name = "Isle";
  w.version = "2.1.0";
  auto& d = w.dimension;
  d.min_tile_x = d.min_tile_z = std::numeric_limits<int32_t>::max();
  d.max_tile_x = d.max_tile_z = std::numeric_limits<int32_t>::min();
  for (const WpTile& t : tiles) {
    d.min_tile_x = std::min(d.min_tile_x, t.x);
    d.max_tile_x = std::max(d.max_tile_x, t.x);
    d.min_tile_z = std::min(d.min_tile_z, t.z);
    d.max_tile_z = std::max(d.max_tile_z, t.z);
  }
  d.tiles = std::move(tiles);
  d.min_height = -64;
  d.max_height = 320;
  d.water_level = 62;
  d.seed = 4242;
  return w;
}

struct Env {
  test::TempDir data;
  test::ScopedEnv env{"XDG_DATA_HOME", data.path().string()};
  ConvertSettings settings;
  Env() {
    settings.write = [](const core::Schematic&, const fs::path& path, std::optional<ByteSpan>) -> Status {
      test::write_file(path, "bp");
      return ok();
    };
  }
};

Result<WpImportResult> run(WpWorld w, const WpImportOptions& o = {}, const ConvertSettings* s = nullptr) {
  Env env;
  ProgressInner progress;
  auto r = convert(std::move(w), o, progress, s ? *s : env.settings);
  if (r) {
    EXPECT_EQ(progress.done.load(), progress.total.load());
  }
  return r;
}

std::vector<uint8_t> values(uint8_t v) { return std::vector<uint8_t>(kTileCells, v); }

TEST(WpConvert, SizeFollowsTheTileSpanUpToItsLimit) {
  struct Case {
    int32_t min_x, max_x;
    uint64_t width;
    const char* error;
  };
  const Case cases[] = {
      {0, 0, 128, nullptr},
      {-3, -3, 128, nullptr},
      {0, 511, 65536, nullptr},
      {0, 512, 0, "monde trop grand pour Quarrend : 65664x128 blocs (maximum 65536 par cote)"},
      {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), 0, "monde trop grand pour Quarrend"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.max_x);
    WpWorld w = world_of({tile_at(c.min_x, 0)});
    w.dimension.max_tile_x = c.max_x;
    auto r = run(std::move(w));
    if (c.error) {
      ASSERT_FALSE(r.has_value());
      EXPECT_NE(r.error().message().find(c.error), std::string::npos) << r.error().message();
      continue;
    }
    ASSERT_THAT(r, test::IsOk());
    EXPECT_EQ(r->project.width, c.width);
    EXPECT_EQ(r->project.depth, 128u);
    EXPECT_EQ(r->project.name, "Isle");
    EXPECT_EQ(r->version, "2.1.0");
    EXPECT_EQ(r->project.seed, 4242);
    // The first tile's first cells sit at the map's origin.
    EXPECT_EQ(r->project.height_at(0), 60.0f + float((7 * c.min_x % 40 + 40) % 40));
  }
}

TEST(WpConvert, SpawnIsLocalWhenInsideTheMapAndCentredOtherwise) {
  using Spawn = std::optional<std::pair<int32_t, int32_t>>;
  const std::tuple<Spawn, uint64_t, uint64_t> cases[] = {
      {Spawn{{-100, 10}}, 28, 10},  // tile -1 is the map's first column of tiles
      {Spawn{{-129, 10}}, 128, 64},
      {Spawn{{128, 10}}, 128, 64},
      {Spawn{{0, 128}}, 128, 64},
      {std::nullopt, 128, 64},
  };
  for (const auto& [spawn, x, z] : cases) {
    WpWorld w = world_of({tile_at(-1, 0), tile_at(0, 0)});
    w.dimension.spawn = spawn;
    auto r = run(std::move(w));
    ASSERT_THAT(r, test::IsOk());
    EXPECT_EQ(r->project.spawn_x, x);
    EXPECT_EQ(r->project.spawn_z, z);
  }
}

TEST(WpConvert, HeightBoundsAreSaturatedAndHeightsClampedIntoThem) {
  WpWorld w = world_of({tile_at(0, 0)});
  w.dimension.min_height = -40'000;
  w.dimension.max_height = 70;
  w.dimension.water_level = 500;
  w.dimension.tiles[0].heights[5] = -50'000.0f;
  w.dimension.tiles[0].heights[6] = NAN;
  auto r = run(std::move(w));
  ASSERT_THAT(r, test::IsOk());
  core::TerrainProject& p = r->project;
  EXPECT_EQ(p.min_height, -32768);
  EXPECT_EQ(p.max_height, 70);
  EXPECT_EQ(p.water_level, 70);
  EXPECT_EQ(p.height_at(5), -32768.0f);
  EXPECT_TRUE(std::isnan(p.height_at(6)));
  for (uint64_t i = 0; i < p.cells(); ++i) {
    if (i != 6) {
      ASSERT_LE(p.height_at(i), 70.0f) << i;
    }
  }
  EXPECT_TRUE(p.range_dirty);

  WpWorld crossed = world_of({tile_at(0, 0)});
  crossed.dimension.min_height = 100;
  crossed.dimension.max_height = 40'000'000;  // saturates to 32767: fine
  EXPECT_THAT(run(std::move(crossed)), test::IsOk());
  WpWorld inverted = world_of({tile_at(0, 0)});
  inverted.dimension.min_height = 100;
  inverted.dimension.max_height = -5;
  auto bad = run(std::move(inverted));
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message(), "hauteurs du monde invalides : minimum 100 au-dessus du maximum -5");
}

TEST(WpConvert, WaterAboveTheWorldLevelBecomesLocalWater) {
  WpWorld w = world_of({tile_at(0, 0)});
  auto& water = w.dimension.tiles[0].water.emplace(kTileCells, 62);
  water[1] = 67;
  auto r = run(std::move(w));
  ASSERT_THAT(r, test::IsOk());
  EXPECT_EQ(r->project.tile_water_at(0), int16_t(-32768));
  EXPECT_EQ(r->project.tile_water_at(1), 67);
  EXPECT_EQ(r->project.tile_water_at(2), int16_t(-32768));
}

WpLayer cover_layer(std::string name, int32_t thickness) {
  WpGroundCover c;
  c.material = WpMixedMaterial{"Mix", {{"minecraft:moss_block", 3.0f}}, 4.0f, WpMixMode::Blobs, {9, 9, 9}};
  c.thickness = thickness;
  c.smooth = true;
  return WpLayer{std::move(name), std::move(c), {10, 20, 30}};
}

TEST(WpConvert, GroundCoverThicknessesAndOffsets) {
  const std::tuple<int32_t, int16_t, int16_t> cases[] = {{-3, -3, 3}, {0, 0, 1}, {900, 0, 255}, {4, 0, 4}, {-900, -255, 255}};
  for (const auto& [thickness, offset, want] : cases) {
    WpWorld w = world_of({tile_at(0, 0)});
    w.dimension.layers.push_back(cover_layer("Moss", thickness));
    auto r = run(std::move(w));
    ASSERT_THAT(r, test::IsOk());
    ASSERT_EQ(r->project.ground_covers.size(), 1u);
    const core::GroundCover& g = r->project.ground_covers[0];
    EXPECT_EQ(g.offset, offset) << thickness;
    EXPECT_EQ(g.thickness, want) << thickness;
    EXPECT_EQ(g.name, "Moss");
    EXPECT_EQ(g.color, (Rgb{10, 20, 30}));
    EXPECT_TRUE(g.smooth);
    EXPECT_EQ(g.distribution, core::Disposition(core::Simplex{0.25f}));
    EXPECT_EQ(g.blocks, (std::vector<core::BlockMix>{{"minecraft:moss_block", 3.0f, {}}}));
  }
}

TEST(WpConvert, CoverValuesBecomeStackAlphasAndThe256thCoverIsSkipped) {
  WpWorld w = world_of({tile_at(0, 0)});
  for (int k = 0; k < 257; ++k) w.dimension.layers.push_back(cover_layer("Cover " + std::to_string(k), 1));
  std::vector<uint8_t> v = values(0);
  v[3] = 200;
  w.dimension.tiles[0].layers.push_back({254, v});  // the 255th cover, the last one made
  w.dimension.tiles[0].layers.push_back({255, values(9)});  // the 256th: never made, never written
  auto r = run(std::move(w));
  ASSERT_THAT(r, test::IsOk());
  EXPECT_EQ(r->project.ground_covers.size(), 255u);
  EXPECT_EQ(r->ground_covers, 255u);
  ASSERT_EQ(r->warnings.size(), 1u);
  EXPECT_EQ(r->warnings[0].kind, WarningKind::CoverLimit);
  EXPECT_EQ(r->warnings[0].name, "Cover 255");
  const core::StackSpan at3 = r->project.stack_at(core::LayerKind::GroundCover, 3);
  ASSERT_EQ(at3.size(), 1u);
  EXPECT_EQ(at3[0].id, 255);
  EXPECT_EQ(at3[0].alpha, 200);
  EXPECT_EQ(r->project.stack_at(core::LayerKind::GroundCover, 4).size(), 0u);
}

TEST(WpConvert, AnnotationValuesAndCustomColoursPickTheirIds) {
  WpWorld w = world_of({tile_at(0, 0)});
  w.dimension.layers.push_back(WpLayer{"Annotations", WpAnnotations{false, {}}, {}});
  w.dimension.layers.push_back(WpLayer{"Notes", WpAnnotations{true, {250, 250, 250}}, {}});
  std::vector<uint8_t> standard = values(0);
  standard[0] = 16;
  standard[1] = 17;
  standard[2] = 255;
  standard[3] = 33;
  std::vector<uint8_t> custom = values(0);
  custom[10] = 1;
  w.dimension.tiles[0].layers = {{0, standard}, {1, custom}};
  auto r = run(std::move(w));
  ASSERT_THAT(r, test::IsOk());
  EXPECT_TRUE(r->annotations);
  const std::pair<uint32_t, int> cells[] = {{0, 0}, {1, 12}, {2, 16}, {3, 12}, {10, 12}, {11, 0}};
  for (const auto& [cell, id] : cells) {
    const core::StackSpan s = r->project.stack_at(core::LayerKind::Annotation, cell);
    if (id == 0) {
      EXPECT_EQ(s.size(), 0u) << cell;
    } else {
      ASSERT_EQ(s.size(), 1u) << cell;
      EXPECT_EQ(s[0].id, id) << cell;
      EXPECT_EQ(s[0].alpha, 255) << cell;
    }
  }
  EXPECT_EQ(nearest_annotation({250, 250, 250}), 12);
  EXPECT_EQ(nearest_annotation({220, 60, 50}), 1);
  // Equally far from Red (220, 60, 50) and ... none nearer: ties keep the lower id.
  EXPECT_EQ(nearest_annotation({130, 130, 130}), 14);
}

TEST(WpConvert, EmptyLayerListsAndSwitchesOff) {
  const core::TerrainProject defaults = core::TerrainProject::new_flat(128, 128).value();
  {
    auto r = run(world_of({tile_at(0, 0)}));  // all on, no layers in the world
    ASSERT_THAT(r, test::IsOk());
    EXPECT_TRUE(r->project.ground_covers.empty());
    EXPECT_EQ(r->ground_covers, 0u);
    EXPECT_EQ(r->project.object_layers, defaults.object_layers);
    EXPECT_EQ(r->object_layers, defaults.object_layers.size());
    EXPECT_EQ(r->biomes, 0u);
    EXPECT_FALSE(r->annotations);
  }
  WpWorld w = world_of({tile_at(0, 0, 4)});
  w.dimension.layers.push_back(cover_layer("Moss", 1));
  w.dimension.layers.push_back(WpLayer{"Annotations", WpAnnotations{}, {}});
  w.dimension.tiles[0].layers = {{0, values(9)}, {1, values(40)}};
  w.dimension.tiles[0].biomes = std::vector<uint8_t>(kTileCells, 2);
  auto& water = w.dimension.tiles[0].water.emplace(kTileCells, 62);
  water[7] = 70;
  w.dimension.spawn = std::pair{5, 6};
  auto r = run(std::move(w), WpImportOptions{false, false, false, false, false});
  ASSERT_THAT(r, test::IsOk());
  const core::TerrainProject& p = r->project;
  EXPECT_EQ(p.materials, defaults.materials);
  EXPECT_EQ(p.ground_covers, defaults.ground_covers);
  EXPECT_EQ(p.object_layers, defaults.object_layers);
  EXPECT_EQ(p.biome_defs, defaults.biome_defs);
  EXPECT_EQ(r->materials, defaults.materials.size());
  EXPECT_EQ(r->biomes, 0u);
  EXPECT_FALSE(r->annotations);
  EXPECT_EQ(p.height_at(129), 62.0f);
  EXPECT_EQ(p.tile_water_at(7), 70);
  EXPECT_EQ(p.seed, 4242);
  EXPECT_EQ(p.spawn_x, 5u);
  EXPECT_EQ(p.spawn_z, 6u);
  for (uint32_t cell : {0u, 9000u}) {
    EXPECT_EQ(p.surface_at(cell), defaults.surface_at(cell));
    EXPECT_EQ(p.biome_at(cell), defaults.biome_at(cell));
    EXPECT_EQ(p.stack_at(core::LayerKind::GroundCover, cell).size(), 0u);
    EXPECT_EQ(p.stack_at(core::LayerKind::Annotation, cell).size(), 0u);
  }
}

TEST(WpConvert, MaterialsAndBiomesReachTheCells) {
  WpWorld w = world_of({tile_at(0, 0, 2), tile_at(1, 0, 50)});
  w.dimension.tiles[0].biomes = std::vector<uint8_t>(kTileCells, 3);
  w.dimension.tiles[1].biomes = std::vector<uint8_t>(kTileCells, 20);
  (*w.dimension.tiles[1].biomes)[0] = 51;
  auto r = run(std::move(w));
  ASSERT_THAT(r, test::IsOk());
  const core::TerrainProject& p = r->project;
  ASSERT_EQ(p.materials.size(), 2u);
  EXPECT_EQ(p.materials[p.surface_at(0)].name, "Sand");
  EXPECT_EQ(p.materials[p.surface_at(128)].name, "Podzol");
  EXPECT_EQ(r->materials, 2u);
  EXPECT_EQ(r->biomes, 1u);
  EXPECT_EQ(p.biome_defs[p.biome_at(0)].name, "Windswept Hills");
  EXPECT_EQ(p.biome_at(129), p.biome_at(0));
  ASSERT_EQ(r->warnings.size(), 1u);
  EXPECT_EQ(r->warnings[0].kind, WarningKind::BiomeDropped);
}

TEST(WpConvert, EqualWarningsAreReportedOnce) {
  WpWorld w = world_of({tile_at(0, 0)});
  const ImportWarning unsupported{WarningKind::LayerUnsupported, 0, "Frost", "org.Frost", {}};
  ImportWarning other = unsupported;
  other.detail = "org.Other";
  w.warnings = {unsupported, other, unsupported};
  auto r = run(std::move(w));
  ASSERT_THAT(r, test::IsOk());
  ASSERT_EQ(r->warnings.size(), 2u);
  EXPECT_EQ(r->warnings[0].detail, "org.Frost");
  EXPECT_EQ(r->warnings[1].detail, "org.Other");

  ImportWarning tall{WarningKind::ObjectIgnored, 0, {}, {}, {ObjectErrorKind::TooBig, {}, {1, 2, 3}}};
  ImportWarning taller = tall;
  taller.object.size[2] = 4;
  const auto kept = dedup({tall, taller, tall, taller});
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[1].object.size[2], 4u);
}

// ---- paged conversion ------------------------------------------------------------------------------

WpWorld layered_world() {
  std::vector<WpTile> tiles;
  for (int32_t z = 0; z < 3; ++z) {
    for (int32_t x = 0; x < 5; ++x) {
      if (x == 2 && z == 1) continue;  // a hole: never written
      WpTile t = tile_at(x, z, static_cast<uint8_t>(x + z));
      t.biomes = std::vector<uint8_t>(kTileCells, static_cast<uint8_t>(x * 2));
      t.water = std::vector<int32_t>(kTileCells, 62 + x);
      std::vector<uint8_t> v(kTileCells);
      for (size_t i = 0; i < kTileCells; ++i) v[i] = static_cast<uint8_t>((i * 7 + x) % 5 == 0 ? 0 : i % 256);
      t.layers = {{0, v}, {1, v}};
      tiles.push_back(std::move(t));
    }
  }
  WpWorld w = world_of(std::move(tiles));
  w.dimension.layers = {cover_layer("Moss", 2), WpLayer{"Annotations", WpAnnotations{}, {}}};
  return w;
}

TEST(WpConvert, AWorldOverTheBudgetConvertsPagedAsItDoesDense) {
  Env env;
  ProgressInner progress;
  auto dense = convert(layered_world(), {}, progress, env.settings);
  ASSERT_THAT(dense, test::IsOk());
  ConvertSettings tight = env.settings;
  tight.paging_budget = 1;
  auto paged = convert(layered_world(), {}, progress, tight);
  ASSERT_THAT(paged, test::IsOk());
  ASSERT_FALSE(dense->project.is_paged());
  ASSERT_TRUE(paged->project.is_paged());
  const core::TerrainProject& a = dense->project;
  const core::TerrainProject& b = paged->project;
  ASSERT_EQ(a.cells(), b.cells());
  for (uint64_t i = 0; i < a.cells(); ++i) {
    ASSERT_EQ(a.height_at(i), b.height_at(i)) << i;
    ASSERT_EQ(a.surface_at(i), b.surface_at(i)) << i;
    ASSERT_EQ(a.tile_water_at(i), b.tile_water_at(i)) << i;
    ASSERT_EQ(a.biome_at(i), b.biome_at(i)) << i;
    for (core::LayerKind k : core::kLayerKinds) {
      const core::StackSpan sa = a.stack_at(k, static_cast<uint32_t>(i)), sb = b.stack_at(k, static_cast<uint32_t>(i));
      ASSERT_TRUE(std::equal(sa.begin(), sa.end(), sb.begin(), sb.end(),
                             [](const auto& x, const auto& y) { return x.id == y.id && x.alpha == y.alpha; }))
          << i;
    }
  }
  // The hole keeps the blank height; its neighbours are written.
  EXPECT_EQ(a.height_at(128 * 640 + 2 * 128), core::TerrainProject::new_flat(1, 1).value().height_at(0));
  EXPECT_EQ(b.paging_faults(), 0u);
}

TEST(WpConvert, CellsLostToUnreadablePagesFailTheConversion) {
  Env env;
  ConvertSettings settings = env.settings;
  settings.before_cells = [](core::TerrainProject& p) {
    // Page 1 (cells 512 … 639 of every row) cannot be read from here on.
    p.planes = std::move(core::testing::paged_project(p.width, p.depth, {1}).planes);
  };
  ProgressInner progress;
  auto r = convert(layered_world(), {}, progress, settings);
  ASSERT_FALSE(r.has_value());
  // Tile column 4 (128 columns × 384 rows) lies in the unreadable page.
  EXPECT_NE(r.error().to_string().find("49152 cellule(s)"), std::string::npos) << r.error().to_string();
  EXPECT_EQ(r.error().kind(), ErrorKind::Io);
  core::residency::testing::reset();
}

}  // namespace
}  // namespace quarrend::io::worldpainter
