#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <tbb/parallel_for.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/platform/allocator_arenas.hpp"
#include "core/platform/app_dirs.hpp"
#include "core/layers/resources.hpp"
#include "core/project/terrain_project.hpp"
#include "core/store/tile_store.hpp"
#include "app/cli/headless.hpp"
#include "io/anvil/chunk_compression.hpp"
#include "io/anvil/nbt_reader.hpp"
#include "io/project_file/project_load.hpp"
#include "io/project_file/project_save.hpp"
#include "support/child_process.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::app::cli {
namespace {

namespace fs = std::filesystem;
using Generator = core::worldgen::WorldGenerator;

fs::path log_path() { return *core::app_dirs::app_data_dir() / "app.log"; }

std::vector<std::string> lines_of(const std::string& text, bool strip_stamp) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) {
    out.push_back(strip_stamp && line.size() >= 19 && line[0] == '[' ? line.substr(19) : line);
  }
  return out;
}

std::vector<std::string> log_lines() { return lines_of(test::read_file(log_path()), true); }

void clear_log() {
  std::error_code ec;
  fs::remove(log_path(), ec);
}

// A small project with a feature layer, saved through the project-file code.
fs::path save_island(const fs::path& folder) {
  core::TerrainProject p = core::TerrainProject::new_flat(40, 24).value();
  p.name = "Island";
  p.feature_layers.push_back(core::FeatureLayer::make("Tunnels", core::Rgb{}, 3));
  for (uint64_t i = 0; i < p.cells(); ++i) {
    p.set_height_at(i, 60.0f + 5.0f * std::sin(static_cast<float>(i % 40) / 7.0f));
  }
  const fs::path path = folder / "island.quarrend";
  const auto saved = io::save_project_atomic_with_progress(path, p, nullptr, std::nullopt);
  EXPECT_TRUE(saved.has_value()) << (saved ? "" : saved.error().to_string());
  return path;
}

// A project of 2 × 2 tiles whose heights, surfaces, biomes, water and painted covers change from
// cell to cell, saved through the project-file code.
fs::path save_varied(const fs::path& folder) {
  core::TerrainProject p = core::TerrainProject::new_flat(700, 600).value();
  p.name = "Varied";
  for (uint64_t z = 0; z < p.depth; ++z) {
    for (uint64_t x = 0; x < p.width; ++x) {
      const uint64_t i = x + z * p.width;
      const float fx = static_cast<float>(x), fz = static_cast<float>(z);
      p.set_height_at(i, 62.0f + 20.0f * std::sin(fx / 23.0f) * std::cos(fz / 31.0f));
      p.set_surface_at(i, static_cast<uint8_t>((x / 7 + z / 11) % p.materials.size()));
      p.set_biome_at(i, static_cast<uint8_t>((x / 50 + z / 40) % p.biome_defs.size()));
      if ((x / 30 + z / 30) % 5 == 0) p.set_tile_water_at(i, 70);
    }
  }
  for (uint32_t c = 0; c < p.cells(); c += 97) p.stack_grid_mut(core::LayerKind::GroundCover).add_layer(c, 1, 255);
  const fs::path path = folder / "varied.quarrend";
  const auto saved = io::save_project_atomic_with_progress(path, p, nullptr, std::nullopt);
  EXPECT_TRUE(saved.has_value()) << (saved ? "" : saved.error().to_string());
  return path;
}

struct CommandRun {
  int status;
  std::vector<std::string> err;
  std::vector<std::string> log;
};

// Runs the world command for `request` (its switches) with the given paths, version and dry-run
// flag and the void generator.
CommandRun run_export(const fs::path& project, const fs::path& output, std::string_view version,
                      HeadlessRequest request, bool dry_run) {
  clear_log();
  request.project = project;
  request.output = output;
  request.version = version;
  request.dry_run = dry_run;
  request.generator = Generator{Generator::Void{}};
  std::ostringstream err;
  const int status = run_cli_export(request, err);
  return {status, lines_of(err.str(), false), log_lines()};
}

