#include "render/block_model_mesh.hpp"

#include <gtest/gtest.h>

namespace quarrend::render::block_model_mesh {
namespace {

// Knows one block, "stone", whose side is red and top green.
class OneBlock final : public BlockProvider {
 public:
  std::optional<block_textures::Cell> cell_for_block(std::string_view b) override {
    return b == "stone" ? std::optional(block_textures::solid_cell({255, 0, 0})) : std::nullopt;
  }
  std::optional<block_textures::Cell> cell_for_top(std::string_view b) override {
    return b == "stone" ? std::optional(block_textures::solid_cell({0, 255, 0})) : std::nullopt;
  }
};

TEST(PaletteMeshing, EmptyListIsTheCubeAndOneMissingCell) {
  OneBlock provider;
  const PaletteMesh m = build({}, provider, 256);
  EXPECT_EQ(m.vertices.size(), 24u);
  EXPECT_EQ(m.indices.size(), 36u);
  ASSERT_EQ(m.ranges.size(), 1u);
  EXPECT_EQ(m.ranges[0], std::pair(0u, 36u));
  EXPECT_TRUE(m.entries.empty());
  EXPECT_EQ(m.cells, std::vector<block_textures::Cell>{block_textures::missing_cell()});
  size_t tops = 0;
  for (const MeshVertex& v : m.vertices) {
    EXPECT_EQ(v.flags, FLAG_SHADE);
    if (v.tex_slot == 1) {
      ++tops;
      EXPECT_EQ(v.normal[1], 1.0f) << "only the top face samples the top cell";
    }
  }
  EXPECT_EQ(tops, 4u);
}

TEST(PaletteMeshing, ItemsTakeTheirCellsWithinTheBudget) {
  OneBlock provider;
  const block_textures::Cell red = block_textures::solid_cell({255, 0, 0}), green = block_textures::solid_cell({0, 255, 0});
  const block_textures::Cell missing = block_textures::missing_cell(), blue = block_textures::solid_cell({0, 0, 255});
  struct Case {
    const char* what;
    std::vector<PaletteItem> items;
    uint32_t budget;
    std::vector<PaletteEntry> entries;
    std::vector<block_textures::Cell> cells;
  };
  const Case cases[] = {
      {"air", {AirItem{}}, 256, {{0, 0}}, {missing}},
      {"solid", {SolidItem{{0, 0, 255}}}, 256, {{0, 0}}, {blue, blue}},
      {"solid past the budget", {SolidItem{{0, 0, 255}}}, 1, {{0, 0}}, {missing}},
      {"known and unknown blocks", {NamedItem{"stone"}, AirItem{}, NamedItem{"nothing"}}, 256,
       {{0, 0}, {0, 0}, {0, 2}}, {red, green, missing, missing}},
      {"the second block past the budget", {NamedItem{"stone"}, NamedItem{"stone"}}, 3, {{0, 0}, {0, 0}}, {red, green}},
      {"zero budget", {NamedItem{"stone"}}, 0, {{0, 0}}, {missing}},
  };
  for (const Case& c : cases) {
    const PaletteMesh m = build(c.items, provider, c.budget);
    EXPECT_EQ(m.entries, c.entries) << c.what;
    EXPECT_EQ(m.cells, c.cells) << c.what;
    EXPECT_EQ(m.ranges.size(), 1u) << c.what;
  }
}

TEST(PaletteMeshing, AppendShiftsIndicesAndRangesAndGivesOffsets) {
  OneBlock provider;
  PaletteMesh joined = build(std::vector<PaletteItem>{NamedItem{"stone"}}, provider, 256);
  const PaletteMesh second = build(std::vector<PaletteItem>{SolidItem{{1, 2, 3}}, NamedItem{"stone"}}, provider, 256);
  const PaletteOffsets o = append(joined, second);
  EXPECT_EQ(o, (PaletteOffsets{2, 1}));
  EXPECT_EQ(joined.vertices.size(), 48u);
  EXPECT_EQ(joined.indices[36], second.indices[0] + 24);
  EXPECT_EQ(joined.ranges[1], std::pair(36u, 72u));
  EXPECT_EQ(joined.cells.size(), 6u);
  EXPECT_EQ(joined.entries.size(), 1u) << "entries are the caller's to shift";
}

TEST(PaletteMeshing, SchematicItemsFollowTheAirMask) {
  core::Schematic s;
  s.palette = {"minecraft:air", "stone", "dirt"};
  s.air_mask = {true, false};  // "dirt" lies past the mask
  const std::vector<PaletteItem> items = schematic_items(s);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_TRUE(std::holds_alternative<AirItem>(items[0]));
  EXPECT_EQ(std::get<NamedItem>(items[1]).name, "stone");
  EXPECT_TRUE(std::holds_alternative<AirItem>(items[2]));
}

}  // namespace
}  // namespace quarrend::render::block_model_mesh
