#include "app/kit/block_widgets/block_keys.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "core/layers/materials.hpp"

namespace quarrend::app::block_widgets {
namespace {

// A plain FNV-1a over a byte list, to check the keys' byte layout against.
uint64_t fnv(const std::vector<uint8_t>& bytes) {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (uint8_t b : bytes) {
    h ^= b;
    h *= 0x100000001b3ULL;
  }
  return h;
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put_text(std::vector<uint8_t>& out, std::string_view s) { out.insert(out.end(), s.begin(), s.end()); }

TEST(PickCoverBlock, PrefersSnowThenLayerLayersSlabAndIgnoresBlockStates) {
  const std::vector<std::string> slabs = {"minecraft:stone_slab"};
  const std::vector<std::string> stated = {"minecraft:stone_slab[type=bottom]"};
  const std::vector<std::string> all = {"minecraft:stone_slab", "minecraft:stone_layers", "minecraft:stone_layer"};
  const std::vector<std::string> layers_and_slab = {"minecraft:stone_slab", "minecraft:stone_layers"};
  const std::vector<std::string> none;
  struct Case {
    const char* id;
    const std::vector<std::string>* known;
    const char* cover;
  };
  for (const Case& c : {Case{"minecraft:snow_block", &none, "minecraft:snow"},
                        Case{"minecraft:snow_block[snowy=true]", &all, "minecraft:snow"},
                        Case{"minecraft:stone", &slabs, "minecraft:stone_slab"},
                        Case{"minecraft:stone[x=1]", &slabs, "minecraft:stone_slab"},
                        Case{"minecraft:stone", &stated, "minecraft:stone_slab"},
                        Case{"minecraft:stone", &all, "minecraft:stone_layer"},
                        Case{"minecraft:stone", &layers_and_slab, "minecraft:stone_layers"},
                        Case{"minecraft:dirt[a=b]", &none, "minecraft:dirt"},
                        Case{"minecraft:dirt", &slabs, "minecraft:dirt"}}) {
    EXPECT_EQ(pick_cover_block(c.id, *c.known), c.cover) << c.id;
  }
}

TEST(CacheKeys, EmptyListsGiveTheOffsetBasis) {
  EXPECT_EQ(feature_cache_key(core::FeatureLayer{}), 0xcbf29ce484222325ULL);
  EXPECT_EQ(resource_cache_key({}), 0xcbf29ce484222325ULL);
}

TEST(CacheKeys, FollowTheirByteLayouts) {
  // Cover: 2, the tag, the simplex scale, offset and thickness widened to 32 bits, then each block.
  const std::vector<core::BlockMix> blocks = {{"a:b", 0.5f, {}}};
  std::vector<uint8_t> cover = {2, 1};
  put32(cover, std::bit_cast<uint32_t>(0.25f));
  put32(cover, static_cast<uint32_t>(-3));
  put32(cover, 2);
  put_text(cover, "a:b");
  cover.push_back(0);
  put32(cover, std::bit_cast<uint32_t>(0.5f));
  EXPECT_EQ(cover_cache_key(blocks, core::Simplex{0.25f}, -3, 2), fnv(cover));

  core::FeatureLayer layer;
  core::FeatureBatch b;
  b.kind = core::CheeseCave{0.5f, 0.125f};
  b.seed = 7;
  b.min_y = -60;
  b.max_y = 64;
  b.seal_surface = true;
  b.color = {1, 2, 3};
  layer.batches = {b};
  std::vector<uint8_t> feature = {1};
  put32(feature, std::bit_cast<uint32_t>(0.5f));
  put32(feature, std::bit_cast<uint32_t>(0.125f));
  put32(feature, 7);
  put32(feature, static_cast<uint32_t>(-60));
  put32(feature, 64);
  feature.insert(feature.end(), {1, 1, 2, 3, 0xff});
  EXPECT_EQ(feature_cache_key(layer), fnv(feature));

  core::ResourceBlock r;
  r.block = "x:ore";
  r.deepslate_block = "x:deep";
  r.veins_per_chunk = 8.0f;
  r.vein_size = 4.0f;
  r.altitude_profile = {{-2, 1.0f}};
  std::vector<uint8_t> resource;
  put_text(resource, "x:ore");
  resource.push_back(0);
  put_text(resource, "x:deep");
  resource.push_back(0);
  put32(resource, std::bit_cast<uint32_t>(8.0f));
  put32(resource, std::bit_cast<uint32_t>(4.0f));
  resource.insert(resource.end(), {0xfe, 0xff});  // y as two bytes
  put32(resource, std::bit_cast<uint32_t>(1.0f));
  resource.push_back(0xff);
  EXPECT_EQ(resource_cache_key(std::vector<core::ResourceBlock>{r}), fnv(resource));
}

TEST(CacheKeys, CoverKeyIsBlindToPropertiesNameAndColourButNotToOrder) {
  core::GroundCover a;
  a.name = "Grass";
  a.color = {1, 2, 3};
  a.blocks = {{"minecraft:grass", 1.0f, {}}, {"minecraft:poppy", 2.0f, {}}};
  core::GroundCover b = a;
  b.name = "Other";
  b.color = {9, 9, 9};
  b.blocks[0].properties = {core::BlockProperty{"snowy", core::PropType::Boolean, false, false, "true", 0, 0}};
  const auto key = [](const core::GroundCover& c) {
    return cover_cache_key(c.blocks, c.distribution, c.offset, c.thickness);
  };
  EXPECT_EQ(key(a), key(b));
  core::GroundCover swapped = a;
  std::swap(swapped.blocks[0], swapped.blocks[1]);
  EXPECT_NE(key(a), key(swapped));
  core::GroundCover thicker = a;
  thicker.thickness = 2;
  EXPECT_NE(key(a), key(thicker));
}

TEST(CacheKeys, ResourceKeyIsBlindToBiomeAndAirExposure) {
  std::vector<core::ResourceBlock> a = {core::ResourceBlock::make("minecraft:iron_ore")};
  std::vector<core::ResourceBlock> b = a;
  b[0].biome = "minecraft:desert";
  b[0].air_exposure_removal = 0.5f;
  b[0].properties = {core::BlockProperty{"lit", core::PropType::Boolean, false, false, "true", 0, 0}};
  EXPECT_EQ(resource_cache_key(a), resource_cache_key(b));
  b[0].altitude_profile[1].prob = 0.5f;
  EXPECT_NE(resource_cache_key(a), resource_cache_key(b));
}

TEST(CacheKeys, FeatureKeyFollowsEveryBatchField) {
  core::FeatureLayer base = core::FeatureLayer::make("Caves", {1, 2, 3}, 5);
  const uint64_t key = feature_cache_key(base);
  core::FeatureLayer renamed = base;
  renamed.name = "Other";
  renamed.color = {7, 7, 7};
  EXPECT_EQ(feature_cache_key(renamed), key) << "the layer's own name and colour are not part of it";
  std::vector<core::FeatureLayer> changed(5, base);
  changed[0].batches[0].seed = 6;
  changed[1].batches[0].max_y = 65;
  changed[2].batches[0].seal_surface = !base.batches[0].seal_surface;
  changed[3].batches[0].color[1] ^= 1;
  changed[4].batches[0].kind = core::CheeseCave{0.42f, 0.0125f};
  for (const core::FeatureLayer& c : changed) EXPECT_NE(feature_cache_key(c), key);
}

}  // namespace
}  // namespace quarrend::app::block_widgets
