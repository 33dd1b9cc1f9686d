/*
 * Exports generated terrain projects into temporary folders and checks the returned summary or
 * error, the log lines, the progress count and the files on disk. The usual path is run_export,
 * which builds the configuration, clears the log, calls export_anvil and returns its result with
 * the lines logged since. Tests that need a broken project, an altered configuration, a long level
 * name or a chosen disk size call export_anvil or export_region_files themselves. ExportStaging is
 * opened directly to play an export that is still running or was killed. The log is one shared
 * file, so it has to be cleared before an export and read before the next.
 */
#include "io/anvil/export_anvil.hpp"

#include <gtest/gtest.h>
#include <unistd.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/platform/app_dirs.hpp"
#include "core/project/failing_tiles.hpp"
#include "export_anvil_fixture.hpp"
#include "io/anvil/export_staging.hpp"
#include "io/anvil/level_dat.hpp"
#include "io/project_file/paged_load.hpp"
#include "io/project_file/project_save.hpp"
#include "support/run_process.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::io::anvil {

using core::worldgen::TargetVersion;
using core::worldgen::WorldConfig;
using core::worldgen::WorldGenerator;
using core::worldgen::clamp_height_range;
using core::worldgen::u128;

namespace {

namespace fs = std::filesystem;
using testing::build_config;
using testing::rolling_project;

// The folder is dereferenced without a check, so these tests need an environment in which
// app_data_dir finds one.
fs::path log_path() { return *core::app_dirs::app_data_dir() / "app.log"; }

// The log's messages since it was last cleared, without their time stamps.
std::vector<std::string> log_lines() {
  // After clear_log there may be no file at all, and the tests that expect no log lines count on
  // that case giving an empty list.
  std::istringstream in(test::read_file(log_path()));
  std::vector<std::string> out;
  // A line shorter than a stamp, or one that does not begin with a bracket, is kept whole, so text
  // without a stamp still reaches the comparisons.
  for (std::string line; std::getline(in, line);) {
    // "[HH:MM DD-MM-YYYY] " is 19 characters.
    out.push_back(line.size() >= 19 && line[0] == '[' ? line.substr(19) : line);
  }
  return out;
}

void clear_log() {
  // With an error code the call does not throw, and a log that does not exist yet is no error.
  std::error_code ec;
  fs::remove(log_path(), ec);
}

// Compares only the start of a line, because many report lines end in a time or a name that
// differs from run to run.
bool has_line(const std::vector<std::string>& lines, const std::string& prefix) {
  for (const auto& l : lines) {
    if (l.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

// Counts direct children only, files and folders alike, hidden ones too. A staging folder or lock
// file left behind therefore raises the count. The iterator throws when the folder itself does not
// exist.
size_t entries_in(const fs::path& folder) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++n;
  return n;
}

WorldGenerator void_generator() { return WorldGenerator{WorldGenerator::Void{}}; }

// What one run of run_export gave: the export's own result, and the log lines written between the
// clearing of the log and the return of the export.
struct Export {
  Result<std::string> result;
  std::vector<std::string> log;
};

// Runs a whole export with the level name "World" and returns its result together with its log.
// The defaults give the oldest layout used here, an empty world around the map, no optional passes
// and no preparation time, so a test names only what it is about.
Export run_export(const core::TerrainProject& p, const fs::path& dest, bool dry_run,
                  std::atomic<uint64_t>* progress = nullptr, WorldGenerator generator = void_generator(),
                  TargetVersion target = TargetVersion::V1_19, u128 config_ms = 0,
                  std::optional<core::ExportSteps> steps = std::nullopt) {
  const WorldConfig config = build_config(p, steps.value_or(core::ExportSteps{}), target);
  // Cleared after the configuration is built, so that the first line the tests index, log[0], is
  // the export's own.
  clear_log();
  Result<std::string> r =
      export_anvil(p, config, ExportSink(dest), "World", progress, dry_run, std::move(generator), config_ms);
  return {std::move(r), log_lines()};
}

// The map is 530 x 40 blocks. At 16 blocks a chunk that is 34 columns (530 / 16 = 33.1) and 3 rows
// (40 / 16 = 2.5), so 102 chunks. At 512 blocks a region it is 2 regions, the second only 18
// blocks wide.
TEST(ExportAnvil, DryRunEncodesEveryChunkLogsTheReportAndCreatesNothing) {
  test::TempDir tmp;
  const fs::path dest = tmp / "saves" / "World";
  // Starts at 5 and not at 0, so an export that set the counter instead of adding to it would be
  // noticed.
  std::atomic<uint64_t> progress{5};
  const Export e = run_export(rolling_project(530, 40), dest, true, &progress);
  ASSERT_TRUE(e.result.has_value()) << e.result.error().to_string();
  EXPECT_EQ(progress.load(), 5u + 34u * 3u);  // chunk columns 0..33, rows 0..2; never reset
  EXPECT_TRUE(std::regex_match(*e.result, std::regex("Exported Minecraft world to " + dest.string() +
                                                     " in [0-9]+\\.[0-9]s \\(dry run\\)")))
      << *e.result;
  // Not even the "saves" folder above the destination may appear.
  EXPECT_EQ(entries_in(tmp.path()), 0u);

  // The whole log of the export, in order.
  const std::vector<std::string> expected_prefixes = {
      "[export] started: 530x40 blocks (target 1.19 - 1.20.4) -> " + dest.string() + " (DRY RUN)",
      "[export] post-process: vanilla caves=false",
      "[export]   chunks generated  :    102   |  2 regions  |  ",
      "[export]   fill_chunk (CPU)  : ",
      "[export]   encode+comp (CPU) : ",
      "[export]   write .mca        : ",
      "[export] regions             : ",
      "[export] ─────────────────────────────────────────────",
      "[export] TOTAL export        : ",
  };
  // A copy is filtered, so that the failure message below can still print the log as it was.
  std::vector<std::string> log = e.log;
  // The post-process line of the report appears only when the passes took a millisecond or more.
  std::erase_if(log, [](const std::string& l) { return l.rfind("[export]   post-process", 0) == 0; });
  // Has to be an ASSERT: the loop below indexes both lists with the same counter and would run
  // past the shorter one if their lengths differed.
  ASSERT_EQ(log.size(), expected_prefixes.size()) << ::testing::PrintToString(e.log);
  for (size_t i = 0; i < log.size(); ++i) EXPECT_EQ(log[i].rfind(expected_prefixes[i], 0), 0u) << log[i];
  // The first line holds no timing, so it can be compared whole and not just by its start.
  EXPECT_EQ(e.log[0], expected_prefixes[0]);
}

// The message depends on the range given, not on how large it is: 2020..2030 and 0..0 lie inside
// the limits and log nothing, while a range with just one end outside is reported. The reported
// ends are those in use after clamping, so 1900 shows up as 1888, which is 118 x 16.
TEST(ExportAnvil, VerticalRangeIsClampedToTheGamesLimitsAndSaysSo) {
  struct Case {
    int16_t lowest, highest;
    std::optional<std::string> line;
  };
  const Case cases[] = {
      {-64, 320, std::nullopt},
      {-64, 319, std::nullopt},
      {0, 0, std::nullopt},
      {2020, 2030, std::nullopt},
      {-3000, 3000, "[export] range -3000..3000 outside Minecraft limits, clamped to -2032..2032"},
      {-2100, 100, "[export] range -2100..100 outside Minecraft limits, clamped to -2032..192"},
      {1900, 2100, "[export] range 1900..2100 outside Minecraft limits, clamped to 1888..2032"},
  };
  for (const Case& c : cases) {
    test::TempDir tmp;
    core::TerrainProject p = rolling_project(1, 1);
    // The range has to be set before run_export, since the configuration is built from the project
    // in there.
    p.min_height = c.lowest;
    p.max_height = c.highest;
    const Export e = run_export(p, tmp / "World", true);
    ASSERT_TRUE(e.result.has_value()) << e.result.error().to_string();
    std::vector<std::string> range_lines;
    for (const auto& l : e.log) {
      if (l.rfind("[export] range ", 0) == 0) range_lines.push_back(l);
    }
    if (c.line) {
      // Comparing the whole list also proves that the line is logged once and not repeated.
      EXPECT_EQ(range_lines, std::vector<std::string>{*c.line}) << c.lowest << ".." << c.highest;
      // Right after the switches line.
      ASSERT_GE(e.log.size(), 3u);
      EXPECT_EQ(e.log[2], *c.line);
    } else {
      // The streamed part runs only when the check fails, and then the list has at least one
      // entry, so front() is valid there.
      EXPECT_TRUE(range_lines.empty()) << c.lowest << ".." << c.highest << ": " << range_lines.front();
    }
  }
}

// The caller measures the time spent on the configuration and passes it in as 2500 ms. The export
// logs it on a line of its own and adds it both to the seconds in the summary and to the total in
// the log.
TEST(ExportAnvil, ConfigPreparationTimeIsLoggedAndCounted) {
  test::TempDir tmp;
  const Export e = run_export(rolling_project(1, 1), tmp / "World", true, nullptr, void_generator(),
                              TargetVersion::V1_19, 2500);
  ASSERT_TRUE(e.result.has_value());
  ASSERT_GE(e.log.size(), 3u);
  EXPECT_EQ(e.log[2], "[export] config preparation  :   2500 ms");
  // Accepts 2.5 to 2.9 seconds, which leaves the export of a single chunk a little under half a
  // second on top of the 2.5 it was told about.
  EXPECT_TRUE(std::regex_match(*e.result, std::regex(".* in 2\\.[5-9]s \\(dry run\\)"))) << *e.result;
  const std::string total = e.log.back();
  EXPECT_EQ(total.rfind("[export] TOTAL export        : ", 0), 0u);
  // The first ": " in the line ends the label. std::stoull then skips the padding before the
  // number and stops at the unit after it.
  EXPECT_GE(std::stoull(total.substr(total.find(": ") + 2)), 2500u);
}

TEST(ExportAnvil, SwitchesLineQuotesLayerNames) {
  core::TerrainProject p = rolling_project(1, 1);
  const core::ExportSteps steps = testing::all_steps(p);
  // Guards the test's own data: if the last layer name lost its quotes, the escaping below would
  // no longer be tested.
  ASSERT_EQ(steps.feature_layers.back(), "Tunnels \"east\"");
  const WorldConfig config = build_config(p, steps, TargetVersion::V1_19);
  // Joins names as the log does: {a, b} gives "a", "b" with the quotes, and an empty list gives an
  // empty string. It escapes nothing, which is why the name with quotes in it is replaced by its
  // escaped form below.
  auto quoted = [](const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : ", ") + ("\"" + n + "\"");
    return out;
  };
  std::vector<std::string> features = steps.feature_layers;
  features.back() = "Tunnels \\\"east\\\"";  // quotes escaped in the log
  EXPECT_EQ(post_process_line(config),
            "[export] post-process: vanilla caves=true vanilla ores=true cactus=true grass patches=true "
            "flowers=true sugar cane=true animals=true feature layers=[" +
                quoted(features) + "] resource layers=[" + quoted(steps.resource_layers) + "]");
  // Default steps name no layers, and the line then keeps both lists as empty brackets instead of
  // dropping them.
  const WorldConfig none = build_config(p, {}, TargetVersion::V1_19);
  EXPECT_EQ(post_process_line(none),
            "[export] post-process: vanilla caves=false vanilla ores=false cactus=false grass patches=false "
            "flowers=false sugar cane=false animals=false feature layers=[] resource layers=[]");
}

TEST(ExportAnvil, InvalidProjectFailsBeforeAnyLogLineOrFile) {
  test::TempDir tmp;
  core::TerrainProject p = rolling_project(4, 4);
  const WorldConfig config = build_config(p, {}, TargetVersion::V1_19);
  // Emptied only after the configuration is built from the valid project, so it is the check
  // inside the export that has to catch it.
  p.materials.clear();
  // Needed here because this test calls export_anvil directly and so does not get the clearing
  // that run_export does.
  clear_log();
  const auto r = export_anvil(p, config, ExportSink(tmp / "World"), "World", nullptr, false, void_generator(), 0);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().to_string(), "material palette must not be empty");
  EXPECT_TRUE(log_lines().empty());
  EXPECT_EQ(entries_in(tmp.path()), 0u);
}

// The configuration is built for a map 40 blocks wide and handed over with one 4 blocks wide. The
// mismatch has to be refused on a dry run as well, before anything is created.
TEST(ExportAnvil, ConfigurationOfAnotherMapIsRefused) {
  test::TempDir tmp;
  const core::TerrainProject small = rolling_project(4, 4);
  const core::TerrainProject big = rolling_project(40, 4);
  const WorldConfig config = build_config(big, {}, TargetVersion::V1_19);
  const auto r = export_anvil(small, config, ExportSink(tmp / "World"), "World", nullptr, true, void_generator(), 0);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(entries_in(tmp.path()), 0u);
}

// An earlier export's world with the player's data beside it.
void old_world(const fs::path& dest) {
  fs::create_directories(dest / "region");
  fs::create_directories(dest / "playerdata");
  test::write_file(dest / "region" / "r.0.0.mca", "old region");
  // Region (7, 7) begins 3584 blocks out on both axes, beyond the maps exported over this world.
  // No new file takes its name, so its content shows whether the old region folder was left alone.
  test::write_file(dest / "region" / "r.7.7.mca", "old far region");
  test::write_file(dest / "level.dat", "old level");
  test::write_file(dest / "playerdata" / "p.dat", "player");
}

// Checks that the world made by old_world is untouched after an export that failed or was refused.
// The destination must be the only entry in its parent folder, so callers put it directly into a
// fresh temporary folder.
void expect_old_world(const fs::path& dest) {
  EXPECT_EQ(test::read_file(dest / "region" / "r.0.0.mca"), "old region");
  EXPECT_EQ(test::read_file(dest / "region" / "r.7.7.mca"), "old far region");
  // A map 530 blocks wide has a second region, so this name would be there if new region files had
  // been moved in before the failure.
  EXPECT_FALSE(fs::exists(dest / "region" / "r.1.0.mca"));
  EXPECT_EQ(test::read_file(dest / "level.dat"), "old level");
  EXPECT_EQ(test::read_file(dest / "playerdata" / "p.dat"), "player");
  // The three entries are the region folder, the playerdata folder and level.dat.
  EXPECT_EQ(entries_in(dest), 3u);
  EXPECT_EQ(entries_in(dest.parent_path()), 1u);  // no staging folder left beside it
}

TEST(ExportAnvil, SecondExportIntoADestinationIsRefusedAtOnceWhileTheFirstRuns) {
  test::TempDir tmp;
  const fs::path dest = tmp / "World";
  old_world(dest);
  const core::TerrainProject p = rolling_project(40, 40);
  std::atomic<uint64_t> progress{0};
  {
    // The first export, between its start and its commit.
    Result<ExportStaging> first = ExportStaging::begin(dest);
    ASSERT_TRUE(first.has_value()) << first.error().to_string();
    const Export second = run_export(p, dest, false, &progress);
    ASSERT_FALSE(second.result.has_value());
    // The message gives the resolved path, which can differ from dest when the temporary folder is
    // reached through a link.
    EXPECT_EQ(second.result.error().to_string(),
              "writing region files: another export is writing into " + fs::canonical(dest).string());
    EXPECT_EQ(progress.load(), 0u);  // refused before any chunk
    EXPECT_EQ(entries_in(tmp.path()), 3u);  // the world, the first export's staging folder and lock
  }
  // The first export went out of scope without a commit. Its staging folder and lock have to be
  // gone by now, or the count of entries beside the world would be off.
  expect_old_world(dest);
  // With the first export gone the destination is free again, so the same call that was refused
  // now succeeds.
  const Export after = run_export(p, dest, false);
  EXPECT_TRUE(after.result.has_value()) << after.result.error().to_string();
}

TEST(ExportAnvil, ExportClearsAndLogsWhatAKilledExportLeft) {
  test::TempDir tmp;
  const fs::path dest = tmp / "World";
  old_world(dest);
  // An export killed between its start and its commit (a child process that never cleans up).
  const std::optional<int> killed = test::in_child([&] {
    Result<ExportStaging> s = ExportStaging::begin(dest);
    // _exit ends the child without running destructors, so the staging object cannot remove its
    // folder and lock, just as after a kill. The exit code tells the parent whether the staging
    // had begun.
    _exit(s ? 0 : 1);
    // Not reached; it gives the lambda its int return type.
    return 1;
  });
  // An empty optional is unequal to 0 too, so a child that gave no exit code stops the test here.
  ASSERT_EQ(killed, 0);
  ASSERT_EQ(entries_in(tmp.path()), 3u);  // its staging folder and lock file are left beside the world
  const Export e = run_export(rolling_project(40, 40), dest, false);
  ASSERT_TRUE(e.result.has_value()) << e.result.error().to_string();
  const std::string into = "[export] cleared an interrupted export into " + fs::canonical(dest).string() +
                           " that had moved nothing: removed its staging folder ";
  // The expected text stops before the name of the staging folder, which the test does not know.
  EXPECT_TRUE(has_line(e.log, into)) << ::testing::PrintToString(e.log);
  // Only the world remains, so the leftovers of the killed export and the staging of the new one
  // are both gone.
  EXPECT_EQ(entries_in(tmp.path()), 1u);
  EXPECT_EQ(test::read_file(dest / "playerdata" / "p.dat"), "player");
}

// A dry run is meant to predict the real one, so both have to fail with the same text. In the
// second case a regular file stands where a parent folder would be, and the operating system's
// "Not a directory" is passed on.
TEST(ExportAnvil, DryRunRefusesTheDestinationsTheExportRefusesAndCreatesNothing) {
  test::TempDir tmp;
  test::write_file(tmp / "file", "not a folder");
  const core::TerrainProject p = rolling_project(40, 40);
  struct Case {
    fs::path destination;
    std::string error;
  };
  const Case cases[] = {
      {tmp / "file", "writing region files: destination " + (tmp / "file").string() + " exists and is not a folder"},
      {tmp / "file" / "saves" / "World",
       "writing region files: creating folder " + (tmp / "file" / "saves").string() + ": Not a directory"},
  };
  for (const Case& c : cases) {
    // The dry run goes first, so it meets a destination that the real export has not been near.
    for (const bool dry : {true, false}) {
      std::atomic<uint64_t> progress{0};
      const Export e = run_export(p, c.destination, dry, &progress);
      ASSERT_FALSE(e.result.has_value()) << c.destination;
      EXPECT_EQ(e.result.error().to_string(), c.error);
      EXPECT_EQ(progress.load(), 0u);  // refused before any chunk
    }
  }
  EXPECT_EQ(entries_in(tmp.path()), 1u);
  EXPECT_EQ(test::read_file(tmp / "file"), "not a folder");
}

// The level name is written after the regions, so the export gets as far as it can before it
// fails. NBT stores a string's length in 16 unsigned bits, at most 65535 bytes, and 70000 does not
// fit. The finished region files must then be dropped with the staging folder and not reach the
// world.
TEST(ExportAnvil, FailureAfterTheRegionsLeavesTheExistingWorldIntact) {
  test::TempDir tmp;
  const fs::path dest = tmp / "World";
  old_world(dest);
  const core::TerrainProject p = rolling_project(530, 40);
  const WorldConfig config = build_config(p, {}, TargetVersion::V1_19);
  // A LevelName past what an NBT string holds: level.dat fails once every region file is written.
  const std::string long_name(70000, 'w');
  const auto r = export_anvil(p, config, ExportSink(dest), long_name, nullptr, false, void_generator(), 0);
  ASSERT_FALSE(r.has_value());
  // message() is the outermost step alone, without the causes that to_string() appends after it.
  EXPECT_EQ(r.error().message(), "writing level.dat");
  expect_old_world(dest);
}

// The failure comes one step earlier than in the test with the long level name: while region files
// are being written, so some may be complete and others not when the export stops.
TEST(ExportAnvil, FailureWritingTheRegionsLeavesTheExistingWorldIntact) {
  test::TempDir tmp;
  const fs::path dest = tmp / "World";
  old_world(dest);
  const core::TerrainProject p = rolling_project(530, 40);
  WorldConfig config = build_config(p, {}, TargetVersion::V1_19);
  config.palette.push_back(std::string(70000, 'b'));  // no NBT string holds this block name
  clear_log();
  const auto r = export_anvil(p, config, ExportSink(dest), "World", nullptr, false, void_generator(), 0);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "writing region files");
  expect_old_world(dest);
  // The line with the regions' time belongs to a finished region step, so a failed one must not
  // log it.
  EXPECT_FALSE(has_line(log_lines(), "[export] regions"));
}