// Whether two world folders hold the same files, every one byte for byte but level.dat (which
// records when it was written); the number of files compared, or a message naming the first
// difference.
std::string compare_worlds(const fs::path& a, const fs::path& b, size_t& compared) {
  compared = 0;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(a)) {
    if (!e.is_regular_file() || e.path().filename() == "level.dat") continue;
    const fs::path relative = fs::relative(e.path(), a);
    if (!fs::is_regular_file(b / relative)) return relative.string() + " is missing";
    if (test::read_file(e.path()) != test::read_file(b / relative)) return relative.string() + " differs";
    ++compared;
  }
  size_t others = 0;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(b)) {
    others += e.is_regular_file() && e.path().filename() != "level.dat";
  }
  return others == compared ? "" : "the second world has more files";
}

const std::string kSwitchesOff =
    "[cli] post-process : caves vanilla=false minerais vanilla=false cactus=false grass patches=false "
    "flowers=false sugar cane=false animaux=false feature layers=false resource layers=false";

TEST(HeadlessExport, UnsupportedVersionStopsBeforeLoading) {
  test::TempDir tmp;
  const CommandRun r = run_export(tmp / "missing.quarrend", tmp / "World", "1.22", {}, false);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, std::vector<std::string>{"[cli] version Minecraft invalide : \"1.22\" (ex: 1.20.1, 1.20.5, 26.1)"});
  EXPECT_EQ(r.log, std::vector<std::string>{"[cli] invalid Minecraft version: \"1.22\""});
  EXPECT_FALSE(fs::exists(tmp / "World"));
}

TEST(HeadlessExport, UnreadableProjectReportsTheLoadersErrorChain) {
  test::TempDir tmp;
  test::write_file(tmp / "broken.quarrend", "not a project at all");
  for (const fs::path& project : {tmp / "missing.quarrend", tmp / "broken.quarrend"}) {
    const auto expected = io::load_project(project, nullptr);
    ASSERT_FALSE(expected.has_value());
    const std::string chain = expected.error().to_string();
    const CommandRun r = run_export(project, tmp / "World", "1.20.1", {}, false);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, (std::vector<std::string>{"[cli] version cible : 1.20.1 -> 1.19 - 1.20.4", kSwitchesOff,
                                               "[cli] chargement de " + project.string() + " ...",
                                               "[cli] echec du chargement : " + chain}));
    EXPECT_EQ(r.log, (std::vector<std::string>{"[cli] loading " + project.string() + " ...",
                                               "[cli] load failed: " + chain}));
    EXPECT_FALSE(fs::exists(tmp / "World"));
  }
}

TEST(HeadlessExport, LoadFailureLineSaysItsContextOnce) {
  test::TempDir tmp;
  ASSERT_EQ(::mkfifo((tmp / "pipe.quarrend").c_str(), 0600), 0);
  struct Case {
    fs::path project;
    std::string line;
  };
  const Case cases[] = {
      {"/nonexistent.quarrend",
       "[cli] echec du chargement : opening /nonexistent.quarrend: No such file or directory"},
      // A FIFO would block the open until a writer came; it is refused at once.
      {tmp / "pipe.quarrend",
       "[cli] echec du chargement : opening " + (tmp / "pipe.quarrend").string() + ": not a regular file"},
      {tmp.path(), "[cli] echec du chargement : opening " + tmp.path().string() + ": not a regular file"},
  };
  for (const Case& c : cases) {
    const CommandRun r = run_export(c.project, tmp / "World", "1.20.1", {}, false);
    EXPECT_EQ(r.status, 1);
    ASSERT_EQ(r.err.size(), 4u) << ::testing::PrintToString(r.err);
    EXPECT_EQ(r.err[3], c.line);
    EXPECT_FALSE(fs::exists(tmp / "World"));
  }
}

