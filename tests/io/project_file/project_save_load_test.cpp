// Whole-project save and open: round trips of several map sizes, the file's layout, progress,
// failures injected while saving, and files that lie about themselves.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "core/codec/fixed.hpp"
#include "core/codec/json_parser.hpp"
#include "core/codec/json_writer.hpp"
#include "core/codec/zstd.hpp"
#include "core/layers/layer_kind.hpp"
#include "core/schematic/schematic.hpp"
#include "core/store/layer_inst.hpp"
#include "core/store/plane_storage.hpp"
#include "io/project_file/container.hpp"
#include "io/project_file/meta.hpp"
#include "io/project_file/object_blob.hpp"
#include "io/project_file/project_load.hpp"
#include "io/project_file/project_save.hpp"
#include "io/project_file/region_slot.hpp"
#include "meta_only_file.hpp"
#include "support/project_compare.hpp"
#include "support/result_matchers.hpp"
#include "support/run_process.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::io {
namespace {

namespace fs = std::filesystem;
using core::LayerKind;
using test::expect_same_project;
using core::TerrainProject;

std::shared_ptr<const core::Schematic> schematic(uint16_t sx, uint16_t sy, uint16_t sz, int seed) {
  core::Schematic s;
  s.palette = {"minecraft:air", "minecraft:oak_log[axis=y]", "minecraft:stone"};
  s.air_mask = core::schematic::compute_air_mask(s.palette);
  s.size = {sx, sy, sz};
  s.origin = {-1, seed, 2};
  for (size_t i = 0; i < size_t{sx} * sy * sz; ++i) s.blocks.push_back(static_cast<uint16_t>((i + seed) % 3));
  return std::make_shared<const core::Schematic>(std::move(s));
}

core::SchematicEntry entry(std::string name, std::shared_ptr<const core::Schematic> s) {
  core::SchematicEntry e;
  e.name = std::move(name);
  e.schematic = std::move(s);
  e.weight = 1.5f;
  return e;
}

// A dense project of the given size with varied cells, stacks of every kind (some crossing
// region borders), objects, placed objects, paths, stand points and world settings.
TerrainProject varied(uint64_t w, uint64_t d) {
  TerrainProject p = TerrainProject::new_flat(w, d).value();
  // Stored form: one smoothing entry per block (opening a file fits the lists so).
  for (core::Material& m : p.materials) m.smooth_blocks.resize(m.blocks.size());
  p.name = "Varied " + std::to_string(w) + "x" + std::to_string(d);
  p.min_height = -64;
  p.max_height = 320;
  p.water_level = 61;
  core::DensePlanes& planes = *p.planes.dense();
  for (uint64_t z = 0; z < d; ++z) {
    for (uint64_t x = 0; x < w; ++x) {
      const uint64_t i = x + z * w;
      planes.heights[i] = 64.0f + 30.0f * std::sin(static_cast<float>(x) * 0.05f) + static_cast<float>(z % 17);
      planes.surface[i] = static_cast<uint8_t>((x / 7 + z / 5) % 6);
      planes.water[i] = (x + 2 * z) % 9 == 0 ? static_cast<int16_t>(62) : core::Tile::kNoWater;
      planes.fluid[i] = static_cast<uint8_t>(x % 2);
      planes.biome[i] = static_cast<uint8_t>(z % 3);
    }
  }
  for (size_t k = 0; k < core::kLayerKindCount; ++k) {
    core::StackGrid& grid = p.stack_grid_mut(static_cast<LayerKind>(k));
    for (uint64_t i = k; i < w * d; i += 37 + k) {
      grid.insert(static_cast<uint32_t>(i), {{static_cast<uint8_t>(1 + k), static_cast<uint8_t>(i % 256)}});
    }
  }
  // A fully covered corner block, which the load keeps in its compact form.
  for (uint64_t z = 0; z < std::min<uint64_t>(d, 16); ++z) {
    for (uint64_t x = 0; x < std::min<uint64_t>(w, 16); ++x) {
      p.stack_grid_mut(LayerKind::GroundCover).insert(static_cast<uint32_t>(x + z * w), {{1, 255}});
    }
  }
  core::ObjectLayer trees;
  trees.name = "Trees";
  trees.color = {10, 120, 10};
  trees.density = 0.3f;
  trees.schematics = {entry("oak", schematic(3, 5, 3, 1)), entry("none", nullptr), entry("pine", schematic(1, 7, 1, 2))};
  p.object_layers = {trees};
  p.object_order = {0};
  p.placed_schematics = {entry("house", schematic(4, 3, 2, 3))};
  p.placed_objects = {{0, 5, 6, -1, 2}};
  p.stand_points[2] = core::StandPoint{3.5f, 80.0f, 1.25f, 90.0f, -10.0f, false};
  p.seed = 1234567890;
  p.spawn_x = 1;
  p.spawn_z = d > 1 ? d - 1 : 1;
  core::PathBranch branch;
  branch.points = {{1.0f, 1.0f, 5.0f, std::nullopt, std::nullopt}, {10.0f, 4.0f, std::nullopt, 2.0f, std::nullopt}};
  p.river_paths.branches = {branch};
  p.curve_paths.defaults.width = 3.0f;
  p.resource_order = {1, 0};
  p.export_steps = core::ExportSteps{};
  p.export_steps->animals = true;
  return p;
}

QuarrendIndex save(const fs::path& path, const TerrainProject& p, Progress* progress = nullptr,
                   std::optional<ByteSpan> preview = std::nullopt) {
  auto r = save_project_atomic_with_progress(path, p, progress, preview);
  EXPECT_THAT(r, test::IsOk());
  return r.value_or(QuarrendIndex{});
}

LoadedProject load(const fs::path& path, Progress* progress = nullptr) {
  auto r = load_project(path, progress);
  if (!r) ADD_FAILURE() << r.error().to_string();
  return std::move(r).value();
}

std::string bytes_without_save_time(const fs::path& path) {
  std::string bytes = test::read_file(path);
  if (bytes.size() >= kHeaderSize) std::memset(bytes.data() + 56, 0, 8);
  return bytes;
}

// ---- round trips ----

class RoundTrip : public ::testing::TestWithParam<std::pair<uint64_t, uint64_t>> {};

TEST_P(RoundTrip, OpensEqualAndSavesAgainByteForByte) {
  const auto [w, d] = GetParam();
  test::TempDir tmp;
  const TerrainProject original = varied(w, d);
  const QuarrendIndex saved = save(tmp / "a.quarrend", original);
  LoadedProject opened = load(tmp / "a.quarrend");
  expect_same_project(original, opened.project);
  EXPECT_EQ(opened.index, saved);

  save(tmp / "b.quarrend", opened.project);
  EXPECT_EQ(bytes_without_save_time(tmp / "a.quarrend"), bytes_without_save_time(tmp / "b.quarrend"));
}

INSTANTIATE_TEST_SUITE_P(Sizes, RoundTrip,
                         ::testing::Values(std::pair<uint64_t, uint64_t>{1, 1}, std::pair<uint64_t, uint64_t>{37, 20},
                                           std::pair<uint64_t, uint64_t>{513, 9},
                                           std::pair<uint64_t, uint64_t>{20, 1025},
                                           std::pair<uint64_t, uint64_t>{530, 515},
                                           // Three regions a row, the last 7 cells wide: rows of every
                                           // plane start at every alignment.
                                           std::pair<uint64_t, uint64_t>{1031, 517}));

TEST(ProjectFile, NewProjectReachesItsStoredFormAfterOneOpen) {
  // Opening fits the smoothing lists of the built-in materials to their block lists and completes
  // the resource order of a new project; from then on saving and opening change nothing.
  test::TempDir tmp;
  save(tmp / "1.quarrend", TerrainProject::new_flat(30, 20).value());
  LoadedProject first = load(tmp / "1.quarrend");
  EXPECT_EQ(first.project.resource_order, (std::vector<uint64_t>{0, 1}));
  for (const core::Material& m : first.project.materials) EXPECT_EQ(m.smooth_blocks.size(), m.blocks.size());
  save(tmp / "2.quarrend", first.project);
  LoadedProject second = load(tmp / "2.quarrend");
  expect_same_project(first.project, second.project);
  save(tmp / "3.quarrend", second.project);
  EXPECT_EQ(bytes_without_save_time(tmp / "2.quarrend"), bytes_without_save_time(tmp / "3.quarrend"));
}

TEST(ProjectFile, PagedProjectSavesTheSameFileAsItsDenseTwin) {
  test::TempDir tmp;
  const TerrainProject dense = varied(530, 515);
  TerrainProject paged = dense.clone().value();
  EXPECT_EQ(paged.maybe_enable_paging(1), std::nullopt);
  ASSERT_TRUE(paged.is_paged());
  save(tmp / "dense.quarrend", dense);
  save(tmp / "paged.quarrend", paged);
  EXPECT_EQ(bytes_without_save_time(tmp / "dense.quarrend"), bytes_without_save_time(tmp / "paged.quarrend"));
}

TEST(ProjectFile, NonFiniteFloatsDoNotMakeAnUnopenableFile) {
  test::TempDir tmp;
  TerrainProject p = varied(20, 10);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  p.stand_points[2]->pitch = nan;
  p.river_paths.branches[0].points[1].z = inf;
  p.river_paths.defaults.depth = -inf;
  p.object_layers[0].density = nan;
  p.ground_covers[0].placement = inf;
  p.planes.dense()->heights[3] = nan;  // cells keep their bits
  save(tmp / "nan.quarrend", p);
  LoadedProject opened = load(tmp / "nan.quarrend");
  EXPECT_TRUE(std::isnan(opened.project.stand_points[2]->pitch));
  EXPECT_TRUE(std::isnan(opened.project.river_paths.branches[0].points[1].z));
  EXPECT_TRUE(std::isnan(opened.project.river_paths.defaults.depth));
  EXPECT_TRUE(std::isnan(opened.project.object_layers[0].density));
  EXPECT_TRUE(std::isnan(opened.project.ground_covers[0].placement));
  EXPECT_TRUE(std::isnan(opened.project.height_at(3)));
  EXPECT_EQ(opened.project.height_at(4), p.height_at(4));
}

// ---- layout ----

TEST(ProjectFile, OneRegionWithoutObjectsOrPreviewHasTheSmallestLayout) {
  test::TempDir tmp;
  TerrainProject p = TerrainProject::new_flat(512, 512).value();
  const QuarrendIndex index = save(tmp / "one.quarrend", p);
  const std::string bytes = test::read_file(tmp / "one.quarrend");
  const ProjectHeader header = decode_header(as_bytes(bytes)).value();
  EXPECT_EQ(header.version, 2u);
  EXPECT_EQ(header.region_size, 512u);
  EXPECT_EQ(header.regions_x, 1u);
  EXPECT_EQ(header.regions_z, 1u);
  EXPECT_EQ(header.planes_per_region, 11u);
  EXPECT_EQ(header.object_count, 0u);
  EXPECT_EQ(header.preview, SlotEntry{});
  EXPECT_NEAR(static_cast<double>(header.save_time), static_cast<double>(now_unix()), 5.0);
  EXPECT_EQ(header.index_offset, index.index_offset);
  EXPECT_EQ(bytes.size(), index.index_offset + 208);
  EXPECT_EQ(index.eof, bytes.size());
  EXPECT_EQ(index.meta.offset, kHeaderSize);
  EXPECT_EQ(index.regions.size(), 11u);
  EXPECT_EQ(index.regions[0].offset, index.meta.offset + index.meta.capacity);
  EXPECT_TRUE(index.objects.empty());
  EXPECT_EQ(index.region_size, 512u);
  EXPECT_EQ(index.planes_per_region, 11u);
  EXPECT_EQ(index.width, 512u);
  EXPECT_EQ(index.depth, 512u);
  EXPECT_FALSE(fs::exists(tmp / "one.quarrend.tmp"));
}

TEST(ProjectFile, EntriesWithoutSchematicGetTheEmptySlot) {
  test::TempDir tmp;
  const TerrainProject p = varied(30, 30);
  const QuarrendIndex index = save(tmp / "o.quarrend", p);
  ASSERT_EQ(index.objects.size(), 4u);  // three in the layer, one placed
  EXPECT_NE(index.objects[0], SlotEntry{});
  EXPECT_EQ(index.objects[1], SlotEntry{});
  EXPECT_NE(index.objects[2], SlotEntry{});
  EXPECT_NE(index.objects[3], SlotEntry{});
  const std::string bytes = test::read_file(tmp / "o.quarrend");
  EXPECT_EQ(decode_header(as_bytes(bytes))->object_count, 4u);
  // Objects follow the regions, in order, each with its own capacity.
  EXPECT_EQ(index.objects[0].offset, index.regions.back().offset + index.regions.back().capacity);
  EXPECT_EQ(index.objects[2].offset, index.objects[0].offset + index.objects[0].capacity);
}

TEST(ProjectFile, PreviewIsStoredUnchangedAndReadAlone) {
  test::TempDir tmp;
  const TerrainProject p = TerrainProject::new_flat(4, 4).value();
  const Bytes png = {0x89, 'P', 'N', 'G', 1, 2, 3};
  const QuarrendIndex with = save(tmp / "with.quarrend", p, nullptr, ByteSpan(png));
  EXPECT_EQ(with.preview.len, png.size());
  EXPECT_EQ(with.preview.capacity, png.size() + 3 + 256);
  auto read = read_project_preview(tmp / "with.quarrend");
  ASSERT_THAT(read, test::IsOk());
  EXPECT_EQ(read->preview, png);
  ASSERT_TRUE(read->save_time.has_value());
  EXPECT_NEAR(static_cast<double>(*read->save_time), static_cast<double>(now_unix()), 5.0);

  const Bytes empty;
  const QuarrendIndex without = save(tmp / "without.quarrend", p, nullptr, ByteSpan(empty));
  EXPECT_EQ(without.preview, SlotEntry{});
  auto none = read_project_preview(tmp / "without.quarrend");
  ASSERT_THAT(none, test::IsOk());
  EXPECT_FALSE(none->preview.has_value());

  // A save time of 0 reads as absent.
  std::string bytes = test::read_file(tmp / "without.quarrend");
  std::memset(bytes.data() + 56, 0, 8);
  test::write_file(tmp / "zero.quarrend", bytes);
  EXPECT_FALSE(read_project_preview(tmp / "zero.quarrend")->save_time.has_value());
}

TEST(ProjectFile, ProgressCountsRegionSlotsWhenSavingAndEveryStepWhenLoading) {
  test::TempDir tmp;
  const TerrainProject p = varied(530, 20);  // two regions, four schematic entries
  Progress saving;
  save(tmp / "p.quarrend", p, &saving);
  EXPECT_EQ(saving.total.load(), 22u);
  EXPECT_EQ(saving.done.load(), 22u);
  Progress loading;
  loading.done = 5;  // a reused counter starts over
  load(tmp / "p.quarrend", &loading);
  EXPECT_EQ(loading.total.load(), 1u + 22 + 4);
  EXPECT_EQ(loading.done.load(), loading.total.load());
}

// ---- failures while saving ----

TEST(ProjectSave, InvalidProjectLeavesNothingBehind) {
  test::TempDir tmp;
  TerrainProject p = TerrainProject::new_flat(0, 5).value();
  auto r = save_project_atomic_with_progress(tmp / "zero.quarrend", p, nullptr, std::nullopt);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "project dimensions must be greater than zero");
  EXPECT_TRUE(fs::is_empty(tmp.path()));
}

