#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "app/views/thumbnail.hpp"
#include "core/platform/app_dirs.hpp"
#include "core/project/generated_project.hpp"
#include "core/platform/file.hpp"
#include "io/image/decode.hpp"
#include "io/project_file/project_load.hpp"
#include "render/gpu/gpu_error.hpp"
#include "render/paint_callback.hpp"
#include "render/terrain/terrain_gpu.hpp"
#include "support/app_fixture.hpp"
#include "support/gpu_device.hpp"
#include "support/result_matchers.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::app {
namespace {

// ---- PNG encoding -------------------------------------------------------------------------------

// The IHDR fields of a PNG: width, height, bit depth, colour type.
struct Header {
  uint32_t width = 0, height = 0;
  uint8_t depth = 0, colour = 0;
};
Header header_of(const Bytes& png) {
  auto be32 = [&](size_t at) {
    return uint32_t{png[at]} << 24 | uint32_t{png[at + 1]} << 16 | uint32_t{png[at + 2]} << 8 | png[at + 3];
  };
  if (png.size() < 26) return {};
  return {be32(16), be32(20), png[24], png[25]};
}

TEST(Thumbnail, EncodeChecksTheBufferAgainstTheSize) {
  struct Case {
    uint32_t width, height;
    size_t bytes;
    bool ok;
  };
  const Case cases[] = {
      {512, 512, size_t{512} * 511 * 4, false},    // one row short
      {512, 512, size_t{512} * 512 * 4, true},     // exact
      {512, 512, size_t{512} * 512 * 4 + 7, true},  // surplus (and a partial pixel) ignored
      {0xFFFFFFFFu, 0xFFFFFFFFu, 16, false},       // the product overflows nothing but is far too big
      {3, 2, 3 * 2 * 4 - 1, false},                // a partial last pixel is no pixel
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " from " + std::to_string(c.bytes));
    const Bytes rgba(c.bytes, 0x80);
    Result<Bytes> png = thumbnail::encode_png(rgba, c.width, c.height);
    ASSERT_EQ(png.has_value(), c.ok);
    if (!c.ok) {
      EXPECT_EQ(png.error().message(), "unexpected offscreen buffer size");
      continue;
    }
    const Header h = header_of(*png);
    EXPECT_EQ(h.width, c.width);
    EXPECT_EQ(h.height, c.height);
    EXPECT_EQ(h.depth, 8);
    EXPECT_EQ(h.colour, 2) << "RGB without alpha";
  }
}

TEST(Thumbnail, EncodeKeepsTheColourAndDropsTheAlpha) {
  const Bytes rgba = {10, 20, 30, 0, 200, 100, 50, 255};
  Result<Bytes> png = thumbnail::encode_png(rgba, 2, 1);
  ASSERT_TRUE(png.has_value());
  Result<core::image::Rgba8Image> back = io::image::decode_rgba8(*png);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->pixels, (std::vector<uint8_t>{10, 20, 30, 255, 200, 100, 50, 255}));
}

TEST(Thumbnail, TheSaveCameraFramesTheMapAtItsWaterLevel) {
  auto p = core::TerrainProject::new_flat(300, 100);
  ASSERT_TRUE(p.has_value());
  p->water_level = 40;
  const render::Camera3D c = thumbnail::camera(*p);
  EXPECT_FLOAT_EQ(c.yaw, std::numbers::pi_v<float> / 4);
  EXPECT_FLOAT_EQ(c.pitch, 0.6f);
  EXPECT_FLOAT_EQ(c.distance, 420.0f);
  EXPECT_EQ(c.target, (render::Vec3{150.0f, 40.0f, 50.0f}));
}

// ---- rendering ----------------------------------------------------------------------------------

std::shared_ptr<core::TerrainProject> flat(uint64_t w, uint64_t d, float level) {
  auto made = core::TerrainProject::new_flat(w, d);
  EXPECT_TRUE(made);
  auto p = std::make_shared<core::TerrainProject>(std::move(made).value());
  for (uint64_t i = 0; i < w * d; ++i) p->set_height_at(i, level);
  return p;
}