TEST(HeadlessExport, DryRunLoadsExportsAndWritesNothing) {
  test::TempDir tmp;
  const fs::path project = save_island(tmp.path());
  const fs::path out = tmp / "out" / "World";
  const CommandRun r = run_export(project, out, " 26.1 ", {}, true);
  EXPECT_EQ(r.status, 0);
  ASSERT_EQ(r.err.size(), 5u) << ::testing::PrintToString(r.err);
  EXPECT_EQ(r.err[0], "[cli] version cible :  26.1  -> 26.1+");
  EXPECT_EQ(r.err[1], kSwitchesOff);
  EXPECT_EQ(r.err[2], "[cli] chargement de " + project.string() + " ...");
  EXPECT_TRUE(std::regex_match(r.err[3], std::regex("\\[cli\\] charge en [0-9]+ ms : 40x24 blocs"))) << r.err[3];
  EXPECT_TRUE(std::regex_match(r.err[4], std::regex("\\[cli\\] Exported Minecraft world to " + out.string() +
                                                    " in [0-9]+\\.[0-9]s \\(dry run\\)")))
      << r.err[4];
  EXPECT_FALSE(fs::exists(tmp / "out"));
  // English twins around the exporter's own lines.
  ASSERT_GE(r.log.size(), 4u);
  EXPECT_EQ(r.log[0], "[cli] loading " + project.string() + " ...");
  EXPECT_TRUE(std::regex_match(r.log[1], std::regex("\\[cli\\] loaded in [0-9]+ ms: 40x24 blocks"))) << r.log[1];
  EXPECT_EQ(r.log[2], "[export] started: 40x24 blocks (target 26.1+) -> " + out.string() + " (DRY RUN)");
  EXPECT_EQ(r.log.back(), r.err[4]);
}

TEST(HeadlessExport, EverySwitchReachesTheExport) {
  test::TempDir tmp;
  const fs::path project = save_island(tmp.path());
  HeadlessRequest all;
  core::ExportSteps& s = all.steps;
  s.vanilla_caves = s.vanilla_ores = s.cactus = s.grass_patches = s.flowers = s.sugar_cane = s.animals = true;
  all.every_feature_layer = all.every_resource_layer = true;
  const CommandRun r = run_export(project, tmp / "World", "1.21", all, true);
  EXPECT_EQ(r.status, 0) << ::testing::PrintToString(r.err);
  ASSERT_GE(r.err.size(), 2u);
  EXPECT_EQ(r.err[1],
            "[cli] post-process : caves vanilla=true minerais vanilla=true cactus=true grass patches=true "
            "flowers=true sugar cane=true animaux=true feature layers=true resource layers=true");
  // The exporter's switches line names every feature and resource layer of the project.
  const core::TerrainProject loaded = std::move(io::load_project(project, nullptr).value().project);
  std::string resources;
  for (const auto& l : loaded.resource_layers) resources += (resources.empty() ? "\"" : ", \"") + l.name + "\"";
  std::string features;
  for (const auto& l : loaded.feature_layers) features += (features.empty() ? "\"" : ", \"") + l.name + "\"";
  ASSERT_NE(features.find("\"Tunnels\""), std::string::npos);
  ASSERT_GE(r.log.size(), 4u);
  EXPECT_EQ(r.log[3],
            "[export] post-process: vanilla caves=true vanilla ores=true cactus=true grass patches=true "
            "flowers=true sugar cane=true animals=true feature layers=[" +
                features + "] resource layers=[" +
                resources + "]");
  // Layer lists follow their own switches only.
  HeadlessRequest layers_only;
  layers_only.every_feature_layer = true;
  const CommandRun f = run_export(project, tmp / "World", "1.21", layers_only, true);
  ASSERT_GE(f.log.size(), 4u);
  EXPECT_EQ(f.log[3],
            "[export] post-process: vanilla caves=false vanilla ores=false cactus=false grass patches=false "
            "flowers=false sugar cane=false animals=false feature layers=[" +
                features + "] resource layers=[]");
}