TEST(ExportAnvil, DestinationThatIsAFileFailsAndStaysAsItWas) {
  test::TempDir tmp;
  test::write_file(tmp / "World", "a file");
  const Export e = run_export(rolling_project(4, 4), tmp / "World", false);
  ASSERT_FALSE(e.result.has_value());
  EXPECT_EQ(test::read_file(tmp / "World"), "a file");
  // The file is still the only entry, so no staging folder was left beside it.
  EXPECT_EQ(entries_in(tmp.path()), 1u);
}

// Every regular file below a folder, by relative path, with its content.
std::map<std::string, std::string> tree(const fs::path& root) {
  std::map<std::string, std::string> out;
  // A folder that was never created gives an empty map, because the iterator would throw on it.
  if (!fs::exists(root)) return out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    // Folders are not recorded, so an empty folder that is left over does not show in a comparison
    // of two trees.
    if (e.is_regular_file()) out[fs::relative(e.path(), root).string()] = test::read_file(e.path());
  }
  return out;
}

// Drops the contents, so that a failed comparison prints a short list of paths and not binary
// data.
std::set<std::string> names_of(const std::map<std::string, std::string>& files) {
  std::set<std::string> out;
  for (const auto& [name, content] : files) out.insert(name);
  return out;
}

// The "Data" compound of a written level.dat.
NbtValue level_data(const fs::path& file) {
  const std::string gz = test::read_file(file);
  Result<Bytes> raw = inflate_stream(as_bytes(gz), size_t{16} << 20, true);
  // EXPECT and an early return are used because ASSERT can only stand in a function that returns
  // void. After a failure the caller gets an empty compound.
  EXPECT_TRUE(raw.has_value());
  if (!raw) return NbtValue::make_compound();
  Result<NamedNbt> nbt = read_nbt(*raw);
  EXPECT_TRUE(nbt.has_value());
  if (!nbt) return NbtValue::make_compound();
  const NbtValue* data = nbt->value.find("Data");
  // The pointer leads into nbt, which ends with this function, so the compound is returned as a
  // copy.
  return data ? *data : NbtValue::make_compound();
}

