#include "app/panels/layers_editors/editor_keys.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/kit/block_widgets/block_keys.hpp"

namespace quarrend::app::layers_editors {
namespace {

constexpr uint64_t P = 0x100000001b3ULL;

// FNV-1a over a byte string, written out independently of the code under test.
uint64_t fnv(const std::vector<uint8_t>& bytes) {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (uint8_t b : bytes) h = (h ^ b) * P;
  return h;
}
void put(std::vector<uint8_t>& out, const std::string& s) { out.insert(out.end(), s.begin(), s.end()); }
void put_f32(std::vector<uint8_t>& out, float v) {
  const uint32_t bits = std::bit_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

core::Material two_block_material() {
  core::Material m = core::Material::solid("Stone", {1, 2, 3}, "minecraft:stone");
  m.blocks.push_back({"minecraft:andesite", 0.5f, {}});
  m.distribution = core::Simplex{0.25f};
  m.smooth = true;
  m.smooth_blocks = {"minecraft:snow", ""};
  m.smooth_prop = "layers";
  m.smooth_steps = 8;
  return m;
}

TEST(EditorKeys, MaterialKeyIsTheDocumentedChainOnAFixedRecord) {
  const core::Material m = two_block_material();
  std::vector<uint8_t> a{1};  // simplex
  put_f32(a, 0.25f);
  put(a, "minecraft:stone");
  a.push_back(0);
  put_f32(a, 1.0f);
  put(a, "minecraft:andesite");
  a.push_back(0);
  put_f32(a, 0.5f);
  std::vector<uint8_t> b{1, 8};
  put(b, "layers");
  put(b, "minecraft:snow");
  b.push_back(0);
  b.push_back(0);  // the empty second smooth block
  const uint64_t h1 = fnv(a);
  const uint64_t h2 = fnv(b);
  for (uint64_t u : {uint64_t{0}, uint64_t{7}, kLibraryIndex}) {
    const uint64_t expected = ((h1 ^ ((fnv({161}) ^ u) * P)) * P ^ h2) * P;
    EXPECT_EQ(material_editor_key(m, u), expected) << u;
  }
}

TEST(EditorKeys, CoverResourceAndFeatureKeysAreTheDocumentedChains) {
  core::GroundCover c;
  c.blocks = {{"minecraft:grass", 1.0f, {}}};
  c.offset = -2;
  c.thickness = 3;
  c.placement = 1.5f;  // counts as 1.0
  const uint64_t cc = block_widgets::cover_cache_key(c.blocks, c.distribution, c.offset, c.thickness);
  EXPECT_EQ(cover_editor_key(c, 4), ((cc ^ ((fnv({192}) ^ 4) * P)) * P ^ std::bit_cast<uint32_t>(1.0f)) * P);

  std::vector<core::ResourceBlock> ores{core::ResourceBlock::make("minecraft:iron_ore")};
  const ResourceView view{-64, 320, 100, size_t{0}, true};
  uint64_t k = block_widgets::resource_cache_key(ores);
  k = (k ^ ((fnv({78}) ^ kLibraryIndex) * P)) * P;
  for (uint64_t v : {static_cast<uint64_t>(int64_t{-64}), uint64_t{320}, uint64_t{100}, uint64_t{1}, uint64_t{1}}) {
    k = (k ^ v) * P;
  }
  EXPECT_EQ(resource_editor_key(ores, kLibraryIndex, view), k);

  core::FeatureLayer f;
  f.batches.resize(2);
  uint64_t fk = block_widgets::feature_cache_key(f);
  fk = (fk ^ ((fnv({254}) ^ 2) * P)) * P;
  for (uint64_t v : {static_cast<uint64_t>(int64_t{-64}), uint64_t{320}, uint64_t{0}}) fk = (fk ^ v) * P;
  EXPECT_EQ(feature_editor_key(f, 2, -64, 320, std::nullopt), fk);
}

TEST(EditorKeys, NameAndColourKeepTheKeyWhatTheSceneIsBuiltFromChangesIt) {
  struct Case {
    const char* edit;
    std::function<void(core::Material&)> apply;
    bool rebuilds;
  };
  const std::vector<Case> cases = {
      {"name", [](core::Material& m) { m.name = "Other"; }, false},
      {"colour", [](core::Material& m) { m.color = {9, 9, 9}; }, false},
      {"block properties", [](core::Material& m) { m.blocks[0].properties.push_back({}); }, false},
      {"block id", [](core::Material& m) { m.blocks[0].block = "minecraft:granite"; }, true},
      {"weight", [](core::Material& m) { m.blocks[1].weight = 0.75f; }, true},
      {"block removed", [](core::Material& m) { m.blocks.pop_back(); }, true},
      {"distribution", [](core::Material& m) { m.distribution = core::Layered{}; }, true},
      {"simplex scale", [](core::Material& m) { m.distribution = core::Simplex{0.5f}; }, true},
      {"smooth off", [](core::Material& m) { m.smooth = false; }, true},
      {"steps", [](core::Material& m) { m.smooth_steps = 4; }, true},
      {"property", [](core::Material& m) { m.smooth_prop = "height"; }, true},
      {"smooth block", [](core::Material& m) { m.smooth_blocks[1] = "minecraft:stone_slab"; }, true},
  };
  const core::Material base = two_block_material();
  for (const Case& c : cases) {
    core::Material m = base;
    c.apply(m);
    EXPECT_EQ(material_editor_key(m, 0) != material_editor_key(base, 0), c.rebuilds) << c.edit;
  }
  EXPECT_NE(material_editor_key(base, 0), material_editor_key(base, 1)) << "another layer, another scene";
}

TEST(EditorKeys, CoverPlacementCountsClamped) {
  core::GroundCover c;
  c.blocks = {{"minecraft:grass", 1.0f, {}}};
  core::GroundCover over = c;
  over.placement = 1.5f;
  c.placement = 1.0f;
  EXPECT_EQ(cover_editor_key(over, 0), cover_editor_key(c, 0));
  core::GroundCover renamed = c;
  renamed.name = "x";
  renamed.tall = true;
  EXPECT_EQ(cover_editor_key(renamed, 0), cover_editor_key(c, 0));
  core::GroundCover half = c;
  half.placement = 0.5f;
  EXPECT_NE(cover_editor_key(half, 0), cover_editor_key(c, 0));
}

TEST(EditorKeys, EveryResourceViewInputRebuildsTheScene) {
  const std::vector<core::ResourceBlock> ores{core::ResourceBlock::make("minecraft:iron_ore")};
  const ResourceView base{-64, 320, 100, std::nullopt, false};
  const uint64_t k = resource_editor_key(ores, 0, base);
  std::vector<ResourceView> changed(5, base);
  changed[0].min_height = -63;
  changed[1].max_height = 319;
  changed[2].top = 101;
  changed[3].hovered = 0;
  changed[4].biome_specific = true;
  for (size_t i = 0; i < changed.size(); ++i) EXPECT_NE(resource_editor_key(ores, 0, changed[i]), k) << i;
}

TEST(EditorKeys, ResourcePreviewTop) {
  struct Case {
    int16_t highest;
    bool hide;
    int16_t top;
  };
  for (const Case& c : {Case{100, false, 320}, Case{100, true, 100}, Case{-64, true, -63}, Case{-100, true, -63},
                        Case{400, true, 320}, Case{320, true, 320}}) {
    EXPECT_EQ(resource_preview_top(-64, 320, c.highest, c.hide), c.top) << c.highest << " " << c.hide;
  }
  EXPECT_EQ(resource_preview_top(5, 5, 0, true), 5) << "a one-level range keeps its top";
}

TEST(EditorKeys, HiddenEntries) {
  std::vector<core::ResourceBlock> ores(3, core::ResourceBlock::make("minecraft:iron_ore"));
  ores[1].biome = "minecraft:desert";
  EXPECT_EQ(resource_hidden(ores, std::nullopt, false), (std::vector<bool>{false, true, false}));
  EXPECT_EQ(resource_hidden(ores, std::nullopt, true), (std::vector<bool>{false, false, false}));
  EXPECT_EQ(resource_hidden(ores, size_t{1}, false), (std::vector<bool>{true, false, true}));
  EXPECT_EQ(feature_hidden(3, std::nullopt), (std::vector<bool>{false, false, false}));
  EXPECT_EQ(feature_hidden(3, size_t{2}), (std::vector<bool>{true, true, false}));
}

TEST(EditorKeys, Identities) {
  EXPECT_EQ(material_identity(edit_target::Project{3}), ActiveLayer(active::Material{3}));
  EXPECT_EQ(material_identity(edit_target::Library{}), ActiveLayer(active::Material{kLibraryIndex}));
  EXPECT_EQ(stack_identity(core::LayerKind::Resource, edit_target::Project{3}),
            ActiveLayer(active::Stack{core::LayerKind::Resource, 4}));
  EXPECT_EQ(stack_identity(core::LayerKind::GroundCover, edit_target::Library{}),
            ActiveLayer(active::Stack{core::LayerKind::GroundCover, 0}));
}

}  // namespace
}  // namespace quarrend::app::layers_editors
