#include "io/block_sources/block_sources.hpp"

#include <gtest/gtest.h>

#include "core/platform/file.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::io::block_sources {
namespace {

TEST(BlockSources, SlugsKeepLettersAndDigits) {
  const std::pair<const char*, const char*> cases[] = {
      {"Create Mod.jar", "create-mod-jar"}, {"--A__b--", "a-b"},   {"", "unnamed"}, {"!!!", "unnamed"},
      {"x", "x"},                           {"Ünïcode 1.2", "n-code-1-2"}, {"ABC123", "abc123"}, {"a.jar.jar", "a-jar-jar"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(slug(in), out) << in;
}

TEST(BlockSources, ManifestsArePrettyJsonWithKindThenName) {
  EXPECT_EQ(manifest_json({SourceKind::ResourcePack, "Soft \"32\""}),
            "{\n  \"kind\": \"resource_pack\",\n  \"name\": \"Soft \\\"32\\\"\"\n}");
  EXPECT_EQ(kind_name(SourceKind::Vanilla), "vanilla");
  EXPECT_EQ(kind_name(SourceKind::Jar), "jar");
}

TEST(BlockSources, UpsertPutsNewSourcesOnTopAndKeepsKnownOnesWhereTheyAre) {
  test::TempDir data;
  test::ScopedEnv xdg("XDG_DATA_HOME", data.path().string());
  set_stack({{"vanilla", true}, {"jar-b", false}, {"pack-c", true}});
  EXPECT_EQ(stack(), (std::vector<core::SourceRef>{{"jar-b", false}, {"pack-c", true}})) << "vanilla is never stacked";
  const uint64_t before = GENERATION.load();
  upsert_source("jar-a", {SourceKind::Jar, "A"});
  upsert_source("jar-b", {SourceKind::Jar, "B again"});
  EXPECT_EQ(GENERATION.load(), before + 2);
  EXPECT_EQ(stack(), (std::vector<core::SourceRef>{{"jar-a", true}, {"jar-b", false}, {"pack-c", true}}));
  auto manifest = core::read_whole_file(data.path() / "Quarrend" / "sources" / "jar-b" / "manifest.json", 4096);
  ASSERT_TRUE(manifest.has_value());
  EXPECT_EQ(std::string(manifest->begin(), manifest->end()), manifest_json({SourceKind::Jar, "B again"}));
  set_stack({});
}

TEST(BlockSources, TheStandInImportersFailClearlyAndWriteNothing) {
  Progress progress;
  auto ids = jar::extract_block_ids("/m/mod.jar");
  ASSERT_FALSE(ids.has_value());
  EXPECT_EQ(ids.error().to_string(), "mod.jar: reading block ids from jar archives is not supported in this version");
  EXPECT_FALSE(jar::import_jar_blocks("/m/mod.jar", "jar-mod-jar", {}, progress).has_value());
  EXPECT_FALSE(resource_pack::import_pack_zip("/m/p.zip", "pack-p-zip", progress).has_value());
  EXPECT_FALSE(resource_pack::zip_pack_name("/m/p.zip").has_value());
}

}  // namespace
}  // namespace quarrend::io::block_sources
