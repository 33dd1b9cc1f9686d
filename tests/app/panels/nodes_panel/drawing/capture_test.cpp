#include "app/panels/nodes_panel/drawing/capture.hpp"

#include <gtest/gtest.h>

#include "app/panels/nodes_panel/drawing/capture_gpu.hpp"
#include "support/context_fixture.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::app::nodes_panel {
namespace {

CaptureShapes shapes_over(float x0, float y0, float x1, float y1) {
  CaptureShapes s;
  s.rect = {x0, y0, x1, y1};
  s.commands.push_back(ImDrawCmd{});
  return s;
}

// A fake tile renderer: each pixel holds its own picture coordinates, so a seam or a shifted row
// shows in the assembled picture.
std::vector<uint8_t> coordinate_tile(const CaptureTile& t, double ox, double oy) {
  std::vector<uint8_t> px(size_t{t.width} * t.height * 4);
  const auto x0 = static_cast<int64_t>(std::llround(t.display_pos.x * t.k - ox));
  const auto y0 = static_cast<int64_t>(std::llround(t.display_pos.y * t.k - oy));
  for (uint32_t y = 0; y < t.height; ++y) {
    for (uint32_t x = 0; x < t.width; ++x) {
      uint8_t* p = &px[(size_t{y} * t.width + x) * 4];
      p[0] = static_cast<uint8_t>(x0 + x);
      p[1] = static_cast<uint8_t>(y0 + y);
      p[2] = static_cast<uint8_t>((y0 + y) >> 8);
      p[3] = 255;
    }
  }
  return px;
}

TEST(GraphCapture, PlanKeepsTheScreenDensityWithinTheBudget) {
  struct Case {
    std::array<float, 4> rect;
    float p;
    uint32_t w, h;
  };
  const Case cases[] = {
      {{-24, -24, 160, 100}, 2.0f, 368, 248},           // a small graph at p = 2: twice its size
      {{0, 0, 16000, 8000}, 1.0f, 11314, 5657},         // k = 1/sqrt(2)
      {{0.5f, 0, 10.5f, 1}, 1.0f, 10, 1},
  };
  for (const Case& c : cases) {
    const CapturePlan plan = plan_capture(c.rect, c.p);
    EXPECT_EQ(plan.width, c.w);
    EXPECT_EQ(plan.height, c.h);
    EXPECT_LE(static_cast<double>(plan.width - 1) * (plan.height - 1), kCapturePixelBudget);
  }
}

TEST(GraphCapture, TilesAssembleWithoutSeamsLikeOneTile) {
  const CaptureShapes s = shapes_over(3, -7, 3 + 300, -7 + 700);
  const CapturePlan plan = plan_capture(s.rect, 1.0f);
  auto fake = [&](const CaptureShapes&, const CaptureTile& t) -> Result<std::vector<uint8_t>> {
    return coordinate_tile(t, plan.ox, plan.oy);
  };
  Result<std::vector<uint8_t>> one = render_capture(s, plan, 4096, UINT64_MAX, fake);
  Result<std::vector<uint8_t>> tiled = render_capture(s, plan, 256, UINT64_MAX, fake);
  ASSERT_TRUE(one.has_value());
  ASSERT_TRUE(tiled.has_value());
  EXPECT_EQ(one.value(), tiled.value());
  EXPECT_EQ(tiled.value()[(size_t{600} * plan.width + 299) * 4 + 1], static_cast<uint8_t>(600));
}

TEST(GraphCapture, AShortTileOrTooLittleMemoryFailsInsteadOfCopying) {
  const CaptureShapes s = shapes_over(0, 0, 100, 100);
  const CapturePlan plan = plan_capture(s.rect, 1.0f);
  auto short_tile = [](const CaptureShapes&, const CaptureTile& t) -> Result<std::vector<uint8_t>> {
    return std::vector<uint8_t>(size_t{t.width} * 4 * (t.height - 1));
  };
  EXPECT_FALSE(render_capture(s, plan, 2048, UINT64_MAX, short_tile).has_value());
  auto ok = [](const CaptureShapes&, const CaptureTile& t) -> Result<std::vector<uint8_t>> {
    return std::vector<uint8_t>(size_t{t.width} * 4 * t.height);
  };
  EXPECT_FALSE(render_capture(s, plan, 2048, 100 * 100 * 4 - 1, ok).has_value());
  EXPECT_TRUE(render_capture(s, plan, 2048, 100 * 100 * 4, ok).has_value());
}

TEST(GraphCapture, CopiesAPngOrSaysWhyNot) {
  test::ContextFixture f;
  std::vector<Bytes> clipboard;
  CaptureServices services;
  services.render_tile = [](const CaptureShapes&, const CaptureTile& t) -> Result<std::vector<uint8_t>> {
    return std::vector<uint8_t>(size_t{t.width} * 4 * t.height, 200);
  };
  services.put_png = [&](const Bytes& png) -> Result<void> {
    clipboard.push_back(png);
    return {};
  };
  // Nothing drawn: nothing copied, nothing said.
  f.ctx.status.clear();
  CaptureShapes empty;
  empty.rect = {1, 1, -1, -1};
  copy_graph_capture(f.ctx, empty, services);
  EXPECT_TRUE(clipboard.empty());
  EXPECT_EQ(f.ctx.status, "");

  copy_graph_capture(f.ctx, shapes_over(0, 0, 50, 20), services);
  ASSERT_EQ(clipboard.size(), 1u);
  EXPECT_EQ(f.ctx.status, "Graph image copied to clipboard");
  const Bytes& png = clipboard[0];
  ASSERT_GT(png.size(), 24u);
  const auto be32 = [&](size_t at) {
    return uint32_t{png[at]} << 24 | uint32_t{png[at + 1]} << 16 | uint32_t{png[at + 2]} << 8 | png[at + 3];
  };
  EXPECT_EQ(be32(16), 50u);
  EXPECT_EQ(be32(20), 20u);

  services.put_png = [](const Bytes&) -> Result<void> { return Error::other("xclip: not found"); };
  copy_graph_capture(f.ctx, shapes_over(0, 0, 50, 20), services);
  EXPECT_EQ(f.ctx.status, "Graph image not copied: xclip: not found");

  services.render_tile = {};  // no render state: silently nothing
  f.ctx.status.clear();
  copy_graph_capture(f.ctx, shapes_over(0, 0, 50, 20), services);
  EXPECT_EQ(f.ctx.status, "");
}

// The running program's surroundings: half the free memory as the limit, no tiles without a
// render state, and the picture handed to the desktop's clipboard tool, whose failure is told.
TEST(GraphCapture, ServicesTakeMemoryRenderStateAndClipboardToolFromTheProgram) {
  test::ContextFixture f;
  f.services->ram = core::planes::MemFigures{1 << 30, 6000};
  const CaptureServices none = graph_capture_services(f.ctx, nullptr);
  EXPECT_EQ(none.memory_limit, 3000u);
  EXPECT_FALSE(none.render_tile);
  EXPECT_FLOAT_EQ(none.px_per_point, 1.0f);
  ASSERT_TRUE(none.put_png);
  struct Case {
    std::optional<std::string> wayland;
    std::string tool;
  };
  for (const Case& c : {Case{std::nullopt, "xclip"}, Case{"wayland-0", "wl-copy"}}) {
    test::ScopedEnv env("WAYLAND_DISPLAY", c.wayland);
    const Result<void> put = graph_capture_services(f.ctx, nullptr).put_png(Bytes{1, 2, 3});
    ASSERT_FALSE(put.has_value());
    EXPECT_NE(put.error().to_string().find(c.tool), std::string::npos) << put.error().to_string();
  }
  AppContext bare;  // no native services: no clipboard
  EXPECT_FALSE(graph_capture_services(bare, nullptr).put_png);
}

}  // namespace
}  // namespace quarrend::app::nodes_panel
