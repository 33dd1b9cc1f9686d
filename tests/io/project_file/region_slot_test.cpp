#include "io/project_file/region_slot.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <vector>

#include "core/codec/fixed.hpp"
#include "core/codec/zstd.hpp"
#include "core/project/tile_carve.hpp"
#include "core/store/layer_inst.hpp"
#include "io/project_file/container.hpp"
#include "support/result_matchers.hpp"

namespace quarrend::io {
namespace {

using core::LayerKind;
using core::LayerStack;
using core::TerrainProject;

TerrainProject dense(uint64_t w, uint64_t d) { return TerrainProject::new_flat(w, d).value(); }

// A project whose planes exceed a one-byte budget: every tile lives in a scratch file.
TerrainProject paged(uint64_t w, uint64_t d) {
  TerrainProject p = TerrainProject::new_flat_auto(w, d, 1).value().project;
  EXPECT_TRUE(p.is_paged());
  return p;
}

// The same cells and stacks, moved into a paged store.
TerrainProject paged_copy(const TerrainProject& p) {
  TerrainProject c = p.clone().value();
  EXPECT_EQ(c.maybe_enable_paging(1), std::nullopt);
  EXPECT_TRUE(c.is_paged());
  return c;
}

// Cell values that differ from cell to cell and from the blank ones, and a few stacks of three
// kinds, some crossing region borders.
void fill(TerrainProject& p) {
  for (uint64_t z = 0; z < p.depth; ++z) {
    for (uint64_t x = 0; x < p.width; ++x) {
      const uint64_t i = x + z * p.width;
      p.set_height_at(i, static_cast<float>(x % 97) * 0.5f - static_cast<float>(z % 31));
      p.set_surface_at(i, static_cast<uint8_t>((x + 3 * z) % 6));
      p.set_tile_water_at(i, (x + z) % 5 == 0 ? static_cast<int16_t>(60 + z % 3) : core::Tile::kNoWater);
      p.set_biome_at(i, static_cast<uint8_t>(z % 3));
      p.set_fluid_at(i, static_cast<uint8_t>((x * z) % 2));
    }
  }
  auto put = [&](LayerKind k, uint64_t x, uint64_t z, LayerStack s) {
    p.stack_grid_mut(k).insert(static_cast<uint32_t>(x + z * p.width), std::move(s));
  };
  for (uint64_t x = 500; x < 530 && x < p.width; ++x) put(LayerKind::GroundCover, x, 7, {{1, 200}});
  put(LayerKind::Object, 3, p.depth - 1, {{2, 10}, {1, 255}, {3, 4}});
  put(LayerKind::Annotation, p.width - 1, p.depth - 1, {{16, 1}});
  LayerStack tall;
  for (uint8_t i = 1; i <= 12; ++i) tall.push_back({i, static_cast<uint8_t>(i * 20)});
  put(LayerKind::Combined, p.width / 2, p.depth / 2, tall);
}

Bytes decompressed(const Bytes& slot) { return core::zstd::decompress(slot, 64u << 20).value(); }

TEST(RegionSlot, RegionsOnTheFarEdgesAreNarrower) {
  struct Case {
    uint64_t rx, rz;
    RegionRect rect;
  };
  const Case cases[] = {{0, 0, {0, 0, 512, 512}},
                        {1, 0, {512, 0, 488, 512}},
                        {0, 1, {0, 512, 512, 88}},
                        {1, 1, {512, 512, 488, 88}}};
  for (const Case& c : cases) EXPECT_EQ(region_rect(1000, 600, c.rx, c.rz), c.rect) << c.rx << "," << c.rz;
  TerrainProject p = dense(1000, 600);
  auto heights = compress_region_slot(p, 0, 1, 1);
  ASSERT_THAT(heights, test::IsOk());
  EXPECT_EQ(decompressed(*heights).size(), 488u * 88 * 4);
}

TEST(RegionSlot, SlotsAreTheTileSlotsOfTheSameCellsInEitherStorage) {
  TerrainProject d = dense(520, 515);
  fill(d);
  const TerrainProject g = paged_copy(d);
  for (uint64_t rz = 0; rz < 2; ++rz) {
    for (uint64_t rx = 0; rx < 2; ++rx) {
      auto tile = core::carve(d, rx, rz);
      ASSERT_THAT(tile, test::IsOk());
      for (size_t plane = 0; plane < kPlanesPerRegion; ++plane) {
        auto from_dense = compress_region_slot(d, plane, rx, rz);
        auto from_paged = compress_region_slot(g, plane, rx, rz);
        auto from_tile = tile->encode_slot(plane);
        ASSERT_TRUE(from_dense && from_paged && from_tile);
        EXPECT_EQ(*from_dense, *from_tile) << "plane " << plane << " region " << rx << "," << rz;
        EXPECT_EQ(*from_paged, *from_tile) << "plane " << plane << " region " << rx << "," << rz;
      }
    }
  }
}

// A stack slot is written straight from the grid's blocks in row order: whatever form each block
// takes, the list must be the tile encoder's (records sorted by local index), on full regions and
// on the narrower ones of both far edges, whose edge blocks the map cuts.
TEST(RegionSlot, StackSlotsOfBlocksInEveryFormAreTheTilesList) {
  TerrainProject p = dense(530, 520);  // edge blocks 2 cells wide and 8 cells deep
  core::StackGrid& grid = p.stack_grid_mut(LayerKind::GroundCover);
  const auto at = [&](uint64_t x, uint64_t z) { return static_cast<uint32_t>(x + z * 530); };
  const LayerStack three = {{3, 30}, {1, 10}, {2, 20}};
  // A sparse block filled from its last cell back, over several of its rows, with long stacks.
  for (uint64_t k = 20; k-- > 0;) grid.insert(at(32 + (k * 7) % 16, 48 + k % 5), k % 3 == 0 ? three : LayerStack{{1, static_cast<uint8_t>(k)}});
  // A dense block with holes, short and spilled stacks, straddling no border.
  for (uint64_t z = 0; z < 16; ++z) {
    for (uint64_t x = 0; x < 16; ++x) {
      if ((x + z) % 4 == 0) continue;
      grid.insert(at(496 + x, 16 + z), (x * z) % 5 == 0 ? three : LayerStack{{1, 200}, {2, static_cast<uint8_t>(x)}});
    }
  }
  // A uniform block beside it, and the dense edge blocks of the far corner region.
  for (uint64_t z = 0; z < 16; ++z) {
    for (uint64_t x = 0; x < 16; ++x) grid.insert(at(480 + x, 16 + z), {{4, 44}});
  }
  for (uint64_t z = 500; z < 520; ++z) {
    for (uint64_t x = 505; x < 530; ++x) grid.insert(at(x, z), {{5, static_cast<uint8_t>(x + z)}});
  }
  grid.compact_uniform();
  ASSERT_NE(grid.blocks()[1 * grid.blocks_per_row() + 30].uniform(), nullptr);
  ASSERT_NE(grid.blocks()[1 * grid.blocks_per_row() + 31].dense(), nullptr);
  ASSERT_NE(grid.blocks()[3 * grid.blocks_per_row() + 2].few(), nullptr);
  fill(p);  // the other kinds' few stacks
  for (uint64_t rz = 0; rz < 2; ++rz) {
    for (uint64_t rx = 0; rx < 2; ++rx) {
      auto tile = core::carve(p, rx, rz);
      ASSERT_THAT(tile, test::IsOk());
      for (size_t plane = core::Tile::kPlaneSlotCount; plane < kPlanesPerRegion; ++plane) {
        auto slot = compress_region_slot(p, plane, rx, rz);
        ASSERT_THAT(slot, test::IsOk());
        EXPECT_EQ(decompressed(*slot), decompressed(tile->encode_slot(plane).value()))
            << "plane " << plane << " region " << rx << "," << rz;
      }
    }
  }
}

TEST(RegionSlot, PlaneRowsAreLittleEndianWithTheRegionWidthAsStride) {
  TerrainProject p = dense(600, 3);
  p.set_height_at(512 + 1 * 600, 1.5f);             // region (1, 0), local (0, 1)
  p.set_tile_water_at(513 + 2 * 600, 0x1234);       // local (1, 2)
  const Bytes heights = decompressed(compress_region_slot(p, 0, 1, 0).value());
  ASSERT_EQ(heights.size(), 88u * 3 * 4);
  float h;
  std::memcpy(&h, heights.data() + (1 * 88 + 0) * 4, 4);
  EXPECT_EQ(h, 1.5f);
  const Bytes water = decompressed(compress_region_slot(p, 2, 1, 0).value());
  EXPECT_EQ(water[(2 * 88 + 1) * 2], 0x34);
  EXPECT_EQ(water[(2 * 88 + 1) * 2 + 1], 0x12);
  EXPECT_EQ(water[0], 0x00);  // no water: 0x8000
  EXPECT_EQ(water[1], 0x80);
}

TEST(RegionSlot, KindWithoutStacksGivesTheEmptyList) {
  TerrainProject p = dense(40, 30);
  EXPECT_EQ(decompressed(compress_region_slot(p, 7, 0, 0).value()), Bytes(8, 0));
}

// A stack slot loads into the grid the stacks that inserting its records one by one gives, in
// the same block forms, whichever way its records fall into runs along a block's row: whole
// blocks of one short stack (stepped over a row at a time), a whole block but for one longer
// stack, rows cut short by gaps, the narrower blocks on a region's far edges, single records on
// both sides of a block border, and a list that ends inside a whole block. Each list is also
// loaded last record first, which takes the general way.
TEST(RegionSlot, StackSlotsLoadAsTheirRecordsInsertedWhateverTheirRuns) {
  constexpr uint32_t w = 600, d = 40;  // region (1, 0) is 88 x 40: its last blocks are 8 wide, 8 deep
  using Records = std::vector<core::CellStack>;
  const LayerStack one = {{1, 9}}, two = {{1, 9}, {2, 5}}, three = {{3, 30}, {1, 10}, {2, 20}};
  // Local cell (x, z) of a region `rw` cells wide.
  const auto local = [](uint64_t rw, uint64_t x, uint64_t z) { return static_cast<uint32_t>(x + z * rw); };
  const auto whole_block = [&](Records& out, uint64_t rw, uint64_t bx, uint64_t bz, const LayerStack& s) {
    for (uint64_t z = 0; z < 16; ++z) {
      for (uint64_t x = 0; x < 16; ++x) out.push_back({local(rw, bx * 16 + x, bz * 16 + z), s});
    }
  };
  struct Case {
    const char* name;
    uint64_t rx;
    std::function<Records(uint64_t rw, uint64_t rd)> records;
  };
  const std::vector<Case> cases = {
      {"whole blocks of one and two instances, one spoilt by a longer stack", 0,
       [&](uint64_t rw, uint64_t) {
         Records out;
         whole_block(out, rw, 0, 0, one);
         whole_block(out, rw, 1, 0, two);
         whole_block(out, rw, 2, 0, one);
         out.back().stack = three;  // the block's last cell
         whole_block(out, rw, 4, 1, two);
         return out;
       }},
      {"every cell of the narrow far edge region", 1,
       [&](uint64_t rw, uint64_t rd) {
         Records out;
         for (uint64_t z = 0; z < rd; ++z) {
           for (uint64_t x = 0; x < rw; ++x) out.push_back({local(rw, x, z), (x / 16) % 2 == 0 ? one : two});
         }
         return out;
       }},
      {"rows cut short by gaps, stacks of one to four instances", 0,
       [&](uint64_t rw, uint64_t) {
         Records out;
         for (uint64_t z = 0; z < 32; ++z) {
           for (uint64_t x = 0; x < 48; ++x) {
             if ((x + 2 * z) % 3 == 0) continue;
             LayerStack s;
             for (uint64_t k = 0; k <= (x * z) % 4; ++k) s.push_back({static_cast<uint8_t>(k + 1), static_cast<uint8_t>(x + z)});
             out.push_back({local(rw, x, z), s});
           }
         }
         return out;
       }},
      {"single records on both sides of block borders, the region's last cell", 1,
       [&](uint64_t rw, uint64_t rd) {
         Records out;
         for (uint64_t z = 0; z < rd; z += 7) {
           for (uint64_t x = 15; x + 1 < rw; x += 16) {
             out.push_back({local(rw, x, z), one});
             out.push_back({local(rw, x + 1, z), z % 2 == 0 ? two : three});
           }
         }
         out.push_back({local(rw, rw - 1, rd - 1), three});
         return out;
       }},
      {"a dense block, then whole blocks to the end of the list", 0,
       [&](uint64_t rw, uint64_t) {
         Records out;
         whole_block(out, rw, 0, 0, two);
         out.erase(out.begin() + 100);  // one cell empty: the block fills slot by slot
         whole_block(out, rw, 1, 0, one);
         whole_block(out, rw, 31, 1, two);  // the region's last block column
         std::sort(out.begin(), out.end(), [](const core::CellStack& a, const core::CellStack& b) { return a.cell < b.cell; });
         return out;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RegionRect r = region_rect(w, d, c.rx, 0);
    Records records = c.records(r.w, r.d);
    std::sort(records.begin(), records.end(), [](const core::CellStack& a, const core::CellStack& b) { return a.cell < b.cell; });
    const auto map_cell = [&](uint32_t cell) { return static_cast<uint32_t>(r.x0 + cell % r.w + (cell / r.w) * w); };
    core::StackGrid expected;
    expected.fit(w, d);
    for (const core::CellStack& rec : records) expected.insert(map_cell(rec.cell), rec.stack);
    expected.compact_uniform();
    for (const bool reversed : {false, true}) {
      SCOPED_TRACE(reversed ? "last record first" : "rising cells");
      Records list = records;
      if (reversed) std::reverse(list.begin(), list.end());
      core::StackGrid grid;
      grid.fit(w, d);
      std::atomic<uint64_t> table_bytes{0};
      LoadingGrid loading(grid, table_bytes);
      int64_t entries = 0;
      const Bytes slot = core::zstd::compress(core::encode_cell_stack_list(list)).value();
      ASSERT_THAT(load_stack_slot(loading, w, r, core::Tile::kPlaneSlotCount, slot, entries), test::IsOk());
      grid.adjust_entries(entries);
      grid.compact_uniform();
      EXPECT_EQ(grid.entries(), expected.entries());
      for (uint32_t i = 0; i < w * d; ++i) {
        const core::StackSpan a = expected.get(i), b = grid.get(i);
        ASSERT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end())) << "cell " << i;
      }
      ASSERT_EQ(grid.blocks().size(), expected.blocks().size());
      for (size_t b = 0; b < grid.blocks().size(); ++b) {
        EXPECT_EQ(grid.blocks()[b].form(), expected.blocks()[b].form()) << "block " << b;
      }
    }
  }
}

TEST(RegionSlot, StackCellsUseTheRegionsOwnWidth) {
  TerrainProject p = dense(1000, 600);
  const uint64_t x = 512 + 3;
  const uint64_t z = 512 + 2;
  p.stack_grid_mut(LayerKind::Feature).insert(static_cast<uint32_t>(x + z * 1000), {{4, 99}});
  const Bytes raw = decompressed(compress_region_slot(p, 8, 1, 1).value());
  auto records = core::decode_cell_stack_list(raw);
  ASSERT_THAT(records, test::IsOk());
  ASSERT_EQ(records->size(), 1u);
  EXPECT_EQ((*records)[0].cell, 979u);  // 2 × 488 + 3

  TerrainProject q = dense(1000, 600);
  const RegionRect r = region_rect(1000, 600, 1, 1);
  ASSERT_TRUE(load_region_slot(q, 8, r.x0, r.z0, r.w, r.d, compress_region_slot(p, 8, 1, 1).value()));
  EXPECT_EQ(q.stack_at(LayerKind::Feature, static_cast<uint32_t>(x + z * 1000)).size(), 1u);
  EXPECT_EQ(q.stacks[core::index_of(LayerKind::Feature)].entries(), 1u);
}

TEST(RegionSlot, EverySlotReadsBackIntoEitherStorage) {
  // Two regions along x, the second 18 cells wide; 20 rows.
  TerrainProject src = dense(530, 20);
  fill(src);
  for (bool into_paged : {false, true}) {
    TerrainProject dst = into_paged ? paged(530, 20) : dense(530, 20);
    for (uint64_t rz = 0; rz < 1; ++rz) {
      for (uint64_t rx = 0; rx < 2; ++rx) {
        const RegionRect r = region_rect(530, 20, rx, rz);
        for (size_t plane = 0; plane < kPlanesPerRegion; ++plane) {
          const Bytes slot = compress_region_slot(src, plane, rx, rz).value();
          Status st = load_region_slot(dst, plane, r.x0, r.z0, r.w, r.d, slot);
          ASSERT_TRUE(st) << st.error().to_string();
        }
      }
    }
    // A dense copy of either storage holds the cells as plain arrays.
    EXPECT_TRUE(*dst.clone().value().planes.dense() == *src.planes.dense());
    for (size_t k = 0; k < core::kLayerKindCount; ++k) {
      EXPECT_EQ(dst.stacks[k].entries(), src.stacks[k].entries()) << k;
      for (const core::GridCell& c : src.stacks[k].iter()) {
        const core::StackSpan got = dst.stacks[k].get(c.cell);
        EXPECT_TRUE(std::equal(got.begin(), got.end(), c.stack.begin(), c.stack.end())) << k << " " << c.cell;
      }
    }
  }
}

TEST(RegionSlot, OnlyWholeRowsAreStored) {
  TerrainProject p = dense(2, 3);
  Bytes raw(10, 0);
  const float a = 7.0f, b = -2.5f;
  std::memcpy(raw.data(), &a, 4);
  std::memcpy(raw.data() + 4, &b, 4);
  raw[8] = 0xFF;  // a partial second row
  raw[9] = 0xFF;
  ASSERT_TRUE(load_region_slot(p, 0, 0, 0, 2, 3, core::zstd::compress(raw).value()));
  EXPECT_EQ(p.height_at(0), 7.0f);
  EXPECT_EQ(p.height_at(1), -2.5f);
  EXPECT_EQ(p.height_at(2), core::Tile::kBlankHeight);  // rows no data reaches keep their values
  EXPECT_EQ(p.height_at(5), core::Tile::kBlankHeight);
}

TEST(RegionSlot, DamagedSlotsAreRefusedWithoutWritingOutsideTheRegion) {
  struct Case {
    const char* what;
    size_t plane;
    Bytes slot;
    const char* message_part;
  };
  auto z = [](const Bytes& raw) { return core::zstd::compress(raw).value(); };
  const std::vector<core::CellStack> outside = {{0, {{1, 1}}}, {6, {{1, 1}}}};  // region of 2 x 3 = 6 cells
  const Case cases[] = {
      {"plane larger than the region", 0, z(Bytes(2 * 3 * 4 + 1, 0)), "allowed"},
      {"stack record outside the region", 5, z(core::encode_cell_stack_list(outside)), "outside the region"},
      {"stack list cut short", 6, z(Bytes{1, 0, 0, 0, 0, 0, 0, 0}), ""},
      {"not zstd", 1, Bytes{9, 9, 9}, "zstd"},
  };
  for (const Case& c : cases) {
    TerrainProject p = dense(4, 4);
    Status st = load_region_slot(p, c.plane, 2, 1, 2, 3, c.slot);
    ASSERT_FALSE(st) << c.what;
    EXPECT_NE(st.error().to_string().find(c.message_part), std::string::npos) << c.what << ": " << st.error().to_string();
    EXPECT_EQ(p.stacks[0].entries(), 0u) << c.what;  // nothing written before the refusal
  }
}

TEST(RegionSlot, RectangleOutsideTheMapIsRefused) {
  TerrainProject p = dense(4, 4);
  const Bytes slot = core::zstd::compress(Bytes(8, 0)).value();
  EXPECT_FALSE(load_region_slot(p, 5, 3, 0, 2, 1, slot));
  EXPECT_FALSE(load_region_slot(p, 5, 0, 4, 1, 1, slot));
  EXPECT_FALSE(load_region_slot(p, 11, 0, 0, 1, 1, slot));
  EXPECT_TRUE(load_region_slot(p, 5, 2, 3, 2, 1, slot));
}

// A slot of the very bytes of one found zero before answers zero only for a region of the same
// size and cell width: the bytes of a full region's zero slot decode to too much for a narrower
// region or a wider plane, and a slot with one nonzero byte is decoded again, whatever came first.
TEST(RegionSlot, ZeroSlotsAreToldApartWhateverWasCheckedBefore) {
  const RegionRect full{0, 0, 512, 512}, narrow{512, 0, 100, 512};
  const Bytes zero = core::zstd::compress(Bytes(512 * 512, 0)).value();
  Bytes one_set(512 * 512, 0);
  one_set[512 * 300 + 7] = 1;
  const Bytes nonzero = core::zstd::compress(one_set).value();
  struct Case {
    const RegionRect& r;
    size_t plane;
    const Bytes& slot;
    bool is_zero;
  };
  const Case cases[] = {
      {full, 1, zero, true},   {narrow, 1, zero, false}, {full, 3, zero, true},   {full, 2, zero, false},
      {full, 4, nonzero, false}, {full, 4, zero, true},  {narrow, 4, zero, false}, {full, 1, nonzero, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dense_slot_is_zero(c.r, c.plane, c.slot), c.is_zero)
        << "plane " << c.plane << " of a region " << c.r.w << " wide, " << (&c.slot == &zero ? "zero" : "one set");
  }
}

}  // namespace
}  // namespace quarrend::io
