/*
 * Imports resource pack zips into a temporary data folder and checks which textures are copied,
 * what the count and progress say, and when the import fails. PackFolder writes the zip, redirects
 * XDG_DATA_HOME and lists or digests what arrived under sources. The textures here are mostly
 * plain text, which works because the import copies bytes without decoding them. Display names are
 * tested separately, first from description text and then from zips.
 */
#include "io/jar/resource_pack.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "io/block_sources/block_sources.hpp"
#include "io/jar/test_archives.hpp"
#include "core/codec/sha256.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::io::resource_pack {
namespace {

namespace fs = std::filesystem;
using test_zip::Entry;
using Names = std::vector<std::string>;

// dir must stay declared before xdg, whose initial value is read from it.
struct PackFolder {
  test::TempDir dir;
  test::ScopedEnv xdg{"XDG_DATA_HOME", dir.path().string()};
  // Puts the zip beside the Quarrend folder rather than in it, so files() and digest() don't pick
  // it up. Writing the same name again replaces the earlier zip.
  fs::path write(const std::string& file, const std::vector<Entry>& entries) const {
    const fs::path path = dir.path() / file;
    const Bytes zip = test_zip::make_zip(entries);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(zip.data()), zip.size());
    return path;
  }
  // The iterator throws if the Quarrend folder doesn't exist, so this may be called only after an
  // import has written something. The paths start with the source's name, which shows textures
  // landing in the wrong source.
  Names files() const {
    Names out;
    for (const auto& e : fs::recursive_directory_iterator(dir.path() / "Quarrend")) {
      if (e.is_regular_file()) out.push_back(fs::relative(e.path(), dir.path() / "Quarrend" / "sources").generic_string());
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  // One digest of every file under the sources: each one's path, size and bytes, in path order.
  std::string digest() const {
    std::string all;
    for (const std::string& file : files()) {
      const std::string bytes = test::read_file(dir.path() / "Quarrend" / "sources" / file);
      // The zero bytes and the size mark where each part ends, so moving bytes from one file to
      // the next changes the digest even if the joined contents stay equal.
      all += file + '\0' + std::to_string(bytes.size()) + '\0' + bytes;
    }
    return core::sha256_hex(all);
  }
};

// The selection takes only files directly in textures/block with a lower-case .png ending, which
// rules out sub/x.png, UP.PNG, the item and the folder entry. Only one ending is removed to form
// the stored name's base, so ore.png.png is stored as ore.png.
TEST(ResourcePack, BlockTexturesAreCopiedUnchangedPerNamespace) {
  PackFolder f;
  const fs::path pack = f.write("p.zip", {{"assets/minecraft/textures/block/", "", true},
                                          {"assets/minecraft/textures/block/stone.png", "stone bytes"},
                                          {"assets/minecraft/textures/block/sub/x.png", "x"},
                                          {"assets/minecraft/textures/item/stick.png", "x"},
                                          {"assets/minecraft/textures/block/UP.PNG", "x"},
                                          {"assets/mymod/textures/block/ore.png.png", "ore"},
                                          {"assets/../textures/block/evil.png", "evil"},
                                          {"assets/Up/textures/block/bad_ns.png", "x"}});
  Progress progress;
  const Result<uint64_t> count = import_pack_zip(pack, "pack-p-zip", progress);
  ASSERT_TRUE(count.has_value()) << count.error().to_string();
  EXPECT_EQ(*count, 2u);
  // Four entries are selected; the two whose namespace storage refuses write nothing.
  EXPECT_EQ(progress.total.load(), 4u);
  // done reaches the total even though two entries were refused, so progress finishes while the
  // returned count stays at what was written.
  EXPECT_EQ(progress.done.load(), 4u);
  EXPECT_EQ(f.files(), (Names{"pack-p-zip/textures/minecraft/stone.png", "pack-p-zip/textures/mymod/ore.png"}));
  EXPECT_EQ(block_sources::read_source_texture_bytes("pack-p-zip", "minecraft", "stone")->text(), "stone bytes");
}

TEST(ResourcePack, APackWithoutBlockTexturesFails) {
  PackFolder f;
  // The cases differ in where they come to nothing: no entry selected, an entry selected but
  // refused for its namespace, and no texture entry at all. Each must give the same error rather
  // than a successful count of 0.
  const std::pair<const char*, std::vector<Entry>> cases[] = {
      {"nothing selected", {{"assets/minecraft/textures/block/sub/x.png", "x"},
                            {"assets/minecraft/textures/item/x.png", "x"},
                            {"assets/minecraft/textures/block/x.PNG", "x"},
                            {"assets/minecraft/textures/block/", "", true}}},
      {"nothing writable", {{"assets/../textures/block/x.png", "x"}}},
      {"only a description", {{"pack.mcmeta", R"({"pack":{"description":"d"}})"}}},
  };
  for (const auto& [what, entries] : cases) {
    Progress progress;
    const Result<uint64_t> count = import_pack_zip(f.write("e.zip", entries), "pack-e-zip", progress);
    ASSERT_FALSE(count.has_value()) << what;
    EXPECT_EQ(count.error().to_string(), "no block textures found (assets/*/textures/block/*.png)") << what;
  }
  Progress progress;
  std::ofstream(f.dir.path() / "bad.zip") << "no zip";
  EXPECT_FALSE(import_pack_zip(f.dir.path() / "bad.zip", "pack-bad-zip", progress).has_value());
  // A path that doesn't exist comes back as an error result, just like a file that is no zip.
  EXPECT_FALSE(import_pack_zip(f.dir.path() / "missing.zip", "pack-missing-zip", progress).has_value());
}

// Where the jar import skips an oversized entry and goes on, the pack import stops and names the
// entry in its error.
TEST(ResourcePack, AnOversizedEntryEndsTheImportWithAnError) {
  PackFolder f;
  std::vector<Entry> entries = {{"assets/minecraft/textures/block/a.png", "a"},
                                {"assets/minecraft/textures/block/big.png", std::string(jar::kMaxEntryBytes + 1, '\0')}};
  const fs::path pack = f.write("big.zip", entries);
  entries.clear();
  Progress progress;
  const Result<uint64_t> count = import_pack_zip(pack, "pack-big-zip", progress);
  ASSERT_FALSE(count.has_value());
  EXPECT_NE(count.error().to_string().find("big.png"), std::string::npos);
  // Only a.png counts; the entry that ends the import is not added to done.
  EXPECT_EQ(progress.done.load(), 1u);
}

// The benchmark's pack, imported into a new source, then again over a copy of itself, one texture
// torn (cut short) and one removed as a crash in the middle of writing might leave them: the
// folder holds the same bytes each time, kept as one digest.
TEST(ResourcePack, AManyTexturePackImportsToTheKeptDigestAndAgainOverATornCopy) {
  PackFolder f;
  const fs::path pack = f.write("many.zip", test_zip::many_textures_pack(200));
  const std::string kept = "7d5901a7d6e466a891c0e9f5889d3c77f0167b62c4a5d6f1569a6f70fbfbd0a7";
  Progress progress;
  const Result<uint64_t> count = import_pack_zip(pack, "pack-many", progress);
  ASSERT_TRUE(count.has_value()) << count.error().to_string();
  EXPECT_EQ(*count, 200u);
  EXPECT_EQ(f.files().size(), 200u);
  EXPECT_EQ(f.digest(), kept);

  const fs::path textures = f.dir.path() / "Quarrend" / "sources" / "pack-many" / "textures";
  // The cut file still exists, so an import that skipped textures already present would leave it
  // at ten bytes and fail the last digest check. The removed one covers the plain case of a
  // missing file.
  fs::resize_file(textures / "minecraft" / "p4.png", 10);
  fs::remove(textures / "mymod" / "p7.png");
  Progress again;
  const Result<uint64_t> recount = import_pack_zip(pack, "pack-many", again);
  ASSERT_TRUE(recount.has_value()) << recount.error().to_string();
  // Textures that were already there count again, so the result is the full 200 and not just the
  // two that were damaged.
  EXPECT_EQ(*recount, 200u);
  EXPECT_EQ(f.digest(), kept);
}

TEST(ResourcePack, DisplayNamesComeFromTheDescription) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {R"({"pack":{"description":"  Cool pack \n"}})", "Cool pack"},
      {R"({"pack":{"description":["plain",{"text":"A"},{"text":5},{"text":"B"}]}})", "AB"},
      {R"({"pack":{"description":{"text":" Obj "}}})", "Obj"},
      {R"({"pack":{"description":{"color":"red"}}})", std::nullopt},
      {R"({"pack":{"description":3}})", std::nullopt},
      {R"({"pack":{"description":" \u3000 "}})", std::nullopt},
      {R"({"pack":{"description":"a\nb"}})", "a\nb"},
      {R"({"pack":{}})", std::nullopt},
      {R"({"pack":)", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(pack_name_of(text), expected) << text;

  PackFolder f;
  EXPECT_EQ(zip_pack_name(f.write("a.zip", {{"pack.mcmeta", R"({"pack":{"description":"Root"}})"}})), "Root");
  // Only a pack.mcmeta at the root of the zip is used, not one in a folder inside it.
  EXPECT_EQ(zip_pack_name(f.write("b.zip", {{"inner/pack.mcmeta", R"({"pack":{"description":"Inner"}})"}})),
            std::nullopt);
  // A zip that can't be opened gives no name instead of an error, the same answer as for a pack
  // without a usable description.
  EXPECT_EQ(zip_pack_name(f.dir.path() / "none.zip"), std::nullopt);
}

}  // namespace
}  // namespace quarrend::io::resource_pack
