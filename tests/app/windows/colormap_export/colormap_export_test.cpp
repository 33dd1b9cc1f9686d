#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/map_tools/tools/state.hpp"
#include "app/kit/view_kit/viewport_helpers.hpp"
#include "app/windows/colormap_export/colormap_export.hpp"
#include "render/terrain/project_map.hpp"
#include "core/project/terrain_project.hpp"
#include "core/platform/file.hpp"
#include "io/image/decode.hpp"
#include "io/image/png.hpp"
#include "support/app_fixture.hpp"
#include "render/terrain/terrain_gpu.hpp"
#include "support/gpu_device.hpp"
#include "support/map_model.hpp"

namespace quarrend::app {
namespace {

namespace fs = std::filesystem;

// A pixel that names its cell: x's low byte in red, z's in green, both high parts in blue.
std::array<uint8_t, 3> cell_colour(uint64_t x, uint64_t z) {
  return {static_cast<uint8_t>(x & 0xFF), static_cast<uint8_t>(z & 0xFF),
          static_cast<uint8_t>((x >> 8) + 20 * (z >> 8))};
}

struct ColormapFixture : test::AppFixture {
  ColormapFixture(uint64_t width, uint64_t depth, uint32_t limit) {
    app->splash.show = false;
    auto p = std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(width, depth).value());
    p->name = "Big: Map";
    app->replace_project(std::move(p));
    app->texture_limit_override = limit;
    app->colormap_tile_renderer = [this](const ColormapExportJob& job,
                                         const render::MapTile& tile) -> Result<std::vector<uint8_t>> {
      tiles.push_back(tile);
      suns.push_back(job.sun_dir);
      if (fail_at && tiles.size() == *fail_at) return Error::other("terrain GPU resources are unavailable");
      std::vector<uint8_t> rgba(size_t{tile.width} * tile.height * 4);
      for (uint32_t r = 0; r < tile.height; ++r) {
        for (uint32_t c = 0; c < tile.width; ++c) {
          const auto rgb = cell_colour(tile.x0 + c, tile.z0 + r);
          std::copy(rgb.begin(), rgb.end(), rgba.begin() + (size_t{r} * tile.width + c) * 4);
          rgba[(size_t{r} * tile.width + c) * 4 + 3] = 7;  // dropped
        }
      }
      return rgba;
    };
    services->save_answer = out.path() / "map.png";
  }
  void request() { app->dialogs.export_colormap_request = true; }
  void step() { app->step_colormap_export(host); }

  test::TempDir out;
  std::vector<render::MapTile> tiles;
  std::vector<std::array<float, 3>> suns;
  std::optional<size_t> fail_at;
};

TEST(ColormapExport, TileCountsFollowTheDeviceLimit) {
  struct Case {
    uint64_t width, depth;
    uint32_t limit;
    uint64_t tiles;
  };
  const Case cases[] = {{5000, 3000, 2048, 6}, {5000, 3000, 16384, 6}, {5000, 3000, 1024, 15},
                        {3, 2, 0, 6},          {1, 1, 2048, 1},        {2048, 2049, 2048, 2}};
  for (const Case& c : cases) EXPECT_EQ(colormap_tiles(c.width, c.depth, c.limit), c.tiles) << c.limit;
}

TEST(ColormapExport, AWideMapIsDrawnTileByTileAndEveryPixelShowsItsCell) {
  ColormapFixture f(5000, 3000, 2048);
  f.request();
  f.step();
  ASSERT_EQ(f.services->proposed_names, std::vector<std::string>{"Big_ Map-colormap.png"});
  ASSERT_EQ(f.services->last_filters.size(), 1u);
  EXPECT_EQ(f.services->last_filters[0].extensions, std::vector<std::string>{"png"});
  std::vector<std::pair<uint64_t, uint64_t>> progress{{f.app->status_progress_done, f.app->status_progress_total}};
  EXPECT_EQ(f.app->status_progress_label, "Exporting colormap");
  for (int frame = 0; frame < 10 && f.app->jobs.colormap; ++frame) {
    // A band of 5000 x 2048 is written on a worker while the next is drawn; each frame here finds
    // the write before it done, so the frames are the same however long a write takes.
    ASSERT_TRUE(f.app->jobs.colormap->band_write.wait_for(std::chrono::seconds(60)));
    f.step();
    progress.emplace_back(f.app->status_progress_done, f.app->status_progress_total);
  }
  ASSERT_FALSE(f.app->jobs.colormap);
  // The last band's worker ends the file: the frame after the last tile's ends the export.
  const std::vector<std::pair<uint64_t, uint64_t>> expected = {{1, 6}, {2, 6}, {3, 6}, {4, 6},
                                                               {5, 6}, {6, 6}, {6, 0}};
  EXPECT_EQ(progress, expected);
  ASSERT_EQ(f.tiles.size(), 6u);
  const uint64_t origins[6][2] = {{0, 0}, {2048, 0}, {4096, 0}, {0, 2048}, {2048, 2048}, {4096, 2048}};
  const uint32_t sizes[6][2] = {{2048, 2048}, {2048, 2048}, {904, 2048}, {2048, 952}, {2048, 952}, {904, 952}};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(f.tiles[i].x0, origins[i][0]) << i;
    EXPECT_EQ(f.tiles[i].z0, origins[i][1]) << i;
    EXPECT_EQ(f.tiles[i].width, sizes[i][0]) << i;
    EXPECT_EQ(f.tiles[i].height, sizes[i][1]) << i;
  }

