#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "app/kit/widgets/widgets.hpp"
#include "app/windows/heightmap_import/heightmap_import_window.hpp"
#include "io/image/png.hpp"
#include "support/app_fixture.hpp"
#include "support/result_matchers.hpp"

namespace quarrend::app {
namespace {

using test::IsOk;

struct ImportFixture : test::AppFixture {
  ImportFixture() {
    app->splash.show = false;
    app->replace_project(std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(256, 128).value()));
    app->project_mut()->water_level = 40;
    app->undo.clear();
  }
  // A 16-bit grey picture of `w` × `h` pixels written to the scratch folder.
  std::filesystem::path png(const std::string& name, uint32_t w, uint32_t h) {
    std::vector<uint16_t> s(size_t{w} * h);
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<uint16_t>(i * 37);
    const std::filesystem::path path = files / name;
    EXPECT_THAT(io::image::write_png_grey16(path, {w, h, std::move(s)}), IsOk());
    return path;
  }
  // The centre of the control named `label` in the last frame.
  ImVec2 centre_of(std::string_view label) {
    const auto c = widgets::find_named(label);
    EXPECT_TRUE(c) << label;
    return c ? ImVec2((c->min.x + c->max.x) * 0.5f, (c->min.y + c->max.y) * 0.5f) : ImVec2();
  }
  void move_to(ImVec2 p) {
    gui.io().MousePos = p;
    frame();
  }
  // Presses at `from`, moves to `to` over two frames and releases there.
  void drag(ImVec2 from, ImVec2 to) {
    move_to(from);
    gui.io().MouseDown[0] = true;
    frame();
    move_to(ImVec2((from.x + to.x) * 0.5f, (from.y + to.y) * 0.5f));
    move_to(to);
    gui.io().MouseDown[0] = false;
    frame();
  }
  test::TempDir files;
};

TEST(HeightmapImportWindow, PickingOnePictureOpensTheWindowOnIt) {
  ImportFixture f;
  f.services->open_files_answer = {f.png("hills.png", 300, 200)};
  f.app->pick_heightmap_png();
  ASSERT_EQ(f.services->last_filters.size(), 1u);
  EXPECT_EQ(f.services->last_filters[0].label, "Heightmap image");
  EXPECT_EQ(f.services->last_filters[0].extensions, (std::vector<std::string>{"png", "tif", "tiff"}));
  ASSERT_TRUE(f.app->heightmap_import.dialog);
  HeightmapImportDialog& d = *f.app->heightmap_import.dialog;
  EXPECT_EQ(d.heightmap->width, 300u);
  EXPECT_EQ(d.sea_level, 40) << "the project's water level";
  EXPECT_FALSE(d.tiles);
  f.frame();
  ImGuiWindow* window = ImGui::FindWindowByName("Import Heightmap###heightmap_import");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->Size.x, 960.0f);
  EXPECT_EQ(window->Size.y, 640.0f);
  ASSERT_TRUE(d.preview);
  EXPECT_EQ(d.preview->width, 300u);
  EXPECT_TRUE(d.preview->key);
  // Zone mode samples the map once and draws the zone canvas.
  d.in_zone = true;
  f.frame();
  ASSERT_TRUE(d.world_preview);
  EXPECT_EQ(d.world_preview->cols, 256u);
  d.in_zone = false;
  f.frame();
  EXPECT_TRUE(f.app->heightmap_import.dialog) << "drawing keeps the window open";
}

