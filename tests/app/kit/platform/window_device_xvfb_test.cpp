// The window's OpenGL context as a GPU device, under a private X server.
#include <gtest/gtest.h>

#include "app/kit/platform/frame_loop.hpp"
#include "app/kit/platform/window.hpp"
#include "support/gpu_device.hpp"
#include "support/result_matchers.hpp"

namespace quarrend::app::platform {
namespace {

namespace gpu = render::gpu;

TEST(WindowDeviceXvfb, TheWindowsContextGivesADeviceWithTheSurfacelessLimitsThatDrawsOffscreen) {
  WindowSettings settings;
  auto window = Window::open(settings);
  ASSERT_THAT(window, test::IsOk());
  auto device = window_device(**window);
  ASSERT_THAT(device, test::IsOk());
  std::vector<std::string> uncaptured;
  device->set_uncaptured_error_callback([&](const gpu::GpuError& e) { uncaptured.push_back(e.message); });
  {
    auto surfaceless = test::open_test_device();
    ASSERT_THAT(surfaceless, test::IsOk());
    const gpu::Limits& a = device->limits();
    const gpu::Limits& b = surfaceless->limits();
    EXPECT_EQ(a.max_texture_dimension_2d, b.max_texture_dimension_2d);
    EXPECT_EQ(a.max_texture_array_layers, b.max_texture_array_layers);
    EXPECT_EQ(a.max_buffer_size, b.max_buffer_size);
    EXPECT_EQ(device->adapter_info().name, surfaceless->adapter_info().name);
  }
  gpu::Texture target = device->create_texture({"offscreen", {8, 4, 1}, 1, 1, gpu::TextureFormat::Rgba8Unorm,
                                                gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopySrc});
  auto encoder = device->create_command_encoder();
  gpu::RenderPass pass =
      encoder.begin_render_pass({"clear", {{target.create_view(), gpu::LoadOp::Clear, {1.0, 0.5, 0.0, 1.0}}}, std::nullopt});
  pass.end();
  device->queue().submit(encoder.finish());
  const std::vector<uint8_t> pixels = test::read_texture(*device, target, 0, {}, {8, 4, 1});
  ASSERT_EQ(pixels.size(), 8u * 4 * 4);
  for (size_t i = 0; i < pixels.size(); i += 4) {
    EXPECT_EQ(pixels[i], 255);
    EXPECT_NEAR(pixels[i + 1], 128, 1);
    EXPECT_EQ(pixels[i + 2], 0);
    EXPECT_EQ(pixels[i + 3], 255);
  }
  EXPECT_TRUE(uncaptured.empty());
}

}  // namespace
}  // namespace quarrend::app::platform
