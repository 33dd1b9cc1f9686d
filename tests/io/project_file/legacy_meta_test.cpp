// Metas of older project files: the fixed-width chain of meta record, node graph and export steps,
// read from the generator script's blobs, converted into the current record, and opened through
// the normal open path.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/codec/record_fixed.hpp"
#include "core/codec/zstd.hpp"
#include "core/platform/app_dirs.hpp"
#include "core/project/terrain_project.hpp"
#include "io/project_file/apply_meta.hpp"
#include "io/project_file/legacy_meta.hpp"
#include "io/project_file/meta.hpp"
#include "io/project_file/paged_load.hpp"
#include "io/project_file/project_load.hpp"
#include "io/project_file/project_save.hpp"
#include "meta_only_file.hpp"
#include "support/result_matchers.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::io {
namespace {

namespace fs = std::filesystem;

// Reads one of the stored binary samples below the test data folder, whose path comes from the
// build as a macro. The bytes are a bare meta without compression or a file header around it.
Bytes blob(const char* name) {
  const std::string s = test::read_file(fs::path(QUARREND_TEST_DATA) / "legacy_meta" / name);
  return Bytes(s.begin(), s.end());
}

// The graph the generator writes after the meta record.
core::NodeGraph expected_graph() {
  // These values must match what the generator script put into the samples. A change on one side
  // needs the same change on the other, or the comparisons below fail.
  core::NodeGraph g;
  g.nodes = {
      core::Node{1, {10.0f, 20.0f}, core::kinds::Altitude{-10, 120}, std::nullopt, std::nullopt, false, false, false},
      core::Node{2, {200.0f, 20.0f}, core::kinds::Constant{0.5f}, 80.0f, std::nullopt, false, false, false},
      core::Node{3, {400.0f, 40.0f}, core::kinds::ApplyMaterial{1}, std::nullopt, std::nullopt, false, true, false},
  };
  g.connections = {{1, 0, 3, 0}, {2, 0, 3, 1}};
  // One above the highest node id, 3, just as next_frame_id is one above the single frame's id.
  g.next_id = 4;
  g.frames = {core::Frame{1, "Sources", 2, {0.0f, 0.0f}, {300.0f, 150.0f}, {1, 2}, false, std::nullopt, false, false}};
  g.next_frame_id = 2;
  return g;
}

core::ExportSteps expected_steps() {
  // The flags not set here keep their defaults, so the comparison also covers the steps that are
  // switched off.
  core::ExportSteps s;
  s.vanilla_caves = true;
  s.cactus = true;
  s.sugar_cane = true;
  s.feature_layers = {"Caves"};
  return s;
}

TEST(LegacyMeta, AFullChainGivesEveryDefinitionTheGraphAndTheExportSteps) {
  std::vector<std::string> warnings;
  // Version 2 is the file's format version. The list collects problems that do not stop decoding
  // and must stay empty for an intact chain.
  Result<Meta> read = decode_meta(blob("meta_full.bin"), 2, &warnings);
  ASSERT_THAT(read, test::IsOk());
  const Meta& m = *read;
  EXPECT_TRUE(warnings.empty());
  EXPECT_EQ(m.name, "Vieille carte");
  EXPECT_EQ(m.width, 40u);
  EXPECT_EQ(m.depth, 24u);
  EXPECT_EQ(m.min_height, -64);
  EXPECT_EQ(m.max_height, 256);
  EXPECT_EQ(m.water_level, 62);

  ASSERT_EQ(m.materials.size(), 1u);
  const core::Material& mat = m.materials[0];
  EXPECT_EQ(mat.name, "Stone");
  EXPECT_EQ(mat.blocks.size(), 1u);
  EXPECT_FALSE(mat.smooth);
  // The decoder leaves this list empty. It gets its length later, when apply_meta puts the meta
  // into a project.
  EXPECT_TRUE(mat.smooth_blocks.empty());
  EXPECT_EQ(mat.smooth_prop, "layers");
  EXPECT_EQ(mat.smooth_steps, 8);

  ASSERT_EQ(m.ground_covers.size(), 1u);
  const core::GroundCover& cover = m.ground_covers[0];
  ASSERT_EQ(cover.blocks.size(), 2u);  // the air entry stays: no migration for a legacy meta
  EXPECT_EQ(cover.blocks[1].block, "minecraft:air");
  EXPECT_EQ(cover.placement, 1.0f);
  EXPECT_EQ(cover.offset, 1);
  EXPECT_EQ(cover.thickness, 2);
  EXPECT_TRUE(cover.tall);
  EXPECT_EQ(cover.distribution, core::Disposition(core::Simplex{0.05f}));
  EXPECT_EQ(cover.smooth_prop, "layers");
  EXPECT_EQ(cover.smooth_steps, 8);

  ASSERT_EQ(m.object_layers.size(), 1u);
  ASSERT_EQ(m.object_layers[0].schematics.size(), 1u);
  const core::SchematicEntry& oak = m.object_layers[0].schematics[0];
  EXPECT_EQ(oak.source_path, "oak.schem");
  EXPECT_EQ(oak.weight, 2.5f);
  EXPECT_FALSE(oak.trunk_variation.enabled);
  // Disabled with a maximum of 3 is also what legacy layer files give their entries.
  EXPECT_EQ(oak.trunk_variation.max_extra, 3);
  EXPECT_EQ(m.object_layers[0].density, 0.25f);
  EXPECT_TRUE(m.object_layers[0].random_rotation);
  ASSERT_EQ(m.placed_schematics.size(), 1u);
  EXPECT_EQ(m.placed_schematics[0].name, "Rock");
  ASSERT_EQ(m.biome_defs.size(), 1u);
  EXPECT_EQ(m.biome_defs[0].id, "minecraft:plains");

  EXPECT_EQ(m.material_order, (std::vector<uint64_t>{0}));
  EXPECT_TRUE(m.resource_order.empty());
  EXPECT_EQ(m.biome_order, (std::vector<uint64_t>{0}));
  EXPECT_EQ(m.spawn_x, 12u);
  EXPECT_EQ(m.spawn_z, 7u);
  const core::StandPoint stand{1.5f, 70.0f, -3.0f, 90.0f, -10.0f, true};
  EXPECT_EQ(m.stand_points[0], stand);
  EXPECT_EQ(m.stand_points[8], stand);
  // The slots keep their positions: the first and the ninth are set, and the seven between stay
  // empty instead of being closed up.
  for (size_t i = 1; i < 8; ++i) EXPECT_FALSE(m.stand_points[i].has_value()) << i;
  // The value is negative and too large for 32 bits, so a narrower or unsigned read of the seed
  // would show up here.
  EXPECT_EQ(m.seed, -1234567890123);

  EXPECT_EQ(m.node_graph, expected_graph());
  EXPECT_EQ(m.export_steps, expected_steps());
  // The chain ends with the export steps and has no place for curve or river paths, so they take
  // their defaults.
  EXPECT_EQ(m.curve_paths, core::PathSet{});
  EXPECT_EQ(m.river_paths, core::PathSet{});
}

TEST(LegacyMeta, TheFormatVersionDoesNotMigrateLegacyCovers) {
  // The same bytes are decoded with a lower format version. Both cover entries, the air one
  // included, and the placement must come out as they do for version 2.
  Result<Meta> v1 = decode_meta(blob("meta_full.bin"), 1);
  ASSERT_THAT(v1, test::IsOk());
  EXPECT_EQ(v1->ground_covers[0].blocks.size(), 2u);
  EXPECT_EQ(v1->ground_covers[0].placement, 1.0f);
}

TEST(LegacyMeta, MaterialSmoothingListIsFilledByApplyMeta) {
  Result<Meta> m = decode_meta(blob("meta_only.bin"), 2);
  ASSERT_THAT(m, test::IsOk());
  // The project starts with its own default contents. Ending up with one material shows that
  // apply_meta replaces that list and does not add to it.
  core::TerrainProject p = core::TerrainProject::new_flat(40, 24).value();
  apply_meta(p, std::move(m).value());
  ASSERT_EQ(p.materials.size(), 1u);
  // The expected value is one empty string per block, so the smoothing list runs parallel to the
  // blocks and can be read with the same index.
  EXPECT_EQ(p.materials[0].smooth_blocks, std::vector<std::string>(p.materials[0].blocks.size()));
}

TEST(LegacyMeta, AChainEndingAfterTheMetaRecordHasNoGraphNoStepsAndNoWarning) {
  test::TempDir data;
  // The log goes into the application data folder, so this must be set before decoding. It also
  // makes the check for a missing log meaningful, since the folder starts out empty.
  test::ScopedEnv env("XDG_DATA_HOME", data.path().string());
  std::vector<std::string> warnings;
  Result<Meta> m = decode_meta(blob("meta_only.bin"), 2, &warnings);
  ASSERT_THAT(m, test::IsOk());
  EXPECT_EQ(m->node_graph, core::NodeGraph{});
  // Absent steps are kept apart from steps that are present with everything off, which is why this
  // is an optional.
  EXPECT_FALSE(m->export_steps.has_value());
  EXPECT_TRUE(warnings.empty());
  // Data that ends exactly after the meta record is a normal older file, so it must not be logged
  // as damage either.
  EXPECT_FALSE(fs::exists(*core::app_dirs::app_data_dir() / "app.log"));
}

TEST(LegacyMeta, ADamagedGraphGivesTheEmptyGraphOneLogLineAndAWarning) {
  test::TempDir data;
  // A new data folder for this test, so the line count further down sees nothing but what this
  // decode writes.
  test::ScopedEnv env("XDG_DATA_HOME", data.path().string());
  std::vector<std::string> warnings;
  Result<Meta> m = decode_meta(blob("meta_damaged_graph.bin"), 2, &warnings);
  // Damage in the graph does not fail the meta: the record in front of it was already decoded and
  // stays usable.
  ASSERT_THAT(m, test::IsOk());
  EXPECT_EQ(m->node_graph, core::NodeGraph{});
  // The steps are read from where the graph read stopped, inside the graph: normally absent.
  EXPECT_FALSE(m->export_steps.has_value());
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_THAT(warnings[0], testing::HasSubstr("node graph"));
  const std::string log = test::read_file(*core::app_dirs::app_data_dir() / "app.log");
  // Counting newlines checks for exactly one complete line, so the missing steps must not add a
  // second entry.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  EXPECT_THAT(log, testing::HasSubstr("node graph"));
}

TEST(LegacyMeta, ExportStepsThatDoNotDecodeAreLeftOutWithAWarning) {
  test::TempDir data;
  test::ScopedEnv env("XDG_DATA_HOME", data.path().string());
  Bytes b = blob("meta_only.bin");
  // A valid graph is appended to the sample that ends after the meta record, so decoding gets as
  // far as the steps and stops at the bad tag.
  const Bytes graph = core::rec::encode_to_bytes(expected_graph());
  b.insert(b.end(), graph.begin(), graph.end());
  b.push_back(7);  // an option tag above 1
  std::vector<std::string> warnings;
  Result<Meta> m = decode_meta(b, 2, &warnings);
  ASSERT_THAT(m, test::IsOk());
  // The graph was complete before the bad byte, so it must survive. The loss is limited to the
  // part that failed.
  EXPECT_EQ(m->node_graph, expected_graph());
  EXPECT_FALSE(m->export_steps.has_value());
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_THAT(warnings[0], testing::HasSubstr("export steps"));
}

TEST(LegacyMeta, ABadMetaRecordFailsTheWholeMetaWithBothMessages) {
  // The JSON form and the fixed-width form are both tried, and the error carries the reason from
  // each. Nothing can be salvaged here because the damage is in the meta record itself.
  Result<Meta> bad_cover = decode_meta(blob("meta_bad_cover.bin"), 2);
  EXPECT_THAT(bad_cover, test::HasMessage("meta illisible (json: "));
  EXPECT_THAT(bad_cover, test::HasMessage(") (fixed-width: "));
  const Bytes full = blob("meta_full.bin");
  // One hundred bytes end inside the meta record, not after it, so this is an error and not the
  // shorter chain accepted above.
  const Bytes cut(full.begin(), full.begin() + 100);
  EXPECT_THAT(decode_meta(cut, 2), test::HasMessage("the size limit has been reached"));
  // A huge list count with a few bytes after it fails without reserving memory for the list.
  Bytes huge = core::rec::encode_to_bytes(std::string("x"));
  // The record is written by hand in field order: the name x, then width 40 and depth 24 as 64-bit
  // values.
  for (uint64_t v : {uint64_t{40}, uint64_t{24}}) {
    const Bytes e = core::rec::encode_to_bytes(v);
    huge.insert(huge.end(), e.begin(), e.end());
  }
  // Three heights in six bytes means two bytes for each.
  huge.insert(huge.end(), 6, 0);  // the three heights
  // The count is 2 to the 40th, about 1.1 trillion elements. At even one byte each, reserving by
  // the count would ask for a terabyte while sixteen bytes are left to read.
  const Bytes count = core::rec::encode_to_bytes(uint64_t{1} << 40);
  huge.insert(huge.end(), count.begin(), count.end());
  huge.insert(huge.end(), 16, 0);
  EXPECT_THAT(decode_meta(huge, 2), test::HasMessage("fixed-width: "));
}

TEST(LegacyMeta, ALegacyFileOpensAndSavesAsTheCurrentMeta) {
  test::TempDir tmp;
  test::ScopedEnv env("XDG_DATA_HOME", (tmp / "data").string());
  const fs::path old_file = tmp / "old.quarrend";
  // The meta has to be compressed as it would be in a real file, and the size passed here agrees
  // with the 40 by 24 stored inside it.
  test_files::write_meta_only_file(old_file, core::zstd::compress(blob("meta_full.bin")).value(), 40, 24);
  Result<LoadedProject> opened = open_project(old_file, nullptr);
  ASSERT_THAT(opened, test::IsOk());
  EXPECT_TRUE(opened->warnings.empty());
  const core::TerrainProject& p = opened->project;
  EXPECT_EQ(p.width, 40u);
  EXPECT_EQ(p.depth, 24u);
  EXPECT_EQ(p.name, "Vieille carte");
  EXPECT_EQ(p.node_graph, expected_graph());
  EXPECT_EQ(p.export_steps, expected_steps());

  const fs::path new_file = tmp / "new.quarrend";
  // Saving from the opened project, not from the decoded meta, takes the converted values through
  // the same path as a normal save.
  ASSERT_THAT(save_project_atomic_with_progress(new_file, p, nullptr, std::nullopt), test::IsOk());
  Result<LoadedProject> again = open_project(new_file, nullptr);
  ASSERT_THAT(again, test::IsOk());
  // The file now holds the current JSON meta.
  const std::string bytes = test::read_file(new_file);
  // The meta follows directly after the fixed header, and its compressed length comes from the
  // index read when the file was reopened.
  const Bytes slot(bytes.begin() + kHeaderSize, bytes.begin() + kHeaderSize + again->index.meta.len);
  const Bytes text = core::zstd::decompress(slot, kMaxMetaBytes).value();
  ASSERT_FALSE(text.empty());
  // An opening brace marks the JSON form, which shows that the save did not carry the old bytes
  // over.
  EXPECT_EQ(text[0], '{');
  // Both projects are reduced to their metas before comparing, so every field the current record
  // holds is covered without listing them.
  EXPECT_EQ(meta_of(again->project), meta_of(p));
}

TEST(LegacyMeta, ALegacyFileWithADamagedGraphOpensWithTheWarning) {
  test::TempDir tmp;
  test::ScopedEnv env("XDG_DATA_HOME", (tmp / "data").string());
  const fs::path file = tmp / "damaged.quarrend";
  // The sample from the decode test above is now opened as a file, to check that the problem
  // reaches the caller of open_project.
  test_files::write_meta_only_file(file, core::zstd::compress(blob("meta_damaged_graph.bin")).value(), 40, 24);
  Result<LoadedProject> opened = open_project(file, nullptr);
  ASSERT_THAT(opened, test::IsOk());
  EXPECT_EQ(opened->project.node_graph, core::NodeGraph{});
  // The warning has to travel from the decoder into the result, so the caller can tell the user
  // that the graph was lost.
  EXPECT_EQ(opened->warnings.size(), 1u);
}

}  // namespace
}  // namespace quarrend::io
