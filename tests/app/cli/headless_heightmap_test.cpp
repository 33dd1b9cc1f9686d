#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli/headless.hpp"
#include "core/project/terrain_project.hpp"
#include "io/project_file/project_save.hpp"
#include "support/run_process.hpp"
#include "support/stats_stub.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::app::cli {
namespace {

namespace fs = std::filesystem;

// A 4 × 3 project whose cell (x, z) stands at height 10 × (x + 4z) - 40, saved as a project file.
fs::path save_ramp(const fs::path& folder) {
  core::TerrainProject p = core::TerrainProject::new_flat(4, 3).value();
  p.name = "Ramp";
  for (uint64_t i = 0; i < p.cells(); ++i) p.set_height_at(i, 10.0f * static_cast<float>(i) - 40.0f);
  const fs::path path = folder / "ramp.quarrend";
  const auto saved = io::save_project_atomic_with_progress(path, p, nullptr, std::nullopt);
  EXPECT_TRUE(saved.has_value()) << (saved ? "" : saved.error().to_string());
  return path;
}

struct ImageRun {
  int status;
  std::string err;
};

ImageRun run_heightmap(const fs::path& project, const fs::path& output, Args extra) {
  Args args{"quarrend", "--export", project.string(), output.string(), "--as", "heightmap"};
  args.insert(args.end(), extra.begin(), extra.end());
  std::ostringstream err;
  const int status = run_cli_image(project, output, OutputKind::Heightmap, {}, args, err);
  return {status, err.str()};
}

// What the independent decoder reads from the file: "W H" and one line of samples a row.
std::string decode_independently(const fs::path& png, const fs::path& scratch) {
  const auto python = test::python_with("zlib", scratch);
  if (!python) return "no python3";
  const fs::path script = fs::path(QUARREND_TEST_DATA) / ".." / "app" / "cli" / "decode_png.py";
  const auto status = test::run_process({*python, script.string(), png.string()}, scratch / "decoded.txt");
  EXPECT_EQ(status.value_or(-1), 0) << test::read_file(scratch.string() + "/decoded.txt.err");
  return test::read_file(scratch / "decoded.txt");
}

TEST(HeadlessHeightmap, NormalizedExportPrintsTheRangeAndWritesSixteenBitGrey) {
  test::TempDir tmp;
  const fs::path project = save_ramp(tmp.path());
  const fs::path out = tmp / "out.png";
  const ImageRun r = run_heightmap(project, out, {"--normalize"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::regex expected("\\[cli\\] chargement de " + project.string() +
                            " \\.\\.\\.\n"
                            "\\[cli\\] altitudes -40\\.0\\.\\.70\\.0 mappees sur 0\\.\\.65535\n"
                            "\\[cli\\] 4x3 ecrit en [0-9]+\\.[0-9]s : " +
                            out.string() + "\n");
  EXPECT_TRUE(std::regex_match(r.err, expected)) << r.err;
  // Grey = round((h + 40) / 110 × 65535) for h = 10i - 40.
  std::string want = "4 3\n";
  for (int z = 0; z < 3; ++z) {
    for (int x = 0; x < 4; ++x) {
      const int i = x + 4 * z;
      want += std::to_string(static_cast<int>(10.0 * i / 110.0 * 65535.0 + 0.5)) + (x < 3 ? " " : "\n");
    }
  }
  const std::string got = decode_independently(out, tmp.path());
  if (got == "no python3") GTEST_SKIP() << got;
  EXPECT_EQ(got, want);
}

TEST(HeadlessHeightmap, WithoutNormalizeTheProjectBoundsAreTheRange) {
  test::TempDir tmp;
  const ImageRun r = run_heightmap(save_ramp(tmp.path()), tmp / "h.png", {"--water-elevation"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("[cli] altitudes -64.0..320.0 mappees sur 0..65535\n"), std::string::npos) << r.err;
}

TEST(HeadlessHeightmap, AWriteFailureAfterTheAltitudeLineExitsOneAndLeavesNoFile) {
  test::TempDir tmp;
  const fs::path project = save_ramp(tmp.path());
  const fs::path out = tmp / "missing" / "h.png";
  const ImageRun r = run_heightmap(project, out, {});
  EXPECT_EQ(r.status, 1);
  const std::vector<std::string> lines = [&] {
    std::vector<std::string> v;
    std::istringstream in(r.err);
    for (std::string line; std::getline(in, line);) v.push_back(line);
    return v;
  }();
  ASSERT_EQ(lines.size(), 3u) << r.err;
  EXPECT_EQ(lines[1], "[cli] altitudes -64.0..320.0 mappees sur 0..65535");
  EXPECT_EQ(lines[2].rfind("[cli] echec de l'ecriture : ", 0), 0u) << lines[2];
  EXPECT_FALSE(fs::exists(tmp / "missing"));
  // Nothing half-written beside the project either.
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator{}), 1);
}

TEST(HeadlessHeightmap, TheProgramExportsWithoutADisplay) {
  test::TempDir tmp;
  const fs::path project = save_ramp(tmp.path());
  test::ScopedEnv display("DISPLAY", std::nullopt);
  test::ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
  const auto status = test::run_process(
      {test::program_path().string(), "--export", project.string(), (tmp / "p.png").string(), "--as", "heightmap"}, tmp / "log");
  EXPECT_EQ(status.value_or(-1), 0) << test::read_file(tmp.path().string() + "/log.err");
  EXPECT_TRUE(fs::is_regular_file(tmp / "p.png"));
}

TEST(HeadlessHeightmap, AnExportWithReportsOnSendsNothingAndMarksNoRun) {
  test::StatsStub stub;
  ASSERT_TRUE(stub.ready());
  test::ScopedEnv on("QUARREND_NO_TELEMETRY", std::nullopt);
  test::ScopedEnv dnt("DO_NOT_TRACK", std::nullopt);
  test::TempDir tmp;
  const fs::path project = save_ramp(tmp.path());
  const fs::path data = tmp / "data";
  fs::create_directories(data / "Quarrend");
  test::ScopedEnv xdg("XDG_DATA_HOME", data.string());
  test::ScopedEnv display("DISPLAY", std::nullopt);
  test::ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
  const auto status = test::run_process(
      {test::program_path().string(), "--export", project.string(), (tmp / "p.png").string(), "--as", "heightmap"}, tmp / "log");
  ASSERT_EQ(status.value_or(-1), 0) << test::read_file(tmp.path().string() + "/log.err");
  // The program has ended: whatever it meant to send was sent or lost with it. Its data folder
  // holds no marker, and no install id, which only a report makes.
  EXPECT_TRUE(stub.requests().empty());
  for (const std::string& name : test::tree_listing(data / "Quarrend")) {
    EXPECT_NE(name.rfind("running-", 0), 0u) << name;
    EXPECT_NE(name, "install-id");
  }
}

}  // namespace
}  // namespace quarrend::app::cli