TEST(ExportAnvil, WritesRegionsLevelDatAndTheSummary) {
  test::TempDir tmp;
  const fs::path dest = tmp / "saves" / "World";
  core::TerrainProject p = rolling_project(530, 40);
  p.spawn_x = 1000000;  // outside the map: pulled to the last column
  p.spawn_z = 20;
  const Export e = run_export(p, dest, false);
  ASSERT_TRUE(e.result.has_value()) << e.result.error().to_string();
  EXPECT_TRUE(std::regex_match(*e.result, std::regex("Exported Minecraft world to " + dest.string() +
                                                     " in [0-9]+\\.[0-9]s")))
      << *e.result;
  // The exact set also shows that the default range and generator of this run bring no datapack
  // and no entity files.
  EXPECT_EQ(names_of(tree(dest)), (std::set<std::string>{"level.dat", "region/r.0.0.mca", "region/r.1.0.mca"}));
  EXPECT_EQ(entries_in(tmp / "saves"), 1u);
  const NbtValue data = level_data(dest / "level.dat");
  EXPECT_EQ(*data.find("LevelName")->get<std::string>(), "World");
  // The map's columns run from 0 to 529, so a spawn at 1000000 lands on 529, while the row 20 lies
  // inside and is kept.
  EXPECT_EQ(testing::int_field(data, "SpawnX"), 529);
  EXPECT_EQ(testing::int_field(data, "SpawnZ"), 20);
  // Heights are stored row by row, so column 529 of row 20 is at 529 + 20 x 530 = 11129. The spawn
  // is one block above the rounded surface, so that the player does not start inside the ground.
  const int64_t surface = std::lround(p.height_at(529 + 20 * 530));
  EXPECT_EQ(testing::int_field(data, "SpawnY"), surface + 1);
  // A real export ends this line with a space where the dry run puts its "(DRY RUN)" mark.
  EXPECT_EQ(e.log[0], "[export] started: 530x40 blocks (target 1.19 - 1.20.4) -> " + dest.string() + " ");
  EXPECT_TRUE(has_line(e.log, "[export] level.dat           : "));
}