TEST(ProjectSave, MissingFolderFailsWhileCreatingTheTemporaryFile) {
  test::TempDir tmp;
  auto r = save_project_atomic_with_progress(tmp / "nowhere" / "x.quarrend", TerrainProject::new_flat(2, 2).value(),
                                             nullptr, std::nullopt);
  ASSERT_THAT(r, test::FailsWith(ErrorKind::NotFound));
  EXPECT_EQ(r.error().message(), "creating " + (tmp / "nowhere" / "x.quarrend.tmp").string());
}

TEST(ProjectSave, TemporaryFileIsTheTargetNameWithTmp) {
  EXPECT_EQ(tmp_path("/a/b/world.quarrend"), fs::path("/a/b/world.quarrend.tmp"));
  EXPECT_EQ(tmp_path("noext"), fs::path("noext.tmp"));
}

TEST(ProjectSave, FullDiskKeepsTheOldFile) {
  test::TempDir tmp;
  const fs::path target = tmp / "keep.quarrend";
  save(target, TerrainProject::new_flat(3, 3).value());
  const std::string before = test::read_file(target);
  // The temporary file lands on a device that is always full.
  fs::create_symlink("/dev/full", tmp_path(target));
  auto r = save_project_atomic_with_progress(target, varied(40, 40), nullptr, std::nullopt);
  ASSERT_THAT(r, test::FailsWith(ErrorKind::DiskFull));
  EXPECT_EQ(test::read_file(target), before);
  EXPECT_FALSE(fs::is_symlink(tmp_path(target)));  // the temporary file is removed
  EXPECT_THAT(load_project(target, nullptr), test::IsOk());
}

