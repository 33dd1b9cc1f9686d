// Text stamps: shapes, centring, spacing and rotation of the cells a text covers. Cell sets may
// differ pixel by pixel between rasterizers, so the checks are on shapes and symmetries.
#include "core/text_stamp/text_stamp.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <set>
#include <thread>

namespace quarrend::core::text_stamp {
namespace {

struct Box {
  int32_t min_x, max_x, min_z, max_z;
};

Box box_of(const std::vector<CellOffset>& cells) {
  Box b{INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN};
  for (const auto& [x, z] : cells) {
    b.min_x = std::min(b.min_x, x);
    b.max_x = std::max(b.max_x, x);
    b.min_z = std::min(b.min_z, z);
    b.max_z = std::max(b.max_z, z);
  }
  return b;
}

void expect_centred(const std::vector<CellOffset>& cells) {
  const Box b = box_of(cells);
  EXPECT_LE(std::abs(b.min_x + b.max_x), 1);
  EXPECT_LE(std::abs(b.min_z + b.max_z), 1);
}

TEST(TextStamp, NothingToDraw) {
  EXPECT_TRUE(rasterize_text_cells("", 16.0f, 0.0f).empty());
  EXPECT_TRUE(rasterize_text_cells("   ", 16.0f, 45.0f).empty());
}

TEST(TextStamp, CapitalIIsACentredVerticalBar) {
  const std::vector<CellOffset> cells = rasterize_text_cells("I", 16.0f, 0.0f);
  ASSERT_FALSE(cells.empty());
  EXPECT_TRUE(std::is_sorted(cells.begin(), cells.end()));
  EXPECT_EQ(std::set<CellOffset>(cells.begin(), cells.end()).size(), cells.size());
  const Box b = box_of(cells);
  EXPECT_LE(b.max_x - b.min_x + 1, 3);         // a stroke one to three cells wide
  EXPECT_GE(b.max_z - b.min_z + 1, 10);        // about the cap height of 16 px
  expect_centred(cells);
  EXPECT_EQ(cells.size(), size_t(b.max_x - b.min_x + 1) * size_t(b.max_z - b.min_z + 1));  // a full bar
}

TEST(TextStamp, SizesAreClamped) {
  EXPECT_EQ(rasterize_text_cells("W", -5.0f, 0.0f), rasterize_text_cells("W", 1.0f, 0.0f));
  EXPECT_EQ(rasterize_text_cells("W", 0.0f, 0.0f), rasterize_text_cells("W", 1.0f, 0.0f));
  EXPECT_EQ(rasterize_text_cells("W", 1000.0f, 0.0f), rasterize_text_cells("W", 512.0f, 0.0f));
  EXPECT_EQ(rasterize_text_cells("W", std::numeric_limits<float>::quiet_NaN(), 0.0f), rasterize_text_cells("W", 1.0f, 0.0f));
}

TEST(TextStamp, SpaceWidensTheGap) {
  const Box ab = box_of(rasterize_text_cells("AB", 20.0f, 0.0f));
  const Box a_b = box_of(rasterize_text_cells("A B", 20.0f, 0.0f));
  EXPECT_GE((a_b.max_x - a_b.min_x) - (ab.max_x - ab.min_x), 5);  // at least 0.25 × 20
}

TEST(TextStamp, Rotations) {
  const std::vector<CellOffset> flat = rasterize_text_cells("Hi", 24.0f, 0.0f);
  EXPECT_EQ(rasterize_text_cells("Hi", 24.0f, 360.0f), flat);
  EXPECT_EQ(rasterize_text_cells("Hi", 24.0f, 720.0f), flat);
  EXPECT_EQ(rasterize_text_cells("Hi", 24.0f, std::numeric_limits<float>::infinity()), flat);
  // 90 degrees: the text runs downwards; the H (first letter) at the smallest z.
  const std::vector<CellOffset> down = rasterize_text_cells("H.", 24.0f, 90.0f);
  const Box flat_box = box_of(rasterize_text_cells("H.", 24.0f, 0.0f));
  const Box down_box = box_of(down);
  EXPECT_EQ(down_box.max_z - down_box.min_z, flat_box.max_x - flat_box.min_x);
  EXPECT_EQ(down_box.max_x - down_box.min_x, flat_box.max_z - flat_box.min_z);
  size_t top_half = 0;
  for (const auto& [x, z] : down) top_half += z < 0;
  EXPECT_GT(top_half, down.size() / 2);  // the H holds more cells than the full stop
  expect_centred(down);
  // Almost a full turn rounds back onto almost the same cells.
  const std::vector<CellOffset> near_full = rasterize_text_cells("Hi", 24.0f, 359.9995f);
  std::vector<CellOffset> common;
  std::set_intersection(flat.begin(), flat.end(), near_full.begin(), near_full.end(), std::back_inserter(common));
  EXPECT_GE(common.size() * 10, flat.size() * 9);
}

TEST(TextStamp, MissingGlyphDrawsTheBox) {
  // U+E000 is a private-use code point DejaVu Sans has no glyph for.
  EXPECT_FALSE(rasterize_text_cells("\xEE\x80\x80", 16.0f, 0.0f).empty());
  EXPECT_FALSE(rasterize_text_cells("\xFF", 16.0f, 0.0f).empty());  // invalid UTF-8: U+FFFD
}

TEST(TextStamp, ManyThreadsAtFirstUseGetIdenticalLists) {
  std::vector<std::vector<CellOffset>> results(8);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < results.size(); ++t) {
    threads.emplace_back([&, t] { results[t] = rasterize_text_cells("Quarrend", 18.0f, 30.0f); });
  }
  for (std::thread& th : threads) th.join();
  for (const auto& r : results) EXPECT_EQ(r, results[0]);
  EXPECT_FALSE(results[0].empty());
}

}  // namespace
}  // namespace quarrend::core::text_stamp