// Zone mode on a paged map: its preview reads every tile, seconds on a big map, so the frame that
// turns zone mode on reads none and the samples, the same as read in place, follow from a worker;
// a window closed while they are read tells the worker to stop.
TEST(HeightmapImportWindow, ZoneModeOnAPagedMapReadsTheMapBesideTheFrames) {
  for (const bool close_early : {false, true}) {
    SCOPED_TRACE(close_early ? "closed while reading" : "read to the end");
    ImportFixture f;
    auto p = std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(1536, 1024).value());
    for (uint64_t i = 0; i < p->cells(); ++i) p->set_height_at(i, static_cast<float>(i % 1536 % 200));
    ASSERT_EQ(p->maybe_enable_paging(uint64_t{3} << 20), std::nullopt);
    ASSERT_TRUE(p->is_paged());
    const WorldEditPreview expected = WorldEditPreview::sample(*p);
    f.app->replace_project(std::move(p));
    f.services->open_files_answer = {f.png("hills.png", 300, 200)};
    f.app->pick_heightmap_png();
    ASSERT_TRUE(f.app->heightmap_import.dialog);
    HeightmapImportDialog& d = *f.app->heightmap_import.dialog;
    d.in_zone = true;
    f.frame();
    EXPECT_FALSE(d.world_preview) << "the frame read no tile";
    ASSERT_TRUE(f.app->heightmap_import.world_read);
    if (close_early) {
      const std::shared_ptr<std::atomic<bool>> stop = f.app->heightmap_import.world_read->stop_flag();
      f.app->answer_heightmap_import(false, true);
      EXPECT_FALSE(f.app->heightmap_import.dialog);
      EXPECT_TRUE(stop->load());
    } else {
      ASSERT_TRUE(f.frames_until([&] { return d.world_preview.has_value(); }));
      EXPECT_FALSE(f.app->heightmap_import.world_read);
      EXPECT_EQ(d.world_preview->cols, expected.cols);
      EXPECT_EQ(d.world_preview->rows, expected.rows);
      EXPECT_EQ(d.world_preview->samples, expected.samples);
      f.frame();
      EXPECT_TRUE(d.world_preview->texture) << "the zone canvas draws the read map";
    }
    EXPECT_TRUE(f.frames_until([&] { return f.app->project_mut() != nullptr; })) << "the map's share is given back";
  }
}

TEST(HeightmapImportWindow, TilesOfDifferentSizesOpenOnlyTheMismatchMessage) {
  ImportFixture f;
  f.services->open_files_answer = {f.png("a.png", 64, 64), f.png("b.png", 32, 32), f.png("c.png", 32, 32)};
  f.app->pick_heightmap_png();
  EXPECT_FALSE(f.app->heightmap_import.dialog);
  ASSERT_TRUE(f.app->message);
  EXPECT_EQ(f.app->message->title, "Import Heightmap");
  EXPECT_EQ(f.app->message->body,
            "Multi-heightmap import requires all heightmaps to have the same dimensions.");
}

TEST(HeightmapImportWindow, TilesOfOneSizeOpenTheTiledWindow) {
  ImportFixture f;
  f.services->open_files_answer = {f.png("map_x1_y0.png", 32, 16), f.png("map_x0_y0.png", 32, 16)};
  f.app->pick_heightmap_png();
  ASSERT_TRUE(f.app->heightmap_import.dialog);
  const HeightmapImportDialog& d = *f.app->heightmap_import.dialog;
  ASSERT_TRUE(d.tiles);
  EXPECT_EQ(d.path, f.files / "map_x1_y0.png");
  EXPECT_EQ(d.heightmap->width, 64u);
  EXPECT_EQ(d.zone_width, 64u);
  f.frame();
  EXPECT_TRUE(f.app->heightmap_import.dialog);
}

TEST(HeightmapImportWindow, AFileThatCannotBeDecodedOpensNothing) {
  ImportFixture f;
  const std::filesystem::path bad = f.files / "notes.png";
  ASSERT_THAT(core::write_file_atomic(bad, ByteSpan(reinterpret_cast<const uint8_t*>("not a picture"), 13)), IsOk());
  f.services->open_files_answer = {f.png("good.png", 8, 8), bad};
  f.app->pick_heightmap_png();
  EXPECT_FALSE(f.app->heightmap_import.dialog);
  EXPECT_EQ(f.app->status.rfind("Heightmap import failed: decoding ", 0), 0u) << f.app->status;
  EXPECT_NE(f.app->status.find("notes.png"), std::string::npos);
}

// What an opening showed: the window's record (the fields a user sees and imports with), the
// message window and the status line.
struct Shown {
  std::optional<std::string> dialog;
  std::optional<std::string> message;
  std::string status;
  friend bool operator==(const Shown&, const Shown&) = default;
  friend void PrintTo(const Shown& s, std::ostream* os) {
    *os << "dialog {" << s.dialog.value_or("none") << "} message {" << s.message.value_or("none") << "} status {"
        << s.status << "}";
  }
};

