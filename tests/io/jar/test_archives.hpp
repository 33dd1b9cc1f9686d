// The jar the import tests, the fuzz seeds and the benchmark share: plain, tinted, shaped,
// namespaced, broken and hostile blocks, built in memory; and a resource pack of many textures.
#pragma once

#include <string>
#include <vector>

#include "zip_fixture.hpp"  // beside this file, for the tests and the seed writer alike

namespace quarrend::io::test_zip {

inline std::string blockstate(const std::string& model) { return R"({"variants":{"":{"model":")" + model + R"("}}})"; }

inline std::string cube_with_up(const std::string& textures, const std::string& up) {
  return R"({"textures":)" + textures + R"(,"elements":[{"from":[0,0,0],"to":[16,16,16],"faces":{)"
         R"("down":{"texture":"#side"},"east":{"texture":"#side"},"north":{"texture":"#side"},)"
         R"("south":{"texture":"#side"},"west":{"texture":"#side"},"up":)" + up + "}}]}";
}

inline std::string slab(const std::string& texture) {
  return R"({"textures":{"side":")" + texture +
         R"("},"elements":[{"from":[0,0,0],"to":[16,8,16],"faces":{"up":{"texture":"#side"}}}]})";
}

// The test jar: plain, tinted, shaped, namespaced and broken blocks.
inline std::vector<Entry> test_jar() {
  return {
      {"assets/minecraft/blockstates/stone.json", blockstate("block/stone")},
      {"assets/minecraft/models/block/stone.json", R"({"parent":"block/cube_all","textures":{"all":"block/stone"}})"},
      {"assets/minecraft/textures/block/stone.png", png(2, 2, 120, 120, 120)},
      {"assets/minecraft/blockstates/oak_log.json",
       R"({"variants":{"axis=y":{"model":"block/oak_log"},"axis=x":{"model":"block/oak_log_x"}}})"},
      {"assets/minecraft/models/block/oak_log_x.json", R"({"parent":"minecraft:block/cube_column","textures":{"side":"block/oak_log"}})"},
      {"assets/minecraft/textures/block/oak_log.png", png(1, 1, 100, 80, 50)},
      {"assets/minecraft/blockstates/grass_block.json", blockstate("block/grass_block")},
      {"assets/minecraft/models/block/grass_block.json",
       cube_with_up(R"({"particle":"block/dirt","side":"block/dirt","top":"block/grass_block_top"})",
                    R"({"texture":"#top","tintindex":0})")},
      {"assets/minecraft/textures/block/dirt.png", png(1, 1, 90, 60, 40)},
      {"assets/minecraft/textures/block/grass_block_top.png", png(1, 1, 200, 200, 200)},
      {"assets/minecraft/blockstates/oak_leaves.json", blockstate("block/oak_leaves")},
      {"assets/minecraft/models/block/oak_leaves.json",
       cube_with_up(R"({"side":"block/oak_leaves"})", R"({"texture":"#side","tintindex":0})")},
      {"assets/minecraft/textures/block/oak_leaves.png", png(1, 1, 100, 100, 100)},
      {"assets/minecraft/blockstates/glass.json", blockstate("block/glass")},
      {"assets/minecraft/models/block/glass.json", R"({"textures":{"all":"block/glass"}})"},
      {"assets/minecraft/textures/block/glass.png", png(2, 1, 255, 255, 255, 127)},
      {"assets/minecraft/blockstates/oak_slab.json", blockstate("block/oak_slab")},
      {"assets/minecraft/models/block/oak_slab.json", slab("block/oak_planks")},
      {"assets/minecraft/blockstates/stone_slab.json", blockstate("block/stone_slab")},
      {"assets/minecraft/models/block/stone_slab.json", slab("block/stone")},
      {"assets/minecraft/textures/block/oak_planks.png", png(1, 1, 160, 130, 80)},
      {"assets/minecraft/blockstates/broken.json", "{"},
      {"assets/minecraft/blockstates/novars.json", blockstate("block/novars")},
      {"assets/minecraft/models/block/novars.json", R"({"textures":{"a":"#b"}})"},
      {"assets/minecraft/blockstates/hostile.json", blockstate("block/hostile")},
      {"assets/minecraft/models/block/hostile.json", R"({"textures":{"particle":"x/../../..:y"}})"},
      {"assets/minecraft/blockstates/hostile_top.json", blockstate("block/hostile_top")},
      {"assets/minecraft/models/block/hostile_top.json",
       cube_with_up(R"({"side":"block/stone","top":"/abs:z"})", R"({"texture":"#top"})")},
      {"assets/minecraft/blockstates/folder.json", blockstate("block/folder")},
      {"assets/minecraft/models/block/folder.json", R"({"textures":{"all":"block/"}})"},
      {"assets/mymod/blockstates/a.json", blockstate("mymod:block/a")},
      {"assets/mymod/models/block/a.json", R"({"textures":{"all":"mymod:block/foo"}})"},
      {"assets/mymod/blockstates/b.json", blockstate("mymod:block/b")},
      {"assets/mymod/models/block/b.json", R"({"textures":{"all":"mymod:item/foo"}})"},
      {"assets/mymod/textures/block/foo.png", png(1, 1, 10, 20, 30)},
      {"assets/mymod/textures/item/foo.png", png(1, 1, 250, 0, 0)},
      {"assets/mymod/blockstates/lamp.json", blockstate("mymod:block/lamp")},
      {"assets/mymod/models/block/lamp.json", R"({"parent":"block/block","textures":{"all":"minecraft:block/granite"}})"},
  };
}

// A jar of `blocks` blocks over `models` models of one tinted cube parent, each model naming two
// of `textures` 16×16 textures (block i takes model i % models, model m textures 4m and 4m + 1, as
// far as there are textures), and the ids of its blocks in order.
struct ManyBlocksJar {
  std::vector<Entry> entries;
  std::vector<std::string> ids;
};
inline ManyBlocksJar many_blocks_jar(int blocks, int models, int textures) {
  ManyBlocksJar jar;
  jar.entries.push_back({"assets/minecraft/models/block/base.json",
                         R"({"elements":[{"from":[0,0,0],"to":[16,16,16],"faces":{"down":{"texture":"#side"},)"
                         R"("up":{"texture":"#top","tintindex":0},"north":{"texture":"#side"},"south":{"texture":"#side"},)"
                         R"("east":{"texture":"#side"},"west":{"texture":"#side"}}}]})"});
  for (int m = 0; m < models; ++m) {
    jar.entries.push_back({"assets/minecraft/models/block/m" + std::to_string(m) + ".json",
                           R"({"parent":"block/base","textures":{"particle":"#side","side":"block/t)" +
                               std::to_string(m * 4) + R"(","top":"block/t)" + std::to_string(m * 4 + 1) + R"("}})"});
  }
  for (int t = 0; t < textures; ++t) {
    jar.entries.push_back({"assets/minecraft/textures/block/t" + std::to_string(t) + ".png",
                           png(16, 16, static_cast<uint8_t>(t), 100, 50)});
  }
  for (int b = 0; b < blocks; ++b) {
    std::string name = "b";
    name += std::to_string(b);
    jar.entries.push_back({"assets/minecraft/blockstates/" + name + ".json", blockstate("block/m" + std::to_string(b % models))});
    jar.ids.push_back("minecraft:" + name);
  }
  return jar;
}

// A resource pack of `textures` block textures, every fourth in a mod's namespace, with a
// description and an item texture, which the import leaves out. The import copies a texture's
// bytes unchanged, so they are not pictures but bytes of their own, as long as textures are (100
// to 4,000), drawn from a fixed generator: a digest of the imported folder depends on the import
// alone, not on an image encoder's version.
inline std::vector<Entry> many_textures_pack(int textures) {
  std::vector<Entry> entries = {{"pack.mcmeta", R"({"pack":{"description":"Many textures"}})"},
                                {"assets/minecraft/textures/item/stick.png", "stick"}};
  uint32_t state = 12345;
  auto next = [&] { return state = state * 1664525u + 1013904223u; };
  for (int t = 0; t < textures; ++t) {
    const std::string ns = t % 4 == 3 ? "mymod" : "minecraft";
    std::string bytes(100 + next() % 3901, '\0');
    for (char& c : bytes) c = static_cast<char>(next() >> 24);
    entries.push_back({"assets/" + ns + "/textures/block/p" + std::to_string(t) + ".png", std::move(bytes)});
  }
  return entries;
}

}  // namespace quarrend::io::test_zip
