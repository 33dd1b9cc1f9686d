// Imported jars and packs as the block provider sees them: a jar's blocks answer above the
// built-in ones, a pack's texture replaces the built-in cell of the blocks that name it, and
// disabling the pack in the stack brings the built-in cell back.
#include <gtest/gtest.h>

#include "io/block_sources/block_sources.hpp"
#include "io/jar/jar_import.hpp"
#include "io/jar/resource_pack.hpp"
#include "io/jar/test_archives.hpp"
#include "render/block_provider.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::render {
namespace {

namespace bs = io::block_sources;
using io::jar::Archive;
using io::jar::ReadSeek;

// The result of open is dereferenced without a check, so the entries must form a zip that opens.
Archive archive_of(const std::vector<io::test_zip::Entry>& entries) {
  return *Archive::open(ReadSeek::memory(io::test_zip::make_zip(entries)));
}

TEST(ImportedSources, APackReplacesTheBuiltInCellUntilItIsDisabled) {
  test::TempDir dir;
  // The data home moves to an empty directory before the stack is cleared and the provider made,
  // so an import in this test starts from nothing.
  test::ScopedEnv xdg("XDG_DATA_HOME", dir.path().string());
  bs::set_stack({});
  DiskBlockProvider provider;
  const std::optional<block_textures::Cell> builtin = provider.cell_for_block("minecraft:stone");
  ASSERT_TRUE(builtin);

  // The second entry has ".." where the namespace belongs. It is left out: the import counts 1
  // texture, and the cell below shows the first entry's (250, 0, 250), not (0, 250, 0).
  const Archive pack = archive_of({{"assets/minecraft/textures/block/stone.png", io::test_zip::png(16, 16, 250, 0, 250)},
                                   {"assets/../textures/block/stone.png", io::test_zip::png(16, 16, 0, 250, 0)}});
  ASSERT_EQ(io::resource_pack::import_pack_archive(pack, "pack-p-zip", nullptr).value(), 1u);
  bs::upsert_source("pack-p-zip", {bs::SourceKind::ResourcePack, "P"});
  // Stone was already looked up above, so the provider is invalidated between the import and the
  // next lookup.
  provider.invalidate();
  const std::optional<block_textures::Cell> packed = provider.cell_for_block("minecraft:stone");
  ASSERT_TRUE(packed);
  EXPECT_NE(*packed, *builtin);
  EXPECT_EQ((*packed)[0], 250);
  EXPECT_EQ((*packed)[1], 0);

  // The id must be the one used for the import and the upsert; false switches that source off
  // while it stays listed.
  bs::set_stack({{"pack-p-zip", false}});
  EXPECT_EQ(provider.cell_for_block("minecraft:stone"), builtin) << "no invalidate needed";
  bs::set_stack({});
}

TEST(ImportedSources, AJarsBlocksAnswerAboveTheBuiltInOnes) {
  test::TempDir dir;
  test::ScopedEnv xdg("XDG_DATA_HOME", dir.path().string());
  bs::set_stack({});
  DiskBlockProvider provider;
  const Archive jar = archive_of(io::test_zip::test_jar());
  io::Progress progress;
  io::jar::import_jar_blocks_archive(jar, "jar-test-jar", {"minecraft:grass_block", "mymod:a"}, &progress);
  bs::upsert_source("jar-test-jar", {bs::SourceKind::Jar, "test"});
  provider.invalidate();
  const std::optional<block_textures::Cell> side = provider.cell_for_block("minecraft:grass_block");
  ASSERT_TRUE(side);
  EXPECT_EQ((*side)[0], 90) << "the jar's dirt";
  const std::optional<block_textures::Cell> top = provider.cell_for_top("minecraft:grass_block");
  ASSERT_TRUE(top);
  // The division is on integers: 200 × 145 / 255 is 113.7 and gives 113, so the tinting has to
  // round down as well.
  EXPECT_EQ((*top)[0], 200 * 145 / 255) << "the jar's top, tinted";
  ASSERT_TRUE(provider.cell_for_block("mymod:a"));
  EXPECT_EQ((*provider.cell_for_block("mymod:a"))[0], 10);
  bs::set_stack({});
}

}  // namespace
}  // namespace quarrend::render
