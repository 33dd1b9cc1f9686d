#include "render/terrain/offscreen.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/gpu_device.hpp"
#include "support/result_matchers.hpp"

namespace quarrend::render {
namespace {

using gpu::TextureFormat;

// A draw step that only clears the target to `colour`.
DrawStep clear_to(gpu::Color colour) {
  return [colour](gpu::CommandEncoder& encoder, const gpu::RenderPassDescriptor& described) {
    gpu::RenderPassDescriptor pass = described;
    pass.color_attachments[0].clear_value = colour;
    encoder.begin_render_pass(pass).end();
  };
}

TEST(Offscreen, RowsArePaddedTo256Bytes) {
  EXPECT_EQ(padded_row_bytes(1), 256u);
  EXPECT_EQ(padded_row_bytes(64), 256u);
  EXPECT_EQ(padded_row_bytes(65), 512u);
}

TEST(Offscreen, ReadsBackPackedRgbaInEveryFormat) {
  auto device = test::open_test_device();
  ASSERT_THAT(device, test::IsOk());
  gpu::Queue queue = device->queue();
  struct Case {
    TextureFormat format;
    uint32_t width;
  };
  for (const Case c : {Case{TextureFormat::Rgba8Unorm, 65}, Case{TextureFormat::Bgra8Unorm, 64},
                       Case{TextureFormat::Rgba8Unorm, 1}}) {
    SCOPED_TRACE(std::string(gpu::format_name(c.format)) + " " + std::to_string(c.width));
    auto rgba = render_pass_to_rgba(*device, queue, c.width, 3, c.format, clear_to({1, 0, 0, 1}));
    ASSERT_THAT(rgba, test::IsOk());
    ASSERT_EQ(rgba->size(), size_t{c.width} * 3 * 4);
    for (size_t i = 0; i < rgba->size(); i += 4) {
      ASSERT_EQ((std::array{(*rgba)[i], (*rgba)[i + 1], (*rgba)[i + 2], (*rgba)[i + 3]}),
                (std::array<uint8_t, 4>{255, 0, 0, 255}))
          << "pixel " << i / 4;
    }
  }
}

TEST(Offscreen, UndrawnPixelsAreTransparentBlack) {
  auto device = test::open_test_device();
  ASSERT_THAT(device, test::IsOk());
  gpu::Queue queue = device->queue();
  auto rgba = render_pass_to_rgba(*device, queue, 7, 5, TextureFormat::Rgba8Unorm,
                                  [](gpu::CommandEncoder& e, const gpu::RenderPassDescriptor& d) { e.begin_render_pass(d).end(); });
  ASSERT_THAT(rgba, test::IsOk());
  EXPECT_EQ(*rgba, std::vector<uint8_t>(7 * 5 * 4, 0));
}

TEST(Offscreen, EmptySizesAndLostDevicesFail) {
  auto device = test::open_test_device();
  ASSERT_THAT(device, test::IsOk());
  gpu::Queue queue = device->queue();
  EXPECT_FALSE(render_pass_to_rgba(*device, queue, 0, 5, TextureFormat::Rgba8Unorm, clear_to({})).has_value());
  EXPECT_FALSE(render_pass_to_rgba(*device, queue, 5, 0, TextureFormat::Rgba8Unorm, clear_to({})).has_value());
  device->destroy();
  auto lost = render_pass_to_rgba(*device, queue, 4, 4, TextureFormat::Rgba8Unorm, clear_to({1, 1, 1, 1}));
  ASSERT_FALSE(lost.has_value());
  EXPECT_THAT(lost.error().to_string(), testing::HasSubstr("lecture de l'image impossible"));
}

}  // namespace
}  // namespace quarrend::render