// With this target the region files move below dimensions/minecraft/overworld and the world
// generation settings get a file of their own. The map fits into one region, so three files are
// the whole world.
TEST(ExportAnvil, NewestFamilyWritesDimensionFoldersAndWorldGenSettings) {
  test::TempDir tmp;
  const Export e = run_export(rolling_project(40, 40), tmp / "World", false, nullptr,
                              WorldGenerator{WorldGenerator::Vanilla{}}, TargetVersion::V26_1);
  ASSERT_TRUE(e.result.has_value()) << e.result.error().to_string();
  EXPECT_EQ(names_of(tree(tmp / "World")),
            (std::set<std::string>{"level.dat", "data/minecraft/world_gen_settings.dat",
                                   "dimensions/minecraft/overworld/region/r.0.0.mca"}));
}

// Neither the range nor the generator decides alone: -64..320 needs no datapack with the void
// generator but does with the endless ocean, and the void generator needs one as soon as the top
// is 336. A range smaller than the usual one can need it too, as 0..256 does with the vanilla
// generator.
TEST(ExportAnvil, HeightDatapackFollowsTheGeneratorAndTheRange) {
  struct Case {
    WorldGenerator generator;
    int16_t lowest, highest;
    bool datapack;
  };
  const Case cases[] = {
      {{WorldGenerator::Void{}}, -64, 320, false},
      {{WorldGenerator::Vanilla{}}, -64, 319, false},
      {{WorldGenerator::Void{}}, -64, 336, true},
      {{WorldGenerator::Void{}}, -64, 400, true},
      {{WorldGenerator::Vanilla{}}, 0, 256, true},
      {{WorldGenerator::EndlessOcean{}}, -64, 320, true},
      {{WorldGenerator::Superflat{64}}, -64, 320, true},
      {{WorldGenerator::Custom{"minecraft:bedrock,3*minecraft:stone;minecraft:plains"}}, -64, 320, true},
  };
  for (const Case& c : cases) {
    // The decision is asked for directly, with the clamped range, and then compared with the files
    // that a real export writes, so that the two cannot drift apart.
    EXPECT_EQ(needs_height_datapack(c.generator, clamp_height_range(c.lowest, c.highest)), c.datapack)
        << c.generator.name() << " " << c.lowest << ".." << c.highest;
    test::TempDir tmp;
    core::TerrainProject p = rolling_project(8, 8);
    p.min_height = c.lowest;
    p.max_height = c.highest;
    const Export e = run_export(p, tmp / "World", false, nullptr, c.generator);
    ASSERT_TRUE(e.result.has_value()) << e.result.error().to_string();
    const auto files = names_of(tree(tmp / "World"));
    EXPECT_EQ(files.count("datapacks/quarrend/pack.mcmeta") == 1, c.datapack) << c.generator.name();
    EXPECT_EQ(files.count("datapacks/quarrend/data/minecraft/dimension_type/overworld.json") == 1, c.datapack);
  }
}

