// The model and picture import window: its pure rules (picture sizes, the display image, the
// bounding sphere, the orbit) and, in the headless application with fake pickers and a fake clock,
// opening, the debounced preview, failures, the orbit on both panes and the import into the
// schematic library.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "app/windows/model_import/model.hpp"
#include "app/windows/model_import/ops.hpp"
#include "app/windows/schematic_library/model.hpp"
#include "app/windows/schematic_library/thumbnails.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "io/import/schematic/load_any.hpp"
#include "io/models/model_format.hpp"
#include "support/app_fixture.hpp"
#include "support/result_matchers.hpp"
#include "support/temp_dir.hpp"
#include "support/window_clicks.hpp"

namespace quarrend::app::model_import {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// ---- fixtures ----------------------------------------------------------------------------------

// An OBJ box from the origin to (sx, sy, sz): eight corners, twelve triangles.
std::string box_obj(float sx, float sy, float sz) {
  std::string text;
  for (int i = 0; i < 8; ++i) {
    text += "v " + std::to_string(i & 1 ? sx : 0.0f) + " " + std::to_string(i & 2 ? sy : 0.0f) + " " +
            std::to_string(i & 4 ? sz : 0.0f) + "\n";
  }
  const int faces[12][3] = {{1, 2, 4}, {1, 4, 3}, {5, 7, 8}, {5, 8, 6}, {1, 5, 6}, {1, 6, 2},
                            {3, 4, 8}, {3, 8, 7}, {1, 3, 7}, {1, 7, 5}, {2, 6, 8}, {2, 8, 4}};
  for (const auto& f : faces) {
    text += "f " + std::to_string(f[0]) + " " + std::to_string(f[1]) + " " + std::to_string(f[2]) + "\n";
  }
  return text;
}

// A w × h picture file, every pixel of that RGBA colour.
void write_picture(const fs::path& path, uint32_t w, uint32_t h, std::array<uint8_t, 4> rgba) {
  std::vector<uint8_t> pixels(size_t{w} * h * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = rgba[i % 4];
  const std::optional<Bytes> png = schematic_library::encode_rgba_png(w, h, pixels);
  ASSERT_TRUE(png);
  test::write_file(path, std::string(png->begin(), png->end()));
}

io::models::Mesh box_mesh() {
  test::TempDir dir;
  test::write_file(dir / "box.obj", box_obj(2, 1, 4));
  return io::models::load_model_any(dir / "box.obj").value();
}

ImportImage plain_image(uint32_t w, uint32_t h) {
  ImportImage image;
  image.width = w;
  image.height = h;
  image.pixels.assign(size_t{w} * h, {1.0f, 1.0f, 1.0f, 1.0f});
  return image;
}

// The application with an empty schematics library, a fake picker and a clock that stands still.
struct Importer : test::AppFixture {
  test::TempDir files;
  fs::path root = data_folder() / "schematics";

  Importer() {
    app->splash.show = false;
    fs::create_directories(root);
    frame();  // the frame host (and its clock) is known from the first frame on
  }
  test::FakeClock& clock() { return host.fake_clock(); }
  std::optional<ModelImportState>& state() { return app->model_import; }
  std::string t(std::string_view key) { return app->locale.get(key).str(); }

  fs::path model_file(const std::string& name, float sx = 2, float sy = 1, float sz = 4) {
    const fs::path p = files.path() / name;
    test::write_file(p, box_obj(sx, sy, sz));
    return p;
  }
  void open_model(const fs::path& path) {
    services->open_answer = path;
    app->open_model_import();
  }
  // Opens the model and lets its first preview be voxelized.
  void open_settled(const fs::path& path) {
    open_model(path);
    clock().advance(200ms);
    frame();
  }
  // A control named `label` in the last frame: its centre.
  ImVec2 centre_of(std::string_view label) {
    const auto c = widgets::find_named(label);
    EXPECT_TRUE(c) << label;
    return c ? ImVec2((c->min.x + c->max.x) * 0.5f, (c->min.y + c->max.y) * 0.5f) : ImVec2(-1, -1);
  }
  // A click as a pointer makes one: hover, press and release each in a frame of their own.
  void click(std::string_view label) {
    frame();
    gui.io().MousePos = centre_of(label);
    frame();
    gui.io().MouseDown[0] = true;
    frame();
    gui.io().MouseDown[0] = false;
    frame();
  }
};

// ---- pure rules --------------------------------------------------------------------------------

TEST(ModelImportRules, PictureOutputSizesFollowTheSmallerSideAndTheOrientation) {
  struct Case {
    uint32_t w, h, resolution;
    ImageMode mode;
    std::optional<std::array<uint32_t, 3>> size;
  };
  const Case cases[] = {
      {300, 100, 64, ImageMode::Flat, {{192, 1, 64}}},
      {300, 100, 64, ImageMode::Upright, {{1, 64, 192}}},
      {300, 100, 100, ImageMode::Flat, {{300, 1, 100}}},
      {300, 100, 500, ImageMode::Flat, {{300, 1, 100}}},  // a picture is never enlarged
      {100, 300, 0, ImageMode::Upright, {{1, 3, 1}}},      // resolution 0 counts as 1
      {3, 2, 1, ImageMode::Flat, {{2, 1, 1}}},             // 1.5 rounds away from zero
      {200000, 1, 1, ImageMode::Flat, {{65535, 1, 1}}},    // each side at most 65,535
      {0, 100, 64, ImageMode::Flat, std::nullopt},
      {100, 0, 64, ImageMode::Upright, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(picture_output_size(c.w, c.h, c.resolution, c.mode), c.size) << c.w << "x" << c.h << " @" << c.resolution;
  }
}

TEST(ModelImportRules, ThePictureSliderEndsAtItsSmallerSideAndAModelsAt64) {
  ModelImportState picture = image_state("p.png", "", plain_image(300, 100), {});
  EXPECT_EQ(slider_limit(picture), 100u);
  picture.resolution = slider_limit(picture);
  EXPECT_EQ(output_size(picture), (std::array<uint32_t, 3>{300, 1, 100}));
  EXPECT_EQ(slider_limit(image_state("p.png", "", plain_image(5000, 4500), {})), 4096u);
  EXPECT_EQ(resolution_limit(image_state("p.png", "", plain_image(5000, 4500), {})), 4500u);
  EXPECT_EQ(slider_limit(model_state("m.obj", "", io::models::Mesh{}, {})), 64u);
}

TEST(ModelImportRules, TheDisplayImageTakesEverySthPixelWithinTheSideLimit) {
  struct Case {
    uint32_t w, h, out_w, out_h, step;
  };
  const Case cases[] = {{4096, 10, 2048, 5, 2}, {5000, 10, 1667, 4, 3}, {2048, 3, 2048, 3, 1}, {7, 9000, 2, 1800, 5}};
  for (const Case& c : cases) {
    // Each pixel's red says its column and green its row (as 8-bit steps), so the copy is visible.
    ImportImage image = plain_image(c.w, c.h);
    for (uint32_t y = 0; y < c.h; ++y) {
      for (uint32_t x = 0; x < c.w; ++x) {
        image.pixels[x + size_t{y} * c.w] = {static_cast<float>(x % 256) / 255.0f, static_cast<float>(y % 256) / 255.0f,
                                             0.0f, 1.0f};
      }
    }
    const core::image::Rgba8Image shown = image_color_image(image);
    ASSERT_EQ(shown.width, c.out_w) << c.w << "x" << c.h;
    ASSERT_EQ(shown.height, c.out_h) << c.w << "x" << c.h;
    for (uint32_t j : {0u, c.out_h - 1}) {
      for (uint32_t i : {0u, 1u, c.out_w - 1}) {
        const uint8_t* px = &shown.pixels[(i + size_t{j} * shown.width) * 4];
        const uint32_t sx = std::min(i * c.step, c.w - 1), sy = std::min(j * c.step, c.h - 1);
        EXPECT_EQ(px[0], sx % 256) << c.w << "x" << c.h << " (" << i << "," << j << ")";
        EXPECT_EQ(px[1], sy % 256) << c.w << "x" << c.h << " (" << i << "," << j << ")";
        EXPECT_EQ(px[3], 255);
      }
    }
  }
}

TEST(ModelImportRules, DisplayChannelsRoundAndClampAndBadPicturesGiveNothing) {
  ImportImage image = plain_image(2, 1);
  image.pixels = {{0.5f, -0.2f, 1.7f, std::numeric_limits<float>::quiet_NaN()}, {0.002f, 0.998f, 0.0f, 1.0f}};
  const core::image::Rgba8Image shown = image_color_image(image);
  EXPECT_EQ(shown.pixels, (std::vector<uint8_t>{128, 0, 255, 0, 1, 254, 0, 255}));

  ImportImage short_pixels = plain_image(3, 3);
  short_pixels.pixels.pop_back();
  for (const ImportImage& bad : {plain_image(0, 5), plain_image(5, 0), short_pixels}) {
    const core::image::Rgba8Image none = image_color_image(bad);
    EXPECT_EQ(none.width, 0u);
    EXPECT_EQ(none.height, 0u);
    EXPECT_TRUE(none.pixels.empty());
  }
}

TEST(ModelImportRules, TheBoundingSphereSpansTheNumberedPositions) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    std::vector<std::array<float, 3>> positions;
    std::array<float, 3> center;
    float radius;
  };
  const Case cases[] = {
      {{{-1, 0, 2}, {3, 2, 4}}, {1, 1, 3}, std::sqrt(24.0f) / 2.0f},
      {{{-1, 0, 2}, {nan, 50, nan}, {3, 2, 4}}, {1, 25, 3}, std::sqrt(16.0f + 2500.0f + 4.0f) / 2.0f},
      {{{nan, nan, nan}, {-1, 0, 2}, {3, 2, 4}}, {1, 1, 3}, std::sqrt(24.0f) / 2.0f},
      // An infinite coordinate would put the camera at an infinite distance: it counts as absent.
      {{{-1, 0, 2}, {3, 2, 4}, {std::numeric_limits<float>::infinity(), 1, 3}}, {1, 1, 3}, std::sqrt(24.0f) / 2.0f},
      {{{5, 5, 5}, {5.1f, 5, 5}}, {5.05f, 5, 5}, 0.5f},  // never under 0.5
      {{}, {0, 0, 0}, 1.0f},
  };
  for (const Case& c : cases) {
    io::models::Mesh mesh;
    mesh.positions = c.positions;
    const BoundingSphere s = bounding_sphere(mesh);
    for (size_t a = 0; a < 3; ++a) EXPECT_NEAR(s.center[a], c.center[a], 1e-5f) << c.positions.size();
    EXPECT_NEAR(s.radius, c.radius, 1e-5f) << c.positions.size();
  }
}

TEST(ModelImportRules, InitialValuesOfAModelAndOfAPicture) {
  io::models::Mesh coloured;
  coloured.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  coloured.colors = {{1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}};
  coloured.indices = {0, 1, 2};
  const platform::TimePoint now{std::chrono::seconds(7)};
  const ModelImportState m = model_state("a/b.glb", "trees", coloured, now);
  EXPECT_EQ(m.resolution, 8u);
  EXPECT_FLOAT_EQ(m.yaw, 0.7853982f);
  EXPECT_FLOAT_EQ(m.pitch, 0.5f);
  EXPECT_FLOAT_EQ(m.zoom, 1.0f);
  EXPECT_TRUE(m.has_colors && m.use_colors);
  EXPECT_EQ(m.image_mode, ImageMode::Upright);
  EXPECT_TRUE(m.preview_stale);
  EXPECT_EQ(m.changed_at, now);
  EXPECT_EQ(m.target_folder, fs::path("trees"));
  EXPECT_FALSE(m.preview || m.error || m.texture);
  coloured.colors.pop_back();  // not one colour per position: no colour
  EXPECT_FALSE(model_state("b.obj", "", coloured, now).has_colors);

  const ModelImportState p = image_state("p.png", "", plain_image(4, 4), now);
  EXPECT_EQ(p.resolution, 64u);
  EXPECT_EQ(p.image_mode, ImageMode::Flat);
  EXPECT_TRUE(p.has_colors && p.use_colors);
  EXPECT_EQ(p.center, (std::array<float, 3>{0, 0, 0}));
  EXPECT_FLOAT_EQ(p.radius, 1.0f);
}

TEST(ModelImportRules, ADragTurnsWithinThePitchLimitsAndTheWheelZoomsWithinItsOwn) {
  struct Case {
    OrbitInput input;
    float pitch_before, zoom_before;
    float yaw_change, pitch_after, zoom_after;
  };
  const float e = std::exp(-0.002f * 100.0f);
  const Case cases[] = {
      {{true, 10, -20, false, 0}, 0.5f, 1.0f, 0.1f, 0.3f, 1.0f},
      {{true, -30, 200, false, 0}, 0.5f, 1.0f, -0.3f, 1.4f, 1.0f},
      {{true, 0, -500, true, 0}, 0.5f, 1.0f, 0.0f, -1.4f, 1.0f},
      {{false, 10, 10, true, 100}, 0.5f, 1.0f, 0.0f, 0.5f, e},
      {{false, 0, 0, true, -100}, 0.5f, 4.9f, 0.0f, 0.5f, 5.0f},
      {{false, 0, 0, true, 2000}, 0.5f, 1.0f, 0.0f, 0.5f, 0.2f},
      {{false, 0, 0, false, 100}, 0.5f, 1.0f, 0.0f, 0.5f, 1.0f},  // the wheel beside the pane
  };
  for (const Case& c : cases) {
    ModelImportState s;
    s.pitch = c.pitch_before;
    s.zoom = c.zoom_before;
    const float yaw = s.yaw;
    apply_orbit(s, c.input);
    EXPECT_NEAR(s.yaw - yaw, c.yaw_change, 1e-6f);
    EXPECT_NEAR(s.pitch, c.pitch_after, 1e-6f);
    EXPECT_NEAR(s.zoom, c.zoom_after, 1e-6f);
  }
}

// ---- the window in the application -------------------------------------------------------------

TEST(ModelImportWindow, OpeningAModelWaits200MsOnTheStatusBarThenShowsThePreviewAndItsSize) {
  Importer f;
  f.open_model(f.model_file("box.obj"));
  ASSERT_EQ(f.services->last_filters.size(), 1u);
  EXPECT_EQ(f.services->last_filters[0].label, "3D model (.obj, .glb)");
  EXPECT_EQ(f.services->last_filters[0].extensions, (std::vector<std::string>{"obj", "glb"}));
  ASSERT_TRUE(f.state());
  EXPECT_EQ(f.state()->target_folder, fs::path()) << "the library window is closed";
  for (const auto& [advance, done] : {std::pair{0ms, 0}, {120ms, 120}, {79ms, 199}}) {
    f.clock().advance(advance);
    f.frame();
    EXPECT_EQ(f.app->status_progress_label, "Voxelizing…");
    EXPECT_EQ(f.app->status_progress_done, static_cast<uint64_t>(done));
    EXPECT_EQ(f.app->status_progress_total, 200u);
    EXPECT_FALSE(f.state()->preview);
    EXPECT_TRUE(widgets::find_named("model_import_voxels")) << "the placeholder pane";
  }
  const int repaints = f.host.repaints;
  f.clock().advance(1ms);
  f.frame();
  ASSERT_TRUE(f.state()->preview);
  EXPECT_EQ(f.app->status_progress_total, 0u);
  EXPECT_EQ(f.host.repaints, repaints) << "no further frame asked for once voxelized";
  const std::array<uint16_t, 3> size = f.state()->preview->size;
  EXPECT_LT(size[1], size[0]) << "x is the box's 2, y its 1";
  EXPECT_LT(size[0], size[2]) << "z is the box's 4";
  f.frame();
  const std::string line = "Voxelized  " + std::to_string(size[0]) + " × " + std::to_string(size[1]) + " × " +
                           std::to_string(size[2]) + " blocks";
  EXPECT_TRUE(widgets::find_named(line)) << line;
  ASSERT_TRUE(widgets::find_named("Import into library"));
  EXPECT_TRUE(widgets::find_named("Import into library")->enabled);
}

TEST(ModelImportWindow, ASliderDraggedOverTenFramesVoxelizesOnce200MsAfterItRested) {
  Importer f;
  f.open_settled(f.model_file("box.obj"));
  ASSERT_TRUE(f.state()->preview);
  f.frame();
  const auto slider = widgets::find_named("model_import_resolution");
  ASSERT_TRUE(slider);
  int voxelized = 0;
  bool was_stale = false;
  const auto frame = [&] {
    f.frame();
    if (was_stale && !f.state()->preview_stale) ++voxelized;
    was_stale = f.state()->preview_stale;
  };
  f.gui.io().MousePos = ImVec2(slider->min.x + 4, (slider->min.y + slider->max.y) * 0.5f);
  frame();
  f.gui.io().MouseDown[0] = true;
  for (int i = 0; i < 10; ++i) {
    f.clock().advance(16ms);
    f.gui.io().MousePos.x += 12;
    frame();
  }
  f.gui.io().MouseDown[0] = false;
  frame();
  EXPECT_GT(f.state()->resolution, 8u);
  EXPECT_TRUE(f.state()->preview_stale);
  EXPECT_EQ(voxelized, 0) << "nothing while the slider moved";
  f.clock().advance(199ms);
  frame();
  EXPECT_EQ(voxelized, 0) << "nor 199 ms after it rested";
  f.clock().advance(1ms);
  frame();
  f.clock().advance(500ms);
  frame();
  EXPECT_EQ(voxelized, 1);
  const auto dims = io::voxelizer::grid_dims(std::get<io::models::Mesh>(f.state()->content), f.state()->resolution);
  ASSERT_TRUE(dims);
  EXPECT_EQ(f.state()->preview->size[0], (*dims)[0]) << "the preview is of the rested value";
}

TEST(ModelImportWindow, APictureOpensFlatAt64WithItsDisplayTextureAndOrientationChangesItsSize) {
  Importer f;
  const fs::path picture = f.files.path() / "wide.png";
  write_picture(picture, 300, 100, {200, 30, 30, 255});
  f.services->open_answer = picture;
  f.app->open_image_import("walls");
  ASSERT_EQ(f.services->last_filters.size(), 1u);
  EXPECT_EQ(f.services->last_filters[0].label, "Image (.png, .jpg, .bmp, .gif, .tga, .tiff, .webp)");
  EXPECT_EQ(f.services->last_filters[0].extensions,
            (std::vector<std::string>{"png", "jpg", "jpeg", "bmp", "gif", "tga", "tif", "tiff", "webp"}));
  ASSERT_TRUE(f.state());
  EXPECT_TRUE(f.state()->is_image());
  EXPECT_EQ(f.state()->target_folder, fs::path("walls"));
  f.frame();
  ASSERT_TRUE(f.state()->texture);
  EXPECT_EQ(f.gui.textures().find("model_import_image"), f.state()->texture);
  EXPECT_EQ(f.state()->texture->width, 300u);
  EXPECT_TRUE(widgets::find_named("Voxelized  192 × 1 × 64 blocks"));

  f.click("Upright");
  EXPECT_EQ(f.state()->image_mode, ImageMode::Upright);
  EXPECT_TRUE(f.state()->preview_stale);
  f.clock().advance(200ms);
  f.frame();
  ASSERT_TRUE(f.state()->preview);
  EXPECT_EQ(f.state()->preview->size, (std::array<uint16_t, 3>{1, 64, 192}));
  f.frame();
  EXPECT_TRUE(widgets::find_named("Voxelized  1 × 64 × 192 blocks"));

  f.click("Cancel");
  EXPECT_FALSE(f.state());
  f.frame();
  EXPECT_FALSE(f.gui.textures().find("model_import_image")) << "released in the frame after";

  // A picture smaller than 64 on its short side shows its slider's end as the resolution.
  const fs::path small = f.files.path() / "small.png";
  write_picture(small, 48, 32, {30, 200, 30, 255});
  f.services->open_answer = small;
  f.app->open_image_import("");
  f.clock().advance(100ms);
  f.frame();
  EXPECT_EQ(f.state()->resolution, 32u);
  f.clock().advance(100ms);
  f.frame();
  EXPECT_TRUE(f.state()->preview) << "the clamp restarts no wait";
}

TEST(ModelImportWindow, AVoxelizingFailureShowsTheErrorLineKeepsImportDisabledAndTheWindowOpen) {
  Importer f;
  const fs::path picture = f.files.path() / "clear.png";
  write_picture(picture, 8, 8, {0, 0, 0, 0});
  f.services->open_answer = picture;
  f.app->open_image_import("");
  f.clock().advance(200ms);
  f.frame();
  ASSERT_TRUE(f.state());
  ASSERT_TRUE(f.state()->error);
  EXPECT_FALSE(f.state()->preview);
  f.frame();
  EXPECT_TRUE(widgets::find_named("Error: " + *f.state()->error));
  ASSERT_TRUE(widgets::find_named("Import into library"));
  EXPECT_FALSE(widgets::find_named("Import into library")->enabled);
  f.click("Import into library");
  EXPECT_TRUE(f.state()) << "the disabled button closes nothing";
  EXPECT_TRUE(io::asset_library::scan_library_dir("").empty());
  EXPECT_EQ(f.app->status_progress_total, 0u);
}

TEST(ModelImportWindow, AModelThatCannotBeLoadedSaysSoAndOpensNoWindow) {
  Importer f;
  const fs::path broken = f.files.path() / "broken.glb";
  test::write_file(broken, "not a model at all");
  struct Case {
    std::optional<fs::path> answer;
    bool error;
  };
  for (const Case& c : {Case{broken, true}, Case{f.files.path() / "shape.stl", true}, Case{std::nullopt, false}}) {
    f.app->status.clear();
    f.services->open_answer = c.answer;
    f.app->open_model_import();
    EXPECT_FALSE(f.state());
    if (c.error) {
      EXPECT_EQ(f.app->status.rfind("Schematic error: ", 0), 0u) << f.app->status;
      EXPECT_GT(f.app->status.size(), std::string("Schematic error: ").size());
    } else {
      EXPECT_EQ(f.app->status, "") << "a cancelled picker changes nothing";
    }
  }
}

TEST(ModelImportWindow, ADragTurnsBothPanesTogetherAndTheWheelZooms) {
  Importer f;
  f.open_settled(f.model_file("box.obj"));
  for (const char* pane : {"model_import_source", "model_import_voxels"}) {
    f.frame();
    const float yaw = f.state()->yaw, pitch = f.state()->pitch;
    f.gui.io().MousePos = f.centre_of(pane);
    f.frame();
    f.gui.io().MouseDown[0] = true;
    f.frame();
    f.gui.io().MousePos.x += 20;
    f.gui.io().MousePos.y += 10;
    f.frame();
    f.gui.io().MouseDown[0] = false;
    f.frame();
    EXPECT_NEAR(f.state()->yaw - yaw, 0.2f, 1e-5f) << pane;
    EXPECT_NEAR(f.state()->pitch - pitch, 0.1f, 1e-5f) << pane;
    const float zoom = f.state()->zoom;
    f.gui.io().MouseWheel = 1.0f;  // one notch up: 50 points
    f.frame();
    EXPECT_NEAR(f.state()->zoom, zoom * std::exp(-0.1f), 1e-5f) << pane;
  }
}

// ---- the import --------------------------------------------------------------------------------

TEST(ModelImportWindow, ImportingWhileTheLibraryShowsAnotherFolderMovesThereAndSelectsTheNewEntryAlone) {
  Importer f;
  fs::create_directories(f.root / "trees");
  test::write_file(f.root / "trees" / "box.bp", "an older entry of that name");
  test::write_file(f.root / "trees" / "aaa.schem", "sorted first");
  f.app->open_library(std::nullopt);
  f.app->library_navigate("trees");
  f.open_settled(f.model_file("box.obj"));
  EXPECT_EQ(f.state()->target_folder, fs::path("trees"));
  f.app->library_navigate("");
  f.app->schematic_library.selected = 0;
  f.app->schematic_library.multi = {0};

  f.click("Import into library");
  EXPECT_FALSE(f.state());
  EXPECT_EQ(f.app->status, "1 schematic(s) added to the library");
  const schematic_library::SchematicLibraryState& lib = f.app->schematic_library;
  EXPECT_EQ(lib.dir, fs::path("trees"));
  ASSERT_TRUE(lib.selected);
  EXPECT_EQ(lib.entries[*lib.selected].path.filename(), "box (1).bp");
  EXPECT_EQ(lib.multi, (std::set<size_t>{*lib.selected}));
  const Result<core::Schematic> saved = io::schems::load_schematic_any(f.root / "trees" / "box (1).bp");
  ASSERT_THAT(saved, test::IsOk());
  const auto dims = io::voxelizer::grid_dims(box_mesh(), 8);
  ASSERT_TRUE(dims);
  EXPECT_EQ(saved->size, (std::array<uint16_t, 3>{static_cast<uint16_t>((*dims)[0]), static_cast<uint16_t>((*dims)[1]),
                                                  static_cast<uint16_t>((*dims)[2])}));
}

TEST(ModelImportWindow, ImportingIntoTheFolderShownRescansAndSelectsTheNewEntry) {
  Importer f;
  test::write_file(f.root / "zzz.schem", "listed after");
  f.app->open_library(std::nullopt);
  f.open_settled(f.model_file("box.obj"));
  f.click("Import into library");
  const schematic_library::SchematicLibraryState& lib = f.app->schematic_library;
  EXPECT_EQ(lib.dir, fs::path());
  EXPECT_EQ(lib.history.size(), 0u) << "a rescan, not a move";
  ASSERT_EQ(lib.entries.size(), 2u);
  ASSERT_TRUE(lib.selected);
  EXPECT_EQ(lib.entries[*lib.selected].path.filename(), "box.bp");
  EXPECT_EQ(lib.multi, (std::set<size_t>{*lib.selected}));
}

TEST(ModelImportWindow, AFileStemThatIsNotUtf8SavesUnderModel) {
  Importer f;
  f.open_settled(f.model_file("\xff\xfe tree.obj"));
  ASSERT_TRUE(f.state()->preview);
  f.click("Import into library");
  EXPECT_EQ(f.app->status, "1 schematic(s) added to the library");
  EXPECT_TRUE(fs::exists(f.root / "model.bp"));
  EXPECT_EQ(import_name("/x/\xff.obj"), "model");
  EXPECT_EQ(import_name("/x/Tour Eiffel.glb"), "Tour Eiffel");
}

TEST(ModelImportWindow, AFailedWriteOrVoxelizingAtImportSaysSoAndSelectsNothing) {
  Importer f;
  f.app->open_library(std::nullopt);
  f.open_settled(f.model_file("box.obj"));
  ImportDeps d{*f.app, f.app->schematic_library};
  d.writer = [](const core::Schematic&, const fs::path&, std::optional<ByteSpan>) -> Status {
    return Error::invalid_data("disque plein");
  };
  import_into_library(*f.state(), d);
  EXPECT_EQ(f.app->status, "Schematic error: disque plein");
  EXPECT_FALSE(f.app->schematic_library.selected);

  // Without a preview the import voxelizes now; a mesh without faces fails there.
  ModelImportState empty = model_state("empty.obj", "", io::models::Mesh{}, {});
  import_into_library(empty, ImportDeps{*f.app, f.app->schematic_library});
  EXPECT_EQ(f.app->status.rfind("Schematic error: ", 0), 0u) << f.app->status;
  EXPECT_TRUE(io::asset_library::scan_library_dir("").empty());

  // Without a preview but with content that voxelizes, it writes.
  ModelImportState fresh = *f.state();
  fresh.preview.reset();
  import_into_library(fresh, ImportDeps{*f.app, f.app->schematic_library});
  EXPECT_EQ(f.app->status, "1 schematic(s) added to the library");
  EXPECT_TRUE(fs::exists(f.root / "box.bp"));
}

TEST(ModelImportWindow, CancelAndTheCloseBoxDropTheWindowAndItsWaitOnTheStatusBar) {
  Importer f;
  for (const bool close_box : {false, true}) {
    f.open_model(f.model_file("box.obj"));
    f.frame();
    EXPECT_EQ(f.app->status_progress_total, 200u);
    if (close_box) {
      test::click_close_control(f, "Import 3D model###model_import");
    } else {
      f.click("Cancel");
    }
    EXPECT_FALSE(f.state()) << close_box;
    EXPECT_EQ(f.app->status_progress_total, 0u) << "the wait does not outlive its window";
  }
}

}  // namespace
}  // namespace quarrend::app::model_import
