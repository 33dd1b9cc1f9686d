#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "app/map_tools/tools/state.hpp"
#include "app/kit/view_kit/viewport_helpers.hpp"
#include "core/project/terrain_project.hpp"
#include "io/image/decode.hpp"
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
    f.step();
    progress.emplace_back(f.app->status_progress_done, f.app->status_progress_total);
  }
  ASSERT_FALSE(f.app->jobs.colormap);
  const std::vector<std::pair<uint64_t, uint64_t>> expected = {{1, 6}, {2, 6}, {3, 6}, {4, 6}, {5, 6}, {5, 0}};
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

}  // namespace
}  // namespace quarrend::app
