#include "core/store/tile.hpp"

#include <gtest/gtest.h>
#include <zstd.h>

#include <cmath>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "core/codec/fixed.hpp"
#include "core/codec/zstd.hpp"
#include "core/layers/layer_kind.hpp"
#include "support/result_matchers.hpp"

namespace quarrend::core {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

Bytes unpack(const Bytes& blob) { return zstd::decompress(blob, 1 << 28).value(); }
Bytes pack(const Bytes& raw) { return zstd::compress(raw).value(); }

// A tile with every plane varied over its valid area and stacks of every length in every kind.
Tile sample_tile(uint64_t w, uint64_t d, uint32_t seed) {
  Tile t = Tile::blank(w, d);
  std::mt19937 rng(seed);
  for (uint64_t z = 0; z < d; ++z) {
    for (uint64_t x = 0; x < w; ++x) {
      const uint32_t i = Tile::index(x, z);
      t.heights[i] = 60.0f + static_cast<float>(x % 37) * 0.25f - static_cast<float>(z % 11);
      t.surface[i] = static_cast<uint8_t>((x / 8 + z / 8) % 5);
      t.water[i] = (x + z) % 9 == 0 ? static_cast<int16_t>(62) : Tile::kNoWater;
      t.fluid[i] = static_cast<uint8_t>((x * z) % 3 == 0);
      t.biome[i] = static_cast<uint8_t>(z / 64);
    }
  }
  for (size_t k = 0; k < kLayerKindCount; ++k) {
    for (int n = 0; n < 300; ++n) {
      const uint32_t i = Tile::index(rng() % w, rng() % d);
      LayerStack s;
      const uint32_t len = rng() % 12;  // empty stacks included
      for (uint32_t m = 0; m < len; ++m) s.push_back({static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng())});
      t.stacks[k][i] = s;
    }
  }
  t.minmax = t.compute_minmax();
  return t;
}

uint64_t fnv1a(const std::vector<Bytes>& blobs) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (const Bytes& b : blobs) {
    for (uint8_t c : b) h = (h ^ c) * 0x100000001b3ull;
    h = (h ^ 0xFF) * 0x100000001b3ull;
  }
  return h;
}

TEST(Tile, BlankTileHasBlankPlanesAndTheEmptyRange) {
  const Tile t = Tile::blank(100, 37);
  ASSERT_EQ(t.heights.size(), Tile::kCells);
  EXPECT_EQ(t.heights[0], 64.0f);
  EXPECT_EQ(t.heights[Tile::kCells - 1], 64.0f);
  EXPECT_EQ(static_cast<uint16_t>(t.water[12345]), 0x8000);
  EXPECT_EQ(t.surface[7] + t.fluid[7] + t.biome[7], 0);
  EXPECT_EQ(std::bit_cast<uint32_t>(t.minmax.min), 0x7F7FFFFFu);
  EXPECT_EQ(std::bit_cast<uint32_t>(t.minmax.max), 0xFF7FFFFFu);
  EXPECT_TRUE(t.minmax.is_empty());
  EXPECT_FALSE(t.dirty);
  for (const TileStackMap& m : t.stacks) EXPECT_TRUE(m.empty());
}

// A tile built from recycled planes is the same blank tile, whatever the recycled one held; only
// whole-capacity plane sets are kept, and no more than the limit.
TEST(Tile, BlankTilesFromRecycledPlanesAreBlank) {
  Tile::release_recycled();
  for (const auto& [w, d] : {std::pair<uint64_t, uint64_t>{512, 512}, {37, 200}}) {
    Tile used = Tile::blank(512, 512);
    for (size_t i = 0; i < Tile::kCells; i += 3) {
      used.heights[i] = -1.5f;
      used.surface[i] = 7;
      used.water[i] = 12;
      used.fluid[i] = 1;
      used.biome[i] = 4;
    }
    used.stacks[0][5] = LayerStack{};
    const float* planes = used.heights.data();
    Tile::recycle(std::move(used));
    EXPECT_EQ(Tile::recycled_bytes(), Tile::kPlaneBytes);
    const Tile again = Tile::blank(w, d);
    EXPECT_EQ(again.heights.data(), planes) << "the recycled planes are used";
    EXPECT_EQ(Tile::recycled_bytes(), 0u);
    Tile fresh = Tile::blank(w, d);
    EXPECT_EQ(again, fresh);
  }
  Tile shrunk = Tile::blank(512, 512);
  shrunk.water.clear();
  shrunk.water.shrink_to_fit();
  Tile::recycle(std::move(shrunk));
  EXPECT_EQ(Tile::recycled_bytes(), 0u) << "a tile without whole planes is not kept";
  std::vector<Tile> many;
  for (size_t i = 0; i < Tile::kRecycledTiles + 2; ++i) many.push_back(Tile::blank(512, 512));
  for (Tile& t : many) Tile::recycle(std::move(t));
  EXPECT_EQ(Tile::recycled_bytes(), Tile::kRecycledTiles * Tile::kPlaneBytes);
  Tile::release_recycled();
  EXPECT_EQ(Tile::recycled_bytes(), 0u);
}

