// The format registry: extension rules, dispatch and the fallback to the Sponge reader.
#include "io/import/schematic/load_any.hpp"

#include <gtest/gtest.h>

#include "io/import/schematic/blueprint.hpp"
#include "io/import/schematic/schematic_fixtures.hpp"
#include "io/import/schematic/sponge.hpp"

namespace quarrend::io::schems {
namespace {

using namespace schems::test;

// Checks that a name's extension picks the format for both directions, using a two-cell schematic
// saved in a scratch folder. Each saved file is read back by path and again from its bytes, and
// the two results must be equal. A name that matches no format splits the directions: loading
// falls back to the Sponge reader, while saving returns an error and leaves no file. Both cells
// are solid, so a format that trims empty space still returns the same two blocks.
core::Schematic stones() {
  return make_schematic({2, 1, 1}, {"minecraft:air", "minecraft:stone", "minecraft:glass"}, {1, 2});
}

TEST(SchematicRegistry, ListsTheExtensionsInTableOrder) {
  const std::vector<std::string> order = {"bp", "schem", "litematic"};
  EXPECT_EQ(supported_extensions(), order);
  EXPECT_EQ(exportable_extensions(), order);
  ASSERT_EQ(schematic_formats().size(), 3u);
  for (const SchematicFormat* f : schematic_formats()) EXPECT_TRUE(f->can_save());
}

TEST(SchematicRegistry, ChoosesTheFormatByTheLastExtensionOfTheName) {
  struct Case {
    const char* name;
    const char* chosen;  // the chosen format's extension; null: none
  };
  // Case is ignored, a dot in a folder name does not count, and only the last extension does:
  // "a.schem.png" matches nothing. A bare "schem" or ".bp" has no extension at all.
  const Case cases[] = {
      {"a.schem", "schem"},       {"a.SCHEM", "schem"},        {"dir.bp/a.Schem", "schem"},
      {"a.BP", "bp"},             {"a.tar.litematic", "litematic"}, {"a.LiteMatic", "litematic"},
      {"a.nbt", nullptr},         {"schem", nullptr},          {".bp", nullptr},
      {"a.schem.png", nullptr},   {"a.sch\xFF", nullptr},      {"a.", nullptr},
  };
  for (const Case& c : cases) {
    const SchematicFormat* f = format_for(c.name);
    if (!c.chosen) {
      EXPECT_EQ(f, nullptr) << c.name;
      continue;
    }
    // Must be an ASSERT: f is dereferenced on the next line.
    ASSERT_NE(f, nullptr) << c.name;
    EXPECT_EQ(f->extensions()[0], c.chosen) << c.name;
  }
}

TEST(SchematicRegistry, EveryFormatWritesWhatItReads) {
  TempDir dir;
  for (const char* name : {"t.bp", "t.SCHEM", "t.litematic"}) {
    ASSERT_THAT(save_schematic_any(stones(), dir / name), IsOk()) << name;
    const Result<core::Schematic> back = load_schematic_any(dir / name);
    ASSERT_THAT(back, IsOk()) << name;
    // Compares palette indices, not names, so each reader must also number the palette with stone
    // at 1 and glass at 2.
    EXPECT_EQ(back->blocks, stones().blocks) << name;
    const Bytes bytes = core::read_whole_file(dir / name, 1 << 20).value();
    // The folder is made up: the path only supplies the extension, and the data comes from the
    // bytes.
    const Result<core::Schematic> from_bytes = load_schematic_any_bytes(std::string("/nowhere/") + name, bytes);
    ASSERT_THAT(from_bytes, IsOk()) << name;
    EXPECT_EQ(*from_bytes, *back) << name;
  }
}

TEST(SchematicRegistry, UnknownNamesAreReadAsSpongeFiles) {
  TempDir dir;
  const Bytes sponge = gzip(sponge_document(stones()).value());
  for (const char* name : {"plain", "tree.nbt", "x.png"}) {
    core::write_file_atomic(dir / name, sponge).value();
    const Result<core::Schematic> r = load_schematic_any(dir / name);
    ASSERT_THAT(r, IsOk()) << name;
    EXPECT_EQ(r->blocks, stones().blocks);
    EXPECT_THAT(load_schematic_any_bytes(name, sponge), IsOk()) << name;
  }
  // A blueprint under an unknown name fails with the Sponge reader's message (its magic starts
  // like a compound whose name runs past the end).
  const Bytes bp = save_blueprint_bytes(stones(), "t", std::nullopt).value();
  EXPECT_THAT(load_schematic_any_bytes("t.nbt", bp), HasMessage("decoding NBT: truncated NBT data"));
  // The same bytes load under a blueprint name, so the failure above comes from the choice of
  // reader.
  EXPECT_THAT(load_schematic_any_bytes("t.Bp", bp), IsOk());
}

TEST(SchematicRegistry, SavingUnderAnUnknownExtensionWritesNothing) {
  TempDir dir;
  struct Case {
    const char* name;
    const char* message;
  };
  // The message quotes the extension in lower case, escapes a quote inside it, and shows an empty
  // one when it is missing or not valid UTF-8.
  const Case cases[] = {
      {"t.PNG", "extension non reconnue pour l'export schematic : \"png\""},
      {"t", "extension non reconnue pour l'export schematic : \"\""},
      {"t.\xFF", "extension non reconnue pour l'export schematic : \"\""},
      {"t.a\"b", "extension non reconnue pour l'export schematic : \"a\\\"b\""},
  };
  for (const Case& c : cases) {
    const Status r = save_schematic_any(stones(), dir / c.name);
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_EQ(r.error().to_string(), c.message);
    EXPECT_FALSE(std::filesystem::exists(dir / c.name)) << c.name;
  }
}

}  // namespace
}  // namespace quarrend::io::schems