  const fs::path written = f.out / "map.png";
  EXPECT_EQ(f.app->status, "Colormap exported to " + written.string());
  EXPECT_EQ(f.app->options.heightmap_path, f.out.path().string());
  auto image = io::image::decode_rgba8_file(written);
  ASSERT_TRUE(image.has_value()) << image.error().to_string();
  ASSERT_EQ(image->width, 5000u);
  ASSERT_EQ(image->height, 3000u);
  size_t wrong = 0;
  for (uint64_t z = 0; z < 3000; ++z) {
    for (uint64_t x = 0; x < 5000; ++x) {
      const uint8_t* px = image->pixels.data() + (z * 5000 + x) * 4;
      const auto want = cell_colour(x, z);
      wrong += px[0] != want[0] || px[1] != want[1] || px[2] != want[2] || px[3] != 255;
    }
  }
  EXPECT_EQ(wrong, 0u);
}

TEST(ColormapExport, SmallMapsAndSmallLimits) {
  {
    ColormapFixture f(1, 1, 2048);
    f.request();
    f.step();
    EXPECT_FALSE(f.app->jobs.colormap) << "a 1 × 1 map finishes in the frame it starts";
    EXPECT_EQ(f.tiles.size(), 1u);
    EXPECT_TRUE(fs::is_regular_file(f.out / "map.png"));
  }
  {
    ColormapFixture f(3, 2, 0);  // a reported limit of 0 counts as 1
    f.request();
    for (int frame = 0; frame < 10 && (frame == 0 || f.app->jobs.colormap); ++frame) f.step();
    ASSERT_EQ(f.tiles.size(), 6u);
    for (const render::MapTile& t : f.tiles) EXPECT_EQ(t.width * t.height, 1u);
    EXPECT_EQ(f.tiles[3].x0, 0u);
    EXPECT_EQ(f.tiles[3].z0, 1u);
  }
}

TEST(ColormapExport, NamesGetPngOnlyWithoutAnExtension) {
  const std::pair<const char*, const char*> cases[] = {{"plain", "plain.png"}, {"shot.jpg", "shot.jpg"}};
  for (const auto& [typed, written] : cases) {
    ColormapFixture f(4, 4, 2048);
    f.services->save_answer = f.out / typed;
    f.request();
    f.step();
    EXPECT_TRUE(fs::is_regular_file(f.out / written)) << typed << ": " << f.app->status;
  }
}

TEST(ColormapExport, ProposesANameOfItsOwnBesideTheHeightmapJustWritten) {
  ColormapFixture f(64, 64, 2048);
  f.app->export_heightmap_dialog();
  ASSERT_TRUE(f.app->dialogs.heightmap_export);
  ExportHeightmapDialog heightmap = *f.app->dialogs.heightmap_export;
  heightmap.dest = f.out.path();
  f.app->export_heightmap_now(heightmap);
  ASSERT_TRUE(std::filesystem::exists(f.out.path() / heightmap.file_name)) << f.app->status;
  f.request();
  f.step();
  ASSERT_EQ(f.services->proposed_names.size(), 1u);
  EXPECT_NE(f.services->proposed_names[0], heightmap.file_name)
      << "accepting the proposal would overwrite the heightmap";
  EXPECT_EQ(f.services->proposed_names[0], "Big_ Map-colormap.png");
}