TEST(Tile, StackSlotOfTheWorkedExample) {
  Tile t = Tile::blank(3, 3);
  t.stacks[index_of(LayerKind::GroundCover)][Tile::index(1, 2)] = LayerStack{{4, 0xFF}};
  const Bytes expect = {1, 0, 0, 0, 0, 0, 0, 0,  // N = 1
                        7, 0, 0, 0,              // cell 2 · 3 + 1
                        1, 0, 0, 0, 0, 0, 0, 0,  // L = 1
                        4, 0xFF};                // id, alpha
  auto blob = t.encode_slot(5);
  ASSERT_THAT(blob, test::IsOk());
  EXPECT_EQ(unpack(*blob), expect);
}

TEST(Tile, EdgeTileSlotsCoverOnlyTheValidArea) {
  Tile t = Tile::blank(100, 37);
  t.heights[Tile::index(99, 36)] = 5.5f;
  t.heights[Tile::index(100, 0)] = -1000.0f;  // outside the valid area: never encoded
  t.stacks[index_of(LayerKind::Resource)][Tile::index(5, 2)] = LayerStack{{9, 3}};
  auto blobs = t.encode_all();
  ASSERT_THAT(blobs, test::IsOk());
  ASSERT_EQ(blobs->size(), 11u);
  const size_t raw_sizes[] = {14800, 3700, 7400, 3700, 3700};
  for (size_t s = 0; s < 5; ++s) EXPECT_EQ(unpack((*blobs)[s]).size(), raw_sizes[s]) << "slot " << s;
  const Bytes stacks = unpack((*blobs)[7]);
  fixed::Reader r = fixed::Reader::slice(stacks);
  EXPECT_EQ(*r.count(), 1u);
  EXPECT_EQ(*r.u32(), 205u);

  auto back = Tile::decode_planes(100, 37, *blobs);
  ASSERT_THAT(back, test::IsOk());
  EXPECT_EQ(back->stacks[index_of(LayerKind::Resource)].count(1029), 1u);
  EXPECT_EQ(back->heights[Tile::index(99, 36)], 5.5f);
  EXPECT_EQ(back->heights[Tile::index(100, 0)], 64.0f);
  EXPECT_EQ(back->minmax, (MinMax{5.5f, 64.0f}));
}

TEST(Tile, KindWithoutStacksEncodesAnEmptyListBlob) {
  const Tile t = Tile::blank(10, 10);
  for (size_t s = 5; s < 11; ++s) {
    auto blob = t.encode_slot(s);
    ASSERT_THAT(blob, test::IsOk());
    EXPECT_FALSE(blob->empty());
    EXPECT_EQ(unpack(*blob), Bytes(8, 0));
  }
}

TEST(Tile, DecodingNoBlobsGivesABlankTileWithItsRange) {
  for (size_t n : {0u, 5u, 11u}) {
    const std::vector<Bytes> blobs(n);
    auto t = Tile::decode_planes(512, 512, blobs);
    ASSERT_THAT(t, test::IsOk());
    EXPECT_EQ(t->minmax, (MinMax{64.0f, 64.0f}));
    Tile blank = Tile::blank(512, 512);
    blank.minmax = {64.0f, 64.0f};
    EXPECT_TRUE(*t == blank);
  }
}

TEST(Tile, AllNaNHeightsGiveTheEmptyRange) {
  Tile t = Tile::blank(4, 4);
  for (uint64_t z = 0; z < 4; ++z) {
    for (uint64_t x = 0; x < 4; ++x) t.heights[Tile::index(x, z)] = kNaN;
  }
  EXPECT_TRUE(t.compute_minmax().is_empty());
  t.heights[Tile::index(2, 3)] = -3.0f;
  EXPECT_EQ(t.compute_minmax(), (MinMax{-3.0f, -3.0f}));
}

TEST(Tile, ShortHeightsBlobFillsOnlyTheWholeRowsItHolds) {
  // A part tile copies row by row; a whole one decodes in place: both keep only whole rows.
  for (const auto& [w, d] : {std::pair<uint64_t, uint64_t>{20, 30}, {512, 512}}) {
    Bytes raw;
    fixed::Writer wr(raw);
    for (size_t k = 0; k < w * 10 + w / 2; ++k) wr.f32(1.0f + static_cast<float>(k));
    std::vector<Bytes> blobs = {pack(raw)};
    auto t = Tile::decode_planes(w, d, blobs);
    ASSERT_THAT(t, test::IsOk()) << w;
    EXPECT_EQ(t->heights[Tile::index(0, 0)], 1.0f) << w;
    EXPECT_EQ(t->heights[Tile::index(w - 1, 9)], static_cast<float>(9 * w + w - 1 + 1)) << w;
    EXPECT_EQ(t->heights[Tile::index(0, 10)], 64.0f) << w;
    EXPECT_EQ(t->minmax, (MinMax{1.0f, static_cast<float>(10 * w)})) << w;  // ten rows, the rest blank
  }
}

