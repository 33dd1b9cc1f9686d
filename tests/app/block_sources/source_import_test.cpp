#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>

#include "app/agent/mcp_call.hpp"
#include "core/codec/json_parser.hpp"
#include "core/platform/file.hpp"
#include "support/app_fixture.hpp"

namespace quarrend::app {
namespace {

namespace fs = std::filesystem;
namespace bs = io::block_sources;

TEST(SourceImport, NamesAndIds) {
  EXPECT_EQ(jar_display_name("Foo.JAR"), "Foo.JAR") << "the suffix is matched case-sensitively";
  EXPECT_EQ(jar_display_name("a.jar.jar"), "a");
  EXPECT_EQ(jar_display_name(".jar"), "");
  EXPECT_EQ(pack_display_name(std::nullopt, "Faithful 32x.zip"), "Faithful 32x");
  EXPECT_EQ(pack_display_name(std::string(), "p.zip.zip"), "p");
  EXPECT_EQ(pack_display_name(std::string("Smooth pack"), "p.zip"), "Smooth pack");
  EXPECT_EQ(source_file_name("/mods/Create 0.5.jar"), "Create 0.5.jar");
  EXPECT_EQ(source_file_name(fs::path("/mods/bad\xff.jar")), "");
  EXPECT_EQ(source_file_name("/"), "");
}

// The importers replaced by fakes that wait for the test's word before they end.
struct ImportFixture : test::AppFixture {
  ImportFixture() {
    app->splash.show = false;
    app->block_importers.extract_block_ids = [this](const fs::path& p) -> Result<std::vector<std::string>> {
      if (unreadable) return Error::other("not a zip archive").context(p.filename().string());
      return ids;
    };
    app->block_importers.import_jar = [this](const fs::path&, const std::string& id,
                                             const std::vector<std::string>& got, io::Progress& progress) {
      seen_id = id;
      seen_ids = got;
      return work(progress);
    };
    app->block_importers.pack_name = [this](const fs::path&) { return description; };
    app->block_importers.import_pack = [this](const fs::path&, const std::string& id, io::Progress& progress) {
      seen_id = id;
      return work(progress);
    };
    app->agent_calls.job = McpJobWait{std::nullopt, [this](McpReply r) { replies.push_back(std::move(r)); },
                               McpJob::BlockImport, "import_blocks"};
  }
  Result<uint64_t> work(io::Progress& progress) {
    while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (panic) throw std::runtime_error("boom");
    if (fail) return Error::other("no block textures found (assets/*/textures/block/*.png)");
    progress.done.store(count);
    return count;
  }
  bool finish() {
    release = true;
    return frames_until([&] { return !app->jobs.source_import; });
  }