TEST(ExportAnvil, UnparsableCustomPresetFailsBeforeAnyLogLineOrFile) {
  test::TempDir tmp;
  const Export e = run_export(rolling_project(8, 8), tmp / "World", false, nullptr,
                              WorldGenerator{WorldGenerator::Custom{"x*minecraft:stone;minecraft:plains"}});
  ASSERT_FALSE(e.result.has_value());
  // The expected text is taken from the parser itself, so the test demands that the export passes
  // the parser's error on unchanged, whatever its wording.
  EXPECT_EQ(e.result.error().to_string(), parse_flat_preset("x*minecraft:stone;minecraft:plains").error().to_string());
  EXPECT_TRUE(e.log.empty());
  EXPECT_EQ(entries_in(tmp.path()), 0u);
}

// Going from the largest and newest layout to a small old one leaves the most to clean up: region
// files beyond the new map, a folder tree the old layout does not use, and a datapack the new
// world does not need. Files that the export did not write have to survive.
TEST(ExportAnvil, ReExportReplacesTheEarlierWorldAndKeepsThePlayersFiles) {
  test::TempDir tmp;
  const fs::path dest = tmp / "World";
  // A large map in the newest layout with a datapack, then a small one in the oldest.
  ASSERT_TRUE(run_export(rolling_project(1100, 600), dest, false, nullptr,
                         WorldGenerator{WorldGenerator::EndlessOcean{}}, TargetVersion::V26_1)
                  .result.has_value());
  // 1100 x 600 blocks make 3 x 2 regions, so (2, 1) is the far corner. Together with the datapack
  // it proves that there is something to remove before the second export.
  ASSERT_TRUE(fs::exists(dest / "dimensions/minecraft/overworld/region/r.2.1.mca"));
  ASSERT_TRUE(fs::exists(dest / "datapacks/quarrend/pack.mcmeta"));
  fs::create_directories(dest / "playerdata");
  test::write_file(dest / "playerdata" / "p.dat", "player");
  fs::create_directories(dest / "datapacks" / "mine");
  // The player's datapack lies beside the exported one, so clearing the whole datapacks folder
  // would lose it.
  test::write_file(dest / "datapacks" / "mine" / "pack.mcmeta", "mine");
  test::write_file(dest / "session.lock", "lock");

  const Export e = run_export(rolling_project(40, 40), dest, false);
  ASSERT_TRUE(e.result.has_value()) << e.result.error().to_string();
  EXPECT_EQ(names_of(tree(dest)), (std::set<std::string>{"datapacks/mine/pack.mcmeta", "level.dat",
                                                         "playerdata/p.dat", "region/r.0.0.mca", "session.lock"}));
  EXPECT_EQ(test::read_file(dest / "playerdata" / "p.dat"), "player");
  EXPECT_EQ(entries_in(tmp.path()), 1u);
}

