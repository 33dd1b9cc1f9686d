#include "app/panels/nodes_panel/drawing/capture_gpu.hpp"

#include <gtest/gtest.h>

#include <array>

#include "render/render_state.hpp"
#include "support/gpu_device.hpp"

namespace quarrend::app::nodes_panel {
namespace {

namespace gpu = render::gpu;

// A white texel to sample, standing in for the font atlas's white pixel, handed over by the same
// native name the GUI's own images use.
struct GpuCapture {
  GpuCapture() {
    Result<gpu::Device> device = test::open_test_device();
    if (!device.has_value()) return;
    state = render::render_state_of(device.value());
    white = state->device.create_texture({"white", {1, 1, 1}, 1, 1, gpu::TextureFormat::Rgba8Unorm,
                                          gpu::TextureUsage::TextureBinding | gpu::TextureUsage::CopyDst});
    const uint8_t texel[4] = {255, 255, 255, 255};
    state->queue.write_texture({white, 0, {}}, texel, {}, {1, 1, 1});
    atlas = reinterpret_cast<ImTextureID>(white.native_id());
  }
  // A filled rectangle of one colour, clipped to `clip` (drawing units).
  void rect(ImVec2 a, ImVec2 b, ImU32 color, ImVec4 clip) {
    ImDrawCmd cmd;
    cmd.ClipRect = clip;
    cmd.TextureId = atlas;
    cmd.VtxOffset = static_cast<unsigned>(shapes.vertices.size());
    cmd.IdxOffset = static_cast<unsigned>(shapes.indices.size());
    cmd.ElemCount = 6;
    for (const ImVec2 p : {a, ImVec2(b.x, a.y), b, ImVec2(a.x, b.y)}) shapes.vertices.push_back({p, ImVec2(0.5f, 0.5f), color});
    for (int k : {0, 1, 2, 0, 2, 3}) shapes.indices.push_back(static_cast<ImDrawIdx>(k));
    shapes.commands.push_back(cmd);
  }
  std::optional<render::RenderState> state;
  gpu::Texture white;
  ImTextureID atlas{};
  CaptureShapes shapes;
};

std::array<uint8_t, 4> pixel(const std::vector<uint8_t>& px, uint32_t width, uint32_t x, uint32_t y) {
  const size_t at = (size_t{y} * width + x) * 4;
  return {px[at], px[at + 1], px[at + 2], px[at + 3]};
}

constexpr ImU32 kBlue = IM_COL32(0, 0, 255, 255);
constexpr ImU32 kRed = IM_COL32(255, 0, 0, 255);

TEST(GraphCaptureGpu, ShapesLandWhereDrawnTopRowFirstInsideTheirClip) {
  GpuCapture g;
  ASSERT_TRUE(g.state) << "no surfaceless device";
  const ImVec4 all(-1000, -1000, 1000, 1000);
  g.rect(ImVec2(0, 0), ImVec2(40, 40), kBlue, all);
  g.rect(ImVec2(10, 20), ImVec2(30, 30), kRed, ImVec4(0, 0, 20, 40));  // its right half clipped away
  g.rect(ImVec2(0, 0), ImVec2(40, 5), IM_COL32(255, 255, 255, 128), all);  // half-covering white strip
  g.shapes.rect = {0, 0, 40, 40};
  const TileRenderer render = gpu_tile_renderer(*g.state);
  const CapturePlan plan = plan_capture(g.shapes.rect, 2.0f);
  ASSERT_EQ(plan.width, 80u);
  Result<std::vector<uint8_t>> px = render_capture(g.shapes, plan, kCaptureTile, UINT64_MAX, render);
  ASSERT_TRUE(px.has_value()) << px.error().to_string();
  struct Case {
    uint32_t x, y;
    std::array<uint8_t, 4> rgba;
  };
  const Case cases[] = {
      {30, 50, {255, 0, 0, 255}},  // inside the red rectangle, left of the clip
      {50, 50, {0, 0, 255, 255}},  // the clipped half shows the background
      {30, 30, {0, 0, 255, 255}},  // above the rectangle (drawing y 15)
      {79, 79, {0, 0, 255, 255}},
  };
  for (const Case& c : cases) EXPECT_EQ(pixel(px.value(), plan.width, c.x, c.y), c.rgba) << c.x << "," << c.y;
  // The strip at the top: white at half alpha over blue.
  const std::array<uint8_t, 4> strip = pixel(px.value(), plan.width, 40, 2);
  EXPECT_NEAR(strip[0], 128, 2);
  EXPECT_NEAR(strip[2], 255, 2);
  EXPECT_EQ(strip[3], 255);
}

TEST(GraphCaptureGpu, SmallTilesMakeTheSamePictureAsOne) {
  GpuCapture g;
  ASSERT_TRUE(g.state) << "no surfaceless device";
  const ImVec4 all(-1000, -1000, 1000, 1000);
  g.rect(ImVec2(-24, -24), ImVec2(124, 424), kBlue, all);
  for (int i = 0; i < 12; ++i) {
    const float y = 3.3f + 33.7f * static_cast<float>(i);
    g.rect(ImVec2(7.1f + i, y), ImVec2(90.4f - i, y + 17.9f), IM_COL32(20 * i, 255 - 20 * i, 100, 200),
           ImVec4(0, y + 2.5f, 80, y + 15));
  }
  g.shapes.rect = {-24, -24, 124, 424};
  const TileRenderer render = gpu_tile_renderer(*g.state);
  const CapturePlan plan = plan_capture(g.shapes.rect, 1.5f);
  Result<std::vector<uint8_t>> one = render_capture(g.shapes, plan, 4096, UINT64_MAX, render);
  Result<std::vector<uint8_t>> tiled = render_capture(g.shapes, plan, 256, UINT64_MAX, render);
  ASSERT_TRUE(one.has_value()) << one.error().to_string();
  ASSERT_TRUE(tiled.has_value()) << tiled.error().to_string();
  ASSERT_GT(plan.height, 512u);
  EXPECT_TRUE(one.value() == tiled.value());
}

TEST(GraphCaptureGpu, ATextureThatIsGoneFailsTheTile) {
  GpuCapture g;
  ASSERT_TRUE(g.state) << "no surfaceless device";
  g.atlas = reinterpret_cast<ImTextureID>(uintptr_t{987654});
  g.rect(ImVec2(0, 0), ImVec2(10, 10), kRed, ImVec4(0, 0, 10, 10));
  g.shapes.rect = {0, 0, 10, 10};
  const TileRenderer render = gpu_tile_renderer(*g.state);
  Result<std::vector<uint8_t>> px = render_capture(g.shapes, plan_capture(g.shapes.rect, 1.0f), kCaptureTile, UINT64_MAX, render);
  EXPECT_FALSE(px.has_value());
}

}  // namespace
}  // namespace quarrend::app::nodes_panel
