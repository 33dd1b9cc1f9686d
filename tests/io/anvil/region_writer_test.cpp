#include "io/anvil/region_writer.hpp"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <regex>
#include <set>

#include "export_anvil_fixture.hpp"
#include "io/anvil/chunk_encoder.hpp"
#include "io/anvil/entity_chunk.hpp"
#include "core/worldgen/height_range.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::io::anvil {

using core::worldgen::MobSpawn;
using core::worldgen::PerfAccum;
using core::worldgen::TargetVersion;
using core::worldgen::WorldConfig;
using core::worldgen::WorldRange;
using core::worldgen::clamp_height_range;
using core::worldgen::kCompressionLz4;
using core::worldgen::kCompressionZlib;
using core::worldgen::section_of;

namespace {

namespace fs = std::filesystem;
using testing::build_config;
using testing::decode_record;
using testing::int_field;
using testing::read_region;
using testing::rolling_project;

Bytes filled(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
  return b;
}

// A project, its configuration and everything a region context lends.
struct RegionFixture {
  core::TerrainProject project;
  TargetVersion target;
  WorldConfig config;
  std::vector<Bytes> entries;
  std::vector<std::string> biome_names;
  PerfAccum perf;
  std::atomic<uint64_t> progress{0};
  ExportSink sink;

  RegionFixture(core::TerrainProject p, const core::ExportSteps& steps, TargetVersion t, fs::path root)
      : project(std::move(p)), target(t), config(build_config(project, steps, t)), sink(std::move(root)) {
    entries = build_palette_entries(config.palette).value();
    for (const auto& b : project.biome_defs) biome_names.push_back(b.id);
  }