// Every pass on: the world's region and entity files do not depend on the number of threads.
TEST(ExportAnvil, SameFilesWithOneThreadAndWithAllThreads) {
  const core::TerrainProject p = rolling_project(600, 100);
  const core::ExportSteps steps = testing::all_steps(p);
  auto run = [&](const fs::path& dest, bool single) {
    // The limit holds as long as this object lives. It ends with the lambda, so the second run is
    // not held to one thread.
    std::optional<tbb::global_control> limit;
    if (single) limit.emplace(tbb::global_control::max_allowed_parallelism, 1);
    const Export e = run_export(p, dest, false, nullptr, void_generator(), TargetVersion::V1_20_5, 0, steps);
    EXPECT_TRUE(e.result.has_value()) << e.result.error().to_string();
    std::map<std::string, std::string> files = tree(dest);
    // Keeps region and entity files and drops the rest, level.dat among them, from the comparison.
    std::erase_if(files, [](const auto& f) { return f.first.find(".mca") == std::string::npos; });
    return files;
  };
  test::TempDir tmp;
  const auto one = run(tmp / "one", true);
  const auto all = run(tmp / "all", false);
  EXPECT_EQ(names_of(one), names_of(all));
  // Compared inside EXPECT_TRUE, so that a difference does not print whole region files.
  EXPECT_TRUE(one == all);
  // Two region files and at least one entity file.
  EXPECT_TRUE(one.count("region/r.1.0.mca"));
  EXPECT_TRUE(std::any_of(one.begin(), one.end(), [](const auto& f) { return f.first.rfind("entities/", 0) == 0; }));
}

