// A golden chunk, encoded and compressed by the exporter, decoded by an independent program: a
// short Python script using Python's zlib and the lz4 module, with its own NBT parser and its own
// XXH32. The expected summary is computed here from the block buffer itself, not from the encoder.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "io/anvil/chunk_encoder.hpp"
#include "support/run_process.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::io::anvil {

using core::worldgen::BiomeGrid;
using core::worldgen::block_index;
using core::worldgen::ChunkBlocks;
using core::worldgen::FluidTick;
using core::worldgen::kSectionBlocks;
using core::worldgen::section_count;
using core::worldgen::section_of;

namespace {

// The range spans 384 layers, which is 24 sections of 16. The root line "yPos -4" in the expected
// summary and the height 384 given to the encoder are literals, so they must change together with
// these bounds.
constexpr int32_t kMinY = -64;
constexpr int32_t kMaxY = 319;

// A block id in the buffer is an index into this list, and golden_blocks uses the indices as bare
// numbers. Append new entries at the end, and keep air at 0, since both the empty-section test and
// the column scan compare with 0.
const std::vector<std::string> kPalette = {
    "minecraft:air",       "minecraft:stone",           "minecraft:bedrock",
    "minecraft:deepslate", "minecraft:water",           "minecraft:lava",
    "minecraft:dirt",      "minecraft:grass_block[snowy=false]", "minecraft:oak_log[axis=y]",
    "minecraft:oak_leaves[distance=1,persistent=false,waterlogged=false]", "minecraft:sand",
};
const std::vector<std::string> kBiomes = {"minecraft:plains", "minecraft:forest", "minecraft:beach"};

// A typical column chunk: bedrock, deepslate, stone, dirt and grass; a beach with sand under water
// in the west; a small tree; a lava pocket.
ChunkBlocks golden_blocks() {
  // Starts as all air, so only solid and fluid blocks need a put below.
  ChunkBlocks b(section_count(kMinY, kMaxY) * kSectionBlocks, 0);
  auto put = [&](int32_t x, int32_t y, int32_t z, uint16_t id) { b[block_index(y, kMinY, x, z)] = id; };
  for (int32_t z = 0; z < 16; ++z) {
    for (int32_t x = 0; x < 16; ++x) {
      const bool beach = x < 4;
      // Beach floors rise from 58 to 61 with x, and inland tops vary between 64 and 66.
      const int32_t top = beach ? 58 + x : 64 + (x + z) % 3;
      for (int32_t y = kMinY; y <= top; ++y) {
        uint16_t id = y <= 0 ? 3 : 1;
        // The order of these ifs matters, as a later one overrides an earlier one. An inland
        // column with top 64 ends as stone up to 60, dirt at 61 to 63 and grass at 64.
        if (y == kMinY || (y < kMinY + 4 && (x * 7 + z * 3 + y) % 3 == 0)) id = 2;
        if (y > top - 4) id = beach ? 10 : 6;
        if (y == top && !beach) id = 7;
        put(x, y, z, id);
      }
      if (beach) {
        for (int32_t y = top + 1; y <= 62; ++y) put(x, y, z, 4);
      }
    }
  }
  for (int32_t y = 66; y < 71; ++y) put(10, y, 10, 8);
  for (int32_t z = 9; z <= 11; ++z) {
    for (int32_t x = 9; x <= 11; ++x) {
      // The centre is skipped so that the leaves don't replace the trunk.
      if (x != 10 || z != 10) put(x, 70, z, 9);
    }
  }
  put(10, 71, 10, 9);
  put(5, -30, 5, 5);
  put(6, -30, 5, 5);
  return b;
}

// The borders lie on multiples of 4, so each 4 x 4 group of columns has a single biome.
// expected_summary relies on this when it samples one corner per group.
BiomeGrid golden_biomes() {
  BiomeGrid g;
  for (int32_t z = 0; z < 16; ++z) {
    for (int32_t x = 0; x < 16; ++x) g[z * 16 + x] = static_cast<uint8_t>(x < 4 ? 2 : z < 8 ? 0 : 1);
  }
  return g;
}

// The summary the decoder must print, from the buffer itself.
std::string expected_summary(const ChunkBlocks& b, const BiomeGrid& g, const std::vector<FluidTick>& ticks) {
  std::ostringstream o;
  // These values mirror the arguments the test passes to encode_chunk, so edit both together.
  o << "root DataVersion,xPos,zPos,yPos,Status,LastUpdate,sections,fluid_ticks,Heightmaps\n"
    << "DataVersion 3837\nxPos 12\nzPos -3\nyPos -4\nStatus full\nLastUpdate 0\n";
  const size_t sections = b.size() / kSectionBlocks;
  std::string biome_line;
  // The biome depends on the column alone, so the same 16 names repeat for four layers, 64 in all,
  // and one line serves every section.
  for (size_t y = 0; y < 4; ++y) {
    for (size_t bz = 0; bz < 4; ++bz) {
      for (size_t bx = 0; bx < 4; ++bx) {
        if (!biome_line.empty()) biome_line += ",";
        biome_line += kBiomes[g[bz * 4 * 16 + bx * 4]];
      }
    }
  }
  for (size_t s = 0; s < sections; ++s) {
    const auto first = b.begin() + static_cast<ptrdiff_t>(s * kSectionBlocks);
    // Sections of pure air are expected to be absent from the output. The highest block is the
    // leaf at y 71, so the last section listed is 4.
    if (std::all_of(first, first + kSectionBlocks, [](uint16_t id) { return id == 0; })) continue;
    const int32_t y = section_of(kMinY) + static_cast<int32_t>(s);
    o << "section " << y << " ";
    uint16_t run_id = first[0];
    size_t run = 0;
    bool first_run = true;
    // The extra pass at i == kSectionBlocks writes out the final run. The bound is tested before
    // the read, so nothing past the section is touched.
    for (size_t i = 0; i <= kSectionBlocks; ++i) {
      if (i < kSectionBlocks && first[static_cast<ptrdiff_t>(i)] == run_id) {
        ++run;
        continue;
      }
      o << (first_run ? "" : ",") << kPalette[run_id] << "*" << run;
      first_run = false;
      if (i < kSectionBlocks) {
        run_id = first[static_cast<ptrdiff_t>(i)];
        run = 1;
      }
    }
    o << "\nbiomes " << y << " " << biome_line << "\n";
  }
  for (const FluidTick& t : ticks) {
    o << "tick " << t.name << " p=0 t=" << t.delay << " at " << t.x << "," << t.y << "," << t.z << "\n";
  }
  // Each column's highest block, or none.
  std::vector<std::optional<int32_t>> tops(256);
  for (size_t c = 0; c < 256; ++c) {
    for (int32_t y = kMaxY; y >= kMinY; --y) {
      if (b[block_index(y, kMinY, static_cast<int32_t>(c % 16), static_cast<int32_t>(c / 16))] != 0) {
        tops[c] = y;
        break;
      }
    }
  }
  o << "heightmaps WORLD_SURFACE\nsurface ";
  // Heights count from the world's bottom, with 0 for an empty column: water up to 62 gives 62 + 1
  // + 64 = 127.
  for (size_t c = 0; c < 256; ++c) o << (c ? "," : "") << (tops[c] ? *tops[c] + 1 - kMinY : 0);
  o << "\ntop ";
  for (size_t c = 0; c < 256; ++c) o << (c ? "," : "") << (tops[c] ? std::to_string(*tops[c]) : "-");
  o << "\n";
  return o.str();
}

TEST(ChunkIndependentDecode, PythonDecoderReadsTheGoldenChunk) {
  test::TempDir dir;
  const auto python = test::python_with("lz4.block", dir.path());
  if (!python) GTEST_SKIP() << "no python3 with the lz4 module (Debian package python3-lz4)";
  const std::filesystem::path script = std::filesystem::path(QUARREND_TEST_DATA) / ".." / "io" / "anvil" /
                                       "decode_chunk.py";
  ASSERT_TRUE(std::filesystem::exists(script)) << script;

  const ChunkBlocks blocks = golden_blocks();
  const BiomeGrid biomes = golden_biomes();
  // Ticks use world coordinates: 12 * 16 + 5 = 197 and -3 * 16 + 5 = -43, which is the lava block
  // put at (5, -30, 5).
  const std::vector<FluidTick> ticks = {{"minecraft:lava", 197, -30, -43, 7}};
  const auto entries = build_palette_entries(kPalette);
  ASSERT_TRUE(entries.has_value());
  const std::string expected = expected_summary(blocks, biomes, ticks);

  // The expected text is shared, because the compression scheme must not alter the decoded
  // content.
  for (uint8_t scheme : {uint8_t{2}, uint8_t{4}}) {
    auto packed =
        encode_chunk({12, -3, blocks, biomes, ticks}, {*entries, kBiomes, section_of(kMinY), 3837, kMinY, 384, scheme});
    ASSERT_TRUE(packed.has_value()) << packed.error().to_string();
    const auto chunk_file = dir / ("golden_" + std::to_string(scheme) + ".bin");
    test::write_file(chunk_file, std::string(packed->begin(), packed->end()));
    const auto out = dir / ("decoded_" + std::to_string(scheme) + ".txt");
    const auto status = test::run_process({*python, script.string(), chunk_file.string(), std::to_string(scheme)}, out);
    ASSERT_TRUE(status.has_value());
    // On a failed run the message shows the script's error output, read from beside the output
    // file.
    EXPECT_EQ(*status, 0) << test::read_file(out.string() + ".err");
    EXPECT_EQ(test::read_file(out), expected) << "scheme " << int(scheme);
  }
}

}  // namespace
}  // namespace quarrend::io::anvil
