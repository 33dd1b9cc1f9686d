#include "render/terrain/page_drain.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>

#include "render/terrain/terrain_renderer.hpp"

namespace quarrend::render {
namespace {

// An orthographic top-down matrix showing x in [x0, x1] and z in [z0, z1].
math::Mat4 drain_top_down(float x0, float z0, float x1, float z1) {
  const float hw = 0.5f * (x1 - x0), hh = 0.5f * (z1 - z0), cx = 0.5f * (x0 + x1), cz = 0.5f * (z0 + z1);
  return {1 / hw, 0, 0, 0, 0, 0, 0, 0, 0, -1 / hh, 0, 0, -cx / hw, cz / hh, 0.5f, 1};
}

std::vector<PageKey> grid_keys(uint32_t nx, uint32_t nz) {
  std::vector<PageKey> keys;
  for (uint32_t pz = nz; pz-- > 0;) {
    for (uint32_t px = nx; px-- > 0;) keys.push_back({px, pz});
  }
  return keys;
}

uint64_t drain_page_dist2(PageKey k, float x, float z) {
  const double dx = (k.px + 0.5) * 1024.0 - x, dz = (k.pz + 0.5) * 1024.0 - z;
  return static_cast<uint64_t>(dx * dx + dz * dz);
}

TEST(PageDrain, PagesInViewComeFirstEachGroupNearestFirst) {
  struct Case {
    const char* name;
    // The cells shown (just inside page borders, so only whole pages are in view) and the
    // focus point.
    float x0, z0, x1, z1, fx, fz;
    std::set<std::pair<uint32_t, uint32_t>> in_view;
  };
  const Case cases[] = {
      {"focus inside the view", 4100, 1030, 6140, 3070, 5200, 2100, {{4, 1}, {5, 1}, {4, 2}, {5, 2}}},
      // A view far from its focus point (a camera looking away over the map): what is shown
      // still comes before the pages near the eye.
      {"focus far from the view", 10, 10, 1010, 1010, 7000, 7000, {{0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<PageKey> keys = grid_keys(8, 8);
    const DrainFocus focus{drain_top_down(c.x0, c.z0, c.x1, c.z1), c.fx, c.fz, -64.0f, 320.0f};
    order_for_drain(keys, focus);
    ASSERT_EQ(keys.size(), 64u);
    std::set<std::pair<uint32_t, uint32_t>> head;
    for (size_t i = 0; i < c.in_view.size(); ++i) head.insert({keys[i].px, keys[i].pz});
    EXPECT_EQ(head, c.in_view);
    // Within each group the distance to the focus never decreases.
    for (size_t i = 1; i < keys.size(); ++i) {
      if (i == c.in_view.size()) continue;
      EXPECT_LE(drain_page_dist2(keys[i - 1], c.fx, c.fz), drain_page_dist2(keys[i], c.fx, c.fz)) << i;
    }
    std::set<std::pair<uint32_t, uint32_t>> all;
    for (const PageKey k : keys) all.insert({k.px, k.pz});
    EXPECT_EQ(all.size(), 64u) << "every page kept once";
  }
}

TEST(PageDrain, MapFocusIsTheMiddleOfTheView) {
  const DrainFocus f = map_focus(drain_top_down(1000, 3000, 5000, 4000), -64.0f, 320.0f);
  EXPECT_NEAR(f.x, 3000.0f, 0.5f);
  EXPECT_NEAR(f.z, 3500.0f, 0.5f);
  // A singular matrix gives the origin rather than a NaN focus.
  const DrainFocus none = map_focus(math::Mat4{}, -64.0f, 320.0f);
  EXPECT_EQ(none.x, 0.0f);
  EXPECT_EQ(none.z, 0.0f);
}

// A 6 × 4 page map drawn through the main map view over pages (4, 2) … (5, 3), at a level the
// coarse pyramid serves so that no page takes a fine slot: each frame the pages whose heights
// arrived are those no longer shown as not loaded.
struct DrainedMap {
  core::TerrainProject project = core::TerrainProject::new_flat(6 * 1024, 4 * 1024).value();
  TerrainRenderer renderer = TerrainRenderer::make(project);
  MapFrameRequest request;

  DrainedMap() {
    request.view = kViewMap;
    request.view_proj = drain_top_down(4 * 1024 + 4, 2 * 1024 + 4, 6 * 1024 - 4, 4 * 1024 - 4);
    request.lod_2d = 4.0f;
  }

  // The pages loaded by one more frame.
  std::vector<std::pair<uint32_t, uint32_t>> frame() {
    const std::vector<bool> before = renderer.unloaded;
    renderer.begin_frame();
    renderer.prepare_map(project, request);
    std::vector<std::pair<uint32_t, uint32_t>> loaded;
    for (uint32_t i = 0; i < before.size(); ++i) {
      if (before[i] && !renderer.unloaded[i]) loaded.push_back({i % 6, i / 6});
    }
    return loaded;
  }
};

TEST(PageDrain, MapViewLoadsItsPagesFirstAndEveryPageInTheEnd) {
  DrainedMap map;
  ASSERT_TRUE(map.renderer.plan.has_value());
  ASSERT_EQ(map.renderer.unloaded.size(), 24u);
  map.renderer.drain_budget = std::chrono::nanoseconds{0};  // the fewest pages per frame
  std::vector<std::pair<uint32_t, uint32_t>> order;
  for (int f = 0; f < 100 && order.size() < 24; ++f) {
    const auto loaded = map.frame();
    EXPECT_EQ(loaded.size(), 2u) << "frame " << f;
    order.insert(order.end(), loaded.begin(), loaded.end());
  }
  ASSERT_EQ(order.size(), 24u);
  const std::set<std::pair<uint32_t, uint32_t>> first(order.begin(), order.begin() + 4);
  EXPECT_EQ(first, (std::set<std::pair<uint32_t, uint32_t>>{{4, 2}, {5, 2}, {4, 3}, {5, 3}}));
  EXPECT_EQ(std::set(order.begin(), order.end()).size(), 24u);
  EXPECT_TRUE(map.renderer.dirty_pages.empty());
  EXPECT_TRUE(std::none_of(map.renderer.unloaded.begin(), map.renderer.unloaded.end(), [](bool u) { return u; }));
  EXPECT_FALSE(map.frame().size()) << "nothing left to load";
}

TEST(PageDrain, AFrameTakesMorePagesWhileItsBudgetLasts) {
  DrainedMap map;
  map.renderer.drain_budget = std::chrono::hours{1};
  map.renderer.drain_spent = std::chrono::hours{1};
  EXPECT_EQ(map.frame().size(), 24u) << "a new frame starts with the whole budget";
  // Spent by an earlier drain of the same frame: the fewest pages still.
  DrainedMap spent;
  spent.renderer.drain_budget = std::chrono::hours{1};
  spent.renderer.drain_spent = std::chrono::hours{1};
  spent.renderer.prepare_map(spent.project, spent.request);  // no begin_frame: same frame
  EXPECT_EQ(std::count(spent.renderer.unloaded.begin(), spent.renderer.unloaded.end(), false), 2);
}

}  // namespace
}  // namespace quarrend::render