  RegionContext context(bool dry_run) {
    const WorldRange range = clamp_height_range(project.min_height, project.max_height);
    return RegionContext{project,
                         config,
                         {entries, biome_names, section_of(config.min_y), target.data_version(), range.bottom,
                          range.height, target.compression()},
                         static_cast<int32_t>((config.width - 1) / 16),
                         static_cast<int32_t>((config.depth - 1) / 16),
                         &progress,
                         perf,
                         sink,
                         dry_run};
  }
};

TEST(WriteMca, AReusedMemoryBufferWritesTheSameFileAsAFreshOne) {
  const std::vector<ChunkRecord> records = {{0, 0, filled(10, 1)}, {3, 1, filled(9000, 2)}};
  MemoryWriter fresh;
  ASSERT_TRUE(write_mca(fresh, records, kCompressionZlib).has_value());
  // A buffer left over from a bigger file, full of other bytes.
  Bytes old = filled(5 * kRegionHeaderBytes, 0xAB);
  const size_t capacity = old.capacity();
  MemoryWriter reused(std::move(old));
  ASSERT_TRUE(write_mca(reused, records, kCompressionZlib).has_value());
  EXPECT_EQ(reused.bytes(), fresh.bytes());
  const Bytes back = std::move(reused).release();
  EXPECT_GE(back.capacity(), capacity);
}

// A file writer handed the buffer of the file before, full of its bytes, writes what a fresh one
// does, whether its records fit the buffer or are flushed through it, and hands the buffer on.
TEST(WriteMca, AFileWriterOnAHandedOnBufferWritesTheSameFile) {
  const std::vector<ChunkRecord> records = {{0, 0, filled(10, 1)}, {3, 1, filled(9000, 2)}, {5, 7, filled(300, 3)}};
  MemoryWriter expected;
  ASSERT_TRUE(write_mca(expected, records, kCompressionZlib).has_value());
  test::TempDir dir;
  for (const size_t capacity : {size_t{1000}, size_t{1} << 20}) {
    Bytes handed = filled(3 * kRegionHeaderBytes, 0xAB);
    for (int file = 0; file < 2; ++file) {
      const std::filesystem::path path = dir.path() / ("r" + std::to_string(capacity) + "." + std::to_string(file));
      FileWriter w(core::File::open(path, core::File::Mode::Create).value(), capacity, std::move(handed));
      ASSERT_TRUE(write_mca(w, records, kCompressionZlib).has_value());
      ASSERT_TRUE(w.finish().has_value());
      handed = std::move(w).release_buffer();
      const std::string written = test::read_file(path);
      EXPECT_EQ(Bytes(written.begin(), written.end()), expected.bytes()) << capacity << " " << file;
    }
    EXPECT_GE(handed.capacity(), capacity);
  }
}

TEST(WriteMca, LaysOutRecordsInWholeSectorsAfterTheHeader) {
  // 4091 data bytes + 5 fill one sector exactly; 4092 need a second one. Coordinates are taken
  // modulo 32, so chunk (33, 1) sits in slot (1, 1).
  const std::vector<ChunkRecord> records = {
      {0, 0, filled(10, 1)}, {33, 1, filled(4091, 2)}, {31, 31, filled(4092, 3)}, {5, 2, filled(0, 4)}};
  MemoryWriter w;
  ASSERT_TRUE(write_mca(w, records, kCompressionLz4).has_value());
  const Bytes& f = w.bytes();
  ASSERT_EQ(f.size(), kRegionHeaderBytes + 5 * kSectorBytes);

  struct Expect {
    int x, z;
    uint32_t sector, sectors;
    size_t record;
  };
  const Expect expected[] = {{0, 0, 2, 1, 0}, {1, 1, 3, 1, 1}, {31, 31, 4, 2, 2}, {5, 2, 6, 1, 3}};
  const auto entries = read_region(f);
  ASSERT_EQ(entries.size(), std::size(expected));
  for (const Expect& e : expected) {
    const auto& got = entries.at({e.x, e.z});
    EXPECT_EQ(got.sector, e.sector) << e.x << "," << e.z;
    EXPECT_EQ(got.sectors, e.sectors) << e.x << "," << e.z;
    EXPECT_EQ(got.scheme, kCompressionLz4);
    EXPECT_EQ(got.data, records[e.record].data);
    // The padding after the record is zero up to the end of its sectors.
    const size_t end = size_t{e.sector} * kSectorBytes + 5 + records[e.record].data.size();
    const size_t stop = size_t{e.sector + e.sectors} * kSectorBytes;
    EXPECT_TRUE(std::all_of(f.begin() + static_cast<std::ptrdiff_t>(end), f.begin() + static_cast<std::ptrdiff_t>(stop),
                            [](uint8_t b) { return b == 0; }));
  }
  // The length field counts the scheme byte.
  EXPECT_EQ(testing::be32(f, 3 * kSectorBytes), 4092u);
}

TEST(WriteMca, NoRecordsGivesTheHeaderAlone) {
  MemoryWriter w;
  ASSERT_TRUE(write_mca(w, {}, kCompressionZlib).has_value());
  EXPECT_EQ(w.bytes(), Bytes(kRegionHeaderBytes, 0));
}

TEST(WriteMca, RecordPastTheOneByteSectorCountFailsNamingTheChunkBeforeWriting) {
  // 255 sectors hold 1,044,475 data bytes; one more byte would need a 256th.
  MemoryWriter fits;
  ASSERT_TRUE(write_mca(fits, std::vector<ChunkRecord>{{0, 0, Bytes(kMaxRecordDataBytes, 1)}}, 2).has_value());
  EXPECT_EQ(read_region(fits.bytes()).at({0, 0}).sectors, 255u);

  MemoryWriter w;
  const std::vector<ChunkRecord> records = {{0, 0, Bytes(10, 1)}, {3, 4, Bytes(kMaxRecordDataBytes + 1, 1)}};
  const Status s = write_mca(w, records, 2);
  ASSERT_FALSE(s.has_value());
  EXPECT_NE(s.error().to_string().find("chunk (3, 4)"), std::string::npos) << s.error().to_string();
  EXPECT_NE(s.error().to_string().find("256 sectors"), std::string::npos) << s.error().to_string();
  EXPECT_TRUE(w.bytes().empty());
}

TEST(WriteMca, EntityChunkRecordDecodesBack) {
  MobSpawn sheep;
  sheep.entity_id = "minecraft:sheep";
  sheep.x = 40.5;
  sheep.y = 65.0;
  sheep.z = 50.5;
  sheep.uuid = {1, 2, 3, 4};
  const Bytes data = encode_entity_chunk(2, 3, 3465, std::vector<MobSpawn>{sheep}, kCompressionZlib).value();
  MemoryWriter w;
  ASSERT_TRUE(write_mca(w, std::vector<ChunkRecord>{{2, 3, data}}, kCompressionZlib).has_value());
  const auto entries = read_region(w.bytes());
  ASSERT_EQ(entries.size(), 1u);
  const NbtValue root = decode_record(entries.at({2, 3}));
  EXPECT_EQ(int_field(root, "DataVersion"), 3465);
  const NbtValue* entities = root.find("Entities");
  ASSERT_NE(entities, nullptr);
  ASSERT_EQ(entities->get<NbtValue::List>()->items.size(), 1u);
  EXPECT_EQ(*entities->get<NbtValue::List>()->items[0].find("id")->get<std::string>(), "minecraft:sheep");
}

TEST(RegionFileName, FollowsTheTargetsFolderLayout) {
  EXPECT_EQ(region_file_name(TargetVersion::V1_19, false, 0, 0), "region/r.0.0.mca");
  EXPECT_EQ(region_file_name(TargetVersion::V1_20_5, true, 3, 12), "entities/r.3.12.mca");
  EXPECT_EQ(region_file_name(TargetVersion::V26_1, false, 1, 0), "dimensions/minecraft/overworld/region/r.1.0.mca");
  EXPECT_EQ(region_file_name(TargetVersion::V26_1, true, 0, 2), "dimensions/minecraft/overworld/entities/r.0.2.mca");
}

TEST(RegionWriter, EdgeRegionHoldsEveryChunkUpToTheMapsLastColumnAndRowOnly) {
  // 513 cells across: chunk column 32 is the last, alone in region column 1; 40 cells down give
  // chunk rows 0 to 2.
  RegionFixture fx(rolling_project(513, 40), {}, TargetVersion::V1_19, "unused");
  RegionContext ctx = fx.context(false);
  MemoryWriter east;
  const auto east_entities = write_region_file(east, 1, 0, ctx);
  ASSERT_TRUE(east_entities.has_value()) << east_entities.error().to_string();
  EXPECT_TRUE(east_entities->empty());
  const auto east_chunks = read_region(east.bytes());
  ASSERT_EQ(east_chunks.size(), 3u);
  for (int z = 0; z < 3; ++z) {
    const NbtValue root = decode_record(east_chunks.at({0, z}));
    EXPECT_EQ(int_field(root, "xPos"), 32);
    EXPECT_EQ(int_field(root, "zPos"), z);
    EXPECT_EQ(int_field(root, "DataVersion"), 3465);
    EXPECT_EQ(east_chunks.at({0, z}).scheme, kCompressionZlib);
  }
  EXPECT_EQ(fx.progress.load(), 3u);
  EXPECT_EQ(fx.perf.chunks.load(), 3u);

  MemoryWriter west;
  ASSERT_TRUE(write_region_file(west, 0, 0, ctx).has_value());
  const auto west_chunks = read_region(west.bytes());
  EXPECT_EQ(west_chunks.size(), 32u * 3u);
  // Records follow the chunk list, row by row.
  EXPECT_EQ(west_chunks.at({0, 0}).sector, 2u);
  EXPECT_LT(west_chunks.at({31, 0}).sector, west_chunks.at({0, 1}).sector);
  EXPECT_EQ(fx.progress.load(), 3u + 96u);
}

TEST(RegionWriter, OneCellMapIsOneChunk) {
  RegionFixture fx(rolling_project(1, 1), {}, TargetVersion::V1_20_5, "unused");
  RegionContext ctx = fx.context(false);
  MemoryWriter w;
  ASSERT_TRUE(write_region_file(w, 0, 0, ctx).has_value());
  const auto chunks = read_region(w.bytes());
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_EQ(chunks.begin()->second.scheme, kCompressionLz4);
  EXPECT_EQ(int_field(decode_record(chunks.begin()->second), "DataVersion"), 3837);
}

TEST(RegionWriter, ChunkFailureEndsTheRegionBeforeItsFileIsWritten) {
  RegionFixture fx(rolling_project(64, 64), {}, TargetVersion::V1_19, "unused");
  RegionContext ctx = fx.context(false);
  ctx.encoding.height = 0;  // no chunk can be encoded into a world without layers
  MemoryWriter w;
  const auto r = write_region_file(w, 0, 0, ctx);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(std::regex_search(r.error().to_string(), std::regex("^chunk \\([0-3], [0-3]\\): ")))
      << r.error().to_string();
  EXPECT_NE(r.error().to_string().find("world height of 0"), std::string::npos) << r.error().to_string();
  EXPECT_TRUE(w.bytes().empty());
  EXPECT_LT(fx.progress.load(), 16u);
}

TEST(RegionWriter, ChunkWithAnUnknownBiomeFailsNamingThatChunk) {
  core::TerrainProject p = rolling_project(64, 64);
  p.set_biome_at(20 + 20 * 64, 250);  // no biome 250: chunk (1, 1) cannot be encoded
  RegionFixture fx(std::move(p), {}, TargetVersion::V1_19, "unused");
  RegionContext ctx = fx.context(false);
  MemoryWriter w;
  const auto r = write_region_file(w, 0, 0, ctx);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().to_string().rfind("chunk (1, 1): ", 0), 0u) << r.error().to_string();
  EXPECT_TRUE(w.bytes().empty());
}