  std::vector<std::string> ids = {"mod:a", "mod:b", "mod:c"};
  std::optional<std::string> description;
  bool unreadable = false, fail = false, panic = false;
  uint64_t count = 5;
  std::atomic<bool> release{false};
  std::string seen_id;
  std::vector<std::string> seen_ids;
  std::vector<McpReply> replies;
};

TEST(SourceImport, AJarBecomesTheTopSourceAndEverythingIsRefreshed) {
  ImportFixture f;
  bs::set_stack({{"pack-old", false}});
  f.app->options.texture_sources = bs::stack();
  f.app->start_jar_import("/mods/Create Mod.jar");
  ASSERT_TRUE(f.app->jobs.source_import);
  EXPECT_EQ(f.app->jobs.source_import->source_id, "jar-create-mod-jar");
  EXPECT_EQ(f.app->jobs.source_import->manifest, (bs::SourceManifest{bs::SourceKind::Jar, "Create Mod"}));
  f.frame();
  EXPECT_EQ(f.app->status_progress_label, "Importing Create Mod.jar");
  EXPECT_EQ(f.app->status_progress_total, 1u) << "no total yet shows 0 of 1";
  EXPECT_EQ(f.app->status_progress_done, 0u);

  const uint64_t generation = bs::GENERATION.load();
  f.app->renderer.block_texture_signature = 77;
  ASSERT_TRUE(f.finish());
  EXPECT_EQ(f.seen_ids, f.ids);
  EXPECT_EQ(f.app->status, "JAR loaded: 3 blocks found") << "the id count, not the importer's";
  EXPECT_EQ(f.app->status_progress_total, 0u);
  const std::vector<core::SourceRef> expected = {{"jar-create-mod-jar", true}, {"pack-old", false}};
  EXPECT_EQ(bs::stack(), expected);
  EXPECT_EQ(f.app->options.texture_sources, expected);
  EXPECT_GT(bs::GENERATION.load(), generation);
  EXPECT_EQ(f.app->renderer.block_texture_signature, 0u) << "block textures are built again";
  EXPECT_TRUE(f.app->renderer.dirty_rect.has_value());
  EXPECT_TRUE(f.app->dialogs.show_sources);
  ASSERT_EQ(f.replies.size(), 1u);
  EXPECT_EQ(f.replies[0], mcp_ok("Create Mod.jar: 3 block(s) imported."));

  // Saved: the options file on disk holds the stack.
  auto saved = core::read_whole_file(f.data_folder() / "options.json", 1 << 20);
  ASSERT_TRUE(saved.has_value());
  EXPECT_NE(std::string(saved->begin(), saved->end()).find("jar-create-mod-jar"), std::string::npos);
  // The manifest in the source's folder.
  auto manifest = core::read_whole_file(f.data_folder() / "sources" / "jar-create-mod-jar" / "manifest.json", 1 << 20);
  ASSERT_TRUE(manifest.has_value());
  auto tree = core::json::parse(std::string(manifest->begin(), manifest->end()));
  ASSERT_TRUE(tree.has_value());
}

TEST(SourceImport, ImportingTheSameArchiveAgainKeepsItsPlace) {
  ImportFixture f;
  bs::set_stack({{"pack-top", true}, {"jar-a-jar", false}});
  f.app->start_jar_import("/x/a.jar");
  ASSERT_TRUE(f.finish());
  const std::vector<core::SourceRef> expected = {{"pack-top", true}, {"jar-a-jar", false}};
  EXPECT_EQ(bs::stack(), expected);
  EXPECT_EQ(f.app->status, "JAR loaded: 3 blocks found");
}

TEST(SourceImport, ResourcePacksAreNamedByTheirDescriptionOrFile) {
  {
    ImportFixture f;
    f.description = "Smooth Textures";
    f.app->start_pack_import("/p/Smooth.zip");
    ASSERT_TRUE(f.app->jobs.source_import);
    EXPECT_EQ(f.app->jobs.source_import->source_id, "pack-smooth-zip");
    EXPECT_EQ(f.app->jobs.source_import->manifest.name, "Smooth Textures");
    EXPECT_EQ(f.app->jobs.source_import->block_count, 0u);
    ASSERT_TRUE(f.finish());
    EXPECT_EQ(f.app->status, "Texture pack loaded: 5 textures imported");
    EXPECT_EQ(f.replies[0], mcp_ok("Smooth.zip: 5 texture(s) imported."));
  }
  {
    ImportFixture f;
    f.app->start_pack_import("/p/Plain Pack.zip");
    EXPECT_EQ(f.app->jobs.source_import->manifest.name, "Plain Pack");
    ASSERT_TRUE(f.finish());
  }
}

TEST(SourceImport, FailuresLeaveTheStackAndOptionsAlone) {
  struct Case {
    bool jar, unreadable, fail, panic;
    std::string status, reply;
  };
  const Case cases[] = {
      {true, true, false, false, "JAR error: Bad.jar: not a zip archive", ""},
      {true, false, true, false, "JAR error: no block textures found (assets/*/textures/block/*.png)",
       "Bad.jar: import failed: no block textures found (assets/*/textures/block/*.png)"},
      {false, false, true, false, "Texture pack error: no block textures found (assets/*/textures/block/*.png)",
       "Bad.zip: import failed: no block textures found (assets/*/textures/block/*.png)"},
      {true, false, false, true, "JAR import failed: an internal error occurred", "Bad.jar: the import crashed."},
      {false, false, false, true, "JAR import failed: an internal error occurred", "Bad.zip: the import crashed."},
  };
  for (const Case& c : cases) {
    ImportFixture f;
    bs::set_stack({{"pack-keep", true}});
    f.app->options.texture_sources = bs::stack();
    f.unreadable = c.unreadable;
    f.fail = c.fail;
    f.panic = c.panic;
    if (c.jar) {
      f.app->start_jar_import("/m/Bad.jar");
    } else {
      f.app->start_pack_import("/m/Bad.zip");
    }
    if (c.unreadable) {
      EXPECT_FALSE(f.app->jobs.source_import) << "no job, no thread";
    } else {
      ASSERT_TRUE(f.finish());
    }
    EXPECT_EQ(f.app->status, c.status);
    EXPECT_EQ(bs::stack(), (std::vector<core::SourceRef>{{"pack-keep", true}})) << c.status;
    EXPECT_EQ(f.app->options.texture_sources, bs::stack());
    EXPECT_FALSE(f.app->dialogs.show_sources);
    if (c.reply.empty()) {
      EXPECT_TRUE(f.replies.empty());
    } else {
      ASSERT_EQ(f.replies.size(), 1u);
      EXPECT_EQ(std::get<std::string>(f.replies[0]), c.reply);
    }
  }
}

TEST(SourceImport, ASecondStartWhileOneRunsIsRefused) {
  ImportFixture f;
  f.app->start_jar_import("/m/a.jar");
  f.app->start_pack_import("/m/a.jar");
  EXPECT_EQ(f.app->status, "JAR error: a block import is already running");
  EXPECT_EQ(f.app->jobs.source_import->source_id, "jar-a-jar");
  f.app->drop_jar("/m/b.jar");
  EXPECT_EQ(f.app->jobs.source_import->source_id, "jar-a-jar");
  ASSERT_TRUE(f.finish());
  EXPECT_EQ(f.seen_id, "jar-a-jar");
  EXPECT_EQ(f.replies.size(), 1u);
}

TEST(SourceImport, PickersOfferOneFilterAndACancelStartsNothing) {
  ImportFixture f;
  f.services->open_answer.reset();
  f.app->pick_jar_file();
  EXPECT_FALSE(f.app->jobs.source_import);
  f.services->open_answer = fs::path("/m/pack.zip");
  f.app->pick_texture_pack_zip();
  ASSERT_TRUE(f.app->jobs.source_import);
  EXPECT_EQ(f.app->jobs.source_import->source_id, "pack-pack-zip");
  ASSERT_TRUE(f.finish());
}

TEST(SourceImport, AJarThatCannotBeOpenedShowsTheFileError) {
  test::AppFixture f;
  f.app->start_jar_import("/m/real.jar");
  EXPECT_FALSE(f.app->jobs.source_import);
  EXPECT_EQ(f.app->status, "JAR error: /m/real.jar: No such file or directory");
}

}  // namespace
}  // namespace quarrend::app