TEST(ColormapExport, RequestsThatStartNothing) {
  {
    ColormapFixture f(4, 4, 2048);
    f.app->jobs.world_export.emplace();  // a Minecraft export runs
    f.app->status.clear();
    f.request();
    f.step();
    EXPECT_FALSE(f.app->jobs.colormap);
    EXPECT_TRUE(f.services->proposed_names.empty());
    EXPECT_EQ(f.app->status, "");
    EXPECT_FALSE(f.app->dialogs.export_colormap_request) << "the request is taken whatever happens";
    f.app->jobs.world_export.reset();
  }
  {
    ColormapFixture f(4, 4, 2048);
    f.services->save_answer.reset();  // the picker is cancelled
    f.app->status.clear();
    f.request();
    f.step();
    EXPECT_FALSE(f.app->jobs.colormap);
    EXPECT_EQ(f.app->status, "");
  }
  {
    ColormapFixture f(4, 4, 2048);
    f.app->texture_limit_override.reset();  // the fixture has no GPU render state
    f.request();
    f.step();
    EXPECT_FALSE(f.app->jobs.colormap);
    EXPECT_TRUE(f.services->proposed_names.empty());
    EXPECT_EQ(f.app->status, "Colormap export failed: no GPU render state");
  }
  {
    ColormapFixture f(64, 64, 16);
    f.request();
    f.step();
    ASSERT_TRUE(f.app->jobs.colormap);
    f.request();  // while one runs: ignored, no second picker
    f.step();
    EXPECT_EQ(f.services->proposed_names.size(), 1u);
    EXPECT_EQ(f.tiles.size(), 2u);
  }
}

TEST(ColormapExport, AnImageBeyondTheMemoryFiguresIsRefusedBeforeItIsMade) {
  ColormapFixture f(100, 100, 2048);
  f.services->ram = core::planes::MemFigures{1 << 20, 30000};  // four fifths: 24,000 bytes
  f.request();
  f.step();
  EXPECT_FALSE(f.app->jobs.colormap);
  EXPECT_TRUE(f.tiles.empty());
  EXPECT_EQ(f.app->status.rfind("Colormap export failed: ", 0), 0u) << f.app->status;
  EXPECT_NE(f.app->status.find("30000"), std::string::npos) << f.app->status;
  f.services->ram = core::planes::MemFigures{1 << 20, 40000};
  f.request();
  f.step();
  EXPECT_TRUE(fs::is_regular_file(f.out / "map.png"));
}

TEST(ColormapExport, FailuresEndTheJobAndKeepTheFolder) {
  {
    ColormapFixture f(64, 64, 16);
    f.fail_at = 3;
    f.app->options.heightmap_path = "/old";
    f.request();
    for (int frame = 0; frame < 30 && (frame == 0 || f.app->jobs.colormap); ++frame) f.step();
    EXPECT_FALSE(f.app->jobs.colormap);
    EXPECT_EQ(f.tiles.size(), 3u);
    EXPECT_EQ(f.app->status, "Colormap export failed: terrain GPU resources are unavailable");
    EXPECT_EQ(f.app->status_progress_total, 0u);
    EXPECT_EQ(f.app->options.heightmap_path, "/old");
    EXPECT_FALSE(fs::exists(f.out / "map.png"));
  }
  {
    ColormapFixture f(4, 4, 2048);
    f.services->save_answer = f.out / "missing" / "map.png";
    f.app->options.heightmap_path = "/old";
    f.request();
    f.step();
    EXPECT_EQ(f.app->status.rfind("Colormap export failed: writing colormap PNG: ", 0), 0u) << f.app->status;
    EXPECT_EQ(f.app->options.heightmap_path, "/old");
  }
}