// Runs `body` in a child process that cannot write where root could: as root, the child first
// drops to the unprivileged "nobody" user. Returns the child's exit code.
template <class Body>
int run_unprivileged(Body&& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    _exit(body() ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 4;
}

TEST(ProjectSave, ReadOnlyFolderKeepsTheOldFile) {
  test::TempDir tmp;
  const fs::path folder = tmp / "ro";
  fs::create_directory(folder);
  const fs::path target = folder / "keep.quarrend";
  save(target, TerrainProject::new_flat(3, 3).value());
  const std::string before = test::read_file(target);
  fs::permissions(tmp.path(), fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(target, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const TerrainProject p = varied(20, 20);
  const int code = run_unprivileged([&] {
    auto r = save_project_atomic_with_progress(target, p, nullptr, std::nullopt);
    return !r.has_value() && r.error().message() == "creating " + tmp_path(target).string();
  });
  fs::permissions(folder, fs::perms::owner_all);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(test::read_file(target), before);
  EXPECT_FALSE(fs::exists(tmp_path(target)));
}

TEST(ProjectSave, FailedRenameKeepsTheTargetAndTheCompleteTemporaryFile) {
  test::TempDir tmp;
  const fs::path target = tmp / "dir.quarrend";
  fs::create_directories(target / "inside");  // a non-empty folder cannot be replaced by a file
  auto r = save_project_atomic_with_progress(target, varied(10, 10), nullptr, std::nullopt);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message().rfind("rename " + tmp_path(target).string() + " -> " + target.string() + ": ", 0), 0u)
      << r.error().to_string();
  EXPECT_TRUE(fs::is_directory(target / "inside"));
  auto kept = load_project(tmp_path(target), nullptr);
  EXPECT_THAT(kept, test::IsOk());
}

TEST(ProjectSave, UnusableSchematicIsRefusedNamingItsEntry) {
  test::TempDir tmp;
  TerrainProject p = varied(10, 10);
  core::Schematic broken = *schematic(2, 2, 2, 0);
  broken.blocks.pop_back();
  p.placed_schematics[0].schematic = std::make_shared<const core::Schematic>(broken);
  auto r = save_project_atomic_with_progress(tmp / "b.quarrend", p, nullptr, std::nullopt);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "object 3 (house)");
  EXPECT_TRUE(fs::is_empty(tmp.path()));
}

// Regions are encoded on the pool and written in file order: one thread, a few, or more threads
// than the map has regions must all write the same bytes, each region slot the one the slot
// encoder alone gives (what an incremental save writes) followed by zeros up to its capacity, and
// a save whose slots fail must name the first failing one in file order and leave nothing behind.
TEST(ProjectSave, TheFileIsTheSameOnAnyNumberOfThreads) {
  test::TempDir tmp;
  TerrainProject p = varied(1031, 517);
  // Long stacks, which the grid keeps apart from its blocks, over a region border.
  for (uint64_t x = 500; x < 530; ++x) {
    p.stack_grid_mut(LayerKind::Combined).insert(static_cast<uint32_t>(x + 300 * 1031), {{1, 9}, {2, 8}, {3, 7}});
  }
  // Two stacks too long for their regions (3 × 512 cells, then 3 × 1): the later region, in
  // an earlier slot of its region, must not be the one named.
  TerrainProject too_long = TerrainProject::new_flat(3, 1025).value();
  const auto stack_of = [](uint32_t n) {
    core::LayerStack s;
    for (uint32_t k = 0; k < n; ++k) s.push_back({static_cast<uint8_t>(1 + k % 200), 1});
    return s;
  };
  too_long.stack_grid_mut(LayerKind::Feature).insert(3 * 600, stack_of(402600));
  too_long.stack_grid_mut(LayerKind::GroundCover).insert(3 * 1024, stack_of(800));

  std::string first;
  for (const int threads : {1, 3, 16}) {
    SCOPED_TRACE(threads);
    tbb::task_arena arena(threads);
    arena.execute([&] {
      const fs::path path = tmp / ("t" + std::to_string(threads) + ".quarrend");
      const QuarrendIndex index = save(path, p);
      const std::string bytes = bytes_without_save_time(path);
      if (first.empty()) first = bytes;
      EXPECT_TRUE(bytes == first);
      for (uint64_t rz = 0; rz < index.regions_z; ++rz) {
        for (uint64_t rx = 0; rx < index.regions_x; ++rx) {
          for (size_t plane = 0; plane < kPlanesPerRegion; ++plane) {
            const SlotEntry& e = index.regions[(rz * index.regions_x + rx) * kPlanesPerRegion + plane];
            const Bytes alone = compress_region_slot(p, plane, rx, rz).value();
            EXPECT_TRUE(bytes.substr(e.offset, e.len) == std::string(alone.begin(), alone.end()))
                << "region " << rx << "," << rz << " slot " << plane;
            // The room after the payload, never written, reads as zeros.
            EXPECT_EQ(bytes.substr(e.offset + e.len, e.capacity - e.len), std::string(e.capacity - e.len, '\0'))
                << "region " << rx << "," << rz << " slot " << plane;
          }
        }
      }

      auto refused = save_project_atomic_with_progress(tmp / "long.quarrend", too_long, nullptr, std::nullopt);
      ASSERT_FALSE(refused);
      EXPECT_THAT(refused.error().to_string(), ::testing::StartsWith("stack slot 8 takes "));
      EXPECT_FALSE(fs::exists(tmp / "long.quarrend"));
      EXPECT_FALSE(fs::exists(tmp_path(tmp / "long.quarrend")));
    });
  }
}

// ---- files that lie ----

// A saved file's bytes with a change applied, written under a new name.
fs::path patched(const test::TempDir& tmp, const std::string& name, const std::string& original,
                 const std::function<void(std::string&)>& change) {
  std::string bytes = original;
  change(bytes);
  test::write_file(tmp / name, bytes);
  return tmp / name;
}

void put_u32(std::string& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
void put_u64(std::string& b, size_t at, uint64_t v) { std::memcpy(b.data() + at, &v, 8); }

// Replaces the compressed content of a slot with `content` (same capacity, which must suffice).
void replace_slot(std::string& b, const SlotEntry& e, const Bytes& content) {
  ASSERT_LE(content.size(), e.capacity);
  std::copy(content.begin(), content.end(), b.begin() + static_cast<ptrdiff_t>(e.offset));
  // The slot's entry in the index: find its 16 bytes and rewrite the length.
  std::string old_entry(16, '\0'), new_entry(16, '\0');
  put_u64(old_entry, 0, e.offset);
  put_u32(old_entry, 8, e.capacity);
  put_u32(old_entry, 12, e.len);
  new_entry = old_entry;
  put_u32(new_entry, 12, static_cast<uint32_t>(content.size()));
  const size_t at = b.rfind(old_entry);
  ASSERT_NE(at, std::string::npos);
  b.replace(at, 16, new_entry);
}

TEST(ProjectLoad, InconsistentFilesAreRefusedWithTheirReason) {
  test::TempDir tmp;
  const TerrainProject p = varied(530, 20);
  const QuarrendIndex index = save(tmp / "good.quarrend", p);
  const std::string good = test::read_file(tmp / "good.quarrend");

  auto with_meta = [&](uint64_t width, uint64_t height, int16_t lowest = -64, int16_t highest = 320) {
    TerrainProject q = varied(530, 20);
    q.width = width;
    q.depth = height;
    q.min_height = lowest;
    q.max_height = highest;
    return build_meta_blob(q).value();
  };
  // Region (1, 0) is 18 x 20 cells; its cell (5, 7) is map cell (517, 7).
  Bytes biomes(18 * 20, 1);
  biomes[7 * 18 + 5] = 250;
  // Heights of region (1, 0), all 70 but for cell (5, 7).
  const auto heights_with = [](float odd) {
    std::vector<float> h(18 * 20, 70.0f);
    h[7 * 18 + 5] = odd;
    Bytes raw(h.size() * sizeof(float));
    std::memcpy(raw.data(), h.data(), raw.size());
    return raw;
  };
  struct Case {
    const char* what;
    std::function<void(std::string&)> change;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"magic", [](std::string& b) { b[0] = 'X'; }, "not a Quarrend project file"},
      {"version", [](std::string& b) { put_u32(b, 8, 3); },
       "unsupported project version 3 (this build reads up to V2); update Quarrend to open it"},
      {"planes per region", [](std::string& b) { put_u32(b, 24, 12); }, "project file has 12 slots per region, expected 11"},
      {"region grid and index", [](std::string& b) { put_u32(b, 16, 1); }, "region index has 22 entries, expected 11"},
      {"meta wider than the grid",
       [&](std::string& b) { replace_slot(b, index.meta, with_meta(1100, 20)); },
       "a map of 1100 x 20 cells needs 3 x 1 regions, the file holds 2 x 1"},
      {"meta not JSON", [&](std::string& b) { replace_slot(b, index.meta, core::zstd::compress(as_bytes("{oops")).value()); },
       "meta illisible (json: "},
      {"meta whose graph cannot be read",
       [&](std::string& b) {
         const Bytes raw = core::zstd::decompress(build_meta_blob(p).value(), kMaxMetaBytes).value();
         core::json::Value meta = core::json::parse(std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size())).value();
         meta.as_object().insert("node_graph", core::json::parse(R"({"nodes":[],"connections":[[0,0,1]],"next_id":1})").value());
         replace_slot(b, index.meta, core::zstd::compress(as_bytes(core::json::to_text(meta))).value());
       },
       "struct Connection with 4 elements"},
      {"meta not zstd", [&](std::string& b) { b[index.meta.offset] ^= 0x55; }, "zstd"},
      {"stack record outside its region",
       [&](std::string& b) {
         const std::vector<core::CellStack> out = {{512 * 20, {{1, 1}}}};
         replace_slot(b, index.regions[5], core::zstd::compress(core::encode_cell_stack_list(out)).value());
       },
       "region (0, 0) slot 5 (GroundCover stacks)"},
      {"minimum height above the maximum",
       [&](std::string& b) { replace_slot(b, index.meta, with_meta(530, 20, 100, 50)); },
       "minimum height 100 lies above the maximum height 50"},
      {"biome index past the biome list",
       [&](std::string& b) { replace_slot(b, index.regions[11 + 3], core::zstd::compress(biomes).value()); },
       "region (1, 0) slot 3 (biome): cell (517, 7) has biome index 250, past the project's "},
      {"two broken regions: the first in file order is named",
       [&](std::string& b) {
         replace_slot(b, index.regions[11], core::zstd::compress(Bytes(18 * 20 * 4 + 4, 0)).value());
         replace_slot(b, index.regions[0], core::zstd::compress(Bytes(512 * 20 * 4 + 4, 0)).value());
       },
       "region (0, 0) slot 0 (heights)"},
      {"two broken slots of one region: the first in file order is named",
       [&](std::string& b) {
         replace_slot(b, index.regions[11 + 3], core::zstd::compress(biomes).value());
         replace_slot(b, index.regions[11 + 1], core::zstd::compress(Bytes(18 * 20 + 1, 0)).value());
       },
       "region (1, 0) slot 1 (surface)"},
      {"biome index past the list in the last row of a short slot",
       [&](std::string& b) {
         Bytes rows(18 * 4 + 5, 1);
         rows[3 * 18 + 17] = 7;
         rows[3 * 18 + 16] = 200;
         replace_slot(b, index.regions[11 + 3], core::zstd::compress(rows).value());
       },
       "region (1, 0) slot 3 (biome): cell (528, 3) has biome index 200, past the project's "},
      {"height far outside any project's bounds",
       [&](std::string& b) { replace_slot(b, index.regions[11], core::zstd::compress(heights_with(-8e23f)).value()); },
       "region (1, 0) slot 0 (heights): cell (517, 7) has height -8e+23, outside -65536..65536"},
      {"height just past the bound",
       [&](std::string& b) { replace_slot(b, index.regions[11], core::zstd::compress(heights_with(65537.0f)).value()); },
       "region (1, 0) slot 0 (heights): cell (517, 7) has height 65537, outside -65536..65536"},
      {"height plane too large",
       [&](std::string& b) {
         replace_slot(b, index.regions[11], core::zstd::compress(Bytes(18 * 20 * 4 + 4, 0)).value());
       },
       "region (1, 0) slot 0 (heights)"},
      {"object blob of the wrong volume",
       [&](std::string& b) {
         ObjectBlob blob = blob_from_schematic(*schematic(3, 5, 3, 1));
         blob.blocks.resize(10);
         replace_slot(b, index.objects[0], core::zstd::compress(encode_object_blob(blob)).value());
       },
       "object slot 0 (oak)"},
  };
  for (const Case& c : cases) {
    const fs::path bad = patched(tmp, "bad.quarrend", good, c.change);
    EXPECT_THAT(load_project(bad, nullptr), test::HasMessage(c.message)) << c.what;
  }
}

