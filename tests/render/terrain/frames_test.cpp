#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>

#include "render/terrain/terrain_renderer.hpp"

namespace quarrend::render {
namespace {

// An orthographic top-down matrix showing x in [cx − hw, cx + hw] and z in [cz − hh, cz + hh].
math::Mat4 top_down(float cx, float cz, float hw, float hh) {
  return {1 / hw, 0, 0, 0, 0, 0, 0, 0, 0, -1 / hh, 0, 0, -cx / hw, cz / hh, 0.5f, 1};
}

struct MapFixture {
  core::TerrainProject project = core::TerrainProject::new_flat(4096, 1024).value();
  TerrainRenderer renderer = TerrainRenderer::make(project);

  // The pages that took a fine slot.
  std::set<uint32_t> pending_x() const {
    std::set<uint32_t> xs;
    for (const auto& [k, slot] : renderer.residency.pending) xs.insert(k.px);
    for (uint32_t i = 0; i < renderer.residency.page_table.size(); ++i) {
      if (renderer.residency.page_table[i] != terrain3d::PAGE_ABSENT) xs.insert(i);
    }
    return xs;
  }
};

TEST(MapFrame, FineLevelsTouchVisiblePagesWithTheirMargin) {
  struct Case {
    float lod;
    std::set<uint32_t> touched;
  };
  for (const Case& c : {Case{0.0f, {0}}, Case{2.9f, {0, 1}}, Case{3.0f, {}}, Case{-1.0f, {0}}}) {
    MapFixture m;
    MapFrameRequest req;
    req.view_proj = top_down(1021, 500, 1, 10);
    req.lod_2d = c.lod;
    m.renderer.prepare_map(m.project, req);
    EXPECT_EQ(m.pending_x(), c.touched) << c.lod;
  }
}

TEST(MapFrame, AnInvisibleMapStillDrainsAndReportsWhatIsOwed) {
  MapFixture m;
  m.renderer.drain_budget = std::chrono::nanoseconds{0};  // the fewest pages a call
  MapFrameRequest req;
  req.view_proj = top_down(-5000, -5000, 10, 10);
  const bool owed = m.renderer.prepare_map(m.project, req);
  EXPECT_TRUE(m.pending_x().empty());
  EXPECT_TRUE(owed);
  EXPECT_EQ(m.renderer.dirty_pages.size(), 2u);
  EXPECT_EQ(m.renderer.selection_dirty_pages.size(), 2u);
  {
    std::lock_guard lock(m.renderer.shared->mutex);
    EXPECT_EQ(m.renderer.shared->shared.uploads.size(), 2u * 40 + 2u * 8) << "coarse levels only, terrain first";
    EXPECT_EQ(m.renderer.shared->shared.uploads.back().texture, 15u);
  }
  bool more = true;
  for (int i = 0; i < 3 && more; ++i) more = m.renderer.prepare_map(m.project, req);
  EXPECT_FALSE(more);
}

TEST(MapFrame, FramesPerViewWithTheirUniforms) {
  MapFixture m;
  m.project.water_level = 40;
  m.project.min_height = -128;
  MapFrameRequest req;
  req.view_proj = top_down(500, 500, 100, 100);
  req.lod_2d = 1.5f;
  req.contour_step = 4.0f;
  req.selection_tint = 0.3f;
  req.sun = {0.1f, 0.9f, 0.2f};
  req.object_tint = true;
  req.textures = true;
  req.visibility.liquids = {true, false};
  m.renderer.selection_phase = 2.5f;
  terrain3d::COARSE_DROP = 1;
  m.renderer.prepare_map(m.project, req);
  req.view = kViewMinimap;
  req.lod_2d = 5.0f;
  m.renderer.prepare_map(m.project, req);
  terrain3d::COARSE_DROP = 0;
  std::lock_guard lock(m.renderer.shared->mutex);
  const Shared& s = m.renderer.shared->shared;
  ASSERT_EQ(s.views.size(), 2u);
  const ViewFrame& v = s.views.at(kViewMap);
  EXPECT_TRUE(v.is_map);
  EXPECT_EQ(v.draw_mode, 1u);
  EXPECT_TRUE(v.patches.empty());
  EXPECT_EQ(v.bb_up, (Vec3{0, 0, 1}));
  const Uniforms& u = v.uniforms;
  EXPECT_EQ(u.mvp, req.view_proj);
  EXPECT_EQ(u.a, (Vec4f{4096, 1024, 4, 1024}));
  EXPECT_EQ(u.b, (Vec4f{40, 0, 1.5f, 4}));
  EXPECT_EQ(u.c, (Vec4f{0.1f, 0.9f, 0.2f, 1}));
  EXPECT_EQ(u.d, (Vec4f{1, 0, 1, 0.3f}));
  EXPECT_EQ(u.e, (Vec4f{0, 0, 0, 0}));
  EXPECT_EQ(u.f, (Vec4f{0, 1, -128, 2.5f}));
  EXPECT_EQ(u.g, (Vec4f{1, 0, 0, 0}));
  EXPECT_EQ(u.inv_mvp, math::identity());
  EXPECT_EQ(u.palette, palette_colors(m.project, req.visibility));
  EXPECT_EQ(u.mat_mix, m.renderer.mat_mix);
  EXPECT_EQ(s.views.at(kViewMinimap).uniforms.b[2], 5.0f);
  EXPECT_EQ(s.page_table_generation, m.renderer.residency.page_table_generation);
}

}  // namespace
}  // namespace quarrend::render

