#include "core/objects/usage.hpp"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "core/project/water_level.hpp"
#include "core/store/tile_store.hpp"
#include "support/result_matchers.hpp"

namespace quarrend::core::objects {
namespace {

// A 40 × 20 map (its right and bottom blocks are partly outside it): surfaces and biomes by a
// pattern, covers in sparse, dense and uniform blocks, stacks of several instances, and a few
// instances of other kinds.
TerrainProject mixed_project() {
  TerrainProject p = TerrainProject::new_flat(40, 20).value();
  for (uint64_t i = 0; i < p.cells(); ++i) {
    p.set_surface_at(i, static_cast<uint8_t>(i % 7));
    p.set_biome_at(i, static_cast<uint8_t>(200 + i % 3));
  }
  StackGrid& covers = p.stack_grid_mut(LayerKind::GroundCover);
  // The first block whole with one short stack, then made uniform.
  for (uint32_t z = 0; z < 16; ++z) {
    for (uint32_t x = 0; x < 16; ++x) {
      covers.add_layer(z * 40 + x, 3, 255);
      covers.add_layer(z * 40 + x, 9, 40);
    }
  }
  covers.compact_uniform();
  // A few cells of the edge block, one with a stack of four.
  for (uint32_t id : {1u, 2u, 5u, 250u}) covers.add_layer(19 * 40 + 39, static_cast<uint8_t>(id), 100);
  covers.add_layer(17 * 40 + 33, 2, 10);
  p.stack_grid_mut(LayerKind::Object).add_layer(5, 1, 255);
  p.stack_grid_mut(LayerKind::Annotation).add_layer(799, 4, 255);
  return p;
}

// The same counts, one cell at a time through the project's accessors.
Usage naive_usage(const TerrainProject& p) {
  Usage u;
  for (uint64_t i = 0; i < p.cells(); ++i) {
    ++u.materials[p.surface_at(i)];
    ++u.biomes[p.biome_at(i)];
    for (LayerKind kind : kLayerKinds) {
      for (const LayerInst& inst : p.stack_at(kind, static_cast<uint32_t>(i))) ++u.layers[index_of(kind)][inst.id];
    }
  }
  return u;
}

TEST(Usage, CountsEveryCellAsTheCellByCellWalkDoesWhateverTheBlockForms) {
  const TerrainProject p = mixed_project();
  ASSERT_NE(p.stacks[index_of(LayerKind::GroundCover)].blocks()[0].uniform(), nullptr);
  const Usage got = usage(p);
  const Usage want = naive_usage(p);
  EXPECT_EQ(got.materials, want.materials);
  EXPECT_EQ(got.biomes, want.biomes);
  EXPECT_EQ(got.layers, want.layers);
  // The uniform block counts its 256 cells once each, beside the two edge-block cells.
  const Counts256& covers = got.layers[index_of(LayerKind::GroundCover)];
  EXPECT_EQ(covers[3], 256u);
  EXPECT_EQ(covers[9], 256u);
  EXPECT_EQ(covers[2], 2u);
  EXPECT_EQ(covers[250], 1u);
  EXPECT_EQ(got.materials[0], 115u);  // 800 cells, indices 0, 7, ..., 798
  EXPECT_EQ(got.layers[index_of(LayerKind::Annotation)][4], 1u);
}

TEST(Usage, GivesTheSameCountsOnOneThreadAndOnEight) {
  const TerrainProject p = mixed_project();
  Usage one, eight;
  tbb::task_arena(1).execute([&] { one = usage(p); });
  tbb::task_arena(8).execute([&] { eight = usage(p); });
  EXPECT_EQ(one.materials, eight.materials);
  EXPECT_EQ(one.biomes, eight.biomes);
  EXPECT_EQ(one.layers, eight.layers);
}

TEST(Usage, AMapWithoutStacksCountsOnlyItsPlanes) {
  const TerrainProject p = TerrainProject::new_flat(3, 5).value();
  const Usage got = usage(p);
  EXPECT_EQ(got.materials[p.surface_at(0)], 15u);
  for (const Counts256& kind : got.layers) EXPECT_EQ(kind, Counts256{});
}

// A 1100 × 700 map (3 × 2 tiles of 512, the last column and row ragged), dense or paged under a
// budget of two tiles. Written: cells in tile (0, 0) and in the ragged corner tile (2, 1), with
// varied surfaces, biomes, heights (one NaN, one far below the sea) and local water above and
// below the sea level; the other tiles of the paged shell are never written.
enum class Form { Dense, PagedShell, PagedFromDense };
TerrainProject painted_big_project(Form form) {
  const uint64_t budget = 2 * TileStore::kTileBytes;
  TerrainProject p = form == Form::PagedShell ? TerrainProject::new_flat_auto(1100, 700, budget).value().project
                                              : TerrainProject::new_flat(1100, 700).value();
  if (form == Form::PagedShell) {
    EXPECT_TRUE(p.planes.is_paged());
  }
  auto paint = [&](uint64_t x0, uint64_t z0, uint64_t x1, uint64_t z1) {
    for (uint64_t z = z0; z < z1; ++z) {
      for (uint64_t x = x0; x < x1; ++x) {
        const uint64_t i = z * p.width + x;
        p.set_surface_at(i, static_cast<uint8_t>((x * 7 + z) % 11));
        p.set_biome_at(i, static_cast<uint8_t>(100 + (x + z * 3) % 5));
        p.set_height_at(i, static_cast<float>(static_cast<int64_t>((x * 13 + z * 5) % 150) - 20));
        if ((x + z) % 9 == 0) p.set_tile_water_at(i, static_cast<int16_t>(p.water_level + 15));
        if ((x + z) % 13 == 0) p.set_tile_water_at(i, static_cast<int16_t>(p.water_level - 30));
      }
    }
  };
  paint(10, 20, 300, 200);
  paint(1030, 600, 1100, 700);
  p.set_height_at(5, std::numeric_limits<float>::quiet_NaN());
  p.set_height_at(699 * 1100 + 1099, -500.0f);
  if (form == Form::PagedFromDense) {
    EXPECT_EQ(p.maybe_enable_paging(budget), std::nullopt);
    EXPECT_TRUE(p.planes.is_paged());
  }
  return p;
}

// The span as the statistics once took it, one cell at a time.
HeightWaterSpan naive_span(const TerrainProject& p) {
  HeightWaterSpan s;
  for (uint64_t i = 0; i < p.cells(); ++i) {
    const float h = p.height_at(i);
    if (!std::isnan(h)) {
      s.lowest = s.lowest ? std::min(*s.lowest, h) : h;
      s.highest = s.highest ? std::max(*s.highest, h) : h;
    }
    const int16_t level = cell_water_level(p, i);
    if (!(static_cast<float>(level) > h)) continue;
    if (level <= p.water_level) {
      ++s.sea_cells;
    } else {
      ++s.local_cells;
    }
  }
  return s;
}

TEST(Usage, BulkPlaneReadsMatchTheCellByCellWalkOnDenseAndPagedMaps) {
  const struct {
    Form form;
    const char* name;
  } cases[] = {{Form::Dense, "dense"}, {Form::PagedShell, "paged, tiles never written"},
               {Form::PagedFromDense, "paged from dense planes"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TerrainProject p = painted_big_project(c.form);
    const Usage want = naive_usage(p);
    const HeightWaterSpan want_span = naive_span(p);
    for (int threads : {1, 8}) {
      SCOPED_TRACE(threads);
      Usage alone;
      HeightWaterSpan span_alone;
      MapFigures both;
      tbb::task_arena(threads).execute([&] {
        alone = usage(p);
        span_alone = height_water_span(p);
        both = map_figures(p);
      });
      for (const auto& [got, span] : {std::pair{alone, span_alone}, std::pair{both.usage, both.span}}) {
        EXPECT_EQ(got.materials, want.materials);
        EXPECT_EQ(got.biomes, want.biomes);
        EXPECT_EQ(got.layers, want.layers);
        EXPECT_EQ(span.lowest, want_span.lowest);
        EXPECT_EQ(span.highest, want_span.highest);
        EXPECT_EQ(span.sea_cells, want_span.sea_cells);
        EXPECT_EQ(span.local_cells, want_span.local_cells);
      }
    }
    EXPECT_EQ(want_span.lowest, -500.0f);
    EXPECT_GT(want_span.sea_cells, 0u);
    EXPECT_GT(want_span.local_cells, 0u);
  }
}

TEST(Usage, CountingAPagedMapLeavesItsNeverWrittenTilesUnbuilt) {
  const TerrainProject p = painted_big_project(Form::PagedShell);
  const TileStore& store = *p.planes.store();
  ASSERT_TRUE(store.reads_as_blank(1, 0));
  ASSERT_TRUE(store.reads_as_blank(0, 1));
  ASSERT_FALSE(store.reads_as_blank(2, 1));
  const Usage got = usage(p);
  const HeightWaterSpan span = height_water_span(p);
  EXPECT_TRUE(store.reads_as_blank(1, 0));
  EXPECT_TRUE(store.reads_as_blank(0, 1));
  EXPECT_FALSE(store.is_resident(1, 0));
  // The blank cells count as the shell's flat ground.
  EXPECT_GE(got.materials[p.surface_at(512)], 512u * 512u);
  EXPECT_TRUE(span.highest.has_value());
}

// A count of every tile of a paged map reads past the resident tiles: those the views keep stay
// resident, and no other tile is left in their place.
TEST(Usage, CountingAPagedMapEvictsNoneOfTheResidentTiles) {
  const TerrainProject p = painted_big_project(Form::PagedFromDense);
  TileStore& store = *p.planes.store();
  const HeightWaterSpan walked = naive_span(p);
  ASSERT_THAT(store.get_or_fault(1, 1), test::IsOk());
  const size_t resident = store.resident_count();
  ASSERT_TRUE(store.is_resident(1, 1));
  const HeightWaterSpan got = map_figures(p).span;
  EXPECT_EQ(got.lowest, walked.lowest);
  EXPECT_EQ(got.highest, walked.highest);
  EXPECT_EQ(got.sea_cells, walked.sea_cells);
  EXPECT_EQ(got.local_cells, walked.local_cells);
  EXPECT_TRUE(store.is_resident(1, 1));
  EXPECT_EQ(store.resident_count(), resident);
}

TEST(Usage, LayerUsageIsTheLayerPartOfUsage) {
  const TerrainProject p = mixed_project();
  EXPECT_EQ(layer_usage(p), usage(p).layers);
}

}  // namespace
}  // namespace quarrend::core::objects