std::string record_of(const HeightmapImportDialog& d) {
  std::string out = d.path.string() + " " + d.heightmap->name + " " + std::to_string(d.heightmap->width) + "x" +
                    std::to_string(d.heightmap->height) + " " + std::to_string(d.heightmap->min) + ".." +
                    std::to_string(d.heightmap->max) + " q" + std::to_string(d.heightmap->quantum) + " zone " +
                    std::to_string(d.zone_x) + "," + std::to_string(d.zone_z) + " " + std::to_string(d.zone_width) +
                    "x" + std::to_string(d.zone_length) + " heights " + std::to_string(d.min_height) + ".." +
                    std::to_string(d.max_height) + " pixels " + std::to_string(d.pixel_min_height) + ".." +
                    std::to_string(d.pixel_max_height) + " sea " + std::to_string(d.sea_level) + " flags " +
                    std::to_string(d.resize_project) + std::to_string(d.full_range) + std::to_string(d.in_zone) +
                    " split " + std::to_string(d.split) + " preview " + std::to_string(d.preview.has_value());
  uint64_t sum = 0;
  for (uint16_t v : d.heightmap->samples) sum = sum * 31 + v;
  out += " samples " + std::to_string(sum);
  if (d.tiles) {
    out += " tiles";
    for (size_t i = 0; i < d.tiles->tiles.size(); ++i) {
      out += " " + d.tiles->tiles[i].name + "@" + std::to_string(d.tiles->positions[i].column) + "," +
             std::to_string(d.tiles->positions[i].row);
    }
  }
  return out;
}

Shown shown(ImportFixture& f) {
  Shown s;
  if (f.app->heightmap_import.dialog) s.dialog = record_of(*f.app->heightmap_import.dialog);
  if (f.app->message) s.message = f.app->message->title + ": " + f.app->message->body;
  s.status = f.app->status;
  return s;
}

// Pictures beyond the in-call size are decoded on a worker: right after the call nothing is open,
// and the frames then show exactly what a decode in the call shows, for one picture, for tiles,
// for tiles of two sizes and for a file that is no picture.
TEST(HeightmapImportWindow, ABigPicturesWindowOpensFromTheFramesAsTheCallWouldOpenIt) {
  ImportFixture f;
  const std::filesystem::path bad = f.files / "notes.png";
  ASSERT_THAT(core::write_file_atomic(bad, ByteSpan(reinterpret_cast<const uint8_t*>("not a picture"), 13)), IsOk());
  struct Case {
    const char* what;
    std::vector<std::filesystem::path> paths;
  };
  const Case cases[] = {
      {"one picture", {f.png("hills.png", 300, 200)}},
      {"tiles", {f.png("map_x1_y0.png", 32, 16), f.png("map_x0_y0.png", 32, 16)}},
      {"tiles of two sizes", {f.png("a.png", 64, 64), f.png("b.png", 32, 32)}},
      {"no picture", {f.png("good.png", 8, 8), bad}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto clear = [&] {
      f.app->heightmap_import.dialog.reset();
      f.app->message.reset();
      f.app->status.clear();
    };
    clear();
    heightmap_import::open(f.app->heightmap_import, *f.app, c.paths);
    ASSERT_FALSE(f.app->heightmap_import.decode) << "small pictures are decoded in the call";
    f.frame();
    const Shown direct = shown(f);
    EXPECT_TRUE(direct.dialog || direct.message || !direct.status.empty());

    clear();
    heightmap_import::open(f.app->heightmap_import, *f.app, c.paths, 0);
    EXPECT_EQ(shown(f), Shown{}) << "nothing opens in the call";
    ASSERT_TRUE(f.app->heightmap_import.decode);
    ASSERT_TRUE(f.frames_until([&] { return !f.app->heightmap_import.decode; }));
    EXPECT_EQ(f.app->status_progress_total, 0u) << "the progress goes with the decode";
    EXPECT_EQ(shown(f), direct);
  }
}

// The in-call size is read from the headers: a 1024 × 1024 picture opens in the call, one row more
// is decoded on the worker.
TEST(HeightmapImportWindow, PicturesOverAMegapixelAreDecodedBesideTheFrames) {
  ImportFixture f;
  heightmap_import::open(f.app->heightmap_import, *f.app, {f.png("square.png", 1024, 1024)});
  EXPECT_TRUE(f.app->heightmap_import.dialog);
  EXPECT_FALSE(f.app->heightmap_import.decode);
  f.app->heightmap_import.dialog.reset();
  heightmap_import::open(f.app->heightmap_import, *f.app, {f.png("taller.png", 1024, 1025)});
  EXPECT_FALSE(f.app->heightmap_import.dialog);
  ASSERT_TRUE(f.app->heightmap_import.decode);
  ASSERT_TRUE(f.frames_until([&] { return f.app->heightmap_import.dialog.has_value(); }));
  EXPECT_EQ(f.app->heightmap_import.dialog->heightmap->height, 1025u);
}

// While pictures are decoded, another import (picked or dropped) says why nothing happened and
// opens no picker; the running decode still opens its window.
TEST(HeightmapImportWindow, AnotherImportWhileDecodingIsRefusedWithTheBusyText) {
  ImportFixture f;
  const auto first = f.png("first.png", 16, 16), second = f.png("second.png", 8, 8);
  heightmap_import::open(f.app->heightmap_import, *f.app, {first}, 0);
  ASSERT_TRUE(f.app->heightmap_import.decode);
  f.services->open_files_answer = {second};
  f.app->pick_heightmap_png();
  EXPECT_EQ(f.services->open_pickers, 0);
  EXPECT_EQ(f.app->status, "A background task is using the project; nothing was changed.");
  f.app->status.clear();
  f.app->import_dropped_heightmap(second);
  EXPECT_EQ(f.app->status, "A background task is using the project; nothing was changed.");
  EXPECT_FALSE(f.app->heightmap_import.dialog);
  ASSERT_TRUE(f.frames_until([&] { return f.app->heightmap_import.dialog.has_value(); }));
  EXPECT_EQ(f.app->heightmap_import.dialog->path, first);
}

// Another project opened while the pictures are decoded lets the decode go: its stop flag is
// raised and no window opens on the new map.
TEST(HeightmapImportWindow, OpeningAnotherProjectLetsTheDecodeGo) {
  ImportFixture f;
  heightmap_import::open(f.app->heightmap_import, *f.app, {f.png("hills.png", 64, 64)}, 0);
  ASSERT_TRUE(f.app->heightmap_import.decode);
  const std::shared_ptr<std::atomic<bool>> stop = f.app->heightmap_import.decode->stop;
  f.app->adopt_new_project(std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(64, 64).value()));
  EXPECT_FALSE(f.app->heightmap_import.decode);
  EXPECT_TRUE(stop->load());
  for (int i = 0; i < 5; ++i) f.frame();
  EXPECT_FALSE(f.app->heightmap_import.dialog);
}

