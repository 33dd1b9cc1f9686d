#include "app/views/layer_preview/layer_preview.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <functional>

#include "../../kit/block_widgets/widget_frame.hpp"
#include "app/kit/block_widgets/block_keys.hpp"
#include "app/views/layer_preview/recording_gpu.hpp"
#include "core/preview/scene_builders.hpp"
#include "io/block_sources/block_sources.hpp"

namespace quarrend::app::layer_preview {
namespace {

using test::RecordingGpu;

// A plain FNV-1a over listed bytes, independent of the code under test.
uint64_t fnv(std::initializer_list<std::vector<uint8_t>> parts) {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (const auto& part : parts) {
    for (uint8_t b : part) h = (h ^ b) * 0x100000001b3ULL;
  }
  return h;
}
std::vector<uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }
std::vector<uint8_t> le32(uint32_t v) {
  return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}
std::vector<uint8_t> f32(float v) { return le32(std::bit_cast<uint32_t>(v)); }
constexpr uint64_t P = 0x100000001b3ULL;

core::Material stone() { return core::Material::solid("Stone", {90, 90, 90}, "minecraft:stone"); }

TEST(LayerPreviewKey, MaterialKeyIsTheTwoChainsOverItsPreviewFields) {
  core::Material m = stone();
  m.distribution = core::Simplex{0.25f};
  m.smooth_blocks = {"minecraft:snow"};
  const uint64_t h1 = fnv({{1}, f32(0.25f), bytes("minecraft:stone"), {0}, f32(1.0f)});
  const uint64_t h2 = fnv({{0, 8}, bytes("layers"), bytes("minecraft:snow"), {0}});
  const uint64_t expected = (((h1 ^ fnv({{161}})) * P) ^ h2) * P;
  EXPECT_EQ(layer_preview_key({m}), expected);
}

TEST(LayerPreviewKey, OtherKindsChainTheirCacheKeys) {
  core::GroundCover c;
  c.blocks = {{"minecraft:grass", 2.0f, {}}};
  c.offset = -1;
  c.thickness = 2;
  c.placement = 1.5f;  // stored past the range: hashed as clamped
  const uint64_t ck = block_widgets::cover_cache_key(c.blocks, c.distribution, c.offset, c.thickness);
  EXPECT_EQ(layer_preview_key({c}), (((ck ^ fnv({{192}})) * P) ^ std::bit_cast<uint32_t>(1.0f)) * P);

  const core::ResourceLayer r = core::ResourceLayer::make("Ores", {1, 2, 3}, "minecraft:iron_ore");
  EXPECT_EQ(layer_preview_key({r}), (block_widgets::resource_cache_key(r.blocks) ^ fnv({{78}})) * P);
  const core::FeatureLayer f = core::FeatureLayer::make("Caves", {1, 2, 3}, 7);
  EXPECT_EQ(layer_preview_key({f}), (block_widgets::feature_cache_key(f) ^ fnv({{254}})) * P);

  EXPECT_EQ(layer_preview_key({core::BiomeDef{"Plains", "minecraft:plains", {}}}), 0u);
  EXPECT_EQ(layer_preview_key({core::ObjectLayer{}}), 0u);
}

TEST(LayerPreviewKey, OnlyScenePropertiesOfAMaterialChangeItsKey) {
  struct Case {
    const char* what;
    std::function<void(core::Material&)> edit;
    bool rebuilds;
  };
  const std::vector<Case> cases = {
      {"name", [](core::Material& m) { m.name = "Other"; }, false},
      {"colour", [](core::Material& m) { m.color = {1, 2, 3}; }, false},
      {"block properties", [](core::Material& m) { m.blocks[0].properties.push_back({.name = "axis", .value = "y"}); }, false},
      {"block", [](core::Material& m) { m.blocks[0].block = "minecraft:dirt"; }, true},
      {"added block", [](core::Material& m) { m.blocks.push_back({"minecraft:dirt", 1.0f, {}}); }, true},
      {"weight", [](core::Material& m) { m.blocks[0].weight = 2.0f; }, true},
      {"distribution", [](core::Material& m) { m.distribution = core::Layered{}; }, true},
      {"simplex scale", [](core::Material& m) { m.distribution = core::Simplex{0.5f}; }, true},
      {"smoothing", [](core::Material& m) { m.smooth = true; }, true},
      {"smoothing steps", [](core::Material& m) { m.smooth_steps = 4; }, true},
      {"smoothing property", [](core::Material& m) { m.smooth_prop = "level"; }, true},
      {"smoothing blocks", [](core::Material& m) { m.smooth_blocks = {"minecraft:snow"}; }, true},
  };
  core::Material base = stone();
  base.distribution = core::Simplex{0.25f};
  for (const Case& c : cases) {
    core::Material edited = base;
    c.edit(edited);
    EXPECT_EQ(layer_preview_key({edited}) != layer_preview_key({base}), c.rebuilds) << c.what;
  }
}

// ---- cache and camera ---------------------------------------------------------------------------

struct CacheFixture {
  LayerEditorPreview preview;
  std::shared_ptr<RecordingGpu> gpu = std::make_shared<RecordingGpu>();
  int builds = 0;
  core::Material material = stone();

