#include "render/block_model_mesh.hpp"

#include <gtest/gtest.h>

#include <map>

#include "io/block_sources/block_sources.hpp"
#include "support/temp_dir.hpp"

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


// Knows blocks with records: "grass" and "fern" share the shape key "cross" (one "#cross"
// texture), "lost" names a shape key that no document holds, "stone" has no shape. Face cells are
// solid cells whose red names the block, side cells red 100, top cells red 200.
class Shaped final : public BlockProvider {
 public:
  Shaped() {
    core::block_model::Element plane;
    plane.from = {8, 0, 0};
    plane.to = {8, 16, 16};
    plane.faces["east"].texture = "#cross";
    plane.faces["east"].tintindex = 0;
    plane.faces["west"].texture = "#cross";
    shapes_["cross"] = core::block_model::bake(std::span(&plane, 1));
    for (const char* b : {"grass", "fern"}) {
      records_[b].texture = b;
      records_[b].shape = "cross";
      records_[b].tex["#cross"] = b;
    }
    records_["lost"].texture = "lost";
    records_["lost"].shape = "gone";
    records_["stone"].texture = "stone";
  }
  const BlockTextureEntry* entry(std::string_view b) override {
    ++entries;
    const auto it = records_.find(std::string(b));
    return it == records_.end() ? nullptr : &it->second;
  }
  const core::block_model::Shape* shape_for(std::string_view b) override {
    ++shape_calls;
    const BlockTextureEntry* e = entry(b);
    if (!e || !e->shape) return nullptr;
    const auto it = shapes_.find(*e->shape);
    return it == shapes_.end() ? nullptr : &it->second;
  }
  std::optional<block_textures::Cell> cell_for_face(std::string_view b, std::string_view ref) override {
    if (!records_.contains(std::string(b)) || ref != "#cross") return std::nullopt;
    return block_textures::solid_cell({static_cast<uint8_t>(b.size()), 1, 1});
  }
  std::optional<block_textures::Cell> cell_for_block(std::string_view b) override {
    return records_.contains(std::string(b)) ? std::optional(block_textures::solid_cell({100, 0, 0})) : std::nullopt;
  }
  std::optional<block_textures::Cell> cell_for_top(std::string_view b) override {
    return records_.contains(std::string(b)) ? std::optional(block_textures::solid_cell({200, 0, 0})) : std::nullopt;
  }
  int entries = 0;
  int shape_calls = 0;

 private:
  std::map<std::string, BlockTextureEntry> records_;
  std::map<std::string, core::block_model::Shape> shapes_;
};

TEST(PaletteMeshing, BlocksSharingAShapeKeyShareOneRangeWithTheirOwnCells) {
  Shaped provider;
  const std::vector<PaletteItem> items{NamedItem{"grass"}, NamedItem{"fern"}, NamedItem{"lost"}, NamedItem{"stone"},
                                       NamedItem{"nothing"}};
  const PaletteMesh m = build(items, provider, 256);
  ASSERT_EQ(m.ranges.size(), 2u) << "the cube and the cross, once";
  EXPECT_EQ(provider.shape_calls, 2) << "grass once (fern shares its key), lost once";
  EXPECT_EQ(m.ranges[1], std::pair(36u, 48u)) << "two quads";
  EXPECT_EQ(m.entries, (std::vector<PaletteEntry>{{1, 0}, {1, 1}, {0, 2}, {0, 4}, {0, 6}}));
  const block_textures::Cell side = block_textures::solid_cell({100, 0, 0}), top = block_textures::solid_cell({200, 0, 0});
  const block_textures::Cell missing = block_textures::missing_cell();
  EXPECT_EQ(m.cells, (std::vector<block_textures::Cell>{block_textures::solid_cell({5, 1, 1}), block_textures::solid_cell({4, 1, 1}),
                                                        side, top, side, top, missing, missing}));
  // The cross's vertices: its east quad tinted, both shaded, one texture slot.
  for (uint32_t i = 24; i < 28; ++i) EXPECT_EQ(m.vertices[i].flags, FLAG_TINT | FLAG_SHADE);
  for (uint32_t i = 28; i < 32; ++i) EXPECT_EQ(m.vertices[i].flags, FLAG_SHADE);
  for (uint32_t i = 24; i < 32; ++i) EXPECT_EQ(m.vertices[i].tex_slot, 0u);
}