size_t distinct_colours(const core::image::Rgba8Image& image) {
  std::set<uint32_t> seen;
  for (size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
    seen.insert(uint32_t{image.pixels[i]} << 16 | uint32_t{image.pixels[i + 1]} << 8 | image.pixels[i + 2]);
  }
  return seen.size();
}

std::vector<std::string> log_lines() {
  std::vector<std::string> lines;
  std::string text = test::read_file(*core::app_dirs::app_data_dir() / "app.log");
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}
bool logged(std::string_view tail) {
  for (const std::string& line : log_lines()) {
    if (line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0) return true;
  }
  return false;
}

// The application on a surfaceless device, as the window would make it.
struct GpuApp {
  GpuApp() : device(test::open_test_device()) {
    render::gpu_error::reset_for_tests();
    if (device) f.emplace(std::vector<std::string>{"quarrend"}, render::render_state_of(*device));
    if (f) f->app->splash.show = false;
  }
  ~GpuApp() {
    f.reset();
    render::gpu_error::reset_for_tests();
  }
  bool settle() {
    return f->frames_until([&] { return !f->app->jobs.save && !f->app->jobs.load && !f->app->jobs.world; });
  }
  Result<render::gpu::Device> device;
  std::optional<test::AppFixture> f;
};

TEST(Render3dPng, TheDefaultProjectsThumbnailIsARealPicture) {
  GpuApp g;
  ASSERT_THAT(g.device, test::IsOk());
  QuarrendApp& app = *g.f->app;
  Result<Bytes> png = app.render_3d_png(thumbnail::camera(*app.project), 512, 512, false);
  ASSERT_THAT(png, test::IsOk());
  const Header h = header_of(*png);
  EXPECT_EQ(h.width, 512u);
  EXPECT_EQ(h.height, 512u);
  EXPECT_EQ(h.depth, 8);
  EXPECT_EQ(h.colour, 2);
  // Kept beside the test binary for a person to look at.
  (void)core::write_file_atomic(test::kept_output_dir() / "default_thumbnail.png", *png);
  Result<core::image::Rgba8Image> image = io::image::decode_rgba8(*png);
  ASSERT_THAT(image, test::IsOk());
  EXPECT_GT(distinct_colours(*image), 16u) << "terrain, not one flat colour";
  // The centre of the picture looks at the middle of the map: terrain was drawn there.
  const uint8_t* centre = image->pixels.data() + (256 * 512 + 256) * 4;
  EXPECT_GT(int{centre[0]} + centre[1] + centre[2], 0);
  const auto& views = app.renderer.shared->shared.views;
  EXPECT_EQ(views.count(render::kViewSnapshot), 0u) << "the snapshot view leaves no frame behind";
}

TEST(Render3dPng, OneCellProjectRendersWithCovers) {
  GpuApp g;
  ASSERT_THAT(g.device, test::IsOk());
  QuarrendApp& app = *g.f->app;
  app.adopt_new_project(flat(1, 1, 70.0f));
  const render::Camera3D camera = thumbnail::camera(*app.project);
  EXPECT_FLOAT_EQ(camera.distance, 1.4f);
  for (bool cover : {false, true}) {
    Result<Bytes> png = app.render_3d_png(camera, 64, 48, cover);
    ASSERT_THAT(png, test::IsOk());
    EXPECT_EQ(header_of(*png).width, 64u);
    EXPECT_EQ(header_of(*png).height, 48u);
  }
}