TEST(Tile, PlaneRowsPastTheDepthLeaveTheTileAlone) {
  Bytes raw(3 * 40, 7);  // 40 rows of a width-3 byte plane, tile depth 4
  std::vector<Bytes> blobs = {Bytes{}, pack(raw)};
  auto t = Tile::decode_planes(3, 4, blobs);
  ASSERT_THAT(t, test::IsOk());
  EXPECT_EQ(t->surface[Tile::index(2, 3)], 7);
  EXPECT_EQ(t->surface[Tile::index(0, 4)], 0);
  EXPECT_EQ(t->surface[Tile::index(0, 39)], 0);
}

TEST(Tile, StackRecordsDecodeInListOrderAndReencodeSorted) {
  const std::vector<CellStack> unsorted = {
      {8, LayerStack{{1, 1}}}, {2, LayerStack{{2, 2}, {3, 3}}}, {8, LayerStack{{4, 4}}}, {0, LayerStack{}}};
  Tile t = Tile::blank(3, 3);
  ASSERT_THAT(t.decode_slot(6, pack(encode_cell_stack_list(unsorted))), test::IsOk());
  const TileStackMap& m = t.stacks[1];
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m.at(Tile::index(2, 2)), (LayerStack{{4, 4}}));  // the later record for cell 8 wins
  EXPECT_TRUE(m.at(Tile::index(0, 0)).empty());              // an empty stack is still an entry
  const std::vector<CellStack> sorted = {{0, LayerStack{}}, {2, LayerStack{{2, 2}, {3, 3}}}, {8, LayerStack{{4, 4}}}};
  EXPECT_EQ(unpack(*t.encode_slot(6)), encode_cell_stack_list(sorted));
}

TEST(Tile, InsertionOrderDoesNotChangeTheBlobs) {
  Tile a = Tile::blank(512, 512);
  Tile b = Tile::blank(512, 512);
  std::vector<uint32_t> cells;
  for (uint32_t k = 0; k < 5000; ++k) cells.push_back((k * 2654435761u) % Tile::kCells);
  for (uint32_t c : cells) a.stacks[3][c] = LayerStack{{static_cast<uint8_t>(c), 9}};
  b.stacks[3].reserve(100000);  // a different bucket layout as well
  for (auto it = cells.rbegin(); it != cells.rend(); ++it) b.stacks[3][*it] = LayerStack{{static_cast<uint8_t>(*it), 9}};
  EXPECT_EQ(*a.encode_all(), *b.encode_all());
}

TEST(Tile, EncodeDecodeRoundTripsFullAndEdgeTiles) {
  struct Case {
    uint64_t w, d;
  };
  for (const Case& c : {Case{512, 512}, Case{100, 37}, Case{1, 1}, Case{512, 3}, Case{7, 512}}) {
    const Tile t = sample_tile(c.w, c.d, static_cast<uint32_t>(c.w * 1000 + c.d));
    auto blobs = t.encode_all();
    ASSERT_THAT(blobs, test::IsOk());
    EXPECT_EQ(*blobs, *t.encode_all()) << "encoding is not deterministic";
    auto back = Tile::decode_planes(c.w, c.d, *blobs);
    ASSERT_THAT(back, test::IsOk());
    EXPECT_TRUE(*back == t) << c.w << "x" << c.d;
    auto planes = t.encode_dense_all();
    ASSERT_THAT(planes, test::IsOk());
    ASSERT_EQ(planes->size(), 5u);
    EXPECT_TRUE(std::equal(planes->begin(), planes->end(), blobs->begin()));
    auto planes_only = Tile::decode_planes(c.w, c.d, *planes);
    ASSERT_THAT(planes_only, test::IsOk());
    for (const TileStackMap& m : planes_only->stacks) EXPECT_TRUE(m.empty());
    EXPECT_EQ(planes_only->heights, t.heights);
  }
}

TEST(Tile, NaNPayloadsAndNegativeZeroSurviveTheRoundTrip) {
  Tile t = Tile::blank(2, 1);
  t.heights[0] = std::bit_cast<float>(0x7FC01234u);
  t.heights[1] = -0.0f;
  auto back = Tile::decode_planes(2, 1, *t.encode_dense_all());
  ASSERT_THAT(back, test::IsOk());
  EXPECT_EQ(std::bit_cast<uint32_t>(back->heights[0]), 0x7FC01234u);
  EXPECT_EQ(std::bit_cast<uint32_t>(back->heights[1]), 0x80000000u);
}