TEST(ColormapExport, SettingsAreCapturedAtTheStart) {
  ColormapFixture f(64, 64, 16);
  f.app->options.sun_time = 6000;
  f.app->options.sun_azimuth = 90.0f;
  f.app->options.object_render = core::ObjectRender::Billboard;
  f.app->options.show_contours = true;
  f.app->options.contour_step = 5;
  f.request();
  f.step();
  ASSERT_TRUE(f.app->jobs.colormap);
  EXPECT_TRUE(f.app->jobs.colormap->billboards);
  EXPECT_FALSE(f.app->jobs.colormap->object_colors);
  EXPECT_EQ(f.app->jobs.colormap->contour_interval, 5.0f);
  f.app->options.sun_time = 18000;  // later changes do not reach the tiles still to come
  for (int frame = 0; frame < 30 && f.app->jobs.colormap; ++frame) f.step();
  ASSERT_EQ(f.suns.size(), 16u);
  const auto sun = viewport_helpers::sun_direction(6000, 90.0);
  for (const auto& s : f.suns) EXPECT_EQ(s, sun);
}

TEST(ColormapExport, TheSelectionIsDrawnAsItWasAtTheStart) {
  ColormapFixture f(64, 64, 16);
  auto mask = std::make_shared<core::SelectionMask>(64, 64);
  mask->insert(3, 4);
  f.app->selection.mask = mask;
  // The highlight shows only with the selection tool or the overlay option.
  f.app->options.show_selection_overlay = false;
  f.app->tools.tool = Tool::Raise;
  f.request();
  f.step();
  ASSERT_TRUE(f.app->jobs.colormap);
  EXPECT_EQ(f.app->jobs.colormap->selection_weight, 0.0f);
  EXPECT_EQ(f.app->jobs.colormap->selection, nullptr);
  f.app->jobs.colormap.reset();

  f.app->tools.tool = Tool::Select;
  f.request();
  f.step();
  ASSERT_TRUE(f.app->jobs.colormap);
  EXPECT_EQ(f.app->jobs.colormap->selection_weight, 1.0f);
  ASSERT_EQ(f.app->jobs.colormap->selection, mask);
  // The tool goes on with a copy of its own; the job keeps the version it took.
  auto later = std::make_shared<core::SelectionMask>(*mask);
  later->insert(9, 9);
  f.app->selection.mask = later;
  EXPECT_EQ(f.app->jobs.colormap->selection->count(), 1u);
}

TEST(ColormapExport, TheDialogHostTakesTheMenusRequest) {
  ColormapFixture f(8, 8, 2048);
  f.app->run_command(f.host, Command::of(Command::Kind::ExportColormap));
  f.frame();
  EXPECT_TRUE(fs::is_regular_file(f.out / "map.png")) << f.app->status;
}

// The menu's colour-map export through the window's own renderer on a real device (the terrain's
// GPU record the application made at start, in the views' format): the written image is the one
// the CPU model of the map pass gives with the export's settings, stored unconverted as the
// views' targets store it. Without the record the export says so.
TEST(ColormapExport, TheWindowsRendererDrawsWhatTheModelGivesInTheViewsFormat) {
  Result<render::gpu::Device> device = test::open_test_device();
  ASSERT_TRUE(device.has_value()) << device.error().to_string();
  test::AppFixture f({"quarrend"}, render::render_state_of(std::move(*device)));
  f.app->splash.show = false;
  f.app->replace_project(test::varied_map_project());
  const core::TerrainProject& p = *f.app->project;
  // Settings away from their defaults, so that each must reach the tiles: a morning sun from the
  // north-east and contour lines every 10 blocks.
  f.app->options.sun_time = 1500;
  f.app->options.sun_azimuth = 40.0f;
  f.app->options.show_contours = true;
  f.app->options.contour_step = 10;
  f.app->options.show_block_textures = false;  // the model colours cells by their materials' colours
  test::TempDir out;
  f.services->save_answer = out / "gpu.png";
  f.app->run_command(f.host, Command::of(Command::Kind::ExportColormap));
  f.app->step_colormap_export(f.host);
  EXPECT_FALSE(f.app->jobs.colormap);
  auto image = io::image::decode_rgba8_file(out / "gpu.png");
  ASSERT_TRUE(image.has_value()) << f.app->status;
  ASSERT_EQ(image->width, p.width);
  ASSERT_EQ(image->height, p.depth);

  test::expect_window_export_matches_model(p, f.app->layer_visibility(), image->pixels);

  f.app->callback_resources.erase<render::terrain3d::TerrainGpu>();
  f.app->dialogs.export_colormap_request = true;
  f.app->step_colormap_export(f.host);
  EXPECT_EQ(f.app->status, "Colormap export failed: terrain GPU resources are unavailable");
}


