// Hand-built hand-over records for the tests of the terrain's GPU side: one page ready for the
// frame upload, and a view frame drawing given billboards.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "render/terrain/terrain_renderer.hpp"

namespace quarrend::test {

// One page of a small map, ready for the frame upload.
inline render::Shared one_page() {
  render::Shared shared;
  shared.generation = 1;
  shared.pages_x = shared.pages_z = 1;
  shared.page_table = {render::terrain3d::PAGE_ABSENT};
  shared.page_table_generation = 1;
  return shared;
}

// A frame for view `id` drawing `billboards` through `mvp` with the billboard axes `right` and
// `up`, under a sun straight overhead (full daylight, no tint).
inline void add_frame(render::Shared& shared, uint32_t id, bool map, const render::math::Mat4& mvp,
                      std::vector<render::BillboardInstance> billboards, render::Vec3 right, render::Vec3 up) {
  render::ViewFrame f;
  f.is_map = map;
  f.draw_mode = map ? 1 : 0;
  f.uniforms.mvp = mvp;
  f.uniforms.c = {0.0f, 1.0f, 0.0f, 0.0f};
  f.billboards = std::make_shared<const std::vector<render::BillboardInstance>>(std::move(billboards));
  f.billboard_version = 1;
  f.bb_right = right;
  f.bb_up = up;
  shared.views[id] = f;
}

}  // namespace quarrend::test