// The height check looks at a value's bits: the bound itself and values that are not finite open,
// the next value past the bound on either side is refused and named.
TEST(ProjectLoad, HeightsAtTheBoundOpenAndTheNextOnePastIsNamed) {
  test::TempDir tmp;
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<float> opening = {65536.0f, -65536.0f, inf, -inf, nan, -nan, 0.0f, -0.0f};
  TerrainProject p = varied(20, 10);
  for (size_t k = 0; k < opening.size(); ++k) p.planes.dense()->heights[k] = opening[k];
  save(tmp / "bound.quarrend", p);
  LoadedProject opened = load(tmp / "bound.quarrend");
  for (size_t k = 0; k < opening.size(); ++k) {
    EXPECT_EQ(std::bit_cast<uint32_t>(opened.project.height_at(k)), std::bit_cast<uint32_t>(opening[k])) << k;
  }
  for (const float past : {std::nextafter(65536.0f, inf), std::nextafter(-65536.0f, -inf), 3.0e38f}) {
    TerrainProject q = varied(20, 10);
    q.planes.dense()->heights[2 * 20 + 13] = past;
    save(tmp / "past.quarrend", q);
    EXPECT_THAT(load_project(tmp / "past.quarrend", nullptr),
                test::HasMessage("region (0, 0) slot 0 (heights): cell (13, 2) has height "))
        << past;
  }
}