// A paged map whose tile cannot be loaded would read as blank terrain there: the export fails, a
// dry run too, the partial one as well, and the destination is left without a world.
TEST(ExportAnvil, TileThatCannotBeLoadedFailsTheExport) {
  const core::TerrainProject p = core::testing::paged_project(600, 100, {1});
  const WorldConfig config = build_config(p, core::ExportSteps{}, TargetVersion::V1_19);
  test::TempDir tmp;
  for (const bool dry : {false, true}) {
    const Export e = run_export(p, tmp / "World", dry);
    ASSERT_FALSE(e.result.has_value());
    // The file's name leads when one is being written (a dry run writes none). Both region files
    // read the tile (the first for its eastern edge), and whichever worker reaches it first names it.
    EXPECT_TRUE(std::regex_match(e.result.error().to_string(),
                                 std::regex(std::string("writing region files: ") + (dry ? "" : "region/r\\.[01]\\.0\\.mca: ") +
                                            "tile \\(1, 0\\) of the paged map cannot be read: tile 1 is unreadable")))
        << e.result.error().to_string();
    EXPECT_FALSE(fs::exists(tmp / "World"));
  }
  // The rectangle is just region (1, 0), the one that lies over the unreadable tile.
  EXPECT_FALSE(export_region_files(p, config, ExportSink(tmp / "Part"), 1, 0, 1, 0).has_value());
}

// A project file cut short while a paged export reads its tiles from it: the first tile that
// cannot be read ends the export, named with the reason, instead of every chunk being built from
// blank stand-ins before the export fails; the world an earlier export left stays as it was.
TEST(ExportAnvil, AProjectFileTruncatedDuringAPagedExportEndsItAtTheFirstTileItCannotRead) {
  test::TempDir tmp;
  const fs::path file = tmp / "big.quarrend";
  ASSERT_TRUE(save_project_atomic_with_progress(file, rolling_project(2048, 2048), nullptr, std::nullopt));
  // The size given is that of two tiles, while the map has 4 x 4, so the export has to go back to
  // the file for its tiles.
  Result<LoadedProject> opened = load_project_paged_in_place(file, nullptr, 2 * core::TileStore::kTileBytes);
  ASSERT_TRUE(opened.has_value()) << opened.error().to_string();
  // A reference into the loaded project, so opened has to outlive the export.
  const core::TerrainProject& p = opened->project;
  ASSERT_TRUE(p.is_paged());
  const fs::path world = tmp / "World";
  // Makes the earlier world that the failed export must leave in place.
  ASSERT_TRUE(run_export(rolling_project(40, 30), world, false).result.has_value());
  const std::string old_level = test::read_file(world / "level.dat");

  // Cut after the project has been opened, so opening succeeds and the damage is met only when the
  // export reads tiles.
  fs::resize_file(file, fs::file_size(file) / 2);
  std::atomic<uint64_t> chunks{0};
  const Export e = run_export(p, world, false, &chunks);
  ASSERT_FALSE(e.result.has_value());
  // The workers run side by side, so which region and which tile are named varies; the pattern
  // allows the whole 4 x 4 grid of both.
  EXPECT_TRUE(std::regex_match(e.result.error().to_string(),
                               std::regex("writing region files: region/r\\.[0-3]\\.[0-3]\\.mca: tile \\([0-3], [0-3]\\) "
                                          "of the paged map cannot be read: " +
                                          file.string() + " changed since it was opened; open it again")))
      << e.result.error().to_string();
  // 16,384 chunks in all: none is built from a tile that was never read.
  EXPECT_EQ(chunks.load(), 0u);
  EXPECT_EQ(test::read_file(world / "level.dat"), old_level);
  // The far corner of the 4 x 4 regions would be there only if the large map had been moved into
  // the world.
  EXPECT_FALSE(fs::exists(world / "region" / "r.3.3.mca"));
}

// A rectangle of regions writes exactly those regions' files, each byte for byte the full
// export's; a rectangle that is empty or reaches past the region grid writes nothing.
TEST(ExportAnvil, RegionRectangleWritesThoseFilesAsTheFullExportDoes) {
  const core::TerrainProject p = rolling_project(1030, 530);  // 3 x 2 regions, the last ones partial
  const core::ExportSteps steps = testing::all_steps(p);
  const WorldConfig config = build_config(p, steps, TargetVersion::V1_20_5);
  test::TempDir tmp;
  const Export full = run_export(p, tmp / "full", false, nullptr, void_generator(), TargetVersion::V1_20_5, 0, steps);
  ASSERT_TRUE(full.result.has_value()) << full.result.error().to_string();
  // The corners are first and last region, both included: (1, 1) to (2, 1) is two regions.
  const Status part = export_region_files(p, config, ExportSink(tmp / "part"), 1, 1, 2, 1);
  ASSERT_TRUE(part.has_value()) << part.error().to_string();
  std::map<std::string, std::string> expected = tree(tmp / "full");
  // Matching the end of the name keeps the files of both regions in whatever folder they lie,
  // entity files too. level.dat is dropped, so the partial export must not write one.
  std::erase_if(expected, [](const auto& f) {
    const std::string& name = f.first;
    return !name.ends_with("/r.1.1.mca") && !name.ends_with("/r.2.1.mca");
  });
  EXPECT_TRUE(expected.count("region/r.1.1.mca") && expected.count("region/r.2.1.mca"));
  EXPECT_TRUE(tree(tmp / "part") == expected) << ::testing::PrintToString(names_of(tree(tmp / "part")));

  struct Case {
    int32_t rx0, rz0, rx1, rz1;
  };
  // On a grid of 3 x 2 the last region is (2, 1). The cases are a column too many, a row too many,
  // a negative start, and a rectangle that ends before it begins.
  for (const Case c : {Case{0, 0, 3, 1}, Case{0, 0, 2, 2}, Case{-1, 0, 0, 0}, Case{1, 0, 0, 0}}) {
    const fs::path dest = tmp / "refused";
    const Status s = export_region_files(p, config, ExportSink(dest), c.rx0, c.rz0, c.rx1, c.rz1);
    ASSERT_FALSE(s.has_value()) << c.rx0 << " " << c.rz0 << " " << c.rx1 << " " << c.rz1;
    EXPECT_NE(s.error().to_string().find("outside the world's 3 x 2 regions"), std::string::npos)
        << s.error().to_string();
    EXPECT_FALSE(fs::exists(dest));
  }
}