// ---- PNG bands ----------------------------------------------------------------------------------

namespace bands {

// The fixture's picture held whole and encoded in one piece, as the export wrote it before bands.
std::string whole_picture_png(uint32_t width, uint32_t depth) {
  std::vector<uint8_t> rgb(size_t{width} * depth * 3);
  for (uint32_t z = 0; z < depth; ++z) {
    for (uint32_t x = 0; x < width; ++x) {
      const auto c = cell_colour(x, z);
      std::copy(c.begin(), c.end(), rgb.begin() + (size_t{z} * width + x) * 3);
    }
  }
  Result<Bytes> png = io::image::encode_png_rgb8(width, depth, ByteSpan(rgb));
  return png ? std::string(png->begin(), png->end()) : "<" + png.error().to_string() + ">";
}

void run_to_end(ColormapFixture& f) {
  f.request();
  for (int frame = 0; frame < 100000 && (frame == 0 || f.app->jobs.colormap); ++frame) f.step();
}

// Whatever the band (one tile row: its height the tile side, the last band shorter), the file is
// the whole picture's encoding byte for byte, and only a band is held meanwhile.
TEST(ColormapExportBands, TheFileIsTheWholePicturesEncodingAcrossBandSizes) {
  struct Case {
    uint32_t width, depth, limit;
  };
  const Case cases[] = {{64, 64, 16}, {50, 37, 7}, {300, 5, 2}, {5, 300, 64}, {130, 129, 2048}, {9, 9, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.depth) + ", tiles of " + std::to_string(c.limit));
    ColormapFixture f(c.width, c.depth, c.limit);
    f.request();
    f.step();
    if (f.app->jobs.colormap) {
      EXPECT_EQ(f.app->jobs.colormap->pixels.size(), size_t{c.width} * std::min(c.limit, c.depth) * 3);
    }
    for (int frame = 0; frame < 100000 && f.app->jobs.colormap; ++frame) f.step();
    EXPECT_EQ(f.app->status, "Colormap exported to " + (f.out / "map.png").string());
    EXPECT_EQ(test::read_file(f.out / "map.png"), whole_picture_png(c.width, c.depth));
  }
}

// The file is renamed over the target only at the end: a tile that fails after a band was written
// keeps the old file, and no temporary file stays behind.
TEST(ColormapExportBands, AFailureAfterABandWasWrittenKeepsTheOldFile) {
  ColormapFixture f(64, 64, 16);
  test::write_file(f.out / "map.png", "the old picture");
  f.fail_at = 7;  // the third tile of the second band of four tiles
  run_to_end(f);
  EXPECT_EQ(f.tiles.size(), 7u);
  EXPECT_EQ(f.app->status, "Colormap export failed: terrain GPU resources are unavailable");
  EXPECT_EQ(test::read_file(f.out / "map.png"), "the old picture");
  EXPECT_FALSE(fs::exists(core::temp_path_for(f.out / "map.png")));
}