// Rows are checked in blocks of many values and a rest: a height past the bound is named in
// either part of a row wider than a block, at the block's first and last value and in the rest.
TEST(ProjectLoad, HeightPastTheBoundIsNamedAnywhereInAWideRow) {
  test::TempDir tmp;
  for (const uint64_t x : {0u, 63u, 64u, 127u, 128u, 149u}) {
    TerrainProject q = varied(150, 3);
    q.planes.dense()->heights[2 * 150 + x] = -70000.0f;
    save(tmp / "wide.quarrend", q);
    EXPECT_THAT(load_project(tmp / "wide.quarrend", nullptr),
                test::HasMessage("region (0, 0) slot 0 (heights): cell (" + std::to_string(x) +
                                 ", 2) has height -70000, outside -65536..65536"))
        << x;
  }
}

TEST(ProjectLoad, ShortFilesFailWithTheReadError) {
  test::TempDir tmp;
  const fs::path path = patched(tmp, "short.quarrend", "QRNPROJ", [](std::string&) {});
  auto r = load_project(path, nullptr);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().to_string().find("not a Quarrend"), std::string::npos) << r.error().to_string();
  auto missing = load_project(tmp / "missing.quarrend", nullptr);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "opening " + (tmp / "missing.quarrend").string());
}

TEST(ProjectLoad, EveryTruncationIsAnError) {
  test::TempDir tmp;
  save(tmp / "t.quarrend", varied(20, 10));
  const std::string good = test::read_file(tmp / "t.quarrend");
  // Cutting the file anywhere loses part of the index or of a slot the index names.
  for (size_t len = 0; len < good.size(); len += 1 + len / 3) {
    const fs::path cut = patched(tmp, "cut.quarrend", good, [len](std::string& b) { b.resize(len); });
    EXPECT_THAT(load_project(cut, nullptr), ::testing::Not(test::IsOk())) << len;
  }
}

TEST(ProjectLoad, CutFilesNameThePartTheyWereReading) {
  test::TempDir tmp;
  const QuarrendIndex index = save(tmp / "c.quarrend", varied(530, 20));
  const std::string good = test::read_file(tmp / "c.quarrend");
  ASSERT_GT(good.size(), 3000u);
  struct Case {
    size_t len;
    std::string part;
  };
  const Case cases[] = {
      {30, "reading the header: "},
      {3000, "reading the index at offset " + std::to_string(index.index_offset) + ": unexpected end of file"},
  };
  for (const Case& c : cases) {
    const fs::path cut = patched(tmp, "cut.quarrend", good, [&](std::string& b) { b.resize(c.len); });
    EXPECT_THAT(load_project(cut, nullptr), test::HasMessage(c.part)) << c.len;
  }
}

TEST(ProjectLoad, OldVersionsLoadWithTheCoverMigration) {
  test::TempDir tmp;
  TerrainProject p = varied(20, 10);
  p.ground_covers[0].blocks = {{"minecraft:grass", 3.0f, {}}, {"minecraft:air", 1.0f, {}}};
  p.ground_covers[0].placement = 1.0f;
  save(tmp / "v2.quarrend", p);
  const std::string good = test::read_file(tmp / "v2.quarrend");
  for (uint32_t version : {0u, 1u}) {
    const fs::path old = patched(tmp, "old.quarrend", good, [version](std::string& b) { put_u32(b, 8, version); });
    LoadedProject opened = load(old);
    EXPECT_EQ(opened.project.ground_covers[0].blocks.size(), 1u) << version;
    EXPECT_EQ(opened.project.ground_covers[0].placement, 0.75f) << version;
  }
  EXPECT_EQ(load(tmp / "v2.quarrend").project.ground_covers[0].blocks.size(), 2u);
}

TEST(ProjectLoad, RegionSizeFieldIsKeptButNotUsed) {
  test::TempDir tmp;
  save(tmp / "r.quarrend", varied(20, 10));
  const fs::path odd = patched(tmp, "odd.quarrend", test::read_file(tmp / "r.quarrend"),
                               [](std::string& b) { put_u32(b, 12, 256); });
  LoadedProject opened = load(odd);
  EXPECT_EQ(opened.index.region_size, 256u);
}

TEST(ProjectLoad, EmptyRegionSlotsKeepTheFreshCells) {
  test::TempDir tmp;
  const QuarrendIndex index = save(tmp / "e.quarrend", varied(20, 10));
  const fs::path emptied = patched(tmp, "emptied.quarrend", test::read_file(tmp / "e.quarrend"), [&](std::string& b) {
    replace_slot(b, index.regions[0], Bytes{});
  });
  LoadedProject opened = load(emptied);
  EXPECT_NE(varied(20, 10).height_at(1), core::Tile::kBlankHeight);
  EXPECT_EQ(opened.project.height_at(1), core::Tile::kBlankHeight);
  EXPECT_EQ(opened.project.surface_at(0), varied(20, 10).surface_at(0));

  // A water slot of three whole rows and part of a fourth: the rows it reaches take its values,
  // every other cell of the region is blank.
  std::vector<uint8_t> rows(20 * 2 * 3 + 7, 0);
  for (size_t i = 0; i < rows.size(); i += 2) rows[i] = 9;  // water level 9, little-endian
  const fs::path short_rows = patched(tmp, "short.quarrend", test::read_file(tmp / "e.quarrend"), [&](std::string& b) {
    replace_slot(b, index.regions[2], core::zstd::compress(rows).value());
  });
  LoadedProject cut = load(short_rows);
  for (uint64_t i = 0; i < 20 * 10; ++i) {
    EXPECT_EQ(cut.project.tile_water_at(i), i < 60 ? int16_t{9} : core::Tile::kNoWater) << i;
  }
}

