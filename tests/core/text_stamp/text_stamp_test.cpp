// Text stamps: shapes, centring, spacing and rotation of the cells a text covers, the window that
// clips them and the bounds of what is drawn. Cell sets may differ pixel by pixel between
// rasterizers, so the checks are on shapes, symmetries and agreement between the entry points.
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

TEST(TextStamp, AWindowKeepsExactlyTheWholeStampsCellsInsideIt) {
  struct Case {
    const char* text;
    float size;
    float rotation;
    OffsetRect window;
  };
  const Case cases[] = {
      {"Harbour", 40.0f, 0.0f, {-30, -50, 25, 50}},       // a band across the middle
      {"Harbour", 40.0f, 0.0f, {0, 0, 1000, 1000}},        // one quarter
      {"Harbour", 40.0f, 33.0f, {-20, -20, 20, 20}},       // turned, the centre only
      {"Harbour", 40.0f, 90.0f, {-5, -200, 5, 200}},       // turned upright, a thin column
      {"Ab Cd", 25.0f, -135.5f, {-1000, 3, 1000, 1000}},   // the lower half
      {"Wide text", 60.0f, 0.0f, {500, 500, 900, 900}},    // wholly beside the text
      {"Wide text", 60.0f, 12.0f, {10, 10, 9, 9}},         // an empty window
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.rotation));
    const std::vector<CellOffset> whole = rasterize_text_cells(c.text, c.size, c.rotation);
    ASSERT_FALSE(whole.empty());
    std::vector<CellOffset> inside;
    for (const CellOffset& o : whole) {
      if (o.first >= c.window.x0 && o.first <= c.window.x1 && o.second >= c.window.z0 && o.second <= c.window.z1) {
        inside.push_back(o);
      }
    }
    const TextStamp clipped = rasterize_text_cells_within(c.text, c.size, c.rotation, c.window);
    EXPECT_EQ(clipped.cells, inside);
    EXPECT_FALSE(clipped.cut);
    // The box is the whole text's, whatever the window holds.
    ASSERT_TRUE(clipped.extent.has_value());
    const Box b = box_of(whole);
    EXPECT_EQ(clipped.extent->x0, b.min_x);
    EXPECT_EQ(clipped.extent->x1, b.max_x);
    EXPECT_EQ(clipped.extent->z0, b.min_z);
    EXPECT_EQ(clipped.extent->z1, b.max_z);
  }
  EXPECT_FALSE(rasterize_text_cells_within("   ", 20.0f, 0.0f, {}).extent.has_value()) << "nothing covered";
}

TEST(TextStamp, TextsPastTheBoundsAreDrawnUpToThemAndSaySo) {
  // Characters: more than the bound of narrow letters at a small size draw as the bound's.
  const std::string many(kMaxTextCharacters + 10, 'l');
  const std::string bound(kMaxTextCharacters, 'l');
  const TextStamp cut = rasterize_text_cells_within(many, 10.0f, 0.0f, {});
  const TextStamp whole = rasterize_text_cells_within(bound, 10.0f, 0.0f, {});
  EXPECT_TRUE(cut.cut);
  EXPECT_FALSE(whole.cut);
  EXPECT_FALSE(whole.cells.empty());
  EXPECT_EQ(cut.cells, whole.cells);
  // Span: about 500 cells a letter at the largest size, so 400 letters fit and 600 do not.
  const OffsetRect centre{-100, -300, 100, 300};
  EXPECT_FALSE(rasterize_text_cells_within(std::string(400, 'W'), 512.0f, 0.0f, centre).cut);
  const TextStamp wide = rasterize_text_cells_within(std::string(5000, 'W'), 512.0f, 0.0f, centre);
  EXPECT_TRUE(wide.cut);
  ASSERT_TRUE(wide.extent.has_value());
  EXPECT_LE(wide.extent->x1 - wide.extent->x0, kMaxTextSpan + 512);
  EXPECT_FALSE(wide.cells.empty());
}

TEST(TextStamp, MarksThatDoNotAdvanceDrawOnce) {
  // A combining acute accent after a letter, repeated: one letter and one accent, however many.
  std::string stacked = "a";
  for (int i = 0; i < 5000; ++i) stacked += "\xCC\x81";
  EXPECT_EQ(rasterize_text_cells(stacked, 30.0f, 0.0f), rasterize_text_cells("a\xCC\x81", 30.0f, 0.0f));
}

}  // namespace
}  // namespace quarrend::core::text_stamp