// The process's files may not grow past `bytes` while it lives (the disk filling up): a write past
// the limit fails with EFBIG rather than raising SIGXFSZ.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    set_ = getrlimit(RLIMIT_FSIZE, &was_) == 0;
    handler_ = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = was_;
    small.rlim_cur = bytes;
    set_ = set_ && setrlimit(RLIMIT_FSIZE, &small) == 0;
  }
  ~FileSizeLimit() {
    if (set_) setrlimit(RLIMIT_FSIZE, &was_);
    std::signal(SIGXFSZ, handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool set() const { return set_; }

 private:
  struct rlimit was_ {};
  bool set_ = false;
  void (*handler_)(int) = SIG_DFL;
};

// The file may not grow past a few bytes (the disk filling up): the write's failure is told, the old
// file stays and the temporary file is removed.
TEST(ColormapExportBands, AWriteThatFailsKeepsTheOldFile) {
  ColormapFixture f(256, 256, 32);
  test::write_file(f.out / "map.png", "the old picture");
  f.app->options.heightmap_path = "/old";
  {
    const FileSizeLimit limit(100);  // the signature and header (33 bytes) pass, the picture's data does not
    ASSERT_TRUE(limit.set());
    run_to_end(f);
  }
  EXPECT_EQ(f.app->status.rfind("Colormap export failed: writing colormap PNG: ", 0), 0u) << f.app->status;
  EXPECT_EQ(test::read_file(f.out / "map.png"), "the old picture");
  EXPECT_FALSE(fs::exists(core::temp_path_for(f.out / "map.png")));
  EXPECT_EQ(f.app->options.heightmap_path, "/old");
}

// With memory for two big bands, a band just drawn goes to a worker with the stream and the next
// band is drawn into the other buffer; with memory for one, each band is written in the frame that
// ends it. Behind, the last band's worker ends the file too, and the export ends in the frame that
// finds it done, not in the frame of its last tile; either way the file is the whole picture's
// encoding and no temporary file stays.
TEST(ColormapExportBands, ABigBandIsWrittenOnAWorkerWhileTheNextIsDrawnWhenTwoFit) {
  struct Case {
    uint64_t available;  // four fifths usable; a band of 2048 x 1024 takes 6 MiB
    bool behind;
  };
  for (const Case& c : {Case{uint64_t{64} << 20, true}, Case{uint64_t{10} << 20, false}}) {
    SCOPED_TRACE(std::to_string(c.available) + " bytes available");
    ColormapFixture f(2048, 1500, 1024);
    f.services->ram = core::planes::MemFigures{uint64_t{1} << 34, c.available};
    f.request();
    f.step();
    f.step();  // the first band's two tiles
    ASSERT_TRUE(f.app->jobs.colormap);
    {
      const ColormapExportJob& job = *f.app->jobs.colormap;
      EXPECT_EQ(job.tile_z, 1024u);
      EXPECT_EQ(job.band_write.running(), c.behind);
      EXPECT_EQ(job.png.has_value(), !c.behind);  // the worker holds the stream meanwhile
      EXPECT_EQ(job.pixels.size(), size_t{2048} * 1024 * 3);
    }
    f.step();
    f.step();  // the last band's tiles
    EXPECT_EQ(f.tiles.size(), 4u);
    if (c.behind) {
      // The frame of the last tile hands the band over and goes on: the export is still running.
      ASSERT_TRUE(f.app->jobs.colormap);
      const ColormapExportJob& job = *f.app->jobs.colormap;
      EXPECT_EQ(job.tile_z, 1500u);
      EXPECT_TRUE(job.band_write.running());
      EXPECT_FALSE(job.png.has_value());
      EXPECT_NE(f.app->status.rfind("Colormap exported", 0), 0u) << f.app->status;
      ASSERT_TRUE(job.band_write.wait_for(std::chrono::seconds(60)));
      f.step();  // finds the worker done: the export ends, drawing nothing more
      EXPECT_EQ(f.tiles.size(), 4u);
    }
    EXPECT_FALSE(f.app->jobs.colormap);
    EXPECT_EQ(f.app->status, "Colormap exported to " + (f.out / "map.png").string());
    EXPECT_EQ(f.app->options.heightmap_path, f.out.path().string());
    EXPECT_EQ(test::read_file(f.out / "map.png"), whole_picture_png(2048, 1500));
    EXPECT_FALSE(fs::exists(core::temp_path_for(f.out / "map.png")));
  }
}

// The last band's worker failing to end the file (the disk full as the last rows go out) is told
// once the worker is done: the old file stays and the temporary file is gone.
TEST(ColormapExportBands, ALastBandThatFailsOnItsWorkerKeepsTheOldFile) {
  const std::string whole = whole_picture_png(2048, 1500);
  ColormapFixture f(2048, 1500, 1024);
  f.services->ram = core::planes::MemFigures{uint64_t{1} << 34, uint64_t{64} << 20};
  test::write_file(f.out / "map.png", "the old picture");
  f.app->options.heightmap_path = "/old";
  bool handed_over = false;
  {
    const FileSizeLimit limit(whole.size() - 16);  // every byte but the file's end: the first band's rows pass
    ASSERT_TRUE(limit.set());
    f.request();
    for (int frame = 0; frame < 4; ++frame) f.step();  // four tiles, the last band handed over
    handed_over = f.app->jobs.colormap && f.app->jobs.colormap->band_write.running();
    if (handed_over && f.app->jobs.colormap->band_write.wait_for(std::chrono::seconds(60))) f.step();
  }
  EXPECT_TRUE(handed_over);
  EXPECT_FALSE(f.app->jobs.colormap);
  EXPECT_EQ(f.tiles.size(), 4u);
  EXPECT_EQ(f.app->status.rfind("Colormap export failed: writing colormap PNG: ", 0), 0u) << f.app->status;
  EXPECT_EQ(test::read_file(f.out / "map.png"), "the old picture");
  EXPECT_FALSE(fs::exists(core::temp_path_for(f.out / "map.png")));
  EXPECT_EQ(f.app->options.heightmap_path, "/old");
}

// A PNG holds one band, so a map whose whole picture is beyond the memory figures is exported;
// another format still holds the picture whole and is refused.
TEST(ColormapExportBands, AMapBeyondTheWholePicturesBudgetIsExportedAsPng) {
  ColormapFixture f(100, 100, 16);
  f.services->ram = core::planes::MemFigures{1 << 20, 30000};  // four fifths: 24,000 bytes; the picture takes 30,000
  run_to_end(f);
  EXPECT_EQ(f.tiles.size(), 49u);
  EXPECT_EQ(test::read_file(f.out / "map.png"), whole_picture_png(100, 100));

  f.services->save_answer = f.out / "map.jpg";
  f.request();
  f.step();
  EXPECT_FALSE(f.app->jobs.colormap);
  EXPECT_EQ(f.app->status.rfind("Colormap export failed: the 100 x 100 image needs 30000 bytes", 0), 0u) << f.app->status;
  EXPECT_FALSE(fs::exists(f.out / "map.jpg"));

  // Not even a band fits: refused before anything is drawn or begun.
  f.services->ram = core::planes::MemFigures{1 << 20, 5000};  // 4,000 bytes; a band of 100 x 16 takes 4,800
  f.services->save_answer = f.out / "band.png";
  const size_t drawn = f.tiles.size();
  f.request();
  f.step();
  EXPECT_FALSE(f.app->jobs.colormap);
  EXPECT_EQ(f.tiles.size(), drawn);
  EXPECT_EQ(f.app->status.rfind("Colormap export failed: a band of 100 x 16 needs 4800 bytes", 0), 0u) << f.app->status;
  EXPECT_FALSE(fs::exists(f.out / "band.png"));
  EXPECT_FALSE(fs::exists(core::temp_path_for(f.out / "band.png")));
}

}  // namespace bands


