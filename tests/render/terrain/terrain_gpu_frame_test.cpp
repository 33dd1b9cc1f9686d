#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/image/image.hpp"
#include "io/image/png.hpp"
#include "render/gpu/gpu_state_fixture.hpp"
#include "render/terrain/terrain_gpu.hpp"
#include "support/gpu_device.hpp"
#include "support/result_matchers.hpp"

namespace quarrend::render {
namespace {

using gpu::TextureFormat;
using terrain3d::TerrainGpu;

// World to clip showing the whole w × d map, z = 0 at the top of the image.
math::Mat4 whole_map(float w, float d) {
  return {2 / w, 0, 0, 0, 0, 0, 0, 0, 0, -2 / d, 0, 0, -1, 1, 0.5f, 1};
}

// A 64 × 32 map: material 0 in the upper half (z < 16), material 1 in the lower half, and one
// cell of material 2 at (60, 2), near the top right corner.
core::TerrainProject small_map() {
  core::TerrainProject p = core::TerrainProject::new_flat(64, 32).value();
  for (uint64_t i = 0; i < p.cells(); ++i) p.set_surface_at(i, i / 64 < 16 ? 0 : 1);
  p.set_surface_at(60 + 2 * 64, 2);
  return p;
}

std::array<uint8_t, 4> pixel(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t x, uint32_t y) {
  const size_t i = (size_t{y} * width + x) * 4;
  return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

// Resets around each test what the degrade path changes process-wide.
class TerrainGpuFrame : public GpuErrorTest {
 protected:
  TerrainGpuFrame() {
    terrain3d::set_slot_cap(terrain3d::kUnlimitedSlots);
    terrain3d::set_coarse_drop(0);
    terrain3d::RESET_PENDING = false;
  }
  ~TerrainGpuFrame() override {
    terrain3d::set_slot_cap(terrain3d::kUnlimitedSlots);
    terrain3d::set_coarse_drop(0);
    terrain3d::RESET_PENDING = false;
  }

  // A device whose allocation budget leaves `room` bytes beyond TerrainGpu's own objects.
  static Result<gpu::Device> device_with_room(uint64_t room) {
    auto probe = test::open_test_device();
    if (!probe) return probe;
    const TerrainGpu t = TerrainGpu::make(*probe, TextureFormat::Rgba8Unorm);
    gpu::DeviceDescriptor budget;
    budget.allocation_budget = probe->allocated_bytes() + room;
    return test::open_test_device(budget);
  }

  // Prepares and pumps the colour-map view until nothing more is owed (at most 4,096 rounds).
  static void stream(TerrainRenderer& r, const core::TerrainProject& p, TerrainGpu& t, const gpu::Device& device) {
    gpu::Queue queue = device.queue();
    MapFrameRequest req;
    req.view = kViewColorMap;
    req.view_proj = whole_map(static_cast<float>(p.width), static_cast<float>(p.depth));
    for (int i = 0; i < 4096; ++i) {
      r.begin_frame();
      const bool more = r.prepare_map(p, req);
      r.pump_gpu(t, device, queue, kViewColorMap);
      if (!more) break;
    }
  }
};

TEST_F(TerrainGpuFrame, AMapViewDrawsItsCellsWithRowZeroOnTop) {
  auto device = test::open_test_device();
  ASSERT_THAT(device, test::IsOk());
  const core::TerrainProject p = small_map();
  TerrainRenderer r = TerrainRenderer::make(p);
  TerrainGpu t = TerrainGpu::make(*device, TextureFormat::Rgba8Unorm);
  stream(r, p, t, *device);
  gpu::Queue queue = device->queue();
  auto rgba = r.render_offscreen(t, *device, queue, kViewColorMap, 64, 32, TextureFormat::Rgba8Unorm);
  ASSERT_THAT(rgba, test::IsOk());
  if (const char* dir = std::getenv("QUARREND_SNAPSHOT_DIR")) {  // a larger picture to look at
    auto big = r.render_offscreen(t, *device, queue, kViewColorMap, 512, 256, TextureFormat::Rgba8Unorm);
    if (big) (void)io::image::write_png_rgba8(std::filesystem::path(dir) / "map_view.png", {512, 256, *big});
  }
  const auto top = pixel(*rgba, 64, 10, 3), bottom = pixel(*rgba, 64, 10, 28), marker = pixel(*rgba, 64, 60, 2);
  EXPECT_EQ(top[3], 255);
  EXPECT_NE(top, bottom) << "two materials";
  EXPECT_NE(marker, top) << "the lone cell near the top right";
  for (uint32_t y = 0; y < 16; ++y) {
    for (uint32_t x = 0; x < 64; ++x) {
      if (x == 60 && y == 2) continue;
      ASSERT_EQ(pixel(*rgba, 64, x, y), top) << x << "," << y;
    }
  }
  r.forget_view(kViewColorMap);
  r.pump_gpu(t, *device, queue, kViewColorMap);
  EXPECT_TRUE(t.views.empty()) << "a forgotten view loses its GPU state";
}

TEST_F(TerrainGpuFrame, AViewNeverPumpedDrawsNothing) {
  auto device = test::open_test_device();
  ASSERT_THAT(device, test::IsOk());
  const core::TerrainProject p = small_map();
  TerrainRenderer r = TerrainRenderer::make(p);
  TerrainGpu t = TerrainGpu::make(*device, TextureFormat::Rgba8Unorm);
  gpu::Queue queue = device->queue();
  auto rgba = r.render_offscreen(t, *device, queue, kViewColorMap, 8, 8, TextureFormat::Rgba8Unorm);
  ASSERT_THAT(rgba, test::IsOk());
  EXPECT_EQ(*rgba, std::vector<uint8_t>(8 * 8 * 4, 0));
}

TEST_F(TerrainGpuFrame, PageTexturesFollowTheGridAndTheProcessWideCaps) {
  auto device = test::open_test_device();
  ASSERT_THAT(device, test::IsOk());
  struct Case {
    uint64_t width, depth;
    size_t slot_cap;
    uint32_t drop;
    uint32_t fine_layers, coarse_layers, coarse_size, coarse_mips;
  };
  for (const Case& c : {Case{64, 32, 64, 0, 1, 1, 128, 8}, Case{3000, 1024, 64, 0, 3, 3, 128, 8},
                        Case{3000, 1024, 2, 2, 2, 3, 32, 6}}) {
    SCOPED_TRACE(c.width);
    terrain3d::set_slot_cap(c.slot_cap);
    terrain3d::set_coarse_drop(c.drop);
    const core::TerrainProject p = core::TerrainProject::new_flat(c.width, c.depth).value();
    TerrainRenderer r = TerrainRenderer::make(p);
    TerrainGpu t = TerrainGpu::make(*device, TextureFormat::Rgba8Unorm);
    MapFrameRequest req;
    req.view = kViewColorMap;
    r.prepare_map(p, req);
    gpu::Queue queue = device->queue();
    r.pump_gpu(t, *device, queue, kViewColorMap);
    ASSERT_TRUE(t.fine_pages[terrain3d::kOverlay] && t.coarse_pages[terrain3d::kSelection]);
    EXPECT_EQ(t.fine_pages[terrain3d::kOverlay]->texture.size().depth_or_array_layers, c.fine_layers);
    EXPECT_EQ(t.fine_pages[terrain3d::kOverlay]->texture.mip_level_count(), 3u);
    const gpu::Texture& coarse = t.coarse_pages[terrain3d::kSelection]->texture;
    EXPECT_EQ(coarse.size().depth_or_array_layers, c.coarse_layers);
    EXPECT_EQ(coarse.size().width, c.coarse_size);
    EXPECT_EQ(coarse.mip_level_count(), c.coarse_mips);
    EXPECT_EQ(t.views.count(kViewColorMap), 1u);
    EXPECT_TRUE(t.views.at(kViewColorMap).terrain_group);
  }
}

TEST_F(TerrainGpuFrame, RefusedPagesDegradeStepByStepThroughResets) {
  // Room for the fixed objects and a dropped coarse pyramid, not for the full one nor a fine slot.
  auto device = device_with_room(1u << 20);
  ASSERT_THAT(device, test::IsOk());
  const core::TerrainProject p = core::TerrainProject::new_flat(2048, 2048).value();
  TerrainRenderer r = TerrainRenderer::make(p);
  TerrainGpu t = TerrainGpu::make(*device, TextureFormat::Rgba8Unorm);
  gpu::Queue queue = device->queue();
  MapFrameRequest req;
  req.view = kViewColorMap;
  std::vector<std::pair<size_t, uint32_t>> steps;  // (slot cap, coarse drop) after each failure
  for (int round = 0; round < 8; ++round) {
    r.begin_frame();
    r.prepare_map(p, req);
    r.pump_gpu(t, *device, queue, kViewColorMap);
    EXPECT_TRUE(gpu_alloc::REFUSED.exchange(false));
    // The same generation is not tried again.
    r.pump_gpu(t, *device, queue, kViewColorMap);
    EXPECT_FALSE(gpu_alloc::REFUSED.load());
    if (!terrain3d::RESET_PENDING.exchange(false)) break;
    steps.emplace_back(std::min<size_t>(terrain3d::slot_cap(), 64), terrain3d::coarse_drop());
    r.reset(p);
  }
  EXPECT_EQ(steps, (std::vector<std::pair<size_t, uint32_t>>{{64, 1}, {2, 1}, {1, 1}}));
  EXPECT_FALSE(t.fine_pages[terrain3d::kHeight]);
  EXPECT_EQ(t.views.count(kViewColorMap), 0u) << "no view state without page textures";
  const std::string text = log();
  EXPECT_THAT(text, testing::HasSubstr("[gpu_alloc] refus : OutOfMemory"));
  EXPECT_THAT(text, testing::HasSubstr("[terrain] pyramide coarse : 64\xC2\xB2"));
  EXPECT_THAT(text, testing::HasSubstr("[terrain] plafond de slots fins : 2"));
  EXPECT_THAT(text, testing::HasSubstr("[terrain] plafond de slots fins : 1"));
  EXPECT_THAT(text, testing::HasSubstr("[gpu_alloc] pages terrain impossibles a allouer, meme au minimum"));
}

TEST_F(TerrainGpuFrame, AfterTheResetsASmallerSetIsMadeAndTheFrameDraws) {
  // One fine slot of the six channels (23 bytes a texel over three levels) and the pyramid fit;
  // two slots do not.
  auto device = device_with_room(48u << 20);
  ASSERT_THAT(device, test::IsOk());
  // Four pages wide, so that the grid asks for four fine slots.
  core::TerrainProject wide = core::TerrainProject::new_flat(4096, 32).value();
  TerrainRenderer r = TerrainRenderer::make(wide);
  TerrainGpu t = TerrainGpu::make(*device, TextureFormat::Rgba8Unorm);
  int resets = 0;
  for (int round = 0; round < 8 && !t.fine_pages[terrain3d::kHeight]; ++round) {
    stream(r, wide, t, *device);
    if (terrain3d::RESET_PENDING.exchange(false)) {
      ++resets;
      r.reset(wide);
    }
  }
  EXPECT_EQ(resets, 2);
  EXPECT_EQ(terrain3d::slot_cap(), 1u);
  ASSERT_TRUE(t.fine_pages[terrain3d::kHeight]);
  EXPECT_EQ(t.fine_pages[terrain3d::kHeight]->texture.size().depth_or_array_layers, 1u);
  stream(r, wide, t, *device);
  gpu::Queue queue = device->queue();
  auto rgba = r.render_offscreen(t, *device, queue, kViewColorMap, 64, 8, TextureFormat::Rgba8Unorm);
  ASSERT_THAT(rgba, test::IsOk());
  EXPECT_EQ(pixel(*rgba, 64, 3, 3)[3], 255) << "the frame draws";
}

}  // namespace
}  // namespace quarrend::render