TEST(RegionStep, RegionWithAnimalsGetsAnEntityFileOfItsAnimalChunks) {
  test::TempDir tmp;
  core::ExportSteps steps;
  steps.animals = true;
  RegionFixture fx(rolling_project(200, 200), steps, TargetVersion::V26_1, tmp / "world");
  RegionContext ctx = fx.context(false);
  ASSERT_TRUE(write_region(0, 0, ctx).has_value());
  const std::string bytes = test::read_file(tmp / "world" / region_file_name(TargetVersion::V26_1, true, 0, 0));
  const auto chunks = read_region(Bytes(bytes.begin(), bytes.end()));
  ASSERT_FALSE(chunks.empty());
  EXPECT_LT(chunks.size(), 13u * 13u);  // only chunks with animals
  for (const auto& [pos, entry] : chunks) {
    EXPECT_EQ(entry.scheme, kCompressionLz4);
    const NbtValue root = decode_record(entry);
    EXPECT_EQ(int_field(root, "DataVersion"), 4786);
    const NbtValue* position = root.find("Position");
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(*position->get<NbtValue::IntArray>(), (NbtValue::IntArray{pos.first, pos.second}));
    EXPECT_FALSE(root.find("Entities")->get<NbtValue::List>()->items.empty());
  }
}