// A disk with less room free than the world's region files take at the least (two tables a file
// and a sector a chunk) refuses the export before its first chunk, saying both sizes, and leaves
// the world there as it was; just that room, or a file system that compresses what it stores, is
// not refused. The room asked for is that of the staging folder beside the destination, and the
// bound holds for the files the export then writes. A rectangle of regions is judged by its own.
TEST(ExportAnvil, ADiskWithoutRoomForTheRegionFilesRefusesTheExportBeforeItsFirstChunk) {
  const core::TerrainProject p = rolling_project(1030, 530);  // 65 x 34 chunks in 3 x 2 regions
  const WorldConfig config = build_config(p, {}, TargetVersion::V1_19);
  // 6 files x 8192 bytes = 49152, and 2210 chunks x 4096 bytes = 9052160, together 9101312.
  const uint64_t least = 6 * 8192 + 65 * 34 * 4096;
  struct Case {
    uint64_t available;
    bool compresses;
    bool refused;
  };
  for (const Case c : {Case{least - 1, false, true}, Case{0, false, true}, Case{least, false, false},
                       Case{0, true, false}}) {
    SCOPED_TRACE(c.available);
    test::TempDir tmp;
    const fs::path dest = tmp / "World";
    old_world(dest);
    std::vector<fs::path> asked;
    // The function given to the sink replaces the real question to the disk, so the test chooses
    // the free room and records which folder was asked about.
    const ExportSink sink(dest, [&](const fs::path& folder) -> Result<core::DiskRoom> {
      asked.push_back(folder);
      return core::DiskRoom{c.available, c.compresses};
    });
    std::atomic<uint64_t> chunks{0};
    const auto r = export_anvil(p, config, sink, "World", &chunks, false, void_generator(), 0);
    ASSERT_EQ(asked.size(), 1u);
    // The folder asked about lies beside the destination and is not the destination, so it is the
    // staging folder, where the files are first written.
    EXPECT_EQ(asked[0].parent_path(), fs::canonical(tmp.path()));
    EXPECT_NE(asked[0], fs::canonical(dest));
    if (!c.refused) {
      ASSERT_TRUE(r.has_value()) << r.error().to_string();
      EXPECT_EQ(chunks.load(), 65u * 34u);
      uint64_t written = 0;
      for (const auto& e : fs::directory_iterator(dest / "region")) written += fs::file_size(e.path());
      // Holds the estimate to the truth: if real files came out smaller than the bound, the check
      // would refuse exports that fit.
      EXPECT_GE(written, least);
      continue;
    }
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), ErrorKind::DiskFull);
    // One byte short still rounds to 8.7 MiB on both sides, so only the byte counts in brackets,
    // 9101312 and 9101311, show the difference.
    EXPECT_EQ(r.error().to_string(),
              "writing region files: not enough free disk space: the world needs at least 8.7 MiB (9101312 bytes "
              "for 2210 chunks in 6 region files), and the disk of " + dest.string() + " has " +
                  (c.available == 0 ? "0.0 MiB free (0 bytes)" : "8.7 MiB free (9101311 bytes)"));
    EXPECT_EQ(chunks.load(), 0u);
    expect_old_world(dest);
  }

  // Regions (1, 1) and (2, 1): 32 + 1 chunk columns, 2 chunk rows.
  test::TempDir tmp;
  // Region 1 is 32 chunks wide and region 2 holds the last 6 blocks, so 1 more. Below row 512
  // there are 18 blocks left, so 2 chunk rows. That makes 66 chunks and 16384 + 270336 = 286720
  // bytes, far below what the whole world needs.
  const uint64_t part = 2 * 8192 + 66 * 4096;
  for (const uint64_t available : {part - 1, part}) {
    // A folder of its own for either size, so that the files of one run cannot be taken for those
    // of the other.
    const fs::path dest = tmp / std::to_string(available);
    const ExportSink sink(dest, [&](const fs::path&) -> Result<core::DiskRoom> { return core::DiskRoom{available, false}; });
    const Status s = export_region_files(p, config, sink, 1, 1, 2, 1);
    EXPECT_EQ(s.has_value(), available == part);
    // A refused rectangle must not leave even an empty destination folder behind.
    EXPECT_EQ(fs::exists(dest), available == part);
  }
}

}  // namespace
}  // namespace quarrend::io::anvil