TEST(HeadlessExport, WritesTheWorldNamedAfterTheOutputFolder) {
  test::TempDir tmp;
  const fs::path project = save_island(tmp.path());
  const fs::path out = tmp / "saves" / "MyWorld";
  const CommandRun r = run_export(project, out, "1.20.1", {}, false);
  EXPECT_EQ(r.status, 0) << ::testing::PrintToString(r.err);
  ASSERT_EQ(r.err.size(), 5u) << ::testing::PrintToString(r.err);
  EXPECT_EQ(r.err[0], "[cli] version cible : 1.20.1 -> 1.19 - 1.20.4");
  EXPECT_TRUE(std::regex_match(r.err[4], std::regex("\\[cli\\] Exported Minecraft world to " + out.string() +
                                                    " in [0-9]+\\.[0-9]s")))
      << r.err[4];
  EXPECT_EQ(r.log.back(), r.err[4]);
  EXPECT_TRUE(fs::is_regular_file(out / "region" / "r.0.0.mca"));
  // The LevelName inside the gzip-compressed level.dat.
  const std::string gz = test::read_file(out / "level.dat");
  const auto raw = io::anvil::inflate_stream(as_bytes(gz), size_t{16} << 20, true);
  ASSERT_TRUE(raw.has_value());
  const auto nbt = io::anvil::read_nbt(*raw);
  ASSERT_TRUE(nbt.has_value());
  EXPECT_EQ(*nbt->value.find("Data")->find("LevelName")->get<std::string>(), "MyWorld");
  // Nothing else beside the world.
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp / "saves"), fs::directory_iterator()), 1);
}

TEST(HeadlessExport, FailedExportReportsTheChainAndKeepsTheOldWorld) {
  test::TempDir tmp;
  const fs::path project = save_island(tmp.path());
  // A file where the world folder should go; a dry run refuses it as the export does.
  test::write_file(tmp / "World", "not a world");
  for (const bool dry : {false, true}) {
    const CommandRun r = run_export(project, tmp / "World", "1.20.1", {}, dry);
    EXPECT_EQ(r.status, 1);
    ASSERT_EQ(r.err.size(), 5u) << ::testing::PrintToString(r.err);
    EXPECT_EQ(r.err[4], "[cli] echec de l'export : writing region files: destination " + (tmp / "World").string() +
                            " exists and is not a folder");
    EXPECT_EQ(r.log.back(), "[cli] export failed: " + r.err[4].substr(std::string("[cli] echec de l'export : ").size()));
    EXPECT_EQ(test::read_file(tmp / "World"), "not a world");
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 2);
  }
}

TEST(HeadlessExport, AMapOverTheBudgetIsPagedAndWritesTheDenseExportsFilesByteForByte) {
  test::TempDir tmp;
  const fs::path project = save_varied(tmp.path());
  const CommandRun dense = run_export(project, tmp / "Dense", "1.20.1", {}, false);
  ASSERT_EQ(dense.status, 0) << ::testing::PrintToString(dense.err);
  HeadlessRequest small_budget;
  small_budget.paging_budget = core::TileStore::kTileBytes;  // one tile of the four
  const CommandRun paged = run_export(project, tmp / "Paged", "1.20.1", small_budget, false);
  ASSERT_EQ(paged.status, 0) << ::testing::PrintToString(paged.err);
  ASSERT_EQ(paged.err.size(), 6u) << ::testing::PrintToString(paged.err);
  EXPECT_EQ(paged.err[4], "[cli] plans lus par tuiles dans le fichier du projet (budget 2 Mio)");
  EXPECT_EQ(paged.log[2], "[cli] planes read tile by tile from the project file (budget 2 MiB)");
  EXPECT_EQ(dense.err.size(), 5u) << "a map within the budget loads whole";

  size_t compared = 0;
  EXPECT_EQ(compare_worlds(tmp / "Dense", tmp / "Paged", compared), "");
  EXPECT_GE(compared, 4u);
  EXPECT_TRUE(fs::is_regular_file(tmp / "Paged" / "region" / "r.1.1.mca"));
}

