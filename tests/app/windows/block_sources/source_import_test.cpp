#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <stdexcept>

#include "app/kit/shell/mcp_call.hpp"
#include "core/codec/json_parser.hpp"
#include "core/platform/file.hpp"
#include "io/jar/test_archives.hpp"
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

// The real importers over archives written for the test: what the user sees, what stays in the
// source's folder and in the stack.
void write_zip(const fs::path& path, const Bytes& zip) { test::write_file(path, std::string(zip.begin(), zip.end())); }

std::vector<std::string> files_under(const fs::path& dir) {
  std::vector<std::string> out;
  if (!fs::exists(dir)) return out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.is_regular_file()) out.push_back(fs::relative(e.path(), dir).generic_string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(SourceImport, TheSameJarImportedAgainRewritesItsFilesInItsPlace) {
  namespace z = io::test_zip;
  test::AppFixture f;
  f.app->splash.show = false;
  bs::set_stack({});
  const fs::path jar = f.data.path() / "a.jar";
  write_zip(jar, z::make_zip({{"assets/minecraft/blockstates/stone.json", z::blockstate("block/stone")},
                              {"assets/minecraft/models/block/stone.json", R"({"textures":{"all":"block/stone"}})"},
                              {"assets/minecraft/textures/block/stone.png", z::png(1, 1, 120, 120, 120)},
                              {"assets/minecraft/blockstates/glass.json", z::blockstate("block/glass")},
                              {"assets/minecraft/models/block/glass.json", R"({"textures":{"all":"block/glass"}})"},
                              {"assets/minecraft/textures/block/glass.png", z::png(1, 1, 250, 250, 250)}}));
  f.app->start_jar_import(jar);
  ASSERT_TRUE(f.frames_until([&] { return !f.app->jobs.source_import; }));
  EXPECT_EQ(f.app->status, "JAR loaded: 2 blocks found");
  const fs::path source = f.data_folder() / "sources" / "jar-a-jar";
  const std::vector<std::string> first = {"manifest.json", "minecraft.json", "textures/minecraft/glass.png",
                                          "textures/minecraft/stone.png"};
  EXPECT_EQ(files_under(source), first);

  // The user moves the source down and switches it off; the second import of a jar of that name
  // (stone now red, no glass) leaves both as they are.
  const std::vector<core::SourceRef> moved = {{"pack-top", true}, {"jar-a-jar", false}};
  bs::set_stack(moved);
  f.app->options.texture_sources = moved;
  const std::string stone = z::png(1, 1, 200, 10, 10);
  write_zip(jar, z::make_zip({{"assets/minecraft/blockstates/stone.json", z::blockstate("block/stone")},
                              {"assets/minecraft/models/block/stone.json", R"({"textures":{"all":"block/stone"}})"},
                              {"assets/minecraft/textures/block/stone.png", stone}}));
  f.app->start_jar_import(jar);
  ASSERT_TRUE(f.frames_until([&] { return !f.app->jobs.source_import; }));
  EXPECT_EQ(f.app->status, "JAR loaded: 1 blocks found");
  EXPECT_EQ(bs::stack(), moved);
  EXPECT_EQ(f.app->options.texture_sources, moved);
  EXPECT_NE(test::read_file(f.data_folder() / "options.json").find("jar-a-jar"), std::string::npos);
  // Rewritten where the jar produced them again; the glass file of the first import stays, its
  // record does not.
  EXPECT_EQ(files_under(source), first);
  EXPECT_EQ(test::read_file(source / "textures" / "minecraft" / "stone.png"), stone);
  const std::string records = test::read_file(source / "minecraft.json");
  EXPECT_NE(records.find("minecraft:stone"), std::string::npos) << records;
  EXPECT_EQ(records.find("glass"), std::string::npos) << records;

  // Switched on again, the blocks drawn are the second import's.
  bs::set_stack({{"pack-top", true}, {"jar-a-jar", true}});
  const std::optional<render::block_textures::Cell> cell = f.app->block_provider->cell_for_block("minecraft:stone");
  ASSERT_TRUE(cell);
  EXPECT_EQ((*cell)[0], 200);
  bs::set_stack({});
}

TEST(SourceImport, APackThatFailsAfterSomeTexturesLeavesThemOnDiskButNoStackEntry) {
  namespace z = io::test_zip;
  test::AppFixture f;
  f.app->splash.show = false;
  fs::create_directories(f.data_folder() / "sources" / "pack-keep");
  bs::set_stack({{"pack-keep", true}});
  f.app->options.texture_sources = bs::stack();
  f.app->options.save();
  const std::string options_before = test::read_file(f.data_folder() / "options.json");
  // The second texture declares more than the bound any entry may hold: the import stops there.
  Bytes zip = z::make_zip({{"assets/minecraft/textures/block/stone.png", z::png(16, 16, 250, 0, 250)},
                           {"assets/minecraft/textures/block/dirt.png", z::png(16, 16, 90, 60, 40)}});
  z::patch_declared_size(zip, "assets/minecraft/textures/block/dirt.png", 100u << 20);
  const fs::path pack = f.data.path() / "Bad.zip";
  write_zip(pack, zip);
  f.app->start_pack_import(pack);
  ASSERT_TRUE(f.frames_until([&] { return !f.app->jobs.source_import; }));
  EXPECT_EQ(f.app->status,
            "Texture pack error: assets/minecraft/textures/block/dirt.png: cannot read the archive entry (damaged, or "
            "larger than 64 MiB)");
  EXPECT_EQ(f.app->status_progress_total, 0u) << "the progress bar is gone";
  EXPECT_FALSE(f.app->dialogs.show_sources);
  EXPECT_EQ(bs::stack(), (std::vector<core::SourceRef>{{"pack-keep", true}}));
  EXPECT_EQ(f.app->options.texture_sources, bs::stack());
  EXPECT_EQ(test::read_file(f.data_folder() / "options.json"), options_before) << "nothing saved";
  // The texture copied before the failure stays; no manifest is written for a failed import.
  const fs::path source = f.data_folder() / "sources" / "pack-bad-zip";
  EXPECT_EQ(files_under(source), std::vector<std::string>{"textures/minecraft/stone.png"});

  // Built again on the same data folder, the left folder is found and put on top, switched off.
  f.app.reset();
  bs::set_stack({});
  f.app = QuarrendApp::make(CreationContext{f.host, f.services, {"quarrend"}, std::nullopt, nullptr});
  EXPECT_EQ(bs::stack(), (std::vector<core::SourceRef>{{"pack-bad-zip", false}, {"pack-keep", true}}));
  bs::set_stack({});
}

TEST(SourceImport, AJarThatCannotBeOpenedShowsTheFileError) {
  test::AppFixture f;
  f.app->start_jar_import("/m/real.jar");
  EXPECT_FALSE(f.app->jobs.source_import);
  EXPECT_EQ(f.app->status, "JAR error: /m/real.jar: No such file or directory");
}

}  // namespace
}  // namespace quarrend::app