TEST(Render3dPng, RefusesWhatItCannotDraw) {
  {
    test::AppFixture f;  // no render state
    Result<Bytes> png = f.app->render_3d_png(thumbnail::camera(*f.app->project), 32, 32, false);
    ASSERT_FALSE(png.has_value());
    EXPECT_EQ(png.error().to_string(), "no GPU render state");
  }
  GpuApp g;
  ASSERT_THAT(g.device, test::IsOk());
  QuarrendApp& app = *g.f->app;
  const render::Camera3D camera = thumbnail::camera(*app.project);
  app.callback_resources.erase<render::terrain3d::TerrainGpu>();
  Result<Bytes> no_gpu = app.render_3d_png(camera, 32, 32, false);
  ASSERT_FALSE(no_gpu.has_value());
  EXPECT_EQ(no_gpu.error().to_string(), "terrain GPU resources are unavailable");
  auto none = core::TerrainProject::new_flat(0, 0);
  ASSERT_TRUE(none.has_value());
  app.project = std::make_shared<core::TerrainProject>(std::move(none).value());
  Result<Bytes> empty = app.render_3d_png(camera, 32, 32, false);
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().to_string(), "empty project");
}

// While the live preview holds a project with the graph's sinks applied, the pictures show it, as
// the views do; without it they show the project again.
TEST(Render3dPng, ThePreviewProjectIsDrawnWhileItExists) {
  GpuApp g;
  ASSERT_THAT(g.device, test::IsOk());
  QuarrendApp& app = *g.f->app;
  app.adopt_new_project(flat(32, 32, 70.0f));
  const render::Camera3D camera = thumbnail::camera(*app.project);
  Result<Bytes> plain = app.render_3d_png(camera, 64, 64, false);
  ASSERT_THAT(plain, test::IsOk());
  app.preview_project = flat(32, 32, 110.0f);
  app.renderer.mark_all_dirty();  // as the preview step does when the preview project comes
  Result<Bytes> previewed = app.render_3d_png(camera, 64, 64, false);
  ASSERT_THAT(previewed, test::IsOk());
  EXPECT_NE(*previewed, *plain);
  app.preview_project = flat(0, 0, 0.0f);
  Result<Bytes> empty = app.render_3d_png(camera, 64, 64, false);
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().to_string(), "empty project");
  app.preview_project.reset();
  app.renderer.mark_all_dirty();
  Result<Bytes> again = app.render_3d_png(camera, 64, 64, false);
  ASSERT_THAT(again, test::IsOk());
  EXPECT_EQ(*again, *plain);
}

// The saved file's thumbnail is a 512² picture of terrain, not one flat colour.
void expect_real_thumbnail(const std::filesystem::path& file) {
  Result<io::ProjectPreview> read = io::read_project_preview(file);
  ASSERT_THAT(read, test::IsOk());
  ASSERT_TRUE(read->preview.has_value());
  Result<core::image::Rgba8Image> image = io::image::decode_rgba8(*read->preview);
  ASSERT_THAT(image, test::IsOk());
  EXPECT_EQ(image->width, 512u);
  EXPECT_EQ(image->height, 512u);
  EXPECT_GT(distinct_colours(*image), 16u);
}

TEST(Render3dPng, ASaveStoresTheThumbnailThatThePreviewReaderReturns) {
  GpuApp g;
  ASSERT_THAT(g.device, test::IsOk());
  test::TempDir dir;
  g.f->app->save_to_path(dir.path() / "thumb.quarrend");
  ASSERT_TRUE(g.settle());
  expect_real_thumbnail(dir.path() / "thumb.quarrend");
}

void check_pieces_picture(QuarrendApp& app, bool views_between, const std::function<void()>& after_share = {});

