#include "io/block_sources/block_sources.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "core/platform/file.hpp"
#include "io/block_sources/storage.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::io::block_sources {
namespace {
namespace fs = std::filesystem;
using Refs = std::vector<core::SourceRef>;
using Ids = std::vector<std::string>;

struct DataFolder {
  test::TempDir dir;
  test::ScopedEnv xdg{"XDG_DATA_HOME", dir.path().string()};
  fs::path sources() const { return dir.path() / "Quarrend" / "sources"; }
  void add(std::initializer_list<const char*> ids) const {
    for (const char* id : ids) fs::create_directories(sources() / id);
  }
};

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

TEST(BlockSources, StartUpReconcilesTheSavedListWithTheFoldersOnDisk) {
  struct Case {
    const char* what;
    Refs saved;
    std::vector<const char*> folders;
    std::vector<std::string> new_on_top;  // disabled, in any order
    Refs kept;                           // below them, in this order
  };
  const Case cases[] = {
      {"nothing at all", {}, {}, {}, {}},
      {"a vanished folder is dropped", {{"a", true}, {"b", false}}, {"b"}, {}, {{"b", false}}},
      {"new folders go on top, disabled", {{"a", true}}, {"a", "c", "d"}, {"c", "d"}, {{"a", true}}},
      {"vanilla is never stacked", {{"vanilla", true}, {"a", false}, {"x", true}}, {"vanilla", "a"}, {}, {{"a", false}}},
      {"saved order and flags hold", {{"b", false}, {"a", true}}, {"a", "b"}, {}, {{"b", false}, {"a", true}}},
  };
  for (const Case& c : cases) {
    DataFolder data;
    for (const char* folder : c.folders) data.add({folder});
    const uint64_t before = GENERATION.load();
    const Refs got = init_from_options(c.saved);
    EXPECT_EQ(GENERATION.load(), before + 1) << c.what;
    EXPECT_EQ(got, stack()) << c.what;
    ASSERT_EQ(got.size(), c.new_on_top.size() + c.kept.size()) << c.what;
    Ids top;
    for (size_t i = 0; i < c.new_on_top.size(); ++i) {
      EXPECT_FALSE(got[i].enabled) << c.what << ": " << got[i].id;
      top.push_back(got[i].id);
    }
    std::sort(top.begin(), top.end());
    EXPECT_EQ(top, c.new_on_top) << c.what;
    EXPECT_EQ(Refs(got.begin() + static_cast<ptrdiff_t>(c.new_on_top.size()), got.end()), c.kept) << c.what;
  }
  set_stack({});
}

TEST(BlockSources, ActiveIdsAndNamespacesFollowTheEnabledSourcesThenVanilla) {
  DataFolder data;
  EXPECT_EQ(init_from_options({}), Refs{});
  EXPECT_EQ(active_ids(), Ids{"vanilla"});
  EXPECT_EQ(all_block_namespaces(), Ids{"minecraft"});

  ASSERT_TRUE(write_source_namespace_json("a", "alpha", as_bytes("{}")));
  ASSERT_TRUE(write_source_namespace_json("b", "beta", as_bytes("{}")));
  ASSERT_TRUE(write_source_namespace_json("c", "minecraft", as_bytes("{}")));
  set_stack({{"a", true}, {"b", false}, {"c", true}});
  EXPECT_EQ(active_ids(), (Ids{"a", "c", "vanilla"}));
  EXPECT_EQ(all_block_namespaces(), (Ids{"alpha", "minecraft"}));
  set_stack({{"a", false}, {"b", false}});
  EXPECT_EQ(active_ids(), Ids{"vanilla"});
  EXPECT_EQ(all_block_namespaces(), Ids{"minecraft"});
  set_stack({});
}

TEST(BlockSources, EveryWriteOfTheStackAdvancesTheGenerationByOne) {
  DataFolder data;
  data.add({"jar-a", "pack-b"});
  struct Step {
    const char* what;
    void (*run)();
    Refs after;
  };
  const Step steps[] = {
      {"init", [] { (void)init_from_options({{"jar-a", true}, {"pack-b", true}}); }, {{"jar-a", true}, {"pack-b", true}}},
      {"set", [] { set_stack({{"pack-b", false}, {"jar-a", true}}); }, {{"pack-b", false}, {"jar-a", true}}},
      {"set the same", [] { set_stack({{"pack-b", false}, {"jar-a", true}}); }, {{"pack-b", false}, {"jar-a", true}}},
      {"upsert known", [] { upsert_source("pack-b", {SourceKind::ResourcePack, "B"}); }, {{"pack-b", false}, {"jar-a", true}}},
      {"remove vanilla", [] { remove_source("vanilla"); }, {{"pack-b", false}, {"jar-a", true}}},
      {"remove missing", [] { remove_source("jar-zz"); }, {{"pack-b", false}, {"jar-a", true}}},
      {"remove", [] { remove_source("jar-a"); }, {{"pack-b", false}}},
  };
  for (const Step& s : steps) {
    const uint64_t before = GENERATION.load();
    s.run();
    EXPECT_EQ(GENERATION.load(), before + 1) << s.what;
    EXPECT_EQ(stack(), s.after) << s.what;
  }
  EXPECT_FALSE(fs::exists(data.sources() / "jar-a"));
  EXPECT_TRUE(fs::exists(data.sources() / "pack-b" / "manifest.json"));
  set_stack({});
}

TEST(BlockSources, RemovingASourceNeverDeletesOutsideItsFolder) {
  DataFolder data;
  data.add({"vanilla", "jar-a", "x"});
  fs::create_directories(data.dir.path() / "Quarrend" / "x");
  set_stack({{"jar-a", true}});
  for (const char* id : {"vanilla", "../x", "..", "", "jar-a/.."}) remove_source(id);
  EXPECT_TRUE(fs::exists(data.sources() / "vanilla"));
  EXPECT_TRUE(fs::exists(data.sources() / "jar-a"));
  EXPECT_TRUE(fs::exists(data.sources() / "x"));
  EXPECT_TRUE(fs::exists(data.dir.path() / "Quarrend" / "x"));
  EXPECT_EQ(stack(), (Refs{{"jar-a", true}}));
  set_stack({});
}

TEST(BlockSources, ManifestsReadBackAndUnreadableOnesListAsNone) {
  DataFolder data;
  upsert_source("jar-a", {SourceKind::Jar, "A"});
  ASSERT_TRUE(write_source_manifest_bytes("pack-b", as_bytes(R"({"kind":"texture_pack","name":"B"})")));
  ASSERT_TRUE(write_source_manifest_bytes("pack-c", as_bytes(R"({"name":"C","kind":"resource_pack","x":1})")));
  const auto rows = list_all({{"jar-a", true}, {"pack-b", false}, {"pack-c", true}, {"jar-gone", true}, {"vanilla", true}});
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0].second, (SourceManifest{SourceKind::Jar, "A"}));
  EXPECT_EQ(rows[1].second, std::nullopt) << "unknown kind";
  EXPECT_EQ(rows[2].second, (SourceManifest{SourceKind::ResourcePack, "C"}));
  EXPECT_EQ(rows[3].second, std::nullopt) << "no folder";
  EXPECT_EQ(rows[4].second, (SourceManifest{SourceKind::Vanilla, "Minecraft"}));
  EXPECT_EQ(rows[1].first, (core::SourceRef{"pack-b", false}));

  auto bad = parse_manifest(R"({"kind":"texture_pack","name":"B"})");
  ASSERT_FALSE(bad.has_value());
  const std::string message = bad.error().to_string();
  for (const char* name : {"texture_pack", "`vanilla`", "`jar`", "`resource_pack`"})
    EXPECT_NE(message.find(name), std::string::npos) << message;
  EXPECT_FALSE(parse_manifest(R"({"kind":"jar"})").has_value()) << "the name is required";
  set_stack({});
}