  CacheFixture() { preview.gpu_preview = gpu; }
  SceneBuilder builder() {
    return [this] {
      ++builds;
      return core::preview::material_scene(material);
    };
  }
};

TEST(LayerPreviewCache, TheSceneIsBuiltOnlyWhenTheKeyChanges) {
  CacheFixture f;
  const ActiveLayer id = active::Material{0};
  prepare_layer_preview(f.preview, id, layer_preview_key({f.material}), f.builder());
  f.material.name = "Renamed";
  f.material.color = {200, 10, 10};
  prepare_layer_preview(f.preview, id, layer_preview_key({f.material}), f.builder());
  EXPECT_EQ(f.builds, 1);
  f.material.blocks[0].weight = 3.0f;
  prepare_layer_preview(f.preview, id, layer_preview_key({f.material}), f.builder());
  EXPECT_EQ(f.builds, 2);
  EXPECT_EQ(f.preview.scene_key, layer_preview_key({f.material}));
  // The device's layer limit, raised to 2 when lower.
  EXPECT_EQ(f.gpu->palette_builds, (std::vector<uint32_t>{2, 2}));
  const core::preview::PreviewScene scene = core::preview::material_scene(f.material);
  EXPECT_EQ(f.preview.palette_sig, scene.palette_hash);
  EXPECT_EQ(f.preview.radius, scene.extent);
  EXPECT_EQ(f.preview.instances.size(), scene.voxels.size());
}

TEST(LayerPreviewCache, ThePaletteIsRebuiltAndUploadedWhenTheBlockSourcesMove) {
  CacheFixture f;
  const ActiveLayer id = active::Material{0};
  const uint64_t key = layer_preview_key({f.material});
  prepare_layer_preview(f.preview, id, key, f.builder());
  prepare_layer_preview(f.preview, id, key, f.builder());
  EXPECT_EQ(f.gpu->palette_builds.size(), 1u);
  // An import moves the sources: the same key builds the palette again from them, once.
  io::block_sources::GENERATION.fetch_add(1);
  prepare_layer_preview(f.preview, id, key, f.builder());
  prepare_layer_preview(f.preview, id, key, f.builder());
  EXPECT_EQ(f.builds, 2);
  EXPECT_EQ(f.gpu->palette_builds.size(), 2u);
  EXPECT_EQ(f.preview.sources_generation, io::block_sources::GENERATION.load());
  EXPECT_EQ(f.preview.scene_key, key);
}

TEST(LayerPreviewCache, ANewIdentityReframesAtTheSameAngles) {
  CacheFixture f;
  prepare_layer_preview(f.preview, active::Material{0}, 1, f.builder());
  const float framed = f.preview.radius * 1.6f + 3.0f;
  EXPECT_FLOAT_EQ(f.preview.distance, framed);
  f.preview.yaw = 2.0f;
  f.preview.pitch = -0.3f;
  f.preview.distance = 7.0f;
  f.preview.pan = {1, 2, 3};
  // An edit (new key) keeps the whole camera.
  prepare_layer_preview(f.preview, active::Material{0}, 2, f.builder());
  EXPECT_EQ(f.preview.distance, 7.0f);
  EXPECT_EQ(f.preview.pan, (std::array<float, 3>{1, 2, 3}));
  // Another material re-frames: distance from its radius, pan zero, angles kept.
  prepare_layer_preview(f.preview, active::Material{1}, 2, f.builder());
  EXPECT_FLOAT_EQ(f.preview.distance, framed);
  EXPECT_EQ(f.preview.pan, (std::array<float, 3>{}));
  EXPECT_EQ(f.preview.yaw, 2.0f);
  EXPECT_EQ(f.preview.pitch, -0.3f);
  EXPECT_EQ(f.preview.camera_for, ActiveLayer(active::Material{1}));
}

TEST(LayerPreviewCamera, ZoomStopsAtItsLimits) {
  struct Case {
    float distance, z, size;
    bool scene;
    float expected;
  };
  const Case cases[] = {
      {10.0f, 1e6f, 40.0f, true, 0.05f},     // in: 0.05
      {10.0f, -1e6f, 40.0f, true, 2000.0f},  // out: 50 × radius
      {10.0f, 0.0f, 40.0f, true, 10.0f},     // no wheel: unchanged
      {10.0f, -1e6f, 0.0f, true, 0.05f},     // a scene of no size: both limits at 0.05
      {10.0f, 1e6f, 16.0f, false, 1.0f},     // orbit preview in: 1
      {10.0f, -1e6f, 16.0f, false, 128.0f},  // out: 8 × extent
  };
  for (const Case& c : cases) {
    const float d = c.scene ? zoom_scene(c.distance, c.z, c.size) : zoom_schematic(c.distance, c.z, c.size);
    EXPECT_FLOAT_EQ(d, c.expected) << c.distance << " " << c.z << " " << c.size;
  }
  EXPECT_FLOAT_EQ(zoom_scene(10.0f, 100.0f, 40.0f), 10.0f * std::exp(-0.15f));
}

TEST(LayerPreviewCamera, PitchStaysWithinItsLimitAndPanFollowsThePointer) {
  float yaw = 0.0f, pitch = 0.5f;
  orbit_by(yaw, pitch, 10.0f, 1e5f);
  EXPECT_FLOAT_EQ(yaw, 0.1f);
  EXPECT_FLOAT_EQ(pitch, 1.4f);
  orbit_by(yaw, pitch, 0.0f, -1e5f);
  EXPECT_FLOAT_EQ(pitch, -1.4f);
  // Looking along −x: dragging right moves the target to +z (the scene follows the pointer),
  // dragging down moves it up.
  std::array<float, 3> pan{};
  pan_by(0.0f, 0.0f, 100.0f, pan, 10.0f, 0.0f);
  EXPECT_NEAR(pan[0], 0.0f, 1e-5f);
  EXPECT_NEAR(pan[2], 1.6f, 1e-5f);
  pan = {};
  pan_by(0.0f, 0.0f, 100.0f, pan, 0.0f, 10.0f);
  EXPECT_NEAR(pan[1], 1.6f, 1e-5f);
}

// ---- drawn ------------------------------------------------------------------------------------

struct DrawFixture {
  block_widgets::test_frame::WidgetFrame frame;
  CacheFixture cache;
  ImGuiInput imgui_input;
  Keymap keymap;