namespace quarrend::render {
namespace {

struct Frame3D {
  core::TerrainProject project = core::TerrainProject::new_flat(4096, 1024).value();
  TerrainRenderer renderer = TerrainRenderer::make(project);

  ViewFrame frame(uint32_t view) {
    std::lock_guard lock(renderer.shared->mutex);
    return renderer.shared->shared.views.at(view);
  }
};

FrameRequest looking_down_at(float x, float z, uint32_t view) {
  FrameRequest req;
  req.view = view;
  const Camera3D cam{0.3f, 1.2f, 150.0f, {x, 64.0f, z}};
  req.view_proj = cam.view_proj(1.5f);
  req.eye = cam.eye();
  req.lod_factor = 5.0f;
  return req;
}

// The distance² in x and z from the eye to a point of a patch `along` steps from its origin.
float patch_dist2(const terrain3d::Instance& p, float along, const FrameRequest& req) {
  const float dx = p.origin[0] + along - req.eye[0], dz = p.origin[1] + along - req.eye[2];
  return dx * dx + dz * dz;
}

TEST(Frame3D, NearPatchesComeFirstByDistance) {
  Frame3D m;
  FrameRequest req = looking_down_at(300, 500, kViewOrbit);
  m.renderer.prepare(m.project, req);
  const ViewFrame walk = m.frame(kViewOrbit);
  ASSERT_GE(walk.patches.size(), 4u);
  EXPECT_EQ(walk.near_count, 0u);
  EXPECT_EQ(walk.draw_mode, 0u);
  req.blocky_distance = 2.0f;
  m.renderer.prepare(m.project, req);
  const ViewFrame sorted = m.frame(kViewOrbit);
  ASSERT_EQ(sorted.patches.size(), walk.patches.size());
  auto dist2 = [&](const terrain3d::Instance& p) { return patch_dist2(p, 32, req); };
  size_t near = 0;
  for (const terrain3d::Instance& p : sorted.patches) near += dist2(p) < 128.0f * 128.0f;
  EXPECT_GT(near, 0u);
  EXPECT_EQ(sorted.near_count, near);
  EXPECT_EQ(sorted.draw_mode, 2u);
  for (size_t i = 0; i < sorted.patches.size(); ++i) {
    if (i < near) {
      EXPECT_LT(dist2(sorted.patches[i]), 128.0f * 128.0f) << "the near patches are the first ones";
    }
    if (i > 0 && i < near) {
      EXPECT_LE(dist2(sorted.patches[i - 1]), dist2(sorted.patches[i]));
    }
  }
}

// The ground is drawn front to back, so that the depth test spares the fragments it hides: with or
// without blocky patches, the patches past the near ones go from the nearest centre to the farthest.
TEST(Frame3D, PatchesGoFromTheNearestCentreToTheFarthest) {
  for (float blocky : {0.0f, 2.0f}) {
    SCOPED_TRACE(blocky);
    Frame3D m;
    // A low camera looking across the map, whose far patches are coarser.
    FrameRequest req = looking_down_at(300, 500, kViewOrbit);
    const Camera3D low{0.3f, 0.25f, 600.0f, {300.0f, 64.0f, 500.0f}};
    req.view_proj = low.view_proj(1.5f);
    req.eye = low.eye();
    req.blocky_distance = blocky;
    m.renderer.prepare(m.project, req);
    const ViewFrame frame = m.frame(kViewOrbit);
    ASSERT_GE(frame.patches.size(), 4u);
    auto centre2 = [&](const terrain3d::Instance& p) {
      return patch_dist2(p, 0.5f * static_cast<float>(terrain3d::kPatchQuads) * p.lod_step, req);
    };
    bool coarser = false;
    for (size_t i = frame.near_count + 1; i < frame.patches.size(); ++i) {
      EXPECT_LE(centre2(frame.patches[i - 1]), centre2(frame.patches[i])) << i;
      coarser = coarser || frame.patches[i].lod_step != frame.patches[i - 1].lod_step;
    }
    EXPECT_TRUE(coarser) << "the view holds patches of several levels";
  }
}

TEST(Frame3D, FinePatchesTouchTheirPagesOnly) {
  Frame3D m;
  FrameRequest req = looking_down_at(300, 500, kViewOrbit);
  req.lod_factor = 2.5f;
  m.renderer.prepare(m.project, req);
  EXPECT_TRUE(m.renderer.residency.slot_of(PageKey{0, 0}).has_value());
  EXPECT_FALSE(m.renderer.residency.slot_of(PageKey{3, 0}).has_value()) << "far patches are coarse";
  bool any_fine = false;
  for (const auto& p : m.frame(kViewOrbit).patches) any_fine = any_fine || p.lod < 3;
  EXPECT_TRUE(any_fine);
}

// A one-shot picture (the save's thumbnail) samples no finer than it asks, takes no fine slot from
// the views, and waits only for pages other than the ones the views have just claimed.
TEST(Frame3D, APictureThatClaimsNoSlotsLeavesTheViewsPagesAlone) {
  Frame3D m;
  FrameRequest view = looking_down_at(300, 500, kViewOrbit);
  view.lod_factor = 2.5f;
  m.renderer.begin_frame();
  m.renderer.prepare(m.project, view);
  ASSERT_TRUE(m.renderer.residency.slot_of(PageKey{0, 0}).has_value());
  // Two more pages the view has just claimed, whose fine levels its next frames will stream.
  for (uint32_t px : {2u, 3u})
    m.renderer.residency.touch(px, 0, m.renderer.dirty_pages, m.renderer.selection_dirty_pages);
  FrameRequest picture = looking_down_at(300, 500, kViewSnapshot);
  picture.lod_factor = 15.0f;
  picture.finest_level = 3;
  picture.claim_fine_slots = false;
  int passes = 0;
  while (passes < 64 && m.renderer.prepare(m.project, picture)) ++passes;
  EXPECT_LT(passes, 64);
  const std::vector<uint32_t> table = m.renderer.residency.page_table;
  const PageMap<uint32_t> pending = m.renderer.residency.pending;
  ASSERT_EQ(pending.size(), 2u) << "the view's new pages still owe their fine levels";
  EXPECT_FALSE(m.renderer.prepare(m.project, picture)) << "the view's own page is not waited for";
  EXPECT_EQ(m.renderer.residency.page_table, table);
  EXPECT_EQ(m.renderer.residency.pending.size(), pending.size());
  for (const auto& [key, slot] : pending) EXPECT_TRUE(m.renderer.dirty_pages.contains(key)) << "left to the view";
  const ViewFrame frame = m.frame(kViewSnapshot);
  ASSERT_FALSE(frame.patches.empty());
  for (const auto& p : frame.patches) EXPECT_GE(p.lod, 3u);
}

// The water pass goes over the patches that may show water: every patch over a lake, none far
// from it, in the ground's order; none when water and lava are hidden, all under a high sea.
TEST(Frame3D, WaterIsDrawnOverThePatchesThatMayShowSome) {
  Frame3D m;
  // The cells alone bound the reads: on a slow machine the time budget left blocks stale, and
  // their patches drew water far from the lake as they should (the next test covers that).
  m.renderer.water_budget = std::chrono::nanoseconds::max();
  constexpr uint64_t kX0 = 200, kX1 = 260, kZ0 = 400, kZ1 = 460;
  for (uint64_t z = kZ0; z <= kZ1; ++z) {
    for (uint64_t x = kX0; x <= kX1; ++x) m.project.planes.dense()->heights[x + z * m.project.width] = 40.0f;
  }
  FrameRequest req = looking_down_at(300, 500, kViewOrbit);
  m.renderer.prepare(m.project, req);
  const ViewFrame frame = m.frame(kViewOrbit);
  ASSERT_FALSE(frame.water.empty());
  size_t at = 0, far = 0;
  for (const terrain3d::Instance& p : frame.patches) {
    const float extent = 64.0f * p.lod_step;
    auto apart = [&](float origin, uint64_t lo, uint64_t hi) {
      return std::max(static_cast<float>(lo) - (origin + extent), origin - static_cast<float>(hi));
    };
    const float gap = std::max(apart(p.origin[0], kX0, kX1), apart(p.origin[1], kZ0, kZ1));
    const bool listed = at < frame.water.size() && frame.water[at] == p;
    if (listed) ++at;
    if (gap < 0.0f) {
      EXPECT_TRUE(listed) << "a patch over the lake at " << p.origin[0] << ", " << p.origin[1];
    }
    if (gap > 128.0f + p.lod_step) {
      ++far;
      EXPECT_FALSE(listed) << "a patch far from the lake at " << p.origin[0] << ", " << p.origin[1];
    }
  }
  EXPECT_EQ(at, frame.water.size()) << "the water patches follow the ground's order";
  EXPECT_GT(far, 0u);

  req.visibility.liquids = {false, false};
  m.renderer.prepare(m.project, req);
  EXPECT_TRUE(m.frame(kViewOrbit).water.empty());
  req.visibility.liquids = {true, true};
  m.project.water_level = 100;
  m.renderer.prepare(m.project, req);
  EXPECT_EQ(m.frame(kViewOrbit).water, m.frame(kViewOrbit).patches);

  // An edit is seen once its rectangle is marked dirty.
  m.project.water_level = 62;
  FrameRequest over = looking_down_at(3000, 900, kViewOrbit);
  m.renderer.prepare(m.project, over);
  ASSERT_TRUE(m.renderer.water_blocks.block(3000 / 64, 900 / 64).fresh);
  m.project.planes.dense()->heights[3000 + 900 * m.project.width] = 10.0f;
  m.renderer.mark_dirty_rect(3000, 900, 3000, 900);
  m.renderer.prepare(m.project, over);
  const ViewFrame edited = m.frame(kViewOrbit);
  bool covered = false;
  for (const terrain3d::Instance& p : edited.water) {
    const float extent = 64.0f * p.lod_step;
    covered = covered || (p.origin[0] <= 3000 && 3000 < p.origin[0] + extent && p.origin[1] <= 900 &&
                          900 < p.origin[1] + extent);
  }
  EXPECT_TRUE(covered);
}

// A frame given a small water budget (a share of the save's picture) reads no more of the water
// blocks; the patches over the blocks it leaves stale draw their water and the frame owes them. A
// frame with a view's share reads the rest.
TEST(Frame3D, AFrameWithASmallWaterBudgetDrawsWaterOverTheBlocksItLeavesAndOwesThem) {
  Frame3D m;
  const auto fresh_blocks = [&] {
    uint64_t n = 0;
    for (uint64_t bz = 0; bz < m.renderer.water_blocks.blocks_z(); ++bz) {
      for (uint64_t bx = 0; bx < m.renderer.water_blocks.blocks_x(); ++bx) n += m.renderer.water_blocks.block(bx, bz).fresh;
    }
    return n;
  };
  m.renderer.water_budget = std::chrono::nanoseconds::max();  // the cells alone bound the reads here
  FrameRequest req;
  req.view = kViewSnapshot;
  const Camera3D whole{0.785f, 0.6f, 1.4f * 4096.0f, {2048.0f, 64.0f, 512.0f}};
  req.view_proj = whole.view_proj(1.0f);
  req.eye = whole.eye();
  req.lod_factor = 15.0f;
  req.claim_fine_slots = false;
  constexpr uint64_t kBudget = uint64_t{1} << 18;
  req.water_cells = kBudget;
  m.renderer.prepare(m.project, req);
  const ViewFrame shot = m.frame(kViewSnapshot);
  const uint64_t read = fresh_blocks();
  constexpr uint64_t kBlockCells = WaterBlocks::kBlockSide * WaterBlocks::kBlockSide;
  EXPECT_EQ(read * kBlockCells, kBudget);
  EXPECT_TRUE(m.renderer.water_owed);
  ASSERT_FALSE(shot.patches.empty());
  for (const terrain3d::Instance& p : shot.patches) {
    if (std::find(shot.water.begin(), shot.water.end(), p) != shot.water.end()) continue;
    const auto block = [](float v) { return static_cast<uint64_t>(std::max(v, 0.0f)) >> WaterBlocks::kBlockShift; };
    EXPECT_TRUE(m.renderer.water_blocks.block(block(p.origin[0]), block(p.origin[1])).fresh)
        << "a patch over a block not read yet is drawn with water, at " << p.origin[0] << ", " << p.origin[1];
  }

  // Without a budget of its own the frame reads a view's share, here every block it meets.
  req.water_cells.reset();
  m.renderer.prepare(m.project, req);
  EXPECT_GT(fresh_blocks(), read);
  EXPECT_FALSE(m.renderer.water_owed);
  EXPECT_TRUE(m.frame(kViewSnapshot).water.empty()) << "the flat map is dry";
}

TEST(Frame3D, UniformsAndBillboardAxes) {
  Frame3D m;
  m.project.min_height = -100;
  for (uint32_t view : {kViewOrbit, kViewFirstPerson, kViewSnapshot}) {
    FrameRequest req = looking_down_at(300, 500, view);
    req.bb_right = {3, 4, 4};
    req.bb_up = {0, 0, 1};
    req.cover_tint = true;
    req.visibility.liquids = {false, true};
    m.renderer.prepare(m.project, req);
    const ViewFrame v = m.frame(view);
    const Uniforms& u = v.uniforms;
    EXPECT_FALSE(v.is_map);
    EXPECT_EQ(v.eye, req.eye);
    EXPECT_EQ(u.b, (Vec4f{62, 8, 0, 0}));
    EXPECT_EQ(u.d[1], -100.0f);
    EXPECT_EQ(u.d[2], 0.0f);
    EXPECT_EQ(u.e, (Vec4f{req.eye[0], req.eye[1], req.eye[2], view == kViewFirstPerson ? 1.0f : 0.0f}));
    EXPECT_EQ(u.f, (Vec4f{1, 1, -100, 0}));
    EXPECT_EQ(u.inv_mvp, math::invert(req.view_proj));
    if (view == kViewSnapshot) {
      EXPECT_EQ(v.bb_right, (Vec3{3, 4, 4}));
      EXPECT_EQ(v.bb_up, (Vec3{0, 0, 1}));
    } else {
      EXPECT_EQ(v.bb_right, (Vec3{0.6f, 0, 0.8f}));
      EXPECT_EQ(v.bb_up, (Vec3{0, 1, 0}));
      EXPECT_EQ(req.bb_right, v.bb_right) << "written back to the caller";
    }
  }
  FrameRequest degenerate;  // singular, and everything lies beyond its far plane
  degenerate.view_proj = math::Mat4{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 5, 1};
  m.renderer.prepare(m.project, degenerate);
  EXPECT_EQ(m.frame(kViewOrbit).uniforms.inv_mvp, math::identity());
  EXPECT_TRUE(m.frame(kViewOrbit).patches.empty()) << "a frustum that sees nothing";
}

}  // namespace
}  // namespace quarrend::render

