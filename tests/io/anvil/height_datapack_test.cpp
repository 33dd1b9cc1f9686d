/*
 * Exports the world-height datapack into a temporary folder and compares it with complete expected
 * texts. Each row of a case table gives a target version, a lowest y and a height; the same
 * numbers go to the writer and into a template, and the bytes must match. Two further tests put a
 * plain file where a folder is needed, so that writing breaks off at the first or the second file,
 * and check the error and what is left on disk.
 */
#include "io/anvil/height_datapack.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/codec/json_parser.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::io::anvil {

using core::worldgen::TargetVersion;

namespace {

constexpr const char* kPackPath = "datapacks/quarrend/pack.mcmeta";
constexpr const char* kOverworldPath = "datapacks/quarrend/data/minecraft/dimension_type/overworld.json";

// The expected texts, byte for byte; {F}, {H} and {M} stand for the pack format, the number of
// block layers and the lowest y.
constexpr const char* kPackText = R"({
  "pack": {
    "pack_format": {F},
    "min_format": {F},
    "max_format": 9999,
    "supported_formats": {
      "min_inclusive": {F},
      "max_inclusive": 9999,
      "min_format": {F},
      "max_format": 9999
    },
    "description": "Quarrend world height"
  }
}
)";

// Layout for the 1.19 and 1.20.5 rows. {H} occurs twice, because height and logical_height carry
// the same number.
constexpr const char* kLegacyOverworld = R"({
  "ambient_light": 0.0,
  "bed_works": true,
  "coordinate_scale": 1.0,
  "effects": "minecraft:overworld",
  "has_ceiling": false,
  "has_raids": true,
  "has_skylight": true,
  "height": {H},
  "infiniburn": "#minecraft:infiniburn_overworld",
  "logical_height": {H},
  "min_y": {M},
  "monster_spawn_block_light_limit": 0,
  "monster_spawn_light_level": {
    "type": "minecraft:uniform",
    "value": {
      "min_inclusive": 0,
      "max_inclusive": 7
    }
  },
  "natural": true,
  "piglin_safe": false,
  "respawn_anchor_works": false,
  "ultrawarm": false
}
)";

// Layout for the 26.1 rows: the bed, anchor and piglin rules sit under attributes, and the bounds
// of the spawn light level stand beside its type instead of inside a value object.
constexpr const char* kAttributeOverworld = R"({
  "ambient_light": 0.0,
  "attributes": {
    "minecraft:audio/ambient_sounds": {
      "mood": {
        "block_search_extent": 8,
        "offset": 2.0,
        "sound": "minecraft:ambient.cave",
        "tick_delay": 6000
      }
    },
    "minecraft:audio/background_music": {
      "creative": {
        "max_delay": 24000,
        "min_delay": 12000,
        "sound": "minecraft:music.creative"
      },
      "default": {
        "max_delay": 24000,
        "min_delay": 12000,
        "sound": "minecraft:music.game"
      }
    },
    "minecraft:gameplay/bed_rule": {
      "can_set_spawn": "always",
      "can_sleep": "when_dark",
      "error_message": {
        "translate": "block.minecraft.bed.no_sleep"
      }
    },
    "minecraft:gameplay/nether_portal_spawns_piglin": true,
    "minecraft:gameplay/respawn_anchor_works": false,
    "minecraft:visual/ambient_light_color": "#0a0a0a",
    "minecraft:visual/cloud_color": "#ccffffff",
    "minecraft:visual/cloud_height": 192.33,
    "minecraft:visual/fog_color": "#c0d8ff",
    "minecraft:visual/sky_color": "#78a7ff"
  },
  "coordinate_scale": 1.0,
  "default_clock": "minecraft:overworld",
  "has_ceiling": false,
  "has_ender_dragon_fight": false,
  "has_skylight": true,
  "height": {H},
  "infiniburn": "#minecraft:infiniburn_overworld",
  "logical_height": {H},
  "min_y": {M},
  "monster_spawn_block_light_limit": 0,
  "monster_spawn_light_level": {
    "type": "minecraft:uniform",
    "max_inclusive": 7,
    "min_inclusive": 0
  },
  "timelines": "#minecraft:in_overworld"
}
)";