TEST(HeightmapImportWindow, ThePickerWaitsForARunningImportButADroppedPictureDoesNot) {
  ImportFixture f;
  const auto picture = f.png("drop.png", 16, 16);
  f.app->jobs.heightmap_import = HeightmapImportJob{};
  f.services->open_files_answer = {picture};
  f.app->pick_heightmap_png();
  EXPECT_EQ(f.services->open_pickers, 0);
  EXPECT_FALSE(f.app->heightmap_import.dialog);
  f.app->import_dropped_heightmap(picture);
  ASSERT_TRUE(f.app->heightmap_import.dialog);
  EXPECT_EQ(f.app->heightmap_import.dialog->path, picture);
  f.app->jobs.heightmap_import.reset();
}

TEST(HeightmapImportWindow, SeaLevelIsClampedInTheFrameTheBoundsChange) {
  ImportFixture f;
  f.app->import_dropped_heightmap(f.png("p.png", 8, 8));
  HeightmapImportDialog& d = *f.app->heightmap_import.dialog;
  d.choose_min_height(0);
  d.sea_level = -64;
  f.frame();
  EXPECT_EQ(d.sea_level, 0);
  EXPECT_EQ(d.preview->key->sea_level, 0) << "the preview shows the clamped level";
}

TEST(HeightmapImportWindow, ImportStartsTheJobOnlyWithValidHeights) {
  ImportFixture f;
  f.app->import_dropped_heightmap(f.png("p.png", 8, 8));
  f.app->heightmap_import.dialog->pixel_max_height = f.app->heightmap_import.dialog->pixel_min_height;
  f.frame();
  f.app->answer_heightmap_import(true, false);
  EXPECT_FALSE(f.app->heightmap_import.dialog);
  EXPECT_FALSE(f.app->jobs.heightmap_import);

  f.app->import_dropped_heightmap(f.png("p.png", 8, 8));
  f.frame();
  f.app->answer_heightmap_import(true, false);
  EXPECT_FALSE(f.app->heightmap_import.dialog);
  ASSERT_TRUE(f.app->jobs.heightmap_import);
  ASSERT_TRUE(f.frames_until([&] { return !f.app->jobs.heightmap_import; }));
  EXPECT_EQ(f.app->project->width, 8u) << "resized to the picture";
  EXPECT_EQ(f.app->status, "Imported heightmap p.png");
}

