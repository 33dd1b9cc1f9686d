// The application's GPU previews on a surfaceless device: made at start, block thumbnails
// rendered by the frame loop, trimmed by the governor, nothing read after a device loss, and the
// billboard views the snapshot renderer draws of a schematic placed on the project.
#include "app/views/object_previews/object_previews.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

#include "core/platform/app_dirs.hpp"
#include "core/platform/file.hpp"
#include "app/panels/layers_panel/tab/tile_grid.hpp"
#include "app/views/thumbnail.hpp"
#include "io/image/png.hpp"
#include "render/billboard_snapshot.hpp"
#include "render/gpu/gpu_alloc.hpp"
#include "render/gpu/gpu_error.hpp"
#include "render/terrain/terrain_gpu.hpp"
#include "support/app_fixture.hpp"
#include "support/gpu_device.hpp"
#include "support/keeping_store.hpp"
#include "support/placed_schematic.hpp"
#include "support/result_matchers.hpp"

namespace quarrend::app {
namespace {

// The application on a surfaceless device, as the window would make it.
struct GpuApp {
  GpuApp() : device(test::open_test_device()) {
    render::gpu_error::reset_for_tests();
    render::gpu_alloc::REFUSED.store(false);
    if (device) f.emplace(std::vector<std::string>{"quarrend"}, render::render_state_of(*device));
    if (f) f->app->splash.show = false;
  }
  ~GpuApp() {
    f.reset();
    render::gpu_error::reset_for_tests();
    render::gpu_alloc::REFUSED.store(false);
  }
  Result<render::gpu::Device> device;
  std::optional<test::AppFixture> f;
};

using test::KeepingStore;

TEST(ObjectPreviews, TheAppMakesThemWithARenderStateAndNoneWithout) {
  GpuApp g;
  ASSERT_THAT(g.device, test::IsOk());
  QuarrendApp& app = *g.f->app;
  for (const auto& p : app.previews.objects) EXPECT_NE(p, nullptr);
  EXPECT_TRUE(app.previews.snapshot.has_value());
  EXPECT_TRUE(app.previews.mesh.has_value());
  EXPECT_EQ(app.schematic_preview, app.previews.objects[0]);
  for (const auto* slot : {&app.layer_previews.material, &app.layer_previews.cover, &app.layer_previews.resource,
                           &app.layer_previews.feature, &app.layer_previews.library}) {
    ASSERT_TRUE(slot->has_value());
    EXPECT_NE((*slot)->gpu_preview, nullptr);
    EXPECT_FLOAT_EQ((*slot)->yaw, 0.7853982f);
    EXPECT_FLOAT_EQ((*slot)->pitch, 0.5f);
  }
  test::AppFixture headless;
  EXPECT_EQ(headless.app->previews.objects[0], nullptr);
  EXPECT_FALSE(headless.app->previews.snapshot.has_value());
  EXPECT_FALSE(headless.app->layer_previews.material.has_value());
}

TEST(ObjectPreviews, FrameStepThirteenStoresSixtyFourSquareBlockThumbnails) {
  GpuApp g;
  ASSERT_THAT(g.device, test::IsOk());
  QuarrendApp& app = *g.f->app;
  for (const char* id : {"minecraft:stone", "minecraft:oak_log", "nomod:no_such_block"}) app.block_thumbs.queue.push_back(id);
  g.f->frame();
  for (const char* id : {"minecraft:stone", "minecraft:oak_log"}) {
    ASSERT_EQ(app.block_thumbs.cache.count(id), 1u) << id;
    const std::optional<render::UiTexture>& t = app.block_thumbs.cache[id];
    ASSERT_TRUE(t.has_value()) << id;
    EXPECT_EQ(t->width, 64u);
    EXPECT_EQ(t->height, 64u);
    EXPECT_TRUE(app.ui_textures->find(std::string("block_thumb:") + id).has_value()) << id;
  }
  EXPECT_FALSE(app.block_thumbs.cache.at("nomod:no_such_block").has_value());

  // The pixels themselves: a picture, with its centre drawn and its corners clear.
  KeepingStore store;
  for (const char* id : {"minecraft:stone", "minecraft:oak_log"}) {
    const std::optional<render::UiTexture> t =
        object_previews::block_thumbnail(app.previews, *app.render_state, &store, id);
    ASSERT_TRUE(t.has_value()) << id;
    const std::vector<uint8_t>& px = store.pixels.at(t->id);
    ASSERT_EQ(px.size(), 64u * 64u * 4u);
    EXPECT_GT(px[(32 * 64 + 32) * 4 + 3], 200) << id;
    EXPECT_EQ(px[3], 0) << id;
    core::image::Rgba8Image image{64, 64, px};
    if (Result<Bytes> png = io::image::encode_png_rgba8(image)) {
      (void)core::write_file_atomic(test::kept_output_dir() / (std::string("block_thumb_") + (id + 10) + ".png"), *png);
    }
  }
}

// Lanczos-3 shrinking written out directly, in two dimensions and doubles: each target pixel
// weighs every source pixel under its stretched kernel (edges repeated), colour weighted by alpha,
// so it shares no code and no rounding with the separable resize the thumbnails use.
core::image::Rgba8Image lanczos3_reference(const core::image::Rgba8Image& src, uint32_t side) {
  const auto kernel = [](double x) {
    x = std::fabs(x);
    if (x < 1e-12) return 1.0;
    if (x >= 3.0) return 0.0;
    const double px = std::numbers::pi * x;
    return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
  };
  // One axis's source positions and weights for target position i, normalised to sum 1.
  const auto taps = [&](uint32_t src_len, uint32_t i) {
    const double scale = static_cast<double>(src_len) / side, stretch = std::max(scale, 1.0);
    const double centre = (i + 0.5) * scale;
    std::vector<std::pair<int64_t, double>> out;
    double sum = 0;
    for (auto j = static_cast<int64_t>(std::floor(centre - 3 * stretch)); j <= std::ceil(centre + 3 * stretch); ++j) {
      const double w = kernel((j + 0.5 - centre) / stretch);
      out.emplace_back(std::clamp<int64_t>(j, 0, int64_t{src_len} - 1), w);
      sum += w;
    }
    for (auto& [j, w] : out) w /= sum;
    return out;
  };
  core::image::Rgba8Image out{side, side, std::vector<uint8_t>(size_t{side} * side * 4, 0)};
  for (uint32_t y = 0; y < side; ++y) {
    const auto ty = taps(src.height, y);
    for (uint32_t x = 0; x < side; ++x) {
      const auto tx = taps(src.width, x);
      double c[4] = {0, 0, 0, 0};
      for (const auto& [sy, wy] : ty) {
        for (const auto& [sx, wx] : tx) {
          const uint8_t* p = &src.pixels[(static_cast<size_t>(sy) * src.width + static_cast<size_t>(sx)) * 4];
          const double wa = wx * wy * p[3];
          for (int k = 0; k < 3; ++k) c[k] += wa * p[k];
          c[3] += wa;
        }
      }
      const auto byte = [](double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 255.0))); };
      uint8_t* o = &out.pixels[(size_t{y} * side + x) * 4];
      if (byte(c[3]) == 0) continue;
      for (int k = 0; k < 3; ++k) o[k] = byte(c[k] / std::min(c[3], 255.0));
      o[3] = byte(c[3]);
    }
  }
  return out;
}