// The save draws its picture a share per frame; done piece by piece it is the picture the one-call
// render draws, and the PNG is made only when the save's worker asks for it. The window's frames
// go on meanwhile: a view prepared and handed to the GPU side between two shares must not take
// the pieces' view away (the picture would keep only its first pieces). The shares read the water
// under the picture a little at a time, and draw nothing before all of it is read: the patches
// over water not read yet would draw their water pass, another picture along the map's border.
TEST(Render3dPng, TheSavesPictureDrawnOverFramesIsTheOneCallPicture) {
  struct Case {
    const char* name;
    bool views_between;
    // A rolling map whose coast meets the border where the water pass of dry patches shows: drawn
    // once, then its water to read again (as after an edit of it), the shares read it in several.
    bool coast_at_border;
  };
  const Case cases[] = {
      {"nothing between the shares", false, false},
      {"the map view painted between the shares", true, false},
      {"a coast at the border, its water to read again", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GpuApp g;
    ASSERT_THAT(g.device, test::IsOk());
    QuarrendApp& app = *g.f->app;
    if (c.coast_at_border) {
      Result<core::NewProject> made = core::new_sinusoidal_with_offsets(
          1024, 1024, -64, 320, std::nullopt, core::terrain_offsets_from_time(std::chrono::nanoseconds(1)), nullptr);
      ASSERT_THAT(made, test::IsOk());
      app.adopt_new_project(std::make_shared<core::TerrainProject>(std::move(made->project)));
      ASSERT_THAT(app.render_3d_png(thumbnail::camera(*app.project), 512, 512, false), test::IsOk());
      app.renderer.water_blocks.invalidate_all();
    }
    check_pieces_picture(app, c.views_between);
  }
}

void check_pieces_picture(QuarrendApp& app, bool views_between, const std::function<void()>& after_share) {
  ThumbnailSteps steps = app.save_thumbnail();
  ASSERT_TRUE(steps);
  auto* gpu = app.callback_resources.find<render::terrain3d::TerrainGpu>();
  ASSERT_NE(gpu, nullptr);
  std::optional<ThumbnailDone> done;
  int shares = 0;
  while (!(done = steps(false))) {
    ++shares;
    if (after_share) after_share();
    if (!views_between) continue;
    // As a frame does: last frame's views dropped, the map view prepared and its frame handed over.
    app.renderer.begin_frame();
    render::MapFrameRequest map;
    map.view_proj = render::math::identity();
    app.renderer.prepare_map(*app.project, map);
    app.renderer.pump_gpu(*gpu, app.render_state->device, app.render_state->queue, render::kViewMap);
  }
  EXPECT_GE(shares, 1) << "the first share prepares the view, the next ones draw";
  ASSERT_TRUE(done->encode);
  const std::optional<Bytes> drawn = done->encode();
  ASSERT_TRUE(drawn.has_value());
  const auto& views = app.renderer.shared->shared.views;
  EXPECT_EQ(views.count(render::kViewSnapshot), 0u) << "the snapshot view leaves no frame behind";
  Result<Bytes> whole = app.render_3d_png(thumbnail::camera(*app.project), 512, 512, false);
  ASSERT_THAT(whole, test::IsOk());
  Result<core::image::Rgba8Image> a = io::image::decode_rgba8(*drawn);
  Result<core::image::Rgba8Image> b = io::image::decode_rgba8(*whole);
  ASSERT_THAT(a, test::IsOk());
  ASSERT_THAT(b, test::IsOk());
  EXPECT_GT(distinct_colours(*a), 16u);
  EXPECT_TRUE(a->pixels == b->pixels) << "the pieces drew another picture";
}

// After an edit of the whole map every page the picture sees waits for its uploads. A share builds
// the pages one prepare pass takes, what is left of the frame's page budget or its fewest pages,
// and leaves the rest to the next frames: building them all in the frame after Save held the
// window for seconds on a big paged map. The picture it ends with is still the one-call picture.
TEST(Render3dPng, TheSavesPictureBuildsTheEditedPagesOverTheFrames) {
  GpuApp g;
  ASSERT_THAT(g.device, test::IsOk());
  QuarrendApp& app = *g.f->app;
  app.adopt_new_project(flat(4096, 2048, 70.0f));  // 4 × 2 pages, all of them owed
  app.renderer.drain_budget = std::chrono::nanoseconds{0};  // each drain takes its fewest pages
  const size_t owed = app.renderer.dirty_pages.size();
  ASSERT_EQ(owed, 8u);
  std::vector<size_t> left;
  check_pieces_picture(app, false, [&] { left.push_back(app.renderer.dirty_pages.size()); });
  ASSERT_FALSE(left.empty());
  EXPECT_GE(left.front(), owed - 2) << "the first share built more pages than one pass takes";
  for (size_t k = 1; k < left.size(); ++k) EXPECT_GE(left[k] + 2, left[k - 1]) << "share " << k;
  EXPECT_EQ(left.back(), 0u) << "the picture was drawn before its pages were built";
}

// The agents' 3D picture draws the snapshot view too: a save's picture still being drawn is
// finished first, and the file gets it whole.
TEST(Render3dPng, AnAgentPictureFinishesTheSavesPictureFirst) {
  GpuApp g;
  ASSERT_THAT(g.device, test::IsOk());
  QuarrendApp& app = *g.f->app;
  test::TempDir dir;
  app.save_to_path(dir.path() / "agent.quarrend");
  ASSERT_TRUE(app.jobs.save.has_value());
  ASSERT_TRUE(app.jobs.save->waiting.has_value()) << "the picture is drawn over the next frames";
  Result<Bytes> agent = app.render_3d_png(thumbnail::camera(*app.project), 64, 48, true);
  ASSERT_THAT(agent, test::IsOk());
  EXPECT_EQ(header_of(*agent).width, 64u);
  ASSERT_TRUE(app.jobs.save.has_value());
  EXPECT_FALSE(app.jobs.save->waiting.has_value()) << "the save's worker runs";
  ASSERT_TRUE(g.settle());
  expect_real_thumbnail(dir.path() / "agent.quarrend");
}

// Between Save and the worker the project cannot change (the request holds it), but the live
// preview can be replaced: its picture would show neither, so the file goes without one.
TEST(Render3dPng, APreviewReplacedWhileThePictureIsDrawnSavesWithoutIt) {
  GpuApp g;
  ASSERT_THAT(g.device, test::IsOk());
  QuarrendApp& app = *g.f->app;
  test::TempDir dir;
  app.save_to_path(dir.path() / "replaced.quarrend");
  ASSERT_TRUE(app.jobs.save.has_value() && app.jobs.save->waiting.has_value());
  EXPECT_EQ(app.project_mut(), nullptr) << "no edit reaches the project being saved";
  app.preview_project = flat(32, 32, 110.0f);
  ASSERT_TRUE(g.settle());
  EXPECT_TRUE(logged("[thumbnail] project thumbnail skipped: the project drawn was replaced"));
  Result<io::ProjectPreview> read = io::read_project_preview(dir.path() / "replaced.quarrend");
  ASSERT_THAT(read, test::IsOk());
  EXPECT_FALSE(read->preview.has_value());
  EXPECT_FALSE(app.message.has_value()) << "the save itself succeeded";
}

TEST(Render3dPng, ASaveWithoutAThumbnailLogsWhyAndStillSaves) {
  {
    test::AppFixture f;  // no render state
    f.app->splash.show = false;
    test::TempDir dir;
    f.app->save_to_path(dir.path() / "plain.quarrend");
    ASSERT_TRUE(f.frames_until([&] { return !f.app->jobs.save; }));
    EXPECT_TRUE(logged("[thumbnail] project thumbnail skipped: no GPU render state"));
    Result<io::ProjectPreview> read = io::read_project_preview(dir.path() / "plain.quarrend");
    ASSERT_THAT(read, test::IsOk());
    EXPECT_FALSE(read->preview.has_value());
  }
  GpuApp g;
  ASSERT_THAT(g.device, test::IsOk());
  render::gpu_error::LOST.store(true);  // as the device-lost callback leaves it
  test::TempDir dir;
  g.f->app->save_to_path(dir.path() / "lost.quarrend");
  ASSERT_TRUE(g.settle());
  EXPECT_TRUE(logged("[thumbnail] project thumbnail skipped: the GPU device is lost"));
  Result<io::ProjectPreview> read = io::read_project_preview(dir.path() / "lost.quarrend");
  ASSERT_THAT(read, test::IsOk());
  EXPECT_FALSE(read->preview.has_value());
}

}  // namespace
}  // namespace quarrend::app