TEST(RegionStep, TerrainFileGoesUnderTheTargetsFolderAndNoEntityFileWithoutAnimals) {
  for (const TargetVersion target : {TargetVersion::V1_19, TargetVersion::V26_1}) {
    test::TempDir tmp;
    RegionFixture fx(rolling_project(40, 40), {}, target, tmp / "world");
    RegionContext ctx = fx.context(false);
    ASSERT_TRUE(write_region(0, 0, ctx).has_value());
    const fs::path region = tmp / "world" / region_file_name(target, false, 0, 0);
    ASSERT_TRUE(fs::is_regular_file(region)) << region;
    const std::string bytes = test::read_file(region);
    EXPECT_EQ(read_region(Bytes(bytes.begin(), bytes.end())).size(), 9u);
    // Without animals there is no entity file, nor its folder.
    std::set<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(tmp / "world")) {
      if (e.is_regular_file()) files.insert(fs::relative(e.path(), tmp / "world").string());
    }
    EXPECT_EQ(files, std::set<std::string>{region_file_name(target, false, 0, 0)});
  }
}

TEST(RegionStep, DryRunEncodesEveryChunkAndCreatesNothing) {
  test::TempDir tmp;
  RegionFixture fx(rolling_project(520, 20), testing::all_steps(rolling_project(1, 1)), TargetVersion::V1_19,
                   tmp / "a" / "world");
  RegionContext ctx = fx.context(true);
  const std::vector<std::pair<int32_t, int32_t>> regions = {{0, 0}, {1, 0}};
  ASSERT_TRUE(write_region_files(regions, ctx).has_value());
  EXPECT_EQ(fx.progress.load(), 33u * 2u);  // chunk columns 0..32, rows 0..1
  EXPECT_EQ(fx.perf.chunks.load(), 66u);
  EXPECT_GT(fx.perf.bytes.load(), 0u);
  EXPECT_FALSE(fs::exists(tmp / "a"));
}

TEST(RegionStep, FailureInOneRegionStopsTheLoopWithThatRegionsError) {
  test::TempDir tmp;
  RegionFixture fx(rolling_project(1100, 40), {}, TargetVersion::V1_19, tmp / "world");
  // A folder where region (2, 0)'s file goes: the file cannot be created.
  fs::create_directories(tmp / "world" / "region" / "r.2.0.mca");
  RegionContext ctx = fx.context(false);
  const std::vector<std::pair<int32_t, int32_t>> regions = {{0, 0}, {1, 0}, {2, 0}};
  const Status s = write_region_files(regions, ctx);
  ASSERT_FALSE(s.has_value());
  EXPECT_NE(s.error().kind(), ErrorKind::Cancelled);
  EXPECT_NE(s.error().to_string().find("r.2.0.mca"), std::string::npos) << s.error().to_string();
}

// Every pass on, two regions: the region files do not depend on the number of threads.
TEST(RegionWriter, SameBytesWithOneThreadAndWithAllThreads) {
  auto run = [&](bool single) {
    std::optional<tbb::global_control> limit;
    if (single) limit.emplace(tbb::global_control::max_allowed_parallelism, 1);
    core::TerrainProject p = rolling_project(560, 48);
    const core::ExportSteps steps = testing::all_steps(p);
    RegionFixture fx(std::move(p), steps, TargetVersion::V1_20_5, "unused");
    RegionContext ctx = fx.context(false);
    std::vector<Bytes> out;
    for (int32_t rx = 0; rx < 2; ++rx) {
      MemoryWriter w;
      auto entities = write_region_file(w, rx, 0, ctx);
      EXPECT_TRUE(entities.has_value()) << entities.error().to_string();
      out.push_back(w.bytes());
      MemoryWriter e;
      EXPECT_TRUE(write_mca(e, entities.value_or({}), kCompressionLz4).has_value());
      out.push_back(e.bytes());
    }
    return out;
  };
  const std::vector<Bytes> one = run(true);
  const std::vector<Bytes> all = run(false);
  ASSERT_EQ(one.size(), all.size());
  for (size_t i = 0; i < one.size(); ++i) EXPECT_TRUE(one[i] == all[i]) << "file " << i;
}

}  // namespace
}  // namespace quarrend::io::anvil