TEST(ObjectPreviews, ABlockThumbnailIsItsSnapshotShrunkByLanczosThree) {
  GpuApp g;
  ASSERT_THAT(g.device, test::IsOk());
  QuarrendApp& app = *g.f->app;
  for (const char* id : {"minecraft:stone", "minecraft:oak_log"}) {
    SCOPED_TRACE(id);
    const std::optional<render::BillboardSnapshotJob> job = render::billboard::block_snapshot_job(id);
    ASSERT_TRUE(job.has_value());
    render::gpu::Queue queue = app.render_state->queue;
    Result<render::Thumbnail> shot = app.previews.snapshot->render_thumbnail(app.render_state->device, queue, *job);
    ASSERT_THAT(shot, test::IsOk());
    ASSERT_GT(shot->width, 64u) << "a snapshot larger than the thumbnail, so the resize shrinks";
    const core::image::Rgba8Image reference =
        lanczos3_reference({shot->width, shot->height, std::move(shot->rgba)}, object_previews::kBlockThumbSide);

    KeepingStore store;
    const std::optional<render::UiTexture> t = object_previews::block_thumbnail(app.previews, *app.render_state, &store, id);
    ASSERT_TRUE(t.has_value());
    const std::vector<uint8_t>& px = store.pixels.at(t->id);
    ASSERT_EQ(px.size(), reference.pixels.size());
    int worst = 0;
    size_t worst_at = 0, opaque = 0;
    for (size_t i = 0; i < px.size(); ++i) {
      const int d = std::abs(int{px[i]} - int{reference.pixels[i]});
      if (d > worst) worst = d, worst_at = i;
      opaque += i % 4 == 3 && px[i] == 255;
    }
    EXPECT_LE(worst, 2) << "channel " << worst_at % 4 << " of pixel " << worst_at / 4 << ": "
                        << int{px[worst_at]} << " against " << int{reference.pixels[worst_at]};
    EXPECT_GT(opaque, 500u) << "a picture, not an empty square";
  }
}