// A painted 8192 x 8192 map: heights, surfaces and biomes that change from cell to cell, lakes of
// local water and a ground cover over part of it. Its planes take 576 MiB.
fs::path save_painted_8192(const fs::path& folder) {
  constexpr uint64_t kSide = 8192;
  core::TerrainProject p = core::TerrainProject::new_flat(kSide, kSide).value();
  p.name = "Painted";
  core::DensePlanes& planes = *p.planes.dense();
  const size_t materials = p.materials.size(), biomes = p.biome_defs.size();
  tbb::parallel_for(uint64_t{0}, kSide, [&](uint64_t z) {
    for (uint64_t x = 0; x < kSide; ++x) {
      const uint64_t i = x + z * kSide;
      const float fx = static_cast<float>(x), fz = static_cast<float>(z);
      planes.heights[i] =
          64.0f + 30.0f * std::sin(fx / 97.0f) * std::cos(fz / 131.0f) + 0.25f * static_cast<float>(x % 3);
      planes.surface[i] = static_cast<uint8_t>((x / 37 + z / 53) % materials);
      planes.biome[i] = static_cast<uint8_t>((x / 300 + z / 200) % biomes);
      if ((x / 90 + z / 70) % 7 == 0) planes.water[i] = 80;
    }
  });
  p.range_dirty = true;
  for (uint32_t c = 0; c < p.cells(); c += 199) p.stack_grid_mut(core::LayerKind::GroundCover).add_layer(c, 1, 200);
  const fs::path path = folder / "painted.quarrend";
  const auto saved = io::save_project_atomic_with_progress(path, p, nullptr, std::nullopt);
  EXPECT_TRUE(saved.has_value()) << (saved ? "" : saved.error().to_string());
  return path;
}

constexpr const char* kProjectVariable = "QUARREND_TEST_EXPORT_PROJECT";
constexpr const char* kWorldVariable = "QUARREND_TEST_EXPORT_WORLD";
constexpr int kChildNoInput = 40;
constexpr int kChildNoLimit = 41;
constexpr int kChildArenasTookTheRoom = 42;

// Keeps an allocation from being optimised away.
void touch_allocation(std::unique_ptr<uint8_t[]> p) {
  p[0] = 1;
  asm volatile("" : : "r"(p.get()) : "memory");
}
constexpr rlim_t kSmallAddressSpace = rlim_t{12} * (rlim_t{1} << 30) / 10;  // 1.2 GiB
// What the export is left beyond what the process holds once its threads have run: less than the
// 8192² map's 576 MiB of planes need to load whole with room to spare, so the map is paged.
constexpr uint64_t kRoomLeft = uint64_t{640} << 20;

uint64_t address_space_used() {
  const std::string self = test::read_file("/proc/self/status");
  const size_t at = self.find("VmSize:");
  return at == std::string::npos ? UINT64_MAX : std::stoull(self.substr(at + 7)) * 1024;
}

