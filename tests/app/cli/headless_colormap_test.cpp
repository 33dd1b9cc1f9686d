/*
 * Checks the colour map export end to end: the written image must equal what the offscreen
 * renderer makes of the same saved project, and what a CPU model of the map pass predicts. The
 * tests start from one small project file saved in a temporary folder, then export it either by
 * calling the command in-process or by running the built program as a child. The result is decoded
 * again and compared as text rows with a fresh render, or pixel by pixel with the model. The last
 * test covers outputs that cannot be written.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli/headless.hpp"
#include "core/project/terrain_project.hpp"
#include "io/image/decode.hpp"
#include "io/project_file/project_load.hpp"
#include "io/project_file/project_save.hpp"
#include "render/terrain/project_map.hpp"
#include "support/map_model.hpp"
#include "support/result_matchers.hpp"
#include "support/run_process.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::app::cli {
namespace {

namespace fs = std::filesystem;

// A 24 × 10 project: three material bands across x, heights rising 3 blocks a column from under
// the sea, biomes changing every other row, one cell of a fourth material at (21, 1) near the top
// right; saved as a project file.
fs::path save_bands(const fs::path& folder) {
  core::TerrainProject p = core::TerrainProject::new_flat(24, 10).value();
  p.name = "Bands";
  // Cells are stored row by row, so i % 24 is the column and i / 24 the row. Cell 53 is column 5
  // of row 2: material 5 / 8 = 0, height 60 + 15 = 75, biome (2 / 2) % 3 = 1.
  for (uint64_t i = 0; i < p.cells(); ++i) {
    const uint64_t x = i % 24;
    p.set_surface_at(i, static_cast<uint8_t>(x / 8));
    p.set_height_at(i, 60.0f + 3.0f * static_cast<float>(x));
    p.set_biome_at(i, static_cast<uint8_t>((i / 24 / 2) % 3));
  }
  // Has to follow the loop, which gives column 21 material 21 / 8 = 2. Heights and materials
  // otherwise depend on the column alone, so this one cell is what tells the rows apart in them.
  p.set_surface_at(21 + 24, 3);
  const fs::path path = folder / "bands.quarrend";
  const auto saved = io::save_project_atomic_with_progress(path, p, nullptr, std::nullopt);
  EXPECT_TRUE(saved.has_value()) << (saved ? "" : saved.error().to_string());
  return path;
}

// The colour map the offscreen renderer makes of the saved project, as "W H" and one line of
// bytes a row, the form the independent decoder prints.
std::string expected_rows(const fs::path& project, const render::ProjectMapOptions& options) {
  auto loaded = io::load_project(project, nullptr);
  EXPECT_THAT(loaded, test::IsOk());
  // The fatal ASSERT macros need a function returning void, so a failure is recorded by the EXPECT
  // above and an empty string goes back to the caller.
  if (!loaded) return {};
  auto image = render::render_project_map(loaded->project, options);
  EXPECT_THAT(image, test::IsOk());
  if (!image) return {};
  std::string rows = std::to_string(image->width) + " " + std::to_string(image->height) + "\n";
  for (uint32_t y = 0; y < image->height; ++y) {
    for (uint32_t i = 0; i < image->width * 3; ++i) {
      // The renderer's pixels are three bytes each with no padding between rows. For a width of
      // 24, bytes 0 to 70 of a row are followed by a space and byte 71 by the line break.
      rows += std::to_string(image->pixels[size_t{y} * image->width * 3 + i]) + (i + 1 < image->width * 3 ? " " : "\n");
    }
  }
  return rows;
}

struct ImageRun {
  int status;
  std::string err;
};

// Runs the command inside the test process. The map options go in as a struct and do not appear in
// `args`, so flag parsing is not exercised here.
ImageRun run_colormap(const fs::path& project, const fs::path& output, const MapImageOptions& map = {}) {
  const Args args{"quarrend", "--export", project.string(), output.string(), "--as", "colormap"};
  std::ostringstream err;
  const int status = run_cli_image(project, output, OutputKind::ColorMap, map, args, err);
  return {status, err.str()};
}

TEST(HeadlessColormap, TheProgramWritesOnePixelPerCellWithoutADisplay) {
  test::TempDir tmp;
  test::ScopedEnv xdg("XDG_DATA_HOME", (tmp / "data").string());
  test::ScopedEnv display("DISPLAY", std::nullopt);
  test::ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
  const fs::path project = save_bands(tmp.path());
  const fs::path out = tmp / "map.png";
  const auto status = test::run_process({test::program_path().string(), "--export", project.string(), out.string(), "--as", "colormap"},
                                        tmp / "stdout.txt");
  // The child's standard error is read from the output path with ".err" appended.
  const std::string err = test::read_file(tmp.path().string() + "/stdout.txt.err");
  // A run that yields no exit status counts as -1 and fails here, with the child's own messages
  // shown.
  ASSERT_EQ(status.value_or(-1), 0) << err;
  EXPECT_EQ(test::read_file(tmp / "stdout.txt"), "") << "the command's lines go to standard error only";
  // regex_match has to consume the whole text, so a line beyond these two fails the test. Only the
  // elapsed time may vary.
  const std::regex lines("\\[cli\\] chargement de " + project.string() +
                         " \\.\\.\\.\n"
                         "\\[cli\\] 24x10 ecrit en [0-9]+\\.[0-9]s : " +
                         out.string() + "\n");
  EXPECT_TRUE(std::regex_match(err, lines)) << err;

  const auto python = test::python_with("zlib", tmp.path());
  // The checks above have already run by now; without python only the comparison of pixels is
  // skipped.
  if (!python) GTEST_SKIP() << "no python3 with zlib";
  const fs::path script = fs::path(QUARREND_TEST_DATA) / ".." / "app" / "cli" / "decode_png.py";
  const auto decoded = test::run_process({*python, script.string(), out.string()}, tmp / "decoded.txt");
  ASSERT_EQ(decoded.value_or(-1), 0) << test::read_file(tmp.path().string() + "/decoded.txt.err");
  const std::string rows = test::read_file(tmp / "decoded.txt");
  EXPECT_EQ(rows, expected_rows(project, {}));
  // An empty string on both sides would pass the comparison above; this also pins the size to 24
  // by 10.
  EXPECT_EQ(rows.substr(0, 6), "24 10\n");
}

// The image read back through our decoders, as the rows the renderer gave.
std::string read_back_rows(const fs::path& path) {
  auto image = io::image::decode_rgba8_file(path);
  EXPECT_THAT(image, test::IsOk()) << path;
  if (!image) return {};
  std::string rows = std::to_string(image->width) + " " + std::to_string(image->height) + "\n";
  for (uint32_t y = 0; y < image->height; ++y) {
    for (uint32_t x = 0; x < image->width; ++x) {
      for (uint32_t k = 0; k < 3; ++k) {
        // The decoder gives four bytes a pixel and alpha is left out, so the text lines up with
        // the renderer's three. The line break comes only after the third channel of the last
        // column.
        rows += std::to_string(image->pixels[(size_t{y} * image->width + x) * 4 + k]) +
                (x + 1 < image->width || k < 2 ? " " : "\n");
      }
    }
  }
  return rows;
}

// The written image against the CPU model of the map pass driven with the uniforms of `options`,
// on the project as the command loads it.
void expect_model_image(const fs::path& project, const fs::path& image, const render::ProjectMapOptions& options) {
  auto loaded = io::load_project(project, nullptr);
  ASSERT_THAT(loaded, test::IsOk());
  auto decoded = io::image::decode_rgba8_file(image);
  ASSERT_THAT(decoded, test::IsOk());
  // A fatal failure here leaves only this helper, and the calling test goes on with its next step.
  ASSERT_EQ(decoded->width, loaded->project.width);
  ASSERT_EQ(decoded->height, loaded->project.depth);
  const render::Uniforms u = test::map_uniforms(loaded->project, options);
  // The 4 is the number of bytes per decoded pixel.
  const test::MapDifference d = test::compare_with_model({loaded->project, u}, decoded->pixels, 4);
  EXPECT_EQ(d.beyond, 0u) << image << ": worst " << d.worst << ", first " << d.first;
}

TEST(HeadlessColormap, TheFormatFollowsTheExtensionAndTheOptionsReachTheRenderer) {
  test::TempDir tmp;
  test::ScopedEnv xdg("XDG_DATA_HOME", (tmp / "data").string());
  const fs::path project = save_bands(tmp.path());
  struct Case {
    const char* file;
    MapImageOptions map;
  };
  const Case cases[] = {
      {"plain.tif", {}},
      {"plain.webp", {}},
      {"contours.png", {10.0f, false, false, true}},
      {"biomes.tiff", {0.0f, false, true, true}},
  };
  std::vector<std::string> seen;
  for (const Case& c : cases) {
    const ImageRun r = run_colormap(project, tmp / c.file, c.map);
    // Stopping at the first failed run also guarantees four entries in `seen` for the indexed
    // comparisons after the loop.
    ASSERT_EQ(r.status, 0) << c.file << ": " << r.err;
    // The command and the renderer take different option types, so the fields are carried over by
    // position; a change in the order of ProjectMapOptions has to be followed here.
    const render::ProjectMapOptions options{c.map.contour_interval, c.map.textures, c.map.biomes, c.map.annotations};
    const std::string rows = read_back_rows(tmp / c.file);
    // The match is exact to the byte, so every format in the table, WebP included, has to be
    // written without loss.
    EXPECT_EQ(rows, expected_rows(project, options)) << c.file;
    // Failures inside the helper are reported at the helper's own lines; the trace adds which file
    // was being checked.
    SCOPED_TRACE(c.file);
    expect_model_image(project, tmp / c.file, options);
    seen.push_back(rows);
  }
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_NE(seen[2], seen[0]) << "contour lines drawn";
  EXPECT_NE(seen[3], seen[0]) << "biomes instead of materials";
}

// The program's own flags, parsed and handed to the renderer: each image is the one the CPU model
// gives under the options the flags stand for, and the flags change it.
TEST(HeadlessColormap, ContourAndBiomeFlagsChangeTheImageAsTheModelPredicts) {
  test::TempDir tmp;
  test::ScopedEnv xdg("XDG_DATA_HOME", (tmp / "data").string());
  test::ScopedEnv display("DISPLAY", std::nullopt);
  test::ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
  const fs::path project = save_bands(tmp.path());
  struct Case {
    const char* file;
    std::vector<std::string> flags;
    render::ProjectMapOptions options;
  };
  // The order matters to the comparisons at the end, which take entry 0 as the plain image.
  // Heights run from 60 to 129, so a contour step of 10 falls within them several times.
  const Case cases[] = {
      {"plain.png", {}, {}},
      {"contours.png", {"--contours", "10"}, {.contour_step = 10.0f}},
      {"biomes.png", {"--biomes"}, {.biomes = true}},
  };
  std::vector<std::vector<uint8_t>> images;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<std::string> command = {test::program_path().string(), "--export", project.string(), (tmp / c.file).string(),
                                        "--as",       "colormap"};
    command.insert(command.end(), c.flags.begin(), c.flags.end());
    const auto status = test::run_process(command, tmp / "out.txt");
    ASSERT_EQ(status.value_or(-1), 0) << test::read_file(tmp.path().string() + "/out.txt.err");
    expect_model_image(project, tmp / c.file, c.options);
    auto decoded = io::image::decode_rgba8_file(tmp / c.file);
    ASSERT_THAT(decoded, test::IsOk());
    images.push_back(decoded->pixels);
  }
  EXPECT_NE(images[1], images[0]) << "contour lines drawn";
  EXPECT_NE(images[2], images[0]) << "biomes instead of materials";
}

TEST(HeadlessColormap, UnwritablePathsAndUnknownExtensionsFailAsWriteErrors) {
  test::TempDir tmp;
  test::ScopedEnv xdg("XDG_DATA_HOME", (tmp / "data").string());
  const fs::path project = save_bands(tmp.path());
  // An extension with no writer, a parent folder that does not exist, and a path that treats the
  // project file as a folder.
  const fs::path outputs[] = {tmp / "map.bmp", tmp / "missing" / "folder" / "map.png", project / "map.png"};
  for (const fs::path& out : outputs) {
    const ImageRun r = run_colormap(project, out);
    EXPECT_EQ(r.status, 1) << out;
    const std::string prefix = "[cli] chargement de " + project.string() + " ...\n[cli] echec de l'ecriture : ";
    // rfind with position 0 tests only the start of the text. The prefix holds the loading line
    // too, so even an unknown extension is reported after the loading has been announced.
    EXPECT_EQ(r.err.rfind(prefix, 0), 0u) << r.err;
    EXPECT_NE(r.err.find(out.string()), std::string::npos) << "the chain names the path: " << r.err;
    // For the path below the project file, exists gives false rather than throwing, since a parent
    // that is not a folder counts as not found.
    EXPECT_FALSE(fs::exists(out));
  }
}

}  // namespace
}  // namespace quarrend::app::cli