// The object-layer tiles of the Layers tab and the layers library picture their schematic through
// the snapshot renderer's thumbnail camera: the very pixels of its own thumbnail.
TEST(ObjectPreviews, AnObjectLayerTileIsTheSnapshotRenderersThumbnailOfItsSchematic) {
  GpuApp g;
  ASSERT_THAT(g.device, test::IsOk());
  QuarrendApp& app = *g.f->app;
  const std::shared_ptr<const core::Schematic> schematic = test::red_under_blue();
  const std::optional<render::Thumbnail> tile = layers_panel::render_schematic_thumbnail(*app.render_state, *schematic);
  ASSERT_TRUE(tile.has_value());
  render::gpu::Queue queue = app.render_state->queue;
  Result<render::Thumbnail> reference = app.previews.snapshot->render_thumbnail(
      app.render_state->device, queue, render::billboard::snapshot_job(*schematic));
  ASSERT_THAT(reference, test::IsOk());
  EXPECT_EQ(tile->width, reference->width);
  EXPECT_EQ(tile->height, reference->height);
  EXPECT_TRUE(tile->rgba == reference->rgba) << "the tile is drawn from another camera or light";
  EXPECT_TRUE(std::any_of(tile->rgba.begin(), tile->rgba.end(), [](uint8_t v) { return v != 0; })) << "a picture";
}

TEST(ObjectPreviews, AfterADeviceLossThumbnailsAreStoredEmpty) {
  GpuApp g;
  ASSERT_THAT(g.device, test::IsOk());
  QuarrendApp& app = *g.f->app;
  app.render_state->device.destroy();
  const std::optional<render::UiTexture> t =
      object_previews::block_thumbnail(app.previews, *app.render_state, app.ui_textures, "minecraft:stone");
  EXPECT_FALSE(t.has_value());
}

TEST(ObjectPreviews, AGovernorLevelRiseTrimsTheStandAlonePreviews) {
  GpuApp g;
  ASSERT_THAT(g.device, test::IsOk());
  QuarrendApp& app = *g.f->app;
  for (const auto& p : app.previews.objects) {
    EXPECT_EQ(p->preview().instance_capacity(), render::ObjectPreview::kStartInstances);
  }
  render::gpu_alloc::REFUSED.store(true);
  g.f->frame();
  EXPECT_GT(app.governor.level, 0);
  for (const auto& p : app.previews.objects) EXPECT_EQ(p->preview().instance_capacity(), 1u);
}

