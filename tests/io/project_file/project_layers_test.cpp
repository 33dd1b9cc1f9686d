/*
 * Saves a small project, reads back only its lists through load_project_layers and compares them
 * with what was saved. The tests start from the project that sample builds, and each writes it
 * into a temporary folder of its own, so they share no files. Those about damaged files then
 * change the saved bytes, either by rewriting the decoded index in place or by patching a copy of
 * the whole file. Material, entry and layer positions set in sample decide the names and slot
 * numbers expected later.
 */
#include "io/project_file/project_layers.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "core/platform/file.hpp"
#include "core/schematic/schematic.hpp"
#include "io/project_file/container.hpp"
#include "io/project_file/project_load.hpp"
#include "io/project_file/project_save.hpp"
#include "support/result_matchers.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::io {
namespace {

using test::HasMessage;
using test::IsOk;

// The height serves as the schematic's mark: a test that reads size[1] as 2 knows it got r1's
// column, and 5 means p1's. The block list must hold 1 × height × 1 indices, here all palette
// entry 1 (stone).
std::shared_ptr<const core::Schematic> column(uint16_t height) {
  core::Schematic s;
  s.palette = {"minecraft:air", "minecraft:stone"};
  s.air_mask = core::schematic::compute_air_mask(s.palette);
  s.size = {1, height, 1};
  s.blocks.assign(height, 1);
  return std::make_shared<const core::Schematic>(std::move(s));
}

core::SchematicEntry entry(std::string name, std::shared_ptr<const core::Schematic> s) {
  core::SchematicEntry e;
  e.name = std::move(name);
  // The path is not empty, so the later checks for "" can tell a dropped path from one that was
  // never set.
  e.source_path = "/somewhere/" + e.name + ".schem";
  e.schematic = std::move(s);
  return e;
}

// A project with two object layers (three entries, two schematics), a placed schematic and two
// combined layers, one of whose components points past its list.
core::TerrainProject sample() {
  core::TerrainProject p = core::TerrainProject::new_flat(600, 40).value();
  p.materials.push_back(core::Material::solid("Granite", {1, 2, 3}, "minecraft:granite"));
  core::ObjectLayer a;
  a.name = "Rocks";
  a.schematics = {entry("r1", column(2)), entry("r2", nullptr)};
  core::ObjectLayer b;
  b.name = "Pillars";
  b.schematics = {entry("p1", column(5))};
  p.object_layers = {a, b};
  p.placed_schematics = {entry("placed", column(7))};
  core::CombinedLayer mix;
  mix.name = "Mix";
  // Taken after the push, so it names Granite however many materials a new project starts with.
  const uint8_t granite = static_cast<uint8_t>(p.materials.size() - 1);
  // Materials count from 0 but object layers from 1: 2 is Pillars, the second of two layers, and 9
  // names none.
  mix.components = {core::combined_ref::Material{granite}, core::combined_ref::Stack{core::LayerKind::Object, 2},
                    core::combined_ref::Stack{core::LayerKind::Object, 9}};
  core::CombinedLayer empty;
  empty.name = "Empty";
  p.combined_layers = {mix, empty};
  return p;
}

// Rewrites the file's index through `edit` (the new index replaces the old one at its offset).
void edit_index(const std::filesystem::path& path, const std::function<void(FileIndex&)>& edit) {
  core::File f = core::File::open(path, core::File::Mode::ReadWrite).value();
  const ProjectHeader header = read_header(f).value();
  FileIndex index = read_file_index(f, header).value().index;
  edit(index);
  const Bytes bytes = encode_file_index(index);
  // The index is the last part of the file and the header keeps its offset, so cutting there loses
  // nothing else. Without the cut, a shorter new index would leave the old one's tail behind it.
  ASSERT_THAT(f.truncate(header.index_offset), IsOk());
  ASSERT_THAT(f.write_at(header.index_offset, bytes), IsOk());
}

TEST(ProjectLayers, ListsAreTakenWithSchematicsAndCombinedLayersByName) {
  test::TempDir dir;
  const core::TerrainProject p = sample();
  ASSERT_THAT(save_project_atomic_with_progress(dir / "p.quarrend", p, nullptr, std::nullopt), IsOk());
  Result<ProjectLayers> got = load_project_layers(dir / "p.quarrend");
  ASSERT_THAT(got, IsOk());
  EXPECT_EQ(got->materials, p.materials);
  EXPECT_EQ(got->biome_defs, p.biome_defs);
  EXPECT_EQ(got->ground_covers, p.ground_covers);
  ASSERT_EQ(got->object_layers.size(), 2u);
  const auto& rocks = got->object_layers[0].schematics;
  ASSERT_EQ(rocks.size(), 2u);
  ASSERT_TRUE(rocks[0].schematic);
  EXPECT_EQ(rocks[0].schematic->size[1], 2);
  // An entry without a schematic keeps its place in the list.
  EXPECT_FALSE(rocks[1].schematic);
  ASSERT_TRUE(got->object_layers[1].schematics[0].schematic);
  EXPECT_EQ(got->object_layers[1].schematics[0].schematic->size[1], 5);
  for (const auto& layer : got->object_layers) {
    for (const auto& e : layer.schematics) EXPECT_EQ(e.source_path, "");
  }
  ASSERT_EQ(got->combined_layers.size(), 2u);
  EXPECT_EQ(got->combined_layers[0].first, p.combined_layers[0]);
  // Three components give two names: the reference to object layer 9 is left out, while the stored
  // layer compared above still holds it.
  EXPECT_EQ(got->combined_layers[0].second,
            (std::vector<core::NamedLayerRef>{core::named_ref::Material{"Granite"},
                                              core::named_ref::Stack{core::LayerKind::Object, "Pillars"}}));
  EXPECT_TRUE(got->combined_layers[1].second.empty());
}

TEST(ProjectLayers, NoRegionIsReadAndTheRegionTableLengthIsNotChecked) {
  test::TempDir dir;
  const auto path = dir / "p.quarrend";
  ASSERT_THAT(save_project_atomic_with_progress(path, sample(), nullptr, std::nullopt), IsOk());
  // Every region slot points far past the end of the file, and one entry is missing.
  edit_index(path, [](FileIndex& index) {
    // A 600 × 40 map has 2 × 1 regions of 11 slots each, so 21 of 22 entries remain.
    index.regions.pop_back();
    for (SlotEntry& e : index.regions) e.offset = uint64_t{1} << 50;
  });
  // The full load must refuse this file, which proves that the damage matters to a reader of
  // regions.
  EXPECT_FALSE(load_project(path, nullptr));
  Result<ProjectLayers> got = load_project_layers(path);
  ASSERT_THAT(got, IsOk());
  EXPECT_EQ(got->object_layers.size(), 2u);
}

TEST(ProjectLayers, EntriesPastTheObjectListKeepNoSchematicButLoseTheirPath) {
  test::TempDir dir;
  const auto path = dir / "p.quarrend";
  ASSERT_THAT(save_project_atomic_with_progress(path, sample(), nullptr, std::nullopt), IsOk());
  // Object slots follow the entries in order: r1 is 0, r2 is 1, p1 is 2 and the placed one 3.
  // Keeping one slot leaves r1 readable and p1 without its own.
  edit_index(path, [](FileIndex& index) { index.objects.resize(1); });
  Result<ProjectLayers> got = load_project_layers(path);
  ASSERT_THAT(got, IsOk());
  EXPECT_TRUE(got->object_layers[0].schematics[0].schematic);
  EXPECT_FALSE(got->object_layers[1].schematics[0].schematic);
  EXPECT_EQ(got->object_layers[1].schematics[0].source_path, "");
}

TEST(ProjectLayers, FailuresGiveTheirMessages) {
  test::TempDir dir;
  const auto path = dir / "p.quarrend";
  ASSERT_THAT(save_project_atomic_with_progress(path, sample(), nullptr, std::nullopt), IsOk());
  const std::string good = test::read_file(path);
  // Overwrites as many bytes as it is given, so everything behind the patch keeps its offset.
  auto patched = [&](size_t at, std::string bytes) {
    std::string s = good;
    s.replace(at, bytes.size(), bytes);
    return s;
  };
  struct Case {
    const char* what;
    std::string bytes;
    std::string message;
  };
  // Strings with zero bytes need their explicit length, or they would end at the first zero. The
  // last case sets the index offset, stored little-endian at byte 32, to 16777215, far beyond this
  // small file.
  const Case cases[] = {
      {"short header", good.substr(0, 40), "file ends at 40, before 64"},
      {"magic", patched(0, "QRNPROX"), "not a Quarrend project file"},
      {"version 3", patched(8, std::string("\x03\0\0\0", 4)),
       "unsupported project version 3 (this build reads up to V2); update Quarrend to open it"},
      {"index past the end", patched(32, std::string("\xff\xff\xff\0\0\0\0\0", 8)), "reading the index"},
  };
  for (const Case& c : cases) {
    test::write_file(dir / "bad.quarrend", c.bytes);
    EXPECT_THAT(load_project_layers(dir / "bad.quarrend"), HasMessage(c.message)) << c.what;
  }
  EXPECT_THAT(load_project_layers(dir / "missing.quarrend"), HasMessage("opening "));
  // A broken object slot names itself.
  edit_index(path, [](FileIndex& index) { index.objects[0].len = 3; });
  // Slot 0 is r1's, now cut to three bytes. This step comes last because it damages the saved file
  // itself, whereas the cases above went to a separate one.
  EXPECT_THAT(load_project_layers(path), HasMessage("object slot 0"));
}

}  // namespace
}  // namespace quarrend::io