namespace quarrend::render {
namespace {

struct Covers {
  core::TerrainProject project = core::TerrainProject::new_flat(1024, 1024).value();
  TerrainRenderer renderer = TerrainRenderer::make(project);
  std::chrono::steady_clock::time_point now{};
  FrameRequest req;

  Covers() {
    renderer.clock = [this] { return now; };
    // Streaming done, so the result speaks of the covers alone.
    while (renderer.prepare(project, req)) {
    }
    req.cover_models = true;
    req.cover_distance = 100.0f;
    req.eye = {500, 100, 500};
  }
  uint64_t generation() {
    std::lock_guard lock(renderer.shared->mutex);
    return renderer.shared->shared.cover_instances.generation;
  }
  // Prepares one frame; whether the covers were rebuilt, and the result.
  std::pair<bool, bool> frame() {
    const uint64_t before = generation();
    const bool more = renderer.prepare(project, req);
    return {generation() != before, more};
  }
};

TEST(CoverRebuild, FirstBuildThenOnlyOnChangesAndMoves) {
  Covers c;
  EXPECT_EQ(c.frame(), std::pair(true, false)) << "never built: at once";
  EXPECT_EQ(c.renderer.cover_anchor, c.req.eye);
  EXPECT_EQ(c.frame(), std::pair(false, false));
  c.req.eye = {515.9f, 300, 484.1f};
  EXPECT_EQ(c.frame(), std::pair(false, false)) << "less than 16 cells in x and z";
  c.req.eye = {516, 100, 500};
  EXPECT_EQ(c.frame(), std::pair(true, false));
  c.renderer.mark_dirty_rect(0, 0, 3, 3);
  EXPECT_EQ(c.frame(), std::pair(true, false)) << "terrain changed";
  c.project.ground_covers.resize(c.project.ground_covers.size() + 1);
  EXPECT_EQ(c.frame(), std::pair(true, false)) << "covers changed";
  c.req.visibility.show_kinds[core::index_of(core::LayerKind::GroundCover)] = false;
  EXPECT_EQ(c.frame(), std::pair(true, false)) << "cover visibility changed";
  c.req.cover_models = false;
  EXPECT_EQ(c.frame(), std::pair(true, false)) << "emptied once";
  EXPECT_EQ(c.renderer.cover_radius, -1.0f);
  EXPECT_EQ(c.frame(), std::pair(false, false));
}

// The save's thumbnail draws no cover models: it leaves out of its own frame the views' models,
// which stay built (cleared, they would be built again whole, and every view would paint again).
TEST(CoverRebuild, APictureWithoutCoversLeavesTheViewsCoversAlone) {
  Covers c;
  ASSERT_TRUE(c.frame().first);
  const std::vector<VoxelInstance> built = c.renderer.shared->shared.cover_instances.items;
  FrameRequest picture = c.req;
  picture.view = kViewSnapshot;
  picture.cover_models = false;
  picture.eye = {100, 300, 100};
  const uint64_t before = c.generation();
  c.renderer.prepare(c.project, picture);
  EXPECT_EQ(c.generation(), before) << "the views' covers are not republished";
  EXPECT_EQ(c.renderer.cover_radius, 100.0f);
  {
    std::lock_guard lock(c.renderer.shared->mutex);
    const Shared& s = c.renderer.shared->shared;
    EXPECT_TRUE(s.cover_instances.items == built);
    EXPECT_FALSE(s.views.at(kViewSnapshot).covers) << "the picture draws none";
    EXPECT_TRUE(s.views.at(kViewOrbit).covers);
  }
  EXPECT_EQ(c.frame(), std::pair(false, false)) << "the view's next frame has nothing to rebuild";
  // Asked for, the picture builds its own around its camera.
  picture.cover_models = true;
  c.renderer.prepare(c.project, picture);
  EXPECT_NE(c.generation(), before);
  EXPECT_TRUE(c.renderer.shared->shared.views.at(kViewSnapshot).covers);
}

TEST(CoverRebuild, ARadiusChangeWaitsForItsHoldOff) {
  Covers c;
  ASSERT_TRUE(c.frame().first);
  using std::chrono::milliseconds;
  for (int i = 1; i <= 5; ++i) {  // a slider dragged every 50 ms never rebuilds
    c.req.cover_distance = 100.0f + static_cast<float>(i);
    c.now += milliseconds(50);
    EXPECT_EQ(c.frame(), std::pair(false, true)) << i;
  }
  c.now += milliseconds(99);
  EXPECT_EQ(c.frame(), std::pair(false, true)) << "99 ms is not yet past";
  c.now += milliseconds(1);
  EXPECT_EQ(c.frame(), std::pair(true, false));
  EXPECT_EQ(c.renderer.cover_radius, 105.0f);
  EXPECT_FALSE(c.renderer.cover_hold.has_value());
}

}  // namespace
}  // namespace quarrend::render