// The search resumes behind the inserted value, so a value that contains the key is not expanded
// again. The key must not be empty, since an empty match would be found without end.
std::string fill_in(std::string text, const std::string& key, const std::string& value) {
  for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size())) {
    text.replace(at, key.size(), value);
  }
  return text;
}

struct Case {
  TargetVersion target;
  int32_t bottom;
  int32_t height;
  const char* pack_format;
  const char* overworld;  // the layout the family uses
};

// Ordinary ranges are paired with extreme ones: 4064 layers from -2032 reach up to y 2032, and the
// smallest height, 16, is tried at 0 and at 2016, where it ends at the same 2032.
const Case kCases[] = {
    {TargetVersion::V1_19, -64, 384, "15", kLegacyOverworld},
    {TargetVersion::V1_19, -2032, 4064, "15", kLegacyOverworld},
    {TargetVersion::V1_20_5, -128, 512, "41", kLegacyOverworld},
    {TargetVersion::V1_20_5, 0, 16, "41", kLegacyOverworld},
    {TargetVersion::V26_1, -128, 512, "101", kAttributeOverworld},
    {TargetVersion::V26_1, 2016, 16, "101", kAttributeOverworld},
};

TEST(HeightDatapack, WritesBothFilesByteForByteForEachFamilyAndRange) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.target.version_name()) + " " + std::to_string(c.bottom) + "/" +
                 std::to_string(c.height));
    // A fresh folder per row keeps the output of earlier rows out of the file count at the end of
    // the loop.
    test::TempDir dir;
    const ExportSink sink(dir.path() / "world");
    ASSERT_TRUE(write_height_datapack(sink, c.target, c.bottom, c.height).has_value());

    const std::string pack = test::read_file(sink.path_of(kPackPath));
    const std::string overworld = test::read_file(sink.path_of(kOverworldPath));
    EXPECT_EQ(pack, fill_in(kPackText, "{F}", c.pack_format));
    // For -128/512 this gives height and logical_height 512 and min_y -128.
    EXPECT_EQ(overworld,
              fill_in(fill_in(c.overworld, "{H}", std::to_string(c.height)), "{M}", std::to_string(c.bottom)));
    // Equal bytes alone would also pass if the template itself were broken JSON, so the output is
    // parsed as well.
    EXPECT_TRUE(core::json::parse(pack).has_value());
    EXPECT_TRUE(core::json::parse(overworld).has_value());
    // The pack holds exactly these two files.
    size_t files = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path() / "world")) {
      files += e.is_regular_file() ? 1 : 0;
    }
    EXPECT_EQ(files, 2u);
  }
}

TEST(HeightDatapack, FailingPackFileStopsBeforeTheOverworldFile) {
  test::TempDir dir;
  // A plain file named datapacks makes it impossible to create the folders below it, so the first
  // write fails.
  test::write_file(dir / "datapacks", "a file where the folder should be");
  const ExportSink sink(dir.path());
  const Status st = write_height_datapack(sink, TargetVersion::V1_20_5, -128, 512);
  ASSERT_FALSE(st.has_value());
  EXPECT_FALSE(std::filesystem::exists(dir / "datapacks/quarrend"));
}

TEST(HeightDatapack, FailingOverworldFileKeepsThePackFileAndReportsTheError) {
  test::TempDir dir;
  std::filesystem::create_directories(dir / "datapacks/quarrend");
  // Only the data folder is blocked here; pack.mcmeta lies beside it and can still be written.
  test::write_file(dir / "datapacks/quarrend/data", "in the way");
  const ExportSink sink(dir.path());
  const Status st = write_height_datapack(sink, TargetVersion::V26_1, -64, 384);
  ASSERT_FALSE(st.has_value());
  // The failed second write does not roll back the first: the pack file stays, with its full
  // content.
  EXPECT_EQ(test::read_file(sink.path_of(kPackPath)), fill_in(kPackText, "{F}", "101"));
}

}  // namespace
}  // namespace quarrend::io::anvil
