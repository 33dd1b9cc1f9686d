// Seeded round trips through every format, an independent reader of the written files, and
// hostile files that must fail with their message while memory stays small.
#include <zlib.h>

#include <gtest/gtest.h>

#include <sstream>

#include "io/import/schematic/blueprint.hpp"
#include "io/import/schematic/litematica.hpp"
#include "io/import/schematic/load_any.hpp"
#include "io/import/schematic/schematic_fixtures.hpp"
#include "io/import/schematic/sponge.hpp"
#include "support/peak_alloc.hpp"
#include "support/run_process.hpp"

namespace quarrend::io::schems {
namespace {

using namespace schems::test;

// Saves seeded random schematics in the three formats and compares what comes back, first through
// the project's own readers and then through a Python script. The comparison goes by block name
// and position, since a reader may renumber the palette and two formats trim the air around the
// blocks. The remaining tests build damaged or oversized input by hand and expect an error. Where
// a file declares far more than it holds, an allocation scope opened just before the load checks
// that the refusal comes before the memory is spent.
constexpr int kSeeds = 12;

// The block name of every cell, air variants included.
std::vector<std::string> names_by_cell(const core::Schematic& s) {
  std::vector<std::string> out;
  out.reserve(s.blocks.size());
  // An index past the palette becomes "?" instead of an out-of-range read, so a bad file shows up
  // as a failed comparison.
  for (uint16_t v : s.blocks) out.push_back(v < s.palette.size() ? s.palette[v] : "?");
  return out;
}

TEST(SchematicRoundTrip, SeededSchematicsKeepEveryBlockInEveryFormat) {
  TempDir dir;
  for (int seed = 1; seed <= kSeeds; ++seed) {
    core::Schematic s = random_schematic(static_cast<uint32_t>(seed), 40);
    s.palette.push_back("minecraft:stone");  // a repeated name
    // The air mask runs parallel to the palette, so the added name needs its own entry.
    s.air_mask.push_back(false);
    // Uses the repeated entry and also guarantees a solid cell. A 1x1x1 random schematic could be
    // all air, which would fail the check on cells below.
    s.blocks[0] = static_cast<uint16_t>(s.palette.size() - 1);
    const auto cells = solid_cells(s);
    ASSERT_FALSE(cells.empty());
    for (const char* ext : {"schem", "litematic", "bp"}) {
      const std::filesystem::path file = dir / ("r" + std::to_string(seed) + "." + ext);
      ASSERT_THAT(save_schematic_any(s, file), IsOk()) << file;
      const Result<core::Schematic> back = load_schematic_any(file);
      ASSERT_THAT(back, IsOk()) << file;
      ASSERT_THAT(back->validate(), IsOk()) << file;
      // The random origin of s is not what comes back: readers place it at the middle of the
      // floor. A 5x3x8 result has origin {2, 0, 4}.
      EXPECT_EQ(back->origin, (std::array<int32_t, 3>{back->size[0] / 2, 0, back->size[2] / 2})) << file;
      if (std::string(ext) == "schem") {
        // Sponge files keep the whole volume, air and all.
        EXPECT_EQ(back->size, s.size) << file;
        // Compared by name, because the repeated stone entry may come back under a different
        // index.
        EXPECT_EQ(names_by_cell(*back), names_by_cell(s)) << file;
        continue;
      }
      // solid_cells counts from the lowest solid cell on each axis, so the trimmed result and the
      // untrimmed source give the same list.
      EXPECT_EQ(solid_cells(*back), cells) << file;
      // Trimmed: the blocks touch every face of the box.
      std::array<size_t, 3> hi{};
      for (const auto& c : solid_cells(*back)) {
        for (size_t a = 0; a < 3; ++a) hi[a] = std::max(hi[a], c.first[a]);
      }
      // Catches padding on either side. The cells were shifted to start at 0, so an empty layer at
      // the low end also leaves hi short of size - 1.
      EXPECT_EQ(hi, (std::array<size_t, 3>{back->size[0] - 1u, back->size[1] - 1u, back->size[2] - 1u})) << file;
    }
  }
}

TEST(SchematicRoundTrip, AnIndependentReaderFindsTheSameBlocks) {
  TempDir dir;
  const auto python = quarrend::test::python_with("gzip", dir.path());
  if (!python) GTEST_SKIP() << "no python3";
  const std::filesystem::path script =
      std::filesystem::path(QUARREND_TEST_DATA) / ".." / "io" / "import" / "schematic" / "read_schematic.py";
  ASSERT_TRUE(std::filesystem::exists(script)) << script;
  for (int seed = 1; seed <= 4; ++seed) {
    const core::Schematic s = random_schematic(static_cast<uint32_t>(100 + seed), 24);
    std::ostringstream expected;
    // One line per solid cell, such as "0 2 1 minecraft:stone", sorted by x, then y, then z. The
    // script has to print the same order, as the outputs are compared as text.
    for (const auto& [p, name] : solid_cells(s)) expected << p[0] << ' ' << p[1] << ' ' << p[2] << ' ' << name << '\n';
    for (const char* ext : {"schem", "litematic", "bp"}) {
      const std::filesystem::path file = dir / ("p" + std::to_string(seed) + "." + ext);
      ASSERT_THAT(save_schematic_any(s, file), IsOk());
      const std::filesystem::path out = dir / "out.txt";
      const auto status = quarrend::test::run_process({*python, script.string(), file.string()}, out);
      ASSERT_TRUE(status.has_value());
      EXPECT_EQ(*status, 0) << file << ": " << quarrend::test::read_file(out.string() + ".err");
      EXPECT_EQ(quarrend::test::read_file(out), expected.str()) << file;
    }
  }
}

// ---- hostile files ----

constexpr uint64_t kSmall = uint64_t{1} << 20;

TEST(SchematicHostile, ADeclaredHugeSpongeVolumeFailsWithoutAllocatingIt) {
  // The sides are read as unsigned, so -1 becomes 65535, and 65535 cubed is the 281462092005375 in
  // the message. BlockData holds a single byte, hence 1 block.
  const NbtValue root = compound({{"Width", NbtValue::make_short(-1)},
                                  {"Height", NbtValue::make_short(-1)},
                                  {"Length", NbtValue::make_short(-1)},
                                  {"Palette", compound({{"minecraft:stone", int_(0)}})},
                                  {"BlockData", bytes_({0})}});
  const Bytes doc = document(root);
  // Opened after the document is built, so the peak belongs to the load.
  peak_alloc::Scope scope;
  EXPECT_THAT(load_schematic_bytes(doc), HasMessage("BlockData has 1 blocks, expected 281462092005375 "
                                                    "(65535x65535x65535)"));
  EXPECT_LT(scope.peak(), kSmall);
}

// Cells are uint16_t indices, which reach 65536 names. Reading stops at the first name beyond
// that, so the message says 65537 and not 70000.
TEST(SchematicHostile, AMergedPalettePast65536NamesIsRefused) {
  std::vector<NbtValue> palette;
  for (int i = 0; i < 70000; ++i) palette.push_back(block("minecraft:b" + std::to_string(i)));
  const NbtValue region = compound({{"Size", compound({{"x", int_(1)}, {"y", int_(1)}, {"z", int_(1)}})},
                                    {"BlockStatePalette", list_of(std::move(palette))},
                                    {"BlockStates", NbtValue::make_long_array({1})}});
  EXPECT_THAT(load_litematic_bytes(document(compound({{"Regions", compound({{"r", region}})}}))),
              HasMessage("palette too large (65537 names)"));
}

TEST(SchematicHostile, ABoxOf65535CellsASideIsRefusedBeforeAllocation) {
  // Two single stones far apart in two regions.
  const auto one_stone = [](int32_t at) {
    // A one-cell region: the long 1 selects palette entry 1, the stone.
    return compound({{"Position", compound({{"x", int_(at)}, {"y", int_(at)}, {"z", int_(at)}})},
                     {"Size", compound({{"x", int_(1)}, {"y", int_(1)}, {"z", int_(1)}})},
                     {"BlockStatePalette", list_of({block("minecraft:air"), block("minecraft:stone")})},
                     {"BlockStates", NbtValue::make_long_array({1})}});
  };
  // From -5 to 65529 inclusive is 65529 + 5 + 1 = 65535 cells a side. That still fits a uint16_t,
  // so it is the volume that gets refused.
  const Bytes litematic = document(compound({{"Regions", compound({{"a", one_stone(-5)}, {"b", one_stone(65529)}})}}));
  {
    peak_alloc::Scope scope;
    EXPECT_THAT(load_litematic_bytes(litematic), HasMessage("litematic too large (65535x65535x65535)"));
    EXPECT_LT(scope.peak(), kSmall);
  }
  // One cell further makes 65536 a side, which a uint16_t can no longer hold.
  const Bytes wider = document(compound({{"Regions", compound({{"a", one_stone(-5)}, {"b", one_stone(65530)}})}}));
  EXPECT_THAT(load_litematic_bytes(wider), HasMessage("litematic too large (65536x65536x65536)"));
  // A volume that would fit the sides but not the memory given.
  const Bytes fits_sides = document(compound({{"Regions", compound({{"a", one_stone(0)}, {"b", one_stone(1023)}})}}));
  // 1024 cubed is 2^30 cells of two bytes each, far over the 1 MiB passed as the limit.
  EXPECT_THAT(load_litematic_bytes(fits_sides, kSmall), HasMessage("litematic too large (1024x1024x1024)"));

  // Blueprint sections at both ends of the range.
  const auto section = [](int32_t at) {
    // 256 longs are 16384 bits, or 4 bits for each of the 4096 cells of a 16x16x16 section.
    std::vector<int64_t> data(256, 0);
    data[0] = 1;  // one stone in the section's first cell
    return compound({{"X", int_(at)},
                     {"Y", int_(at)},
                     {"Z", int_(at)},
                     {"BlockStates", compound({{"palette", list_of({block("minecraft:air"), block("minecraft:stone")})},
                                               {"data", NbtValue::make_long_array(data)}})}});
  };
  // Section 4095 starts at 4095 * 16 = 65520 and its stone is in the first cell, so the box spans
  // 0 to 65520, which is 65521 cells a side.
  const Bytes block_data = gzip(document(compound({{"BlockRegion", list_of({section(0), section(4095)})}})));
  Bytes bp(kBlueprintMagic, kBlueprintMagic + 4);
  bp.insert(bp.end(), {0, 0, 0, 0, 0, 0, 0, 0});
  // The block data is preceded by its length in four bytes, highest first: 300 would be written as
  // 0, 0, 1, 44.
  for (int s = 24; s >= 0; s -= 8) bp.push_back(static_cast<uint8_t>(block_data.size() >> s));
  bp.insert(bp.end(), block_data.begin(), block_data.end());
  peak_alloc::Scope scope;
  EXPECT_THAT(load_blueprint_bytes(bp), HasMessage("blueprint too large (65521x65521x65521)"));
  EXPECT_LT(scope.peak(), kSmall);
}

// A gzip stream of `total` zero bytes, made a megabyte at a time.
Bytes gzip_of_zeros(uint64_t total) {
  z_stream s{};
  // Window bits of 31 are 15 for the largest window plus 16, which asks zlib for a gzip wrapper.
  EXPECT_EQ(deflateInit2(&s, 9, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY), Z_OK);
  const Bytes zeros(1 << 20, 0);
  Bytes out;
  Bytes chunk(1 << 16);
  // Input goes in whole megabytes, so a total that is not a multiple of 1 MiB is rounded up: 1.5
  // MiB would give 2 MiB of zeros.
  for (uint64_t fed = 0; fed < total; fed += zeros.size()) {
    s.next_in = const_cast<Bytef*>(zeros.data());
    s.avail_in = static_cast<uInt>(zeros.size());
    const int flush = fed + zeros.size() >= total ? Z_FINISH : Z_NO_FLUSH;
    // A full chunk means deflate may have more to give. Moving on early would replace next_in with
    // input still unread, or lose the end of the stream after Z_FINISH.
    do {
      s.next_out = chunk.data();
      s.avail_out = static_cast<uInt>(chunk.size());
      deflate(&s, flush);
      out.insert(out.end(), chunk.begin(), chunk.end() - s.avail_out);
    } while (s.avail_out == 0);
  }
  deflateEnd(&s);
  return out;
}

TEST(SchematicHostile, AGzipBombStopsAtTheMemoryGiven) {
  const Bytes bomb = gzip_of_zeros(uint64_t{256} << 20);
  // Guards the premise: the input must be far smaller than the budget, so that only its unpacked
  // size can exceed it.
  ASSERT_LT(bomb.size(), size_t{1} << 20);
  constexpr uint64_t kBudget = uint64_t{16} << 20;
  peak_alloc::Scope scope;
  EXPECT_THAT(load_schematic_bytes(bomb, kBudget),
              HasMessage("decompressing gzip: gzip: output exceeds the 16777216 bytes allowed"));
  EXPECT_THAT(load_litematic_bytes(bomb, kBudget), HasMessage("decompressing gzip: gzip: output exceeds"));
  // 48 MiB leaves slack over the 16 MiB budget but stays well under the 256 MiB the stream unpacks
  // to.
  EXPECT_LT(scope.peak(), 3 * kBudget);
}

TEST(SchematicHostile, ContainersCutAtEveryLengthFailCleanly) {
  // Sides of at most 6 keep the files short, as each one is loaded once per byte of its length.
  const core::Schematic s = random_schematic(7, 6);
  const Bytes bp = save_blueprint_bytes(s, "cut", std::nullopt).value();
  const Bytes schem = gzip(sponge_document(s).value());
  const Bytes lit = gzip(litematic_document(s, "cut", 0).value());
  // Starts at 0, so empty input is covered, and ends one byte short of the whole file. For the
  // gzip files that includes cuts inside the trailing checksum and length.
  for (size_t n = 0; n < bp.size(); ++n) {
    ASSERT_FALSE(load_blueprint_bytes(ByteSpan(bp).first(n)).has_value()) << n;
  }
  for (size_t n = 0; n < schem.size(); ++n) {
    ASSERT_FALSE(load_schematic_bytes(Bytes(schem.begin(), schem.begin() + static_cast<ptrdiff_t>(n))).has_value());
  }
  for (size_t n = 0; n < lit.size(); ++n) {
    ASSERT_FALSE(load_litematic_bytes(Bytes(lit.begin(), lit.begin() + static_cast<ptrdiff_t>(n))).has_value());
  }
  // The uncut file loads, so the blueprint failures above are due to the cut.
  EXPECT_THAT(load_blueprint_bytes(bp), IsOk());
}

}  // namespace
}  // namespace quarrend::io::schems