// Slots are loaded in an order of their own on however many threads there are: one thread, a
// few, or more threads than a small map has slots must all give the project that was saved, and
// a damaged file the same error.
TEST(ProjectLoad, OpenIsTheSameOnAnyNumberOfThreads) {
  test::TempDir tmp;
  const TerrainProject original = varied(1031, 517);
  const QuarrendIndex index = save(tmp / "t.quarrend", original);
  save(tmp / "small.quarrend", varied(37, 20));
  const fs::path broken = patched(tmp, "broken.quarrend", test::read_file(tmp / "t.quarrend"), [&](std::string& b) {
    // Region 4's water slot and region 1's heights slot: the earlier in the file is named.
    replace_slot(b, index.regions[4 * kPlanesPerRegion + 2], Bytes{1, 2, 3});
    replace_slot(b, index.regions[1 * kPlanesPerRegion + 0], Bytes{4, 5, 6});
  });
  for (const int threads : {1, 3, 16}) {
    SCOPED_TRACE(threads);
    tbb::task_arena arena(threads);
    arena.execute([&] {
      LoadedProject opened = load(tmp / "t.quarrend");
      expect_same_project(original, opened.project);
      LoadedProject small = load(tmp / "small.quarrend");
      expect_same_project(varied(37, 20), small.project);
      Result<LoadedProject> refused = load_project(broken, nullptr);
      ASSERT_FALSE(refused);
      EXPECT_THAT(refused.error().to_string(), ::testing::HasSubstr("region (1, 0) slot 0"));
    });
  }
}

// Blocks of every form open as saved: one past the most cells a sparse block holds (dense, with
// empty slots and long stacks kept apart), one at that limit (sparse), a full block of one short
// stack (uniform) and one full block but for a single other stack (dense), in a region other than
// the first; the grids hold the same stacks in the same forms with the same counts. A hand-made
// list whose records come in no order and name one cell twice still opens, the later record
// standing; a full block opens uniform only when every cell holds its one stack; and a record
// cut short names the slot.
TEST(ProjectLoad, StackBlocksOfEveryFormOpenAsSaved) {
  test::TempDir tmp;
  constexpr uint64_t w = 600, d = 40;
  TerrainProject original = TerrainProject::new_flat(w, d).value();
  core::StackGrid& grid = original.stack_grid_mut(LayerKind::GroundCover);
  const auto cell = [&](uint64_t x, uint64_t z) { return static_cast<uint32_t>(x + z * w); };
  for (uint32_t k = 0; k < core::Block::kFewMax + 1; ++k) {
    core::LayerStack s;
    for (uint32_t n = 0; n <= k % 5; ++n) s.push_back({static_cast<uint8_t>(1 + n), static_cast<uint8_t>(k * 7 + n)});
    grid.insert(cell(k % 16 * 1, k / 16 * 5), s);  // block (0, 0), cells spread over its rows
  }
  for (uint32_t k = 0; k < core::Block::kFewMax; ++k) grid.insert(cell(16 + k % 16, k / 16), {{2, 40}});
  for (uint64_t z = 16; z < 32; ++z) {
    for (uint64_t x = 512; x < 528; ++x) grid.insert(cell(x, z), {{1, 200}});
    for (uint64_t x = 528; x < 544; ++x) grid.insert(cell(x, z), {{1, 100}});
  }
  grid.insert(cell(530, 20), {{3, 1}, {1, 100}});
  grid.compact_uniform();
  const QuarrendIndex index = save(tmp / "s.quarrend", original);
  const LoadedProject opened = load(tmp / "s.quarrend");
  const core::StackGrid& back = opened.project.stacks[static_cast<size_t>(LayerKind::GroundCover)];
  for (uint32_t i = 0; i < w * d; ++i) {
    const core::StackSpan a = grid.get(i), b = back.get(i);
    ASSERT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end())) << "cell " << i;
  }
  ASSERT_EQ(back.blocks().size(), grid.blocks().size());
  for (size_t b = 0; b < grid.blocks().size(); ++b) {
    EXPECT_EQ(back.blocks()[b].form(), grid.blocks()[b].form()) << "block " << b;
    EXPECT_EQ(back.blocks()[b].len(), grid.blocks()[b].len()) << "block " << b;
  }
  EXPECT_EQ(back.blocks()[0].form(), core::Block::Form::Dense);
  EXPECT_EQ(back.blocks()[1].form(), core::Block::Form::Few);
  EXPECT_EQ(back.entries(), grid.entries());

  const auto slot_with = [](const std::vector<core::CellStack>& records) {
    return core::zstd::compress(core::encode_cell_stack_list(records)).value();
  };
  // 48 records for the first block's first three rows, last cell first, then cell 5 again.
  std::vector<core::CellStack> records;
  for (uint32_t k = 48; k-- > 0;) {
    records.push_back({k / 16 * 512 + k % 16, core::LayerStack{{1, static_cast<uint8_t>(k)}}});
  }
  records.push_back({5, core::LayerStack{{4, 4}, {5, 5}, {6, 6}}});
  const SlotEntry& cover = index.regions[0 * kPlanesPerRegion + core::Tile::kPlaneSlotCount +
                                         static_cast<size_t>(LayerKind::GroundCover)];
  const fs::path unordered = patched(tmp, "unordered.quarrend", test::read_file(tmp / "s.quarrend"),
                                     [&](std::string& b) { replace_slot(b, cover, slot_with(records)); });
  const LoadedProject odd = load(unordered);
  const core::StackGrid& odd_grid = odd.project.stacks[static_cast<size_t>(LayerKind::GroundCover)];
  EXPECT_EQ(odd_grid.get(cell(5, 0)).size(), 3u);
  EXPECT_EQ(odd_grid.get(cell(0, 0))[0].alpha, 0);
  EXPECT_EQ(odd_grid.get(cell(15, 2))[0].alpha, 47);
  EXPECT_TRUE(odd_grid.get(cell(0, 5)).empty());
  EXPECT_TRUE(odd_grid.get(cell(16, 0)).empty());
  EXPECT_EQ(odd_grid.entries(), 48u + (grid.entries() - grid.blocks()[0].len() - grid.blocks()[1].len()));

  // Full blocks of one short stack open uniform only when every cell holds it: 256 records of one
  // stack for block (1, 0) but an empty cell 3 open dense, block (2, 0)'s uniform; in a list of
  // its own, 256 records of one stack for block (0, 0) that name cell 17 twice and leave out
  // cell 18 open dense.
  const auto full_block = [](uint32_t b, uint32_t k) { return k / 16 * 512 + b * 16 + k % 16; };
  std::vector<core::CellStack> full;
  for (uint32_t b = 1; b < 3; ++b) {
    for (uint32_t k = 0; k < 256; ++k) {
      full.push_back({full_block(b, k), b == 1 && k == 3 ? core::LayerStack{} : core::LayerStack{{1, 9}}});
    }
  }

  std::sort(full.begin(), full.end(), [](const core::CellStack& a, const core::CellStack& b) { return a.cell < b.cell; });
  std::vector<core::CellStack> twice;
  for (uint32_t k = 0; k < 256; ++k) twice.push_back({full_block(0, k == 18 ? 17 : k), core::LayerStack{{1, 9}}});
  const auto opened_with = [&](const char* name, const std::vector<core::CellStack>& list) {
    return load(patched(tmp, name, test::read_file(tmp / "s.quarrend"),
                        [&](std::string& b) { replace_slot(b, cover, slot_with(list)); }));
  };
  const uint64_t rest = grid.entries() - grid.blocks()[0].len() - grid.blocks()[1].len();
  const LoadedProject filled = opened_with("full.quarrend", full);
  const core::StackGrid& filled_grid = filled.project.stacks[static_cast<size_t>(LayerKind::GroundCover)];
  EXPECT_EQ(filled_grid.blocks()[1].form(), core::Block::Form::Dense);
  EXPECT_EQ(filled_grid.blocks()[1].len(), 255u);
  EXPECT_TRUE(filled_grid.get(cell(19, 0)).empty());
  EXPECT_EQ(filled_grid.get(cell(20, 0))[0].alpha, 9);
  EXPECT_EQ(filled_grid.blocks()[2].form(), core::Block::Form::Uniform);
  EXPECT_EQ(filled_grid.get(cell(40, 15))[0].alpha, 9);
  EXPECT_EQ(filled_grid.entries(), 255u + 256u + rest);
  const LoadedProject doubled = opened_with("twice.quarrend", twice);
  const core::StackGrid& doubled_grid = doubled.project.stacks[static_cast<size_t>(LayerKind::GroundCover)];
  EXPECT_EQ(doubled_grid.blocks()[0].form(), core::Block::Form::Dense);
  EXPECT_EQ(doubled_grid.blocks()[0].len(), 255u);
  EXPECT_TRUE(doubled_grid.get(cell(2, 1)).empty());
  EXPECT_EQ(doubled_grid.entries(), 255u + rest);
  // Two-instance stacks that differ only in their last byte, at cell 100 of block (0, 0).
  std::vector<core::CellStack> differs;
  for (uint32_t k = 0; k < 256; ++k) {
    differs.push_back({full_block(0, k), core::LayerStack{{1, 9}, {2, static_cast<uint8_t>(k == 100 ? 7 : 5)}}});
  }
  const LoadedProject differing = opened_with("differs.quarrend", differs);
  const core::StackGrid& differing_grid = differing.project.stacks[static_cast<size_t>(LayerKind::GroundCover)];
  EXPECT_EQ(differing_grid.blocks()[0].form(), core::Block::Form::Dense);
  EXPECT_EQ(differing_grid.get(cell(100 % 16, 100 / 16))[1].alpha, 7);
  EXPECT_EQ(differing_grid.get(cell(0, 0))[1].alpha, 5);
  // Every cell of block (0, 0) given one short stack once, last cell first: the block is filled
  // slot by slot and, its slots alike byte for byte, found uniform, with one instance or two.
  for (const core::LayerStack& one : {core::LayerStack{{1, 9}}, core::LayerStack{{1, 9}, {2, 5}}}) {
    std::vector<core::CellStack> reversed;
    for (uint32_t k = 256; k-- > 0;) reversed.push_back({full_block(0, k), one});
    const LoadedProject opened_reversed = opened_with("reversed.quarrend", reversed);
    const core::StackGrid& reversed_grid = opened_reversed.project.stacks[static_cast<size_t>(LayerKind::GroundCover)];
    EXPECT_EQ(reversed_grid.blocks()[0].form(), core::Block::Form::Uniform) << one.size();
    EXPECT_EQ(reversed_grid.get(cell(15, 15)).size(), one.size());
    EXPECT_EQ(reversed_grid.get(cell(3, 7))[0].alpha, 9);
    EXPECT_EQ(reversed_grid.entries(), 256u + rest);
  }

  Bytes cut = core::encode_cell_stack_list(records);
  cut.resize(cut.size() - 3);
  const fs::path truncated = patched(tmp, "truncated.quarrend", test::read_file(tmp / "s.quarrend"),
                                     [&](std::string& b) { replace_slot(b, cover, core::zstd::compress(cut).value()); });
  Result<LoadedProject> refused = load_project(truncated, nullptr);
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error().to_string(), ::testing::HasSubstr("region (0, 0) slot 5"));
}