TEST(Tile, BlobsAreTheSameOnEveryRun) {
  // Pinned to the zstd release the digest was taken with; other releases may compress
  // differently while still decoding the same.
  if (ZSTD_versionNumber() != 10504) GTEST_SKIP() << "digest taken with zstd 1.5.4";
  const Tile t = sample_tile(300, 200, 99);
  EXPECT_EQ(fnv1a(*t.encode_all()), 0x7c816e2582c5ff08ull);
}

TEST(Tile, MalformedBlobsAreRejected) {
  Bytes rows513(513 * 4, 1);  // a width-4 byte plane of 513 rows
  Bytes outside;
  outside = encode_cell_stack_list(std::vector<CellStack>{{3, LayerStack{{1, 1}}}, {16, LayerStack{{1, 1}}}});
  Bytes truncated = encode_cell_stack_list(std::vector<CellStack>{{3, LayerStack{{1, 1}, {2, 2}}}});
  truncated.resize(truncated.size() - 1);
  Bytes frame = pack(Bytes(100, 1));
  Bytes cut_frame(frame.begin(), frame.end() - 2);
  struct Case {
    const char* what;
    size_t slot;
    Bytes blob;
  };
  const Case cases[] = {
      {"more than 512 rows", 1, pack(rows513)},
      {"record outside the valid area", 5, pack(outside)},
      {"truncated record list", 10, pack(truncated)},
      {"not zstd", 0, Bytes{1, 2, 3, 4, 5}},
      {"truncated frame", 3, cut_frame},
      {"empty blob", 4, Bytes{}},
  };
  for (const Case& c : cases) {
    Tile t = Tile::blank(4, 4);
    t.stacks[0][Tile::index(1, 1)] = LayerStack{{7, 7}};
    const Tile before = t;
    EXPECT_THAT(t.decode_slot(c.slot, c.blob), test::FailsWith(ErrorKind::InvalidData)) << c.what;
    EXPECT_TRUE(t == before) << c.what << " changed the tile";
  }
  EXPECT_THAT(Tile::blank(4, 4).decode_slot(1, pack(Bytes(512 * 4, 1))), test::IsOk()) << "512 rows are fine";
}

TEST(Tile, DecodePlanesRefusesBadExtentsAndTooManyBlobs) {
  EXPECT_THAT(Tile::decode_planes(0, 5, {}), test::FailsWith(ErrorKind::InvalidData));
  EXPECT_THAT(Tile::decode_planes(5, 513, {}), test::FailsWith(ErrorKind::InvalidData));
  EXPECT_THAT(Tile::decode_planes(5, 5, std::vector<Bytes>(12)), test::FailsWith(ErrorKind::InvalidData));
  auto bad = Tile::decode_planes(5, 5, std::vector<Bytes>{Bytes{}, Bytes{}, Bytes{9, 9}});
  ASSERT_THAT(bad, test::FailsWith(ErrorKind::InvalidData));
  EXPECT_EQ(bad.error().message(), "tile slot 2");
  // A whole tile decodes its planes in place and refuses the same: past 512 rows, not zstd.
  const std::vector<Bytes> long_heights = {pack(Bytes(513 * 512 * 4, 1))};
  EXPECT_THAT(Tile::decode_planes(512, 512, long_heights), test::FailsWith(ErrorKind::InvalidData));
  const std::vector<Bytes> garbled = {Bytes{}, Bytes{}, Bytes{}, Bytes{}, Bytes{9, 9}};
  auto whole = Tile::decode_planes(512, 512, garbled);
  ASSERT_THAT(whole, test::FailsWith(ErrorKind::InvalidData));
  EXPECT_EQ(whole.error().message(), "tile slot 4");
}

TEST(Tile, RowAndDenseBytesUseTheValidWidth) {
  Tile t = Tile::blank(3, 2);
  t.surface[Tile::index(0, 1)] = 4;
  t.surface[Tile::index(2, 1)] = 6;
  t.surface[Tile::index(3, 1)] = 99;  // outside
  EXPECT_EQ(Tile::dense_bytes_u8(3, 2, t.surface), (Bytes{0, 0, 0, 4, 0, 6}));
  const TileRow r = t.row(1);
  ASSERT_EQ(r.surface.size(), 3u);
  EXPECT_EQ(r.surface[2], 6);
  EXPECT_EQ(r.heights.size(), 3u);
  EXPECT_EQ(r.water[0], Tile::kNoWater);
}

}  // namespace
}  // namespace quarrend::core