TEST(BlockSources, ReadersOnManyThreadsSeeOnlyWholeStacks) {
  DataFolder data;
  ASSERT_TRUE(write_source_namespace_json("jar-a", "alpha", as_bytes("{}")));
  ASSERT_TRUE(write_source_namespace_json("pack-b", "beta", as_bytes("{}")));
  const Refs one{{"jar-a", true}, {"pack-b", true}};
  const Refs two{{"pack-b", true}, {"jar-a", false}, {"jar-c", true}};
  const Ids ids_one{"jar-a", "pack-b", "vanilla"}, ids_two{"pack-b", "jar-c", "vanilla"};
  const Ids ns_one{"alpha", "beta", "minecraft"}, ns_two{"beta", "minecraft"};
  set_stack(one);
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 8; ++t) {
    readers.emplace_back([&, t] {
      while (!done.load()) {
        if (t % 2 == 0) {
          const Ids ids = active_ids();
          if (ids != ids_one && ids != ids_two) torn.fetch_add(1);
        } else {
          const Ids ns = all_block_namespaces();
          if (ns != ns_one && ns != ns_two) torn.fetch_add(1);
        }
      }
    });
  }
  for (int i = 0; i < 2000; ++i) set_stack(i % 2 == 0 ? two : one);
  done.store(true);
  for (std::thread& r : readers) r.join();
  EXPECT_EQ(torn.load(), 0);
  set_stack({});
}

TEST(BlockSources, ImportersOfAMissingArchiveGiveTheFileErrorAndWriteNothing) {
  DataFolder data;
  Progress progress;
  auto ids = jar::extract_block_ids("/m/mod.jar");
  ASSERT_FALSE(ids.has_value());
  EXPECT_EQ(ids.error().to_string(), "/m/mod.jar: No such file or directory");
  EXPECT_FALSE(jar::import_jar_blocks("/m/mod.jar", "jar-mod-jar", {}, progress).has_value());
  EXPECT_FALSE(resource_pack::import_pack_zip("/m/p.zip", "pack-p-zip", progress).has_value());
  EXPECT_FALSE(resource_pack::zip_pack_name("/m/p.zip").has_value());
  EXPECT_FALSE(fs::exists(data.sources()));
}

}  // namespace
}  // namespace quarrend::io::block_sources