  DrawFixture() {
    frame.body = [this] {
      InputFrame input = imgui_input.begin_frame();
      draw_layer_preview_3d(keymap, input, cache.preview, active::Material{0}, layer_preview_key({cache.material}),
                            cache.builder());
    };
  }
};

TEST(LayerPreviewDraw, AStillPreviewUploadsItsPaletteOnceAndRendersOncePerFrame) {
  DrawFixture f;
  for (int i = 0; i < 3; ++i) f.frame.frame();
  EXPECT_EQ(f.cache.builds, 1);
  EXPECT_EQ(f.cache.gpu->uploads.size(), 1u);
  ASSERT_EQ(f.cache.gpu->renders.size(), 3u);
  const RecordingGpu::Render& r = f.cache.gpu->renders.back();
  EXPECT_FLOAT_EQ(r.view.distance, f.cache.preview.radius * 1.6f + 3.0f);
  EXPECT_FLOAT_EQ(r.view.target[0], f.cache.preview.center[0]);
  EXPECT_EQ(r.instances, f.cache.preview.instances.size());
  // A new palette (another block) is uploaded once more.
  f.cache.material.blocks[0].block = "minecraft:dirt";
  f.frame.frame();
  f.frame.frame();
  EXPECT_EQ(f.cache.gpu->uploads.size(), 2u);
}

TEST(LayerPreviewDraw, WithoutARendererNothingIsDrawnButTheSceneIsKept) {
  DrawFixture f;
  f.cache.preview.gpu_preview.reset();
  f.frame.frame();
  EXPECT_EQ(f.cache.builds, 1);
  EXPECT_TRUE(f.cache.gpu->renders.empty());
  EXPECT_GT(f.cache.preview.distance, 0.0f);
}

TEST(LayerPreviewDraw, APrimaryDragOrbitsAndTheWheelZooms) {
  DrawFixture f;
  f.frame.frame();
  const ImVec2 at(300, 300);
  f.frame.gui.io().MousePos = at;
  f.frame.frame();
  const float yaw = f.cache.preview.yaw;
  f.frame.gui.io().MouseDown[0] = true;
  f.frame.frame();
  for (int i = 1; i <= 5; ++i) {
    f.frame.gui.io().MousePos = ImVec2(at.x + 10.0f * i, at.y);
    f.frame.frame();
  }
  f.frame.gui.io().MouseDown[0] = false;
  f.frame.frame();
  EXPECT_GT(f.cache.preview.yaw, yaw);
  EXPECT_EQ(f.cache.preview.pan, (std::array<float, 3>{}));
  const float distance = f.cache.preview.distance;
  f.frame.gui.io().MouseWheel = 1.0f;
  f.frame.frame();
  EXPECT_LT(f.cache.preview.distance, distance);
}

}  // namespace
}  // namespace quarrend::app::layer_preview