// ---- tiles prepared over frames ---------------------------------------------------------------

namespace spread {

// 3000 × 40 cells of uneven ground: three pages of 1024 cells, two tiles of 2048.
std::shared_ptr<core::TerrainProject> three_page_map() {
  auto p = std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(3000, 40).value());
  for (uint64_t i = 0; i < p->cells(); ++i) {
    p->set_height_at(i, 50.0f + static_cast<float>((i * 13) % 29));
    p->set_surface_at(i, static_cast<uint8_t>((i / 7) % 3));
  }
  return p;
}

// The application on a real device over that map, every page owed and a round of preparation
// taking the fewest pages; none without a device.
std::unique_ptr<test::AppFixture> streaming_app() {
  Result<render::gpu::Device> device = test::open_test_device();
  if (!device) return nullptr;
  auto f = std::make_unique<test::AppFixture>(std::vector<std::string>{"quarrend"},
                                              render::render_state_of(std::move(*device)));
  f->app->splash.show = false;
  f->app->replace_project(three_page_map());
  f->app->renderer.drain_budget = std::chrono::nanoseconds(0);
  f->app->renderer.mark_all_dirty();
  return f;
}

// The steps an export took, and those of them that ended with a tile's pages still owed (the
// tile not yet begun drawing after a round of preparation).
struct ExportSteps {
  int steps = 0;
  int preparing = 0;
};

