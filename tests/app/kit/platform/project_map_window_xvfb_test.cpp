// The offscreen project map run while the window's context is current, under a private X server.
#include <gtest/gtest.h>

#include "app/kit/platform/window.hpp"
#include "render/terrain/project_map.hpp"
#include "support/result_matchers.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::app::platform {
namespace {

namespace gpu = render::gpu;

TEST(ProjectMapWindowXvfb, TheWindowsContextIsCurrentAgainAfterTheMap) {
  test::ScopedEnv cache{"MESA_SHADER_CACHE_DISABLE", "true"};
  WindowSettings settings;
  auto window = Window::open(settings);
  ASSERT_THAT(window, test::IsOk());
  const gpu::NativeContext before = gpu::current_native_context();
  ASSERT_NE(before.context, nullptr) << "the window makes its context current";
  const core::TerrainProject p = core::TerrainProject::new_flat(16, 8).value();
  auto img = render::render_project_map(p, {});
  ASSERT_THAT(img, test::IsOk());
  EXPECT_EQ(img->width, 16u);
  const gpu::NativeContext after = gpu::current_native_context();
  EXPECT_EQ(after.context, before.context);
  EXPECT_EQ(after.surface, before.surface);
  EXPECT_EQ(after.display, before.display);
}

}  // namespace
}  // namespace quarrend::app::platform