// A plane whose every region holds zero bytes is not written by the open, and is zero after it;
// one nonzero cell anywhere in a plane of short slots, or a damaged short slot, must still reach
// the project (or name its error). The map is the smallest whose byte planes are mapped (4 MiB);
// its slots are all short, each region holding one value but for the painted cells.
TEST(ProjectLoad, PlanesOfZeroBytesOpenAsSavedWhereverTheirOneOtherCellIs) {
  test::TempDir tmp;
  constexpr uint64_t w = 2048, d = 2048;
  TerrainProject original = TerrainProject::new_flat(w, d).value();
  original.set_biome_at(w * d - 1, 1);  // the last region
  original.set_surface_at(3, 1);        // the first region
  const QuarrendIndex index = save(tmp / "z.quarrend", original);
  {
    // A map of the same size opened and closed first: its planes' memory, biome and fluid
    // included, serves the next open with its old bytes still in it.
    TerrainProject busy = TerrainProject::new_flat(w, d).value();
    std::fill(busy.planes.dense()->biome.begin(), busy.planes.dense()->biome.end(), 1);
    std::fill(busy.planes.dense()->fluid.begin(), busy.planes.dense()->fluid.end(), 2);
    save(tmp / "busy.quarrend", busy);
    EXPECT_EQ(load(tmp / "busy.quarrend").project.planes.dense()->fluid[w * d / 2], 2);
  }
  const LoadedProject opened = load(tmp / "z.quarrend");
  ASSERT_NE(opened.project.planes.dense(), nullptr);
  EXPECT_TRUE(*opened.project.planes.dense() == *original.planes.dense());

  const fs::path broken = patched(tmp, "broken.quarrend", test::read_file(tmp / "z.quarrend"), [&](std::string& b) {
    replace_slot(b, index.regions[2 * kPlanesPerRegion + 4], Bytes{1, 2, 3});
  });
  EXPECT_THAT(load_project(broken, nullptr), test::HasMessage("region (2, 0) slot 4 (fluid)"));
}

// The header, meta and index of a w × d map whose region slots are all empty: a small file that
// claims a large map.
void write_claimed_map(const fs::path& path, uint64_t w, uint64_t d) {
  TerrainProject small = TerrainProject::new_flat(1, 1).value();
  small.width = w;
  small.depth = d;
  test_files::write_meta_only_file(path, build_meta_blob(small).value(), w, d);
}

TEST(ProjectLoad, MapTooLargeForMemoryIsRefusedBeforeAllocating) {
  if (core::planes::dense_copy_fits(uint64_t{65536} * 65536)) GTEST_SKIP() << "this machine holds 36 GiB of planes";
  test::TempDir tmp;
  write_claimed_map(tmp / "huge.quarrend", 65536, 65536);
  EXPECT_THAT(load_project(tmp / "huge.quarrend", nullptr), test::FailsWith(ErrorKind::OutOfMemory));
}


