// The application's GPU previews on a surfaceless device: made at start, block thumbnails
// rendered by the frame loop, trimmed by the governor, and nothing read after a device loss.
#include "app/object_previews/object_previews.hpp"

#include <gtest/gtest.h>

#include <map>

#include "core/platform/app_dirs.hpp"
#include "core/platform/file.hpp"
#include "io/image/png.hpp"
#include "render/gpu/gpu_alloc.hpp"
#include "render/gpu/gpu_error.hpp"
#include "support/app_fixture.hpp"
#include "support/gpu_device.hpp"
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

// A texture store that keeps the pixels it is given.
class KeepingStore final : public render::UiTextureStore {
 public:
  ~KeepingStore() override { release_all(); }
  std::map<std::uintptr_t, std::vector<uint8_t>> pixels;

 private:
  uint32_t max_side() const override { return 16384; }
  Result<std::uintptr_t> upload(std::uintptr_t existing, uint32_t, uint32_t, std::span<const uint8_t> rgba,
                                render::TextureFilter) override {
    const std::uintptr_t id = existing != 0 ? existing : next_++;
    pixels[id].assign(rgba.begin(), rgba.end());
    return id;
  }
  void destroy(std::uintptr_t id) override { pixels.erase(id); }
  std::uintptr_t next_ = 1;
};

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
  for (const char* id : {"minecraft:stone", "minecraft:oak_log", "nomod:no_such_block"}) app.block_thumbs.push_back(id);
  g.f->frame();
  for (const char* id : {"minecraft:stone", "minecraft:oak_log"}) {
    ASSERT_EQ(app.block_thumb_textures.count(id), 1u) << id;
    const std::optional<render::UiTexture>& t = app.block_thumb_textures[id];
    ASSERT_TRUE(t.has_value()) << id;
    EXPECT_EQ(t->width, 64u);
    EXPECT_EQ(t->height, 64u);
    EXPECT_TRUE(app.ui_textures->find(std::string("block_thumb:") + id).has_value()) << id;
  }
  EXPECT_FALSE(app.block_thumb_textures.at("nomod:no_such_block").has_value());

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

}  // namespace
}  // namespace quarrend::app