// The world command in a process whose address space is limited to 1.2 GiB, as a small virtual
// machine or a container limits it, fitted to it as the program's start fits itself: its exit
// status, and its standard error in WORLD + ".err".
const test::ChildBody small_address_space_export("export-in-a-small-address-space", [] {
  const char* project = std::getenv(kProjectVariable);
  const char* world = std::getenv(kWorldVariable);
  if (project == nullptr || world == nullptr) _exit(kChildNoInput);
  rlimit lim{};
  if (getrlimit(RLIMIT_AS, &lim) != 0) _exit(kChildNoLimit);
  lim.rlim_cur = kSmallAddressSpace;
  if (setrlimit(RLIMIT_AS, &lim) != 0) _exit(kChildNoLimit);
  (void)core::arenas::fit_to_address_limit();
  // The program's threads run before it opens a project, all allocating at once: each would take
  // an allocator arena of its own, whose address space counts against the limit as much as the
  // map does. Fitted to the limit, they share a few and leave the map its room.
  tbb::parallel_for(0, 4096, [](int) { touch_allocation(std::make_unique<uint8_t[]>(uint64_t{64} << 10)); });
  const uint64_t used = address_space_used();
  if (used + kRoomLeft > kSmallAddressSpace) {
    test::write_file(std::string(world) + ".err", "the threads hold " + std::to_string(used >> 20) + " MiB");
    _exit(kChildArenasTookTheRoom);
  }
  // The same room on every machine, whatever the threads took of the limit.
  lim.rlim_cur = used + kRoomLeft;
  if (setrlimit(RLIMIT_AS, &lim) != 0) _exit(kChildNoLimit);
  HeadlessRequest request;
  request.project = project;
  request.output = world;
  request.generator = Generator{Generator::Void{}};
  std::ostringstream err;
  const int code = run_cli_export(request, err);
  test::write_file(std::string(world) + ".err", err.str());
  _exit(code);
});

// The paging budget is 1 GiB whenever less than 2 GiB is available, so a map below it would be
// loaded whole and then refused for memory the process does not have: such a map is paged too.
TEST(HeadlessExport, AMapThePlanesOfWhichDoNotFitTheAddressSpaceIsPagedAndWritesTheDenseExportsFiles) {
  if (test::address_sanitizer()) GTEST_SKIP() << "the sanitizer's shadow memory needs an unlimited address space";
  test::TempDir tmp;
  const fs::path project = save_painted_8192(tmp.path());
  const std::optional<int> status = test::run_child(
      "export-in-a-small-address-space", {std::string(kProjectVariable) + "=" + project.string(),
                                          std::string(kWorldVariable) + "=" + (tmp / "Paged").string()});
  ASSERT_TRUE(status) << "the child did not exit";
  ASSERT_NE(*status, kChildNoLimit) << "the address space could not be limited";
  ASSERT_NE(*status, kChildArenasTookTheRoom)
      << test::read_file(tmp / "Paged.err") << " of the 1.2 GiB: the allocator was not fitted to the limit";
  const std::vector<std::string> paged_err = lines_of(test::read_file(tmp / "Paged.err"), false);
  ASSERT_EQ(*status, 0) << ::testing::PrintToString(paged_err);
  ASSERT_EQ(paged_err.size(), 6u) << ::testing::PrintToString(paged_err);
  EXPECT_EQ(paged_err[4].rfind("[cli] plans lus par tuiles dans le fichier du projet (budget ", 0), 0u) << paged_err[4];

  const CommandRun dense = run_export(project, tmp / "Dense", "1.20.1", {}, false);
  ASSERT_EQ(dense.status, 0) << ::testing::PrintToString(dense.err);
  ASSERT_EQ(dense.err.size(), 5u) << "the map loads whole without the limit: " << ::testing::PrintToString(dense.err);
  size_t compared = 0;
  EXPECT_EQ(compare_worlds(tmp / "Dense", tmp / "Paged", compared), "");
  EXPECT_EQ(compared, 256u) << "a region file for each of the 16 x 16 regions";
}

TEST(HeadlessExport, WorldNameIsTheOutputsLastComponent) {
  EXPECT_EQ(world_name_for("out/MyWorld", "Island"), "MyWorld");
  EXPECT_EQ(world_name_for("out/MyWorld/", "Island"), "MyWorld");
  EXPECT_EQ(world_name_for("Été", "Island"), "Été");
  EXPECT_EQ(world_name_for("out/\xff\xfe", "Island"), "Island");
  EXPECT_EQ(world_name_for("/", "Island"), "Island");
  EXPECT_EQ(world_name_for("out/..", "Island"), "Island");
}

}  // namespace
}  // namespace quarrend::app::cli