// Pixels of one billboard view by what they show: red wool, blue wool, anything else drawn, and
// nothing. Wool keeps its hue under any of the snapshot's light.
struct ViewColours {
  size_t red = 0, blue = 0, other = 0, clear = 0;
};
ViewColours classify(const std::vector<uint8_t>& rgba) {
  ViewColours c;
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    const int r = rgba[i], g = rgba[i + 1], b = rgba[i + 2], a = rgba[i + 3];
    if (a == 0) {
      ++c.clear;
    } else if (r > 2 * g && r > 2 * b) {
      ++c.red;
    } else if (b > r + 40 && b > g + 40) {
      ++c.blue;
    } else {
      ++c.other;
    }
  }
  return c;
}

TEST(ObjectPreviews, BillboardsOfAPlacedSchematicShowItsColoursFromAllFortyViews) {
  GpuApp g;
  ASSERT_THAT(g.device, test::IsOk());
  QuarrendApp& app = *g.f->app;
  Result<core::TerrainProject> copy = app.project->clone();
  ASSERT_THAT(copy, test::IsOk());
  auto project = std::make_shared<core::TerrainProject>(std::move(copy).value());
  test::place_objects(*project, test::red_under_blue(), static_cast<uint32_t>(project->width / 2),
                      static_cast<uint32_t>(project->depth / 2));
  app.adopt_new_project(project);
  // The picture with billboards on builds the atlas and draws its views on the window's device.
  ASSERT_THAT(app.render_3d_png(thumbnail::camera(*app.project), 128, 128, true), test::IsOk());
  ASSERT_EQ(app.renderer.kinds.size(), 1u);
  const auto* gpu = app.callback_resources.find<render::terrain3d::TerrainGpu>();
  ASSERT_NE(gpu, nullptr);
  const render::terrain3d::ThumbnailArrays& arrays = gpu->billboard_thumbs;
  ASSERT_GE(arrays.stored, render::BILLBOARD_VIEWS);
  core::image::Rgba8Image sheet{1280, 512, std::vector<uint8_t>(size_t{1280} * 512 * 4, 0)};
  for (uint32_t k = 0; k < render::BILLBOARD_VIEWS; ++k) {
    const std::vector<uint8_t> view =
        test::read_texture(*g.device, arrays.textures[k / arrays.per_array], 0, {0, 0, k % arrays.per_array}, {128, 128, 1});
    ASSERT_EQ(view.size(), size_t{128} * 128 * 4);
    const ViewColours c = classify(view);
    SCOPED_TRACE("view " + std::to_string(k) + " (ring " + std::to_string(k / 10) + ")");
    // Both colours seen, and little else: a blank, black or wrongly tinted view fails.
    EXPECT_GT(c.red, 200u);
    EXPECT_GT(c.blue, 200u);
    EXPECT_LT(c.other * 20, c.red + c.blue) << c.other << " pixels of another colour";
    EXPECT_GT(c.clear, 0u) << "the object is framed inside its view";
    for (uint32_t row = 0; row < 128; ++row) {
      std::copy_n(view.begin() + static_cast<ptrdiff_t>(row) * 512, 512,
                  sheet.pixels.begin() + ((size_t{k / 10} * 128 + row) * 1280 + (k % 10) * 128) * 4);
    }
  }
  // The forty views as one sheet, a ring per row, for a person to look at.
  if (Result<Bytes> png = io::image::encode_png_rgba8(sheet)) {
    (void)core::write_file_atomic(test::kept_output_dir() / "billboard_views_red_under_blue.png", *png);
  }
}

}  // namespace
}  // namespace quarrend::app