// One stack in every block of a map costs the grid a block of its own per stack, far more than
// the stack's bytes in the file: the memory check counts the grid as the load builds it, so
// memory that holds the planes but not planes and stacks together refuses the open with the
// memory error and a figure past the planes, and a little more memory opens it.
TEST(ProjectLoad, TheMemoryCheckCountsTheStacksAsTheyAreDecoded) {
  test::TempDir tmp;
  const uint64_t side = 1024;
  TerrainProject p = TerrainProject::new_flat(side, side).value();
  for (uint64_t z = 0; z < side; z += 16) {
    for (uint64_t x = 0; x < side; x += 16) {
      p.stack_grid_mut(LayerKind::GroundCover).insert(static_cast<uint32_t>(x + z * side), {{1, 200}});
    }
  }
  save(tmp / "sparse.quarrend", p);
  const uint64_t planes = core::planes::plane_bytes(side * side);
  // The cover grid's table of blocks, the one table the load makes (no other kind has a stack).
  const uint64_t tables = (side / 16) * (side / 16) * sizeof(core::Block);
  // Usable memory is four fifths of what is available.
  const auto figures_with_usable = [](uint64_t usable) {
    return core::planes::MemFigures{uint64_t{1} << 40, usable / 4 * 5 + 5};
  };
  // 4096 blocks of one stack each, each block at least a small allocation of its own.
  const uint64_t short_of_stacks = planes + tables + 4096 * 16;
  Result<LoadedProject> refused = load_project_within(tmp / "sparse.quarrend", nullptr, figures_with_usable(short_of_stacks));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), ErrorKind::OutOfMemory);
  const std::string text = refused.error().to_string();
  EXPECT_THAT(text, ::testing::StartsWith("not enough memory for a 1024 × 1024 project: "));
  EXPECT_GT(std::stoull(text.substr(text.find(": ") + 2)), short_of_stacks);

  Result<LoadedProject> opened = load_project_within(tmp / "sparse.quarrend", nullptr, figures_with_usable(planes + (4u << 20)));
  ASSERT_TRUE(opened) << opened.error().to_string();
  const core::StackGrid& covers = opened->project.stacks[core::index_of(LayerKind::GroundCover)];
  EXPECT_EQ(covers.entries(), 4096u);
  EXPECT_EQ(covers.get(16 + 32 * side).size(), 1u);
  EXPECT_TRUE(covers.get(17 + 32 * side).empty());
  // Without stacks the same figure that refused the sparse map opens it.
  save(tmp / "bare.quarrend", TerrainProject::new_flat(side, side).value());
  EXPECT_TRUE(load_project_within(tmp / "bare.quarrend", nullptr, figures_with_usable(short_of_stacks)));
}

// A save writes every kind's slots, stacks or not; the open makes a grid's table of blocks (16
// bytes a block) only for a kind some slot holds a stack of, and the grids read the same either
// way. A kind whose only stacks lie in the last region gets its table from that region alone.
TEST(ProjectLoad, KindsWithoutStacksGetNoBlockTable) {
  test::TempDir tmp;
  TerrainProject p = TerrainProject::new_flat(530, 520).value();
  p.stack_grid_mut(LayerKind::GroundCover).insert(5 + 7 * 530, {{1, 200}});
  p.stack_grid_mut(LayerKind::Annotation).insert(529 + 519 * 530, {{2, 9}, {1, 3}, {4, 4}});
  // A stack painted and wiped again leaves an allocated grid with no stacks.
  p.stack_grid_mut(LayerKind::Object).insert(3, {{1, 1}});
  p.stack_grid_mut(LayerKind::Object).insert(3, {});
  save(tmp / "s.quarrend", p);
  LoadedProject opened = load(tmp / "s.quarrend");
  for (size_t k = 0; k < core::kLayerKindCount; ++k) {
    const auto kind = static_cast<LayerKind>(k);
    const bool has_stacks = kind == LayerKind::GroundCover || kind == LayerKind::Annotation;
    EXPECT_EQ(opened.project.stacks[k].allocated(), has_stacks) << core::name_of(kind);
    EXPECT_EQ(opened.project.stacks[k].entries(), has_stacks ? 1u : 0u) << core::name_of(kind);
    for (const core::GridCell& c : p.stacks[k].iter()) {
      const core::StackSpan got = opened.project.stacks[k].get(c.cell);
      EXPECT_TRUE(std::equal(got.begin(), got.end(), c.stack.begin(), c.stack.end())) << core::name_of(kind);
    }
  }
  // A grid without its table takes its first stack like any other.
  opened.project.stack_grid_mut(LayerKind::Object).insert(8, {{3, 3}});
  EXPECT_EQ(opened.project.stack_at(LayerKind::Object, 8).size(), 1u);
}

// Runs a load of `path` in a child process whose address space may grow by 256 MiB at most, and
// answers 0 when it fails with exactly `message` at the front of an OutOfMemory error, 1 for
// another error, 2 for a success, 3 when the limit could not be set. An abort is no status.
std::optional<int> load_in_small_address_space(const fs::path& path, const std::string& message,
                                               bool real_figures) {
  return test::in_child([&] {
    const std::string status = test::read_file("/proc/self/status");
    const size_t at = status.find("VmSize:");
    if (at == std::string::npos) return 3;
    rlimit lim{};
    if (getrlimit(RLIMIT_AS, &lim) != 0) return 3;
    lim.rlim_cur = std::stoull(status.substr(at + 7)) * 1024 + (uint64_t{256} << 20);
    if (setrlimit(RLIMIT_AS, &lim) != 0) return 3;
    // Figures that claim plenty of memory let the load past its check, so the allocation itself
    // fails: the fault the check cannot foresee.
    const core::planes::MemFigures plenty{uint64_t{1} << 40, uint64_t{1} << 40};
    Result<LoadedProject> r = real_figures ? load_project(path, nullptr) : load_project_within(path, nullptr, plenty);
    if (r) return 2;
    const Error& e = r.error();
    return e.kind() == ErrorKind::OutOfMemory && e.to_string().rfind(message, 0) == 0 ? 0 : 1;
  });
}

TEST(ProjectLoad, ASmallAddressSpaceRefusesALargeMapWithTheSizes) {
  if (test::address_sanitizer()) GTEST_SKIP() << "the sanitizer's shadow memory needs an unlimited address space";
  test::TempDir tmp;
  write_claimed_map(tmp / "claims.quarrend", 24000, 24000);
  // The machine may have far more free memory than the 5.2 GB the planes need; the process limit
  // is what refuses them.
  EXPECT_EQ(load_in_small_address_space(tmp / "claims.quarrend",
                                        "not enough memory for a 24000 × 24000 project: 5184000000 bytes needed, ",
                                        true),
            0);
}

TEST(ProjectLoad, AnAllocationThatFailsDuringTheLoadIsItsErrorNotAnAbort) {
  if (test::address_sanitizer()) GTEST_SKIP() << "the sanitizer's shadow memory needs an unlimited address space";
  test::TempDir tmp;
  write_claimed_map(tmp / "claims.quarrend", 24000, 24000);
  EXPECT_EQ(load_in_small_address_space(tmp / "claims.quarrend",
                                        "not enough memory for a 24000 × 24000 project: 5184000000 bytes needed", false),
            0);
}

}  // namespace
}  // namespace quarrend::io