TEST(HeightmapImportWindow, AWidenedEightBitPictureShowsItsOwnFullRange) {
  ImportFixture f;
  std::vector<uint8_t> rgb(8 * 8 * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i / 3);  // consecutive greys: the step is one 8-bit level
  const std::filesystem::path path = f.files / "eight.png";
  ASSERT_THAT(io::image::write_png_rgb8(path, 8, 8, rgb), IsOk());
  f.app->import_dropped_heightmap(path);
  ASSERT_TRUE(f.app->heightmap_import.dialog);
  HeightmapImportDialog& d = *f.app->heightmap_import.dialog;
  EXPECT_EQ(d.heightmap->quantum, 257);
  f.frame();
  EXPECT_TRUE(widgets::find_named("Brightest pixel (" + std::to_string(d.heightmap->max) + ")"));
  f.move_to(f.centre_of("Full format range (0 .. 255)"));
  f.gui.io().MouseDown[0] = true;
  f.frame();
  f.gui.io().MouseDown[0] = false;
  f.frame();
  EXPECT_TRUE(d.full_range);
  f.frame();
  EXPECT_TRUE(widgets::find_named("Value 0"));
  EXPECT_TRUE(widgets::find_named("Value 255")) << "the high row names the picture's own top, not 65535";
  EXPECT_FALSE(widgets::find_named("Value 65535"));
}

TEST(HeightmapImportWindow, DraggingATileOntoItsNeighbourSwapsThemAndReassembles) {
  ImportFixture f;
  f.services->open_files_answer = {f.png("map_x0_y0.png", 32, 16), f.png("map_x1_y0.png", 32, 16)};
  f.app->pick_heightmap_png();
  ASSERT_TRUE(f.app->heightmap_import.dialog);
  HeightmapImportDialog& d = *f.app->heightmap_import.dialog;
  ASSERT_TRUE(d.tiles);
  const auto column_of = [&](std::string_view name) {
    for (size_t i = 0; i < d.tiles->tiles.size(); ++i) {
      if (d.tiles->tiles[i].name == name) return d.tiles->positions[i].column;
    }
    return size_t{99};
  };
  ASSERT_EQ(column_of("map_x0_y0"), 0u);
  const uint16_t left_before = d.heightmap->samples[0], right_before = d.heightmap->samples[32];
  f.frame();
  const auto canvas = widgets::find_named("##tiles_canvas");
  ASSERT_TRUE(canvas);
  // The picture (64 × 16) is fitted and centred inside the canvas's 16-point margin.
  const float left = canvas->min.x + 16, top = canvas->min.y + 16;
  const float w = canvas->max.x - 16 - left, h = canvas->max.y - 16 - top;
  const float s = std::min(w / 64.0f, h / 16.0f);
  const ImVec2 origin(left + (w - 64 * s) * 0.5f, top + (h - 16 * s) * 0.5f);
  f.drag(ImVec2(origin.x + 16 * s, origin.y + 8 * s), ImVec2(origin.x + 48 * s, origin.y + 8 * s));
  EXPECT_EQ(column_of("map_x0_y0"), 1u);
  EXPECT_EQ(column_of("map_x1_y0"), 0u);
  EXPECT_EQ(d.heightmap->samples[0], right_before) << "the picture is put together again";
  EXPECT_EQ(d.heightmap->samples[32], left_before);

  // A drag that ends where it started moves nothing.
  f.drag(ImVec2(origin.x + 16 * s, origin.y + 8 * s), ImVec2(origin.x + 20 * s, origin.y + 8 * s));
  EXPECT_EQ(column_of("map_x0_y0"), 1u);
}

TEST(HeightmapImportWindow, TheDividerMovesWithThePointerWithinItsLimits) {
  ImportFixture f;
  f.app->import_dropped_heightmap(f.png("p.png", 64, 64));
  HeightmapImportDialog& d = *f.app->heightmap_import.dialog;
  f.frame();
  ASSERT_EQ(d.split, 0.5f);
  const ImVec2 at = f.centre_of("##preview_split");
  f.drag(at, ImVec2(at.x + 96, at.y));
  EXPECT_GT(d.split, 0.55f);
  EXPECT_LT(d.split, 0.65f);
  const ImVec2 moved = f.centre_of("##preview_split");
  EXPECT_NEAR(moved.x, at.x + 96, 2.0f) << "the divider follows the pointer";
  f.drag(moved, ImVec2(moved.x - 2000, moved.y));
  EXPECT_EQ(d.split, 0.2f) << "the form keeps at least a fifth";
}

}  // namespace
}  // namespace quarrend::app
