// The heightmap and picture tools through the dispatcher, with 16-bit pictures the tests write
// into temporary folders: the import's argument reading, tiles, zones, clamps and answers, what it
// resets in the application, and the two exports read back by a decoder that is not ours.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "app/quarrend_app.hpp"
#include "app/map_tools/select_tool/float_content.hpp"
#include "app/map_tools/tools/state.hpp"
#include "core/codec/json_writer.hpp"
#include "core/image/image.hpp"
#include "core/platform/file.hpp"
#include "io/image/png.hpp"
#include "support/app_fixture.hpp"
#include "support/run_process.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::app {
namespace {

namespace fs = std::filesystem;
using core::json::Array;
using core::json::Object;
using core::json::Value;
using Items = std::vector<Value>;

// Takes the list by value, so a test can pass a braced list in place and each value is moved into
// the object. `args({})` gives an empty object, which is how the tests call a tool with no
// arguments.
Value args(std::vector<std::pair<std::string, Value>> members) {
  Object o;
  for (auto& [key, value] : members) o.insert(key, std::move(value));
  return Value(std::move(o));
}

// Runs a tool as the dispatcher does, its label step (and so the history note) included.
McpReply run(QuarrendApp& app, const std::string& tool, const Value& a) {
  // Read before the tool runs: afterwards the newest step may be the tool's own, and the label
  // step could not tell it from an older one.
  const std::optional<uint64_t> before = app.undo.last_id();
  McpOutcome outcome = app.exec_mcp_tool(tool, a);
  // A non-fatal check, because ASSERT_ needs a function returning void. An outcome that is not a
  // reply becomes an empty error text below, which differs from "<success>", so the calling test
  // goes on without a bad variant access.
  EXPECT_TRUE(std::holds_alternative<McpReply>(outcome)) << tool;
  McpReply reply = std::holds_alternative<McpReply>(outcome) ? std::get<McpReply>(outcome) : McpReply(std::string());
  // Must come before the return: the history note that the import tests look for as the second
  // item belongs to this step.
  app.label_mcp_step(before, tool, reply);
  return reply;
}

// The marker lets one comparison serve both ways: expecting "<success>" prints the tool's real
// error text when the call was refused.
std::string error_of(const McpReply& r) {
  return std::holds_alternative<std::string>(r) ? std::get<std::string>(r) : "<success>";
}
// An error reply or an index past the end gives a marker that carries the error, so a failed
// comparison shows the reason. An item that does exist must be an object with a "text" string, as
// nothing here checks that.
std::string text_at(const McpReply& r, size_t i = 0) {
  const Items* items = std::get_if<Items>(&r);
  if (!items || items->size() <= i) return "<none: " + error_of(r) + ">";
  return items->at(i).as_object().find("text")->as_string();
}

// The resampler smooths the terraces of coarse pictures, so the resulting range is a little
// inside the mapped one; the answers below are what it gives.
// A w × h 16-bit picture whose sample at (x, y) is `value(x, y)`.
template <class F>
fs::path write_grey(const fs::path& path, uint32_t w, uint32_t h, F value) {
  // Samples are stored row by row, (x, y) at y * w + x. Widening one factor to size_t first keeps
  // the product from wrapping in 32 bits.
  core::image::Grey16Image image{w, h, std::vector<uint16_t>(size_t{w} * h)};
  for (uint32_t y = 0; y < h; ++y) {
    // The cast keeps the low 16 bits, so `value` has to stay within 0..65535 wherever a test
    // depends on the samples.
    for (uint32_t x = 0; x < w; ++x) image.pixels[size_t{y} * w + x] = static_cast<uint16_t>(value(x, y));
  }
  EXPECT_TRUE(io::image::write_png_grey16(path, image).has_value()) << path;
  return path;
}

// Rises by 1000 a column and is the same in every row. Up to 65 columns the samples fit 16 bits
// (column 64 holds 65000); a wider ramp wraps, which suits only tests that look at the size and
// not at the heights.
fs::path ramp(const fs::path& path, uint32_t w = 16, uint32_t h = 8) {
  return write_grey(path, w, h, [](uint32_t x, uint32_t) { return 1000 + x * 1000; });
}

// A flat 64 × 48 project at height 60, water at 62, bounds −64..320, with one undo step.
void small_project(QuarrendApp& app) {
  // A failing ASSERT_ leaves this helper, not the test that called it.
  const McpReply made = run(app, "project_new",
                            args({{"width", Value(64)}, {"height", Value(48)}, {"flat_height", Value(60)},
                                  {"sea_level", Value(62)}}));
  ASSERT_EQ(error_of(made), "<success>");
  // The tests count on what this leaves: an undo count of exactly 1, so that both a cleared
  // history and an added step show, with the ground still at 60.
  test::push_height_step(app, 0.0f);
}

Value str(const fs::path& p) { return Value(p.string()); }

// Expected only where the scale comes from the picture's own smallest and largest sample. Giving
// one pixel height, or asking for the full range, makes the answer leave it out.
constexpr std::string_view kStretchNote =
    " (automatic stretch over the actual range of the image: pass pixel_min_height and pixel_max_height to force the "
    "scale)";
// Arrives as a second item of the reply, after the tool's own answer.
constexpr std::string_view kClearedNote = "Note: this operation cleared the terrain undo history.";

// ---- import_heightmap: arguments and answers -------------------------------------------------------

TEST(ImportHeightmap, RefusesBeforeTouchingTheProject) {
  // One application serves all the cases, so a refusal that changed anything would also upset the
  // cases after it.
  test::AppFixture f;
  small_project(*f.app);
  test::TempDir tmp;
  const fs::path good = ramp(tmp / "ramp.png");
  test::write_file(tmp / "broken.png", "not a picture");
  struct Case {
    const char* what;
    Value args;
    std::string error;  // a prefix
  };
  // Pixel heights that are not given follow the bounds. Equal bounds 10 and 10 therefore fail as
  // equal pixel heights, and the message names those. With -20 given alone, its partner becomes
  // max_height, -10: that pair increases, so the refusal has to come from the bounds, 50 above
  // -10.
  const Case cases[] = {
      {"no file", args({}), "Missing field 'path' (PNG image) or 'paths' (tiles)."},
      {"empty path, paths not strings", args({{"path", Value("")}, {"paths", Value(Array{Value(1), Value()})}}),
       "Missing field 'path' (PNG image) or 'paths' (tiles)."},
      {"unreadable", args({{"path", str(tmp / "broken.png")}}), "Cannot read image: "},
      {"missing", args({{"path", str(tmp / "none.png")}}), "Cannot read image: "},
      {"min 5000 clamps to 2031, above the default max",
       args({{"path", str(good)}, {"min_height", Value(5000)}}),
       "pixel_max_height must be greater than pixel_min_height."},
      {"equal heights, default pixel heights",
       args({{"path", str(good)}, {"min_height", Value(10)}, {"max_height", Value(10)}}),
       "pixel_max_height must be greater than pixel_min_height."},
      {"pixel heights upside down", args({{"path", str(good)}, {"pixel_min_height", Value(100)}, {"pixel_max_height", Value(100)}}),
       "pixel_max_height must be greater than pixel_min_height."},
      // Refused before the (missing) file is read.
      {"given pixel heights, bounds not increasing",
       args({{"path", str(tmp / "none.png")}, {"min_height", Value(50)}, {"max_height", Value(50)},
             {"pixel_min_height", Value(0)}, {"pixel_max_height", Value(10)}}),
       "max_height must be greater than min_height."},
      {"pixel_min alone, bounds reversed",
       args({{"path", str(tmp / "none.png")}, {"min_height", Value(50)}, {"max_height", Value(-10)},
             {"pixel_min_height", Value(-20)}}),
       "max_height must be greater than min_height."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const McpReply reply = run(*f.app, "import_heightmap", c.args);
    // Compares just the expected prefix, because an unreadable picture adds the reader's own
    // detail after it. The whole text is printed on failure.
    EXPECT_EQ(error_of(reply).substr(0, c.error.size()), c.error) << error_of(reply);
    EXPECT_EQ(f.app->project->height_at(0), 60.0f);
    EXPECT_EQ(f.app->project->width, 64u);
    // Still the one step of the small project: the refusal neither cleared the history nor added
    // to it.
    EXPECT_EQ(f.app->undo.undo_count(), 1u);
  }
}

TEST(ImportHeightmap, AnImportMemoryCannotHoldIsRefusedBeforeItIsBuilt) {
  test::AppFixture f;
  small_project(*f.app);
  test::TempDir tmp;
  const fs::path picture = ramp(tmp / "r.png", 512, 512);
  // 1 MiB available: a 512 × 512 result with its new planes needs 3.25 MiB, one of 64 × 48 far less.
  f.services->ram = core::planes::MemFigures{uint64_t{1} << 30, uint64_t{1} << 20};
  // Two ways to ask for a large result: the first would give the project the picture's 512 × 512,
  // the second keeps the map but resamples the picture to a zone 1024 columns wide. Checking the
  // map's size alone would miss the second.
  for (const Value& a : {args({{"path", str(picture)}}),
                         args({{"path", str(picture)}, {"zone_x", Value(0)}, {"zone_width", Value(1024)}})}) {
    EXPECT_EQ(error_of(run(*f.app, "import_heightmap", a)), "Not enough free RAM for this operation on a map this size.");
    EXPECT_EQ(f.app->project->width, 64u);
    EXPECT_EQ(f.app->project->height_at(0), 60.0f);
    EXPECT_EQ(f.app->undo.undo_count(), 1u);
  }
  // Runs under the same memory figures as the refusals, which shows that the size of the result
  // decides and not the size of the picture file.
  EXPECT_EQ(error_of(run(*f.app, "import_heightmap", args({{"path", str(picture)}, {"resize_project", Value(false)}}))),
            "<success>")
      << "the picture resampled onto the small map fits";
}

TEST(ImportHeightmap, AProjectSharedWithAJobAnswersTheBusyTextAndIsLeftAlone) {
  test::AppFixture f;
  small_project(*f.app);
  test::TempDir tmp;
  // This second owner lives until the end of the test, so the application does not hold the
  // project alone while the import runs.
  const std::shared_ptr<const core::TerrainProject> held = f.app->project;  // as a running job holds it
  const McpReply reply = run(*f.app, "import_heightmap", args({{"path", str(ramp(tmp / "r.png"))}}));
  EXPECT_EQ(error_of(reply), kRetryText);
  EXPECT_EQ(f.app->project->width, 64u);
  EXPECT_EQ(f.app->undo.undo_count(), 1u);
}

TEST(ImportHeightmap, AnswersItsMappingTable) {
  test::TempDir tmp;
  const fs::path good = ramp(tmp / "ramp.png");  // samples 1000 .. 16000
  struct Case {
    const char* what;
    Value extra;
    std::string mapping;  // from " Pixel" to the end
  };
  const std::string stretch(kStretchNote);
  // In these rows the result ends half a column step inside the mapped range. The stretch spreads
  // 384 over the 15 steps of the ramp, 25.6 each, so -64 + 12.8 gives -51.2 and 320 - 12.8 gives
  // 307.2. In the full range row 65535 is first clamped to 2031; pixel 1000 then stands for about
  // 31.0, and half a step of 31.0 more gives 46.5.
  const Case cases[] = {
      {"automatic stretch", args({}),
       " Pixel 1000 → height -64, pixel 16000 → 320" + stretch + ". Resulting terrain: -51.2..307.2, clamped to -64..320."},
      {"pixel_min_height alone drops the note", args({{"pixel_min_height", Value(0)}}),
       " Pixel 1000 → height 0, pixel 16000 → 320. Resulting terrain: 10.7..309.3, clamped to -64..320."},
      {"full range", args({{"full_range", Value(true)}, {"min_height", Value(0)}, {"max_height", Value(65535)}}),
       " Pixel 0 → height 0, pixel 65535 → 2031. Resulting terrain: 46.5..480.4, clamped to 0..2031."},
      {"a switch as text counts as absent", args({{"full_range", Value("true")}, {"max_height", Value(5000)}}),
       " Pixel 1000 → height -64, pixel 16000 → 2031" + stretch + ". Resulting terrain: 5.8..1961.2, clamped to -64..2031."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An accepted import changes the terrain, so each case starts from a new project.
    test::AppFixture f;
    small_project(*f.app);
    Value a = c.extra;
    Object o = a.as_object();
    o.insert("path", str(good));
    // Keeps the map at 64 × 48, which is why the start of the answer is the same for all the
    // cases.
    o.insert("resize_project", Value(false));
    const McpReply reply = run(*f.app, "import_heightmap", Value(std::move(o)));
    EXPECT_EQ(text_at(reply), "Heightmap imported: 64 × 48 blocks." + c.mapping);
  }
}

TEST(ImportHeightmap, SeaLevelIsTakenOnlyAsAnIntegerAndClampedIntoTheBounds) {
  test::TempDir tmp;
  const fs::path good = ramp(tmp / "ramp.png");
  struct Case {
    Value sea;
    int16_t water;
  };
  // With bounds 10..100, 9999 ends at 100 and -9999 at 10. The fraction and the text leave the
  // project's 62. The text "70" would fit the bounds, so a tool that parsed it would show 70 here.
  const Case cases[] = {{Value(2.5), 62}, {Value("70"), 62}, {Value(9999), 100}, {Value(-9999), 10}, {Value(40), 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(core::json::to_text(c.sea));
    test::AppFixture f;
    small_project(*f.app);
    const McpReply reply = run(*f.app, "import_heightmap",
                               args({{"path", str(good)}, {"min_height", Value(10)}, {"max_height", Value(100)},
                                     {"sea_level", c.sea}, {"resize_project", Value(false)}}));
    ASSERT_EQ(error_of(reply), "<success>");
    EXPECT_EQ(f.app->project->water_level, c.water);
  }
}

// ---- tiles ------------------------------------------------------------------------------------------

TEST(ImportHeightmap, PathComesBeforePathsAndTilesAreStitchedByTheirNames) {
  test::AppFixture f;
  small_project(*f.app);
  test::TempDir tmp;
  // Each tile has a single value, so the height of a cell tells which tile it came from.
  const auto flat = [&](const char* name, uint16_t v) { return write_grey(tmp / name, 8, 4, [v](uint32_t, uint32_t) { return v; }); };
  const fs::path right = flat("c_2_0.png", 3000);
  const fs::path left = flat("a_0_0.png", 1000);
  const fs::path middle = flat("b_1_0.png", 2000);
  const std::string name = f.app->project->name;
  // The order given is column 2, then 0, then 1, so stitching in argument order would put the 3000
  // tile on the left. The number 7 among the paths is passed over, and the answer lists the tiles
  // in the order given. Three tiles of 8 × 4 make 24 × 4.
  const McpReply reply = run(*f.app, "import_heightmap",
                             args({{"path", str(right)}, {"paths", Value(Array{str(left), Value(7), str(middle)})},
                                   {"pixel_min_height", Value(0)}, {"pixel_max_height", Value(200)}}));
  EXPECT_EQ(text_at(reply),
            "Heightmap imported: 24 × 4 blocks. Tiles: c_2_0 → (2, 0), a_0_0 → (0, 0), b_1_0 → (1, 0). Pixel 1000 → "
            "height 0, pixel 3000 → 200. Resulting terrain: 2.5..197.9, clamped to -64..320.");
  // Fatal, because cell 23 is the east end of the first row only when the map is 24 wide.
  ASSERT_EQ(f.app->project->width, 24u);
  // The left tile's cells lie below the right tile's: the stitched picture kept the grid order.
  EXPECT_LT(f.app->project->height_at(0), 10.0f);
  EXPECT_GT(f.app->project->height_at(23), 190.0f);
  EXPECT_EQ(f.app->project->name, name) << "the project keeps its name";
}

TEST(ImportHeightmap, TilesWithoutGridNumbersGoOnAGridInNameOrderAndAMismatchIsRefused) {
  test::AppFixture f;
  small_project(*f.app);
  test::TempDir tmp;
  // The file names hold no digits, so their alphabetical order decides: north takes column 0
  // although south is passed first.
  const fs::path south = write_grey(tmp / "south.png", 8, 4, [](uint32_t, uint32_t) { return 900; });
  const fs::path north = write_grey(tmp / "north.png", 8, 4, [](uint32_t, uint32_t) { return 100; });
  const McpReply placed = run(*f.app, "import_heightmap",
                              args({{"paths", Value(Array{str(south), str(north)})}, {"tile_overlap", Value(-5)}}));
  EXPECT_NE(text_at(placed).find(" Tiles: south → (1, 0), north → (0, 0)."), std::string::npos) << text_at(placed);
  // Two tiles of 8 columns with nothing shared: the overlap of -5 neither narrows the result nor
  // opens a gap.
  EXPECT_EQ(f.app->project->width, 16u);

  // These names do give grid places, and the heights agree; the widths, 5 against 8, are what
  // cannot be joined.
  const fs::path odd = write_grey(tmp / "odd_1_0.png", 5, 4, [](uint32_t, uint32_t) { return 100; });
  const fs::path even = write_grey(tmp / "even_0_0.png", 8, 4, [](uint32_t, uint32_t) { return 100; });
  const McpReply refused = run(*f.app, "import_heightmap", args({{"paths", Value(Array{str(even), str(odd)})}}));
  // `rfind` from position 0 can match only at the start, so this tests for a prefix. The width
  // checked next is that of the first import, left alone by the refusal.
  EXPECT_EQ(error_of(refused).rfind("Cannot assemble tiles: ", 0), 0u) << error_of(refused);
  EXPECT_EQ(f.app->project->width, 16u);
}

// ---- what the import changes ---------------------------------------------------------------------------

TEST(ImportHeightmap, AResizingImportClearsTheHistoryWithTheNoteDropsTheIndexAndReAimsTheViews) {
  test::AppFixture f;
  small_project(*f.app);
  // The index is filled and the dirty flag lowered beforehand, since otherwise the checks that the
  // import drops the one and raises the other would prove nothing.
  f.app->project_index.emplace();
  f.app->dirty = false;
  const uint64_t revision = f.app->project_revision;
  test::TempDir tmp;
  const McpReply reply =
      run(*f.app, "import_heightmap", args({{"path", str(ramp(tmp / "r.png", 40, 30))}, {"sea_level", Value(100)}}));
  ASSERT_EQ(error_of(reply), "<success>");
  const Items& items = std::get<Items>(reply);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(text_at(reply, 1), kClearedNote);
  const core::TerrainProject& p = *f.app->project;
  EXPECT_EQ(p.width, 40u);
  EXPECT_EQ(p.depth, 30u);
  EXPECT_EQ(f.app->undo.undo_count(), 0u);
  EXPECT_FALSE(f.app->project_index.has_value());
  EXPECT_TRUE(f.app->dirty);
  EXPECT_GT(f.app->project_revision, revision);
  EXPECT_NEAR(f.app->orbit_camera.yaw, 0.7853982f, 1e-6);
  EXPECT_NEAR(f.app->orbit_camera.pitch, 0.6f, 1e-6);
  // The orbit view follows the new size: the distance grows with the 40 columns, and the target is
  // the middle of the map, 40 / 2 and 30 / 2, at the height of the water, 100.
  EXPECT_NEAR(f.app->orbit_camera.distance, 1.4f * 40.0f, 1e-3);
  EXPECT_NEAR(f.app->orbit_camera.target[0], 20.0f, 1e-4);
  EXPECT_NEAR(f.app->orbit_camera.target[1], 100.0f, 1e-4);
  EXPECT_NEAR(f.app->orbit_camera.target[2], 15.0f, 1e-4);
  // The walking view stands in the middle of cell (20, 15), hence the added 0.5, with the eye 1.62
  // above the ground or the water, whichever is higher. Column 20 holds sample 21000, which the
  // stretch over 1000..40000 puts at about 133, so here the ground decides.
  const float ground = std::round(p.get(20, 15));
  EXPECT_NEAR(f.app->fp_camera.position[0], 20.5f, 1e-5);
  EXPECT_NEAR(f.app->fp_camera.position[1], std::max(ground, 100.0f) + 1.62f, 1e-4);
  EXPECT_NEAR(f.app->fp_camera.position[2], 15.5f, 1e-5);
}

TEST(ImportHeightmap, AnImportKeepingTheSizeKeepsTheIndexAndTheViews) {
  test::AppFixture f;
  small_project(*f.app);
  f.app->project_index.emplace();
  // Values the re-aiming would not give, so that any reset of the two cameras shows below.
  f.app->orbit_camera.yaw = 2.0f;
  f.app->fp_camera.position = {1.0f, 2.0f, 3.0f};
  test::TempDir tmp;
  const McpReply reply =
      run(*f.app, "import_heightmap", args({{"path", str(ramp(tmp / "r.png", 40, 30))}, {"resize_project", Value(false)}}));
  // The history goes even though the size stays; it is the index and the views that depend on a
  // change of size.
  EXPECT_EQ(text_at(reply, 1), kClearedNote);
  EXPECT_EQ(f.app->project->width, 64u);
  EXPECT_EQ(f.app->project->depth, 48u);
  EXPECT_TRUE(f.app->project_index.has_value());
  EXPECT_EQ(f.app->orbit_camera.yaw, 2.0f);
  EXPECT_EQ(f.app->fp_camera.position[0], 1.0f);
  EXPECT_EQ(f.app->undo.undo_count(), 0u);
}

TEST(ImportHeightmap, ZoneModePastesAtTheCornerAndOnlyInsideTheMap) {
  test::TempDir tmp;
  // All sixteen samples differ, so a shifted, mirrored or transposed paste gives a wrong height
  // somewhere.
  const fs::path square = write_grey(tmp / "sq.png", 4, 4, [](uint32_t x, uint32_t y) { return 100 + x + 4 * y; });
  struct Case {
    const char* what;
    Value zone;  // merged into the arguments
    std::string note;
    int64_t x0, z0;  // where the picture's first pixel lands
  };
  // Naming either corner field is enough to select zone mode, even with null. A missing, null or
  // fractional coordinate counts as 0.
  const Case cases[] = {
      {"zone_x alone", args({{"zone_x", Value(5)}}), " pasted at (5, 0) in the 64 × 48 world", 5, 0},
      {"zone_x null", args({{"zone_x", Value()}}), " pasted at (0, 0) in the 64 × 48 world", 0, 0},
      {"zone_z a fraction", args({{"zone_z", Value(2.5)}}), " pasted at (0, 0) in the 64 × 48 world", 0, 0},
      {"negative corner", args({{"zone_x", Value(-2)}, {"zone_z", Value(-1)}}), " pasted at (-2, -1) in the 64 × 48 world",
       -2, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::AppFixture f;
    small_project(*f.app);
    f.app->project_index.emplace();
    Object o = c.zone.as_object();
    o.insert("path", str(square));
    // Mapping samples 100..115 onto heights 100..115 makes each pixel's height equal its sample,
    // and at 4 × 4 the picture keeps its size, so the cells can be compared exactly.
    o.insert("pixel_min_height", Value(100));
    o.insert("pixel_max_height", Value(115));
    o.insert("resize_project", Value(true));  // ignored in zone mode
    const McpReply reply = run(*f.app, "import_heightmap", Value(std::move(o)));
    // The size and the range are those of the whole picture, even when part of it falls outside
    // the map: the negative corner loses sample 100, yet the answer still starts at 100.0.
    EXPECT_EQ(text_at(reply), "Heightmap imported: 4 × 4 blocks" + c.note +
                                  ". Pixel 100 → height 100, pixel 115 → 115. Resulting terrain: 100.0..115.0, clamped "
                                  "to -64..320.");
    const core::TerrainProject& p = *f.app->project;
    ASSERT_EQ(p.width, 64u);
    EXPECT_TRUE(f.app->project_index.has_value());
    for (int64_t z = 0; z < 6; ++z) {
      for (int64_t x = 0; x < 8; ++x) {
        // Signed, because the corner can be negative. For the corner (-2, -1), cell (0, 0) shows
        // pixel (2, 1), so the height wanted there is 100 + 2 + 4 = 106. Cells outside the picture
        // must keep the 60 of the project.
        const int64_t px = x - c.x0, py = z - c.z0;
        const bool inside = px >= 0 && px < 4 && py >= 0 && py < 4;
        const float want = inside ? static_cast<float>(100 + px + 4 * py) : 60.0f;
        EXPECT_EQ(p.get(static_cast<uint64_t>(x), static_cast<uint64_t>(z)), want) << x << "," << z;
      }
    }
  }
}

TEST(ImportHeightmap, AZoneSizeResamplesThePicture) {
  test::AppFixture f;
  small_project(*f.app);
  test::TempDir tmp;
  // zone_z alone selects zone mode, with the other coordinate at 0. The width of 0 is raised to 1,
  // so the 16 × 8 ramp becomes 1 × 5.
  const McpReply reply = run(*f.app, "import_heightmap",
                             args({{"path", str(ramp(tmp / "r.png"))}, {"zone_z", Value(3)}, {"zone_width", Value(0)},
                                   {"zone_height", Value(5)}}));
  EXPECT_EQ(text_at(reply).rfind("Heightmap imported: 1 × 5 blocks pasted at (0, 3) in the 64 × 48 world.", 0), 0u)
      << text_at(reply);
}

// ---- export_heightmap ---------------------------------------------------------------------------------

// What the independent decoder reads: "W H" then one line of samples a row; empty without Python.
std::string decode_independently(const fs::path& png, const fs::path& scratch) {
  // An empty result is the callers' sign to skip, so they call this after the checks that need no
  // decoder.
  const auto python = test::python_with("zlib", scratch);
  if (!python) return {};
  const fs::path script = fs::path(QUARREND_TEST_DATA) / ".." / "app" / "cli" / "decode_png.py";
  // A second call with the same scratch folder writes over the first output, so the text is read
  // back at once. A process that could not be started counts as -1 and fails the check.
  const auto status = test::run_process({*python, script.string(), png.string()}, scratch / "decoded.txt");
  EXPECT_EQ(status.value_or(-1), 0) << test::read_file(scratch.string() + "/decoded.txt.err");
  return test::read_file(scratch / "decoded.txt");
}

TEST(ExportHeightmap, WritesSixteenBitGreyOverTheDataOrTheProjectBounds) {
  test::AppFixture f;
  small_project(*f.app);
  core::TerrainProject& p = *f.app->project_mut();
  for (uint64_t z = 0; z < p.depth; ++z) {
    // Height depends on the column alone, from 40 in column 0 to 103 in column 63, so one row of
    // samples is enough to check the scale.
    for (uint64_t x = 0; x < p.width; ++x) p.set_height_at(z * p.width + x, 40.0f + static_cast<float>(x));
  }
  test::TempDir tmp;
  const McpReply normalized = run(*f.app, "export_heightmap", args({{"path", str(tmp / "n.png")}}));
  EXPECT_EQ(text_at(normalized), "16-bit heightmap written: heights 40.0..103.0 over 0..65535 (" + (tmp / "n.png").string() + ").");
  // Without normalizing, the scale spans the project's bounds, -64..320, and not the heights
  // present.
  const McpReply bounds = run(*f.app, "export_heightmap", args({{"path", str(tmp / "b.dat")}, {"normalize", Value(false)}}));
  EXPECT_EQ(text_at(bounds), "16-bit heightmap written: heights -64.0..320.0 over 0..65535 (" + (tmp / "b.dat").string() + ").");
  EXPECT_EQ(f.app->undo.undo_count(), 1u) << "an export changes nothing";

  const std::string decoded = decode_independently(tmp / "n.png", tmp.path());
  if (decoded.empty()) GTEST_SKIP() << "no python3";
  std::istringstream in(decoded);
  uint32_t w = 0, h = 0;
  in >> w >> h;
  ASSERT_EQ(w, 64u);
  ASSERT_EQ(h, 48u);
  std::vector<uint32_t> row(w);
  for (uint32_t& v : row) in >> v;
  EXPECT_EQ(row.front(), 0u);
  EXPECT_EQ(row.back(), 65535u);
  // Column 32 lies 32 of the 63 steps up, so about 33288. The tolerance of 1 leaves room for
  // rounding either way.
  EXPECT_NEAR(row[32], 65535.0 * 32 / 63, 1.0);
  const std::string other = decode_independently(tmp / "b.dat", tmp.path());
  std::istringstream in2(other);
  in2 >> w >> h;
  uint32_t first = 0;
  in2 >> first;
  // Height 40 is 104 above the lower bound in a span of 384, so the first sample should be near
  // 17749, where the normalized file has 0.
  EXPECT_NEAR(first, 65535.0 * (40 + 64) / 384, 1.0) << "PNG data whatever the extension";
}

TEST(ExportHeightmap, ErrorsLeaveNoFile) {
  test::AppFixture f;
  small_project(*f.app);
  test::TempDir tmp;
  // A field left out gets the plain message; one that was given but could not be used also gets a
  // list saying why, one line for an empty text and another for a wrong type.
  EXPECT_EQ(error_of(run(*f.app, "export_heightmap", args({}))), "Missing field 'path' (PNG file).");
  EXPECT_EQ(error_of(run(*f.app, "export_heightmap", args({{"path", Value("")}}))),
            "Missing field 'path' (PNG file).\nArguments not taken as given:\n- 'path': an empty text names no file; treated as missing");
  EXPECT_EQ(error_of(run(*f.app, "export_heightmap", args({{"path", Value(5)}}))),
            "Missing field 'path' (PNG file).\nArguments not taken as given:\n- 'path': expected a string, got an integer; treated as missing");
  const McpReply refused = run(*f.app, "export_heightmap", args({{"path", str(tmp / "no" / "such" / "h.png")}}));
  EXPECT_EQ(error_of(refused).rfind("Cannot write: ", 0), 0u) << error_of(refused);
  // The first missing folder is checked, not just the file: the tool must not create folders on
  // its way to the target.
  EXPECT_FALSE(fs::exists(tmp / "no"));
}

// ---- export_colormap ----------------------------------------------------------------------------------

TEST(ExportColormap, WritesTheMapInTheExtensionsFormatAndOnlyBiomesSelectsBiomeColours) {
  test::AppFixture f;
  small_project(*f.app);
  test::TempDir tmp;
  const McpReply plain = run(*f.app, "export_colormap", args({{"path", str(tmp / "plain.png")}}));
  EXPECT_EQ(text_at(plain), "Colormap 64 × 48 px written: " + (tmp / "plain.png").string());
  // The mode is matched with its case: "Biomes" is accepted without an error but draws the
  // ordinary map, as the byte comparison with the plain file shows.
  ASSERT_EQ(error_of(run(*f.app, "export_colormap", args({{"path", str(tmp / "capital.png")}, {"mode", Value("Biomes")}}))),
            "<success>");
  ASSERT_EQ(error_of(run(*f.app, "export_colormap", args({{"path", str(tmp / "biomes.png")}, {"mode", Value("biomes")}}))),
            "<success>");
  EXPECT_EQ(test::read_file(tmp / "capital.png"), test::read_file(tmp / "plain.png"));
  EXPECT_NE(test::read_file(tmp / "biomes.png"), test::read_file(tmp / "plain.png"));
  EXPECT_EQ(error_of(run(*f.app, "export_colormap", args({{"path", str(tmp / "map.jpg")}}))), "<success>");
  // JPEG data starts with these two bytes, so the format followed the extension.
  EXPECT_EQ(test::read_file(tmp / "map.jpg").substr(0, 2), "\xFF\xD8");

  const McpReply refused = run(*f.app, "export_colormap", args({{"path", str(tmp / "map.xyz")}}));
  EXPECT_EQ(error_of(refused).rfind("Cannot write: ", 0), 0u) << error_of(refused);
  EXPECT_FALSE(fs::exists(tmp / "map.xyz"));
  EXPECT_EQ(error_of(run(*f.app, "export_colormap", args({{"mode", Value("biomes")}}))), "Missing field 'path' (PNG file).");

  const std::string decoded = decode_independently(tmp / "plain.png", tmp.path());
  if (decoded.empty()) GTEST_SKIP() << "no python3";
  std::istringstream in(decoded);
  uint32_t w = 0, h = 0;
  in >> w >> h;
  EXPECT_EQ(w, 64u);
  EXPECT_EQ(h, 48u);
}

// A PNG is drawn and written in bands: a map whose whole picture is beyond the memory budget still
// gives its file, the same file the whole picture makes. A format whose encoder takes the picture
// whole keeps the refusal; nothing is left of it on the disk.
TEST(ExportColormap, APngBeyondTheMemoryBudgetIsWrittenInBands) {
  test::AppFixture f;
  small_project(*f.app);
  core::TerrainProject& p = *f.app->project_mut();
  for (uint64_t i = 0; i < p.cells(); ++i) {
    // Patches of 5 columns by 7 rows run through three surfaces, and the heights repeat every 17
    // cells, which does not divide the 64 of a row. Neighbouring rows therefore differ, and a band
    // drawn from the wrong row would change the file. Cell (12, 8), for example, gets (2 + 1) % 3
    // = 0.
    p.set_surface_at(i, static_cast<uint8_t>((i % 64 / 5 + i / 64 / 7) % 3));
    p.set_height_at(i, 50.0f + static_cast<float>(i % 17));
  }
  // The heights were just set cell by cell, so the range is marked stale before anything draws
  // from it.
  p.range_dirty = true;
  test::TempDir tmp;
  // Has to be made before the memory figures are lowered, as it is the reference for the banded
  // file.
  ASSERT_EQ(error_of(run(*f.app, "export_colormap", args({{"path", str(tmp / "whole.png")}}))), "<success>");
  // 1920 bytes of budget (four fifths of 2400): ten of the 48 rows of 192 bytes, not the 9216 of the picture.
  f.services->ram = core::planes::MemFigures{uint64_t{1} << 30, 2400};
  const McpReply banded = run(*f.app, "export_colormap", args({{"path", str(tmp / "banded.png")}}));
  EXPECT_EQ(text_at(banded), "Colormap 64 × 48 px written: " + (tmp / "banded.png").string());
  // Equal bytes, not just equal pixels: the cuts between the bands must leave no trace in the
  // compressed data either.
  EXPECT_EQ(test::read_file(tmp / "banded.png"), test::read_file(tmp / "whole.png"));
  EXPECT_EQ(error_of(run(*f.app, "export_colormap", args({{"path", str(tmp / "whole.jpg")}}))),
            "Cannot render: carte de 64x48 : l'image demande 9216 octets, au-dela des 1920 disponibles");
  EXPECT_FALSE(fs::exists(tmp / "whole.jpg"));
  // Below one row even the bands are refused, and no file is begun.
  f.services->ram = core::planes::MemFigures{uint64_t{1} << 30, 200};
  // Four fifths of 200 is 160, less than the 192 bytes of one row of 64 pixels at 3 bytes each.
  EXPECT_EQ(error_of(run(*f.app, "export_colormap", args({{"path", str(tmp / "row.png")}}))),
            "Cannot render: carte de 64x48 : une rangee demande 192 octets, au-dela des 160 disponibles");
  EXPECT_FALSE(fs::exists(tmp / "row.png"));
  // Looks for the temporary file as well, which would remain if the writing had begun and then
  // been given up.
  EXPECT_FALSE(fs::exists(core::temp_path_for(tmp / "row.png")));
}

// A target no write could take is refused by its reason, before the whole map is drawn or encoded
// (which holds the window for seconds on a large map), and nothing is left on the disk.
TEST(ExportPictures, AnUnwritableTargetIsRefusedByItsReason) {
  test::AppFixture f;
  small_project(*f.app);
  test::TempDir tmp;
  const fs::path missing = tmp / "no" / "such";
  struct Case {
    std::string tool;
    fs::path path;
    std::string error;
  };
  // The third target has two faults, a missing folder and no extension; the expected text shows
  // that the extension is judged first. With two missing levels, the folder named in the message
  // is the one directly above the file.
  const std::vector<Case> cases = {
      {"export_colormap", missing / "map.png",
       "Cannot write: " + (missing / "map.png").string() + ": the folder " + missing.string() + " does not exist"},
      {"export_heightmap", missing / "h.png",
       "Cannot write: " + (missing / "h.png").string() + ": the folder " + missing.string() + " does not exist"},
      {"export_colormap", missing / "map",
       "Cannot write: " + (missing / "map").string() +
           ": unsupported image extension \"\" (png, jpg, jpeg, tif, tiff or webp)"},
      {"export_colormap", tmp / "map.xyz",
       "Cannot write: " + (tmp / "map.xyz").string() +
           ": unsupported image extension \".xyz\" (png, jpg, jpeg, tif, tiff or webp)"},
  };
  for (const Case& c : cases) {
    // The whole text is compared, so the reason counts as much as the refusal.
    EXPECT_EQ(error_of(run(*f.app, c.tool, args({{"path", str(c.path)}}))), c.error);
    EXPECT_FALSE(fs::exists(c.path)) << c.path;
  }
  EXPECT_FALSE(fs::exists(tmp / "no"));
}

// ---- a float the user holds ------------------------------------------------------------------------

// Lifts the square 10..14 of a sloping project into a float, as the select tool does.
void hold_a_float(QuarrendApp& app) {
  core::TerrainProject& p = *app.project_mut();
  for (uint64_t z = 0; z < p.depth; ++z) {
    // A slope, so that cells lifted out of it or put back in the wrong place change the heights.
    for (uint64_t x = 0; x < p.width; ++x) p.set_height_at(z * p.width + x, 40.0f + static_cast<float>(x + z));
  }
  auto mask = std::make_shared<core::SelectionMask>(p.width, p.depth);
  // Both ends are included, which makes 5 × 5 = 25 cells.
  for (uint32_t z = 10; z <= 14; ++z) {
    for (uint32_t x = 10; x <= 14; ++x) mask->insert(x, z);
  }
  app.selection.mask = mask;
  // Raised along with the new mask, so that whatever compares revisions sees the change.
  ++app.selection_revision;
  const std::vector<core::ClipboardEntry> all{core::ClipboardEntry{core::ClipboardEntry::All{}}};
  // As in the other helper, a failure here returns to the test, which goes on; its own checks of
  // the float and the heights then have to catch it.
  ASSERT_TRUE(selection::float_selection(app.tools.content, app, nullptr, all, true, false, {}));
  ASSERT_TRUE(app.tools.content.floating.has_value());
}

// Returns a copy, so heights taken before a tool runs can still be compared after it has changed
// the project.
std::vector<float> heights_of(const core::TerrainProject& p) {
  std::vector<float> out(p.cells());
  for (uint64_t i = 0; i < p.cells(); ++i) out[i] = p.height_at(i);
  return out;
}

TEST(FileTools, AFloatTheUserHoldsIsPutBackBeforeTheToolReadsOrWrites) {
  test::TempDir tmp;
  const fs::path patch = ramp(tmp / "patch.png", 4, 4);
  struct Case {
    const char* tool;
    std::string file;  // written by the tool; empty: none
    Value extra;
  };
  const Case cases[] = {
      {"export_heightmap", "h.png", args({})},
      {"export_colormap", "c.png", args({})},
      // A zone away from the float: the float's cells come back as they were.
      {"import_heightmap", "", args({{"path", str(patch)}, {"zone_x", Value(30)}, {"zone_z", Value(30)}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    // What the tool gives on the same terrain without a float.
    test::AppFixture plain;
    small_project(*plain.app);
    hold_a_float(*plain.app);
    // The reference takes the same road, lifted and then cancelled, so the tool's run on it starts
    // from terrain that is known to have been put back.
    plain.app->cancel_float();
    const std::vector<float> restored = heights_of(*plain.app->project);
    const auto call = [&](const std::string& file) {
      Object o = c.extra.as_object();
      // The import case has no output file and keeps the path of its patch; inserting one here
      // would put an output name in its place.
      if (!c.file.empty()) o.insert("path", str(tmp / file));
      return Value(std::move(o));
    };
    ASSERT_EQ(error_of(run(*plain.app, c.tool, call("plain_" + c.file))), "<success>");

    test::AppFixture f;
    small_project(*f.app);
    hold_a_float(*f.app);
    // Guards the test itself: if lifting changed no heights, a tool that ignored the float would
    // pass everything below.
    ASSERT_NE(heights_of(*f.app->project), restored) << "the lifted float shows in the project";
    ASSERT_EQ(error_of(run(*f.app, c.tool, call(c.file))), "<success>");
    EXPECT_FALSE(f.app->tools.content.floating.has_value());
    // For the exports this is the restored terrain. For the import both sides also carry the 4 × 4
    // patch at (30, 30), clear of the float's 10..14, so a difference means a float cell was lost
    // or put back late.
    EXPECT_EQ(heights_of(*f.app->project), heights_of(*plain.app->project));
    if (!c.file.empty()) {
      EXPECT_EQ(test::read_file(tmp / c.file), test::read_file(tmp / ("plain_" + c.file))) << "written from the put-back terrain";
    }
  }
}

}  // namespace
}  // namespace quarrend::app
