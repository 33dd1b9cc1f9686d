#include "render/block_textures.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace quarrend::render::block_textures {
namespace {

using Item = std::pair<std::span<const uint8_t>, float>;

TEST(BlockTextures, SolidCellIsOneOpaqueColour) {
  const Cell c = solid_cell({10, 20, 30});
  ASSERT_EQ(c.size(), kCellBytes);
  EXPECT_EQ(std::vector<uint8_t>(c.begin(), c.begin() + 4), (std::vector<uint8_t>{10, 20, 30, 255}));
  EXPECT_EQ(std::vector<uint8_t>(c.end() - 4, c.end()), (std::vector<uint8_t>{10, 20, 30, 255}));
}

TEST(BlockTextures, MissingCellIsMagentaAndBlackQuarters) {
  const Cell c = missing_cell();
  ASSERT_EQ(c.size(), kCellBytes);
  auto px = [&](size_t x, size_t y) { return std::vector<uint8_t>(c.begin() + (y * 16 + x) * 4, c.begin() + (y * 16 + x) * 4 + 4); };
  const std::vector<uint8_t> magenta{248, 0, 248, 255}, black{0, 0, 0, 255};
  EXPECT_EQ(px(0, 0), magenta);
  EXPECT_EQ(px(15, 15), magenta);
  EXPECT_EQ(px(7, 8), black);
  EXPECT_EQ(px(15, 0), black);
  EXPECT_EQ(px(0, 15), black);
}

TEST(BlockTextures, PaletteSignatureFollowsNamesAndOrder) {
  const std::vector<std::string> ab{"a", "b"}, ba{"b", "a"}, empty{}, one_empty{""};
  EXPECT_NE(palette_signature(ab), palette_signature(ba));
  EXPECT_NE(palette_signature(empty), palette_signature(one_empty));
  EXPECT_EQ(palette_signature(ab), palette_signature(std::vector<std::string>{"a", "b"}));
}

TEST(BlockTextures, BlendCases) {
  const Cell white = solid_cell({255, 255, 255}), black = solid_cell({0, 0, 0});
  const Cell zeros(kCellBytes, 0), ones(kCellBytes, 1);
  const std::vector<uint8_t> short_item(4, 9);
  std::vector<Item> items{{white, 3.0f}, {black, 1.0f}};
  std::optional<Cell> b = blend_cells(items);
  ASSERT_TRUE(b);
  EXPECT_EQ((*b)[0], 191);
  EXPECT_EQ((*b)[3], 255);
  items = {{zeros, 1.0f}, {ones, 1.0f}};
  EXPECT_EQ((*blend_cells(items))[7], 1) << "halves round up";
  items = {{white, -1.0f}, {black, 0.0f}};
  EXPECT_FALSE(blend_cells(items));
  items = {{white, std::nanf("")}, {black, 2.0f}};
  EXPECT_EQ((*blend_cells(items))[0], 0) << "a NaN weight counts 0";
  items = {{white, 1.0f}, {short_item, 1.0f}};
  EXPECT_FALSE(blend_cells(items));
  EXPECT_FALSE(blend_cells({}));
}

}  // namespace
}  // namespace quarrend::render::block_textures