// The export, started and stepped to its end.
ExportSteps export_steps(test::AppFixture& f, const fs::path& path) {
  f.services->save_answer = path;
  f.app->dialogs.export_colormap_request = true;
  ExportSteps out;
  do {
    f.app->step_colormap_export(f.host);
    ++out.steps;
    const auto& job = f.app->jobs.colormap;
    if (job && job->tile_rounds > 0 && !job->tile_draw) ++out.preparing;
  } while (f.app->jobs.colormap && out.steps < 10000);
  return out;
}

// With a round of preparation a frame and the fewest pages a round, a tile whose pages are still
// owed takes several frames before it is drawn; the picture is the one of an export whose every
// tile was drawn in the frame of its first round, byte for byte, and the model's.
TEST(ColormapExportSpread, ATilesPagesStreamInOverFramesWithoutChangingThePicture) {
  std::unique_ptr<test::AppFixture> app = streaming_app();
  ASSERT_TRUE(app) << "no test device";
  test::AppFixture& f = *app;
  f.app->options.sun_time = 1500;
  f.app->options.sun_azimuth = 40.0f;
  f.app->options.show_contours = true;
  f.app->options.contour_step = 10;
  f.app->options.show_block_textures = false;
  f.app->texture_limit_override = 2048;
  f.app->colormap_prepare_budget = std::chrono::nanoseconds(0);
  test::TempDir out;

  const ExportSteps spread = export_steps(f, out / "spread.png");
  ASSERT_FALSE(f.app->jobs.colormap);
  EXPECT_EQ(f.app->status, "Colormap exported to " + (out / "spread.png").string());
  EXPECT_GT(spread.steps, 2) << "the first tile's pages took more than one frame";
  EXPECT_GT(spread.preparing, 0) << "a frame ended with the tile's pages still owed";

  // Every page streamed in by now: each tile is ready in its first round. (Its rows may still
  // take more than a frame: a band's rows follow the time the last band took, which a busy
  // machine stretches.)
  const ExportSteps streamed = export_steps(f, out / "streamed.png");
  EXPECT_EQ(streamed.preparing, 0) << "no frame ended with a tile's pages owed";
  EXPECT_GE(streamed.steps, 2) << "one tile a frame at most";
  EXPECT_EQ(test::read_file(out / "spread.png"), test::read_file(out / "streamed.png"));

  auto image = io::image::decode_rgba8_file(out / "spread.png");
  ASSERT_TRUE(image.has_value()) << image.error().to_string();
  test::expect_window_export_matches_model(*f.app->project, f.app->layer_visibility(), image->pixels);
}

// A tile whose rounds reach the limit is drawn as it stands, owed pages or not.
TEST(ColormapExportSpread, ATileIsDrawnOnceItHadItsRounds) {
  std::unique_ptr<test::AppFixture> app = streaming_app();
  ASSERT_TRUE(app) << "no test device";
  test::AppFixture& f = *app;
  ColormapExportJob job;
  job.project = f.app->project;
  job.visibility = f.app->layer_visibility();
  job.width = 3000;
  job.depth = 40;
  job.tile_size = 2048;
  const std::optional<std::chrono::nanoseconds> none;
  const colormap_export::MapDrawing drawing{f.app->renderer, f.app->render_state, f.app->callback_resources,
                                            f.app->texture_limit_override, f.app->colormap_tile_renderer, none};
  const render::MapTile tile = render::map_tile_at(3000, 40, 2048, 0, 0);

  Result<bool> first = colormap_export::prepare_tile(drawing, job, tile, std::chrono::nanoseconds(0));
  ASSERT_TRUE(first.has_value()) << first.error().to_string();
  EXPECT_FALSE(*first) << "pages are still owed after one round";
  EXPECT_EQ(job.tile_rounds, 1);

  f.app->renderer.mark_all_dirty();
  job.tile_rounds = render::kMapTileRounds - 1;
  Result<bool> last = colormap_export::prepare_tile(drawing, job, tile, std::chrono::nanoseconds(0));
  ASSERT_TRUE(last.has_value());
  EXPECT_TRUE(*last);
  EXPECT_EQ(job.tile_rounds, render::kMapTileRounds);
}

}  // namespace spread

}  // namespace
}  // namespace quarrend::app