TEST(PaletteMeshing, AShapeWithoutRoomForItsCellsFallsBackToTheCube) {
  Shaped provider;
  const PaletteMesh m = build(std::vector<PaletteItem>{SolidItem{{1, 1, 1}}, NamedItem{"grass"}}, provider, 3);
  EXPECT_EQ(m.entries, (std::vector<PaletteEntry>{{0, 0}, {1, 2}}));
  const PaletteMesh full = build(std::vector<PaletteItem>{SolidItem{{1, 1, 1}}, NamedItem{"grass"}}, provider, 2);
  EXPECT_EQ(full.entries, (std::vector<PaletteEntry>{{0, 0}, {0, 0}})) << "no room at all";
  EXPECT_EQ(full.cells.size(), 2u);
}

TEST(PaletteMeshing, SlabsAreBoxesOfTheirFractionSharedPerFraction) {
  Shaped provider;
  struct Case {
    uint8_t num, den;
    float height;
  };
  for (const Case c : {Case{1, 2, 0.5f}, Case{0, 0, 1.0f}, Case{1, 1, 1.0f}, Case{1, 32, 0.0625f}, Case{3, 1, 1.0f}}) {
    const core::block_model::Shape box = truncated_cube(c.num, c.den);
    ASSERT_EQ(box.quads.size(), 6u);
    EXPECT_EQ(box.textures, (std::vector<std::string>{"#side", "#top"}));
    float top = 0;
    for (const auto& q : box.quads) {
      for (const auto& p : q.positions) top = std::max(top, p[1]);
    }
    EXPECT_FLOAT_EQ(top, c.height) << int(c.num) << "/" << int(c.den);
  }
  const std::vector<PaletteItem> items{SlabItem{"stone", 1, 2}, SlabItem{"grass", 1, 2}, SlabItem{"nothing", 1, 4}};
  const PaletteMesh m = build(items, provider, 256);
  ASSERT_EQ(m.ranges.size(), 3u);
  EXPECT_EQ(m.entries, (std::vector<PaletteEntry>{{1, 0}, {1, 2}, {2, 4}}));
  EXPECT_EQ(m.cells.size(), 6u);
  EXPECT_EQ(m.cells[4], block_textures::missing_cell());
  EXPECT_EQ(m.vertices[24 + 16].pos[1], 0.5f) << "the slab's top quad";
  EXPECT_EQ(m.vertices[24 + 16].tex_slot, 1u);
}

TEST(PaletteMeshing, PushShapeRegistersEachShapeAsARange) {
  PaletteMesh m;
  EXPECT_EQ(push_shape(m, truncated_cube(1, 1).quads), 0u);
  EXPECT_EQ(push_shape(m, {}), 1u);
  EXPECT_EQ(m.ranges, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 36}, {36, 36}})) << "an empty shape, an empty range";
}

TEST(PaletteMeshing, BuiltInFencesShareTheirShapeAndPlantsTakeOneCell) {
  test::TempDir dir;
  test::ScopedEnv xdg("XDG_DATA_HOME", dir.path().string());
  io::block_sources::set_stack({});
  DiskBlockProvider provider;
  const std::vector<PaletteItem> items{NamedItem{"minecraft:oak_fence"}, NamedItem{"minecraft:acacia_fence"},
                                       NamedItem{"minecraft:short_grass"}, NamedItem{"minecraft:stone"},
                                       SlabItem{"minecraft:oak_planks", 1, 2}};
  const PaletteMesh m = build(items, provider, 256);
  ASSERT_EQ(m.entries.size(), 5u);
  EXPECT_EQ(m.entries[0].range, m.entries[1].range);
  EXPECT_NE(m.entries[0].range, 0u);
  EXPECT_NE(m.entries[2].range, 0u) << "the plant's cross";
  EXPECT_EQ(m.entries[3].base_layer - m.entries[2].base_layer, 1u) << "one #cross cell";
  for (size_t i = 0; i < m.cells.size(); ++i) EXPECT_NE(m.cells[i], block_textures::missing_cell()) << "cell " << i;
}

}  // namespace
}  // namespace quarrend::render::block_model_mesh
