#include "render/terrain/renderer_covers.hpp"

#include <gtest/gtest.h>

#include <tbb/task_arena.h>

#include "render/terrain/terrain_renderer.hpp"

namespace quarrend::render::renderer_covers {
namespace {

core::GroundCover cover(std::vector<std::pair<const char*, float>> blocks, int16_t thickness = 1, float placement = 1.0f) {
  core::GroundCover c;
  c.name = "cover";
  for (const auto& [name, weight] : blocks) c.blocks.push_back({name, weight, {}});
  c.thickness = thickness;
  c.placement = placement;
  return c;
}

// A 32 × 32 map at height 64 whose cells all carry cover 1 at full strength; block i of every
// cover draws as range 0 at layer i (so an instance's layer names its block).
struct Field {
  core::TerrainProject project = core::TerrainProject::new_flat(32, 32).value();
  std::vector<uint32_t> bases;
  std::vector<PaletteEntry> entries;
  LayerVisibility visibility;
  Vec3 eye{16.0f, 80.0f, 16.0f};

  explicit Field(std::vector<core::GroundCover> covers) {
    project.ground_covers = std::move(covers);
    for (const core::GroundCover& c : project.ground_covers) {
      bases.push_back(static_cast<uint32_t>(entries.size()));
      for (size_t i = 0; i < c.blocks.size(); ++i) entries.push_back({0, static_cast<uint32_t>(i)});
    }
    for (uint32_t cell = 0; cell < project.cells(); ++cell) {
      project.set_height_at(cell, 64.0f);
      project.stack_grid_mut(core::LayerKind::GroundCover).add_layer(cell, 1, 255);
    }
  }
  std::vector<VoxelInstance> build(float radius, size_t cap = MAX_INSTANCES) const {
    return build_instances(project, eye, radius, visibility, bases, entries, cap);
  }
};

std::vector<std::array<float, 3>> positions(const std::vector<VoxelInstance>& list) {
  std::vector<std::array<float, 3>> out;
  for (const VoxelInstance& v : list) out.push_back({v.ipos[0], v.ipos[1], v.ipos[2]});
  std::sort(out.begin(), out.end());
  return out;
}

TEST(CoverInstances, TheRadiusKeepsCellsWhoseCentreLiesWithin) {
  Field f({cover({{"short_grass", 1.0f}})});
  struct Case {
    Vec3 eye;
    float radius;
    size_t count;
  };
  for (const Case& c : {Case{{16.5f, 0, 16.5f}, 0.0f, 0}, Case{{16.5f, 0, 16.5f}, -3.0f, 0},
                        Case{{16.5f, 0, 16.5f}, 0.5f, 1}, Case{{16.0f, 0, 16.0f}, 0.5f, 0},
                        Case{{16.5f, 0, 16.5f}, 1.0f, 5}, Case{{0.5f, 0, 0.5f}, 1.0f, 3},
                        Case{{-100.0f, 0, -100.0f}, 5.0f, 0}}) {
    f.eye = c.eye;
    const auto list = f.build(c.radius);
    EXPECT_EQ(list.size(), c.count) << c.eye[0] << " r " << c.radius;
    for (const VoxelInstance& v : list) {
      EXPECT_GE(v.ipos[0], 0.0f);
      EXPECT_GE(v.ipos[2], 0.0f);
      EXPECT_EQ(v.ipos[1], 64.0f);
      EXPECT_EQ(v.tint[3], 1.0f);
    }
  }
  f.eye = {16.5f, 0, 16.5f};
  EXPECT_EQ(positions(f.build(0.5f)), (std::vector<std::array<float, 3>>{{16, 64, 16}}));
}

TEST(CoverInstances, PlacementAndAlphaGateTheCells) {
  struct Case {
    float placement;
    uint8_t alpha;
    bool all, none;
  };
  for (const Case& c : {Case{0.0f, 255, false, true}, Case{1.0f, 255, true, false}, Case{2.0f, 255, true, false},
                        Case{-1.0f, 255, false, true}, Case{1.0f, 0, false, true}, Case{0.5f, 255, false, false}}) {
    Field f({cover({{"short_grass", 1.0f}}, 1, c.placement)});
    if (c.alpha != 255) {
      for (uint32_t cell = 0; cell < f.project.cells(); ++cell) {
        f.project.stack_grid_mut(core::LayerKind::GroundCover).remove_layer(cell, 1);
        f.project.stack_grid_mut(core::LayerKind::GroundCover).add_layer(cell, 1, c.alpha);
      }
    }
    const size_t n = f.build(100.0f).size();
    if (c.all) {
      EXPECT_EQ(n, 32u * 32u) << c.placement;
    }
    if (c.none) {
      EXPECT_EQ(n, 0u) << c.placement;
    }
    if (!c.all && !c.none) {
      EXPECT_GT(n, 300u);
      EXPECT_LT(n, 700u);
    }
  }
}

TEST(CoverInstances, LayeredStrataRepeatDownwardsFromZero) {
  Field f({cover({{"a", 2.0f}, {"b", 3.0f}}, 5)});
  f.project.ground_covers[0].distribution = core::Layered{};
  f.eye = {16.5f, 0, 16.5f};
  auto list = f.build(0.5f);
  ASSERT_EQ(list.size(), 5u);
  std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.ipos[1] < b.ipos[1]; });
  std::vector<uint32_t> blocks;
  for (const VoxelInstance& v : list) blocks.push_back(v.base_layer);
  EXPECT_EQ(blocks, (std::vector<uint32_t>{0, 0, 1, 1, 1})) << "y 64 … 68";
  EXPECT_EQ(list[0].ipos[1], 64.0f);

  f.project.ground_covers[0].blocks[1].block = "minecraft:air";
  list = f.build(0.5f);
  ASSERT_EQ(list.size(), 2u) << "the air stratum leaves a gap";
  EXPECT_EQ(positions(list), (std::vector<std::array<float, 3>>{{16, 64, 16}, {16, 65, 16}}));
}

TEST(CoverInstances, PicksFollowTheWeights) {
  // Non-positive weights: uniform by the cell hash; an air pick emits nothing.
  Field f({cover({{"a", 0.0f}, {"minecraft:air", -1.0f}})});
  const auto list = f.build(100.0f);
  EXPECT_GT(list.size(), 400u);
  EXPECT_LT(list.size(), 624u);
  for (const VoxelInstance& v : list) EXPECT_EQ(v.base_layer, 0u);
  Field g({cover({{"a", 0.0f}, {"b", 5.0f}})});
  for (const VoxelInstance& v : g.build(100.0f)) EXPECT_EQ(v.base_layer, 1u) << "a weight of 0 is never picked";
  Field s({cover({{"a", 1.0f}, {"b", 1.0f}})});
  s.project.ground_covers[0].distribution = core::Simplex{0.05f};
  const auto noise = s.build(100.0f);
  EXPECT_EQ(noise.size(), 32u * 32u);
  size_t bs = 0;
  for (const VoxelInstance& v : noise) bs += v.base_layer;
  EXPECT_GT(bs, 0u);
  EXPECT_LT(bs, noise.size());
}

TEST(CoverInstances, HiddenUnknownAndEmptyCoversDrawNothing) {
  Field f({cover({{"a", 1.0f}}), cover({{"b", 1.0f}}), cover({}), cover({{"c", 1.0f}}, 0)});
  for (uint32_t cell = 0; cell < f.project.cells(); ++cell) {
    for (uint8_t id : {2, 3, 4, 9}) f.project.stack_grid_mut(core::LayerKind::GroundCover).add_layer(cell, id, 255);
  }
  f.entries[1].base_layer = 7;  // cover 2's block
  const size_t kind = core::index_of(core::LayerKind::GroundCover);
  EXPECT_EQ(f.build(100.0f).size(), 2u * 32 * 32);
  f.visibility.kinds[kind] = {true, false};
  const auto list = f.build(100.0f);
  ASSERT_EQ(list.size(), 32u * 32);
  for (const VoxelInstance& v : list) EXPECT_EQ(v.base_layer, 0u) << "only cover 1 stays";
}

TEST(CoverInstances, SameListOnOneThreadAndAcrossRebuilds) {
  Field f({cover({{"a", 1.0f}, {"b", 2.0f}, {"minecraft:air", 1.0f}}, 3, 0.7f)});
  f.entries = {{2, 0}, {0, 2}, {1, 4}};
  const auto all = f.build(12.0f);
  ASSERT_FALSE(all.empty());
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.range < b.range; }));
  EXPECT_EQ(f.build(12.0f), all);
  std::vector<VoxelInstance> one;
  tbb::task_arena(1).execute([&] { one = f.build(12.0f); });
  EXPECT_EQ(one, all);
}

TEST(CoverInstances, TheCapKeepsTheFirstInstancesOfTheRowOrder) {
  Field f({cover({{"a", 1.0f}}, 32767)});
  const size_t cap = 100'000;
  const auto capped = f.build(100.0f, cap);
  ASSERT_EQ(capped.size(), cap);
  std::vector<VoxelInstance> one;
  tbb::task_arena(1).execute([&] { one = f.build(100.0f, cap); });
  EXPECT_EQ(one, capped);
  for (const VoxelInstance& v : capped) EXPECT_EQ(v.ipos[2], 0.0f) << "row 0 alone holds 32 × 32,767 blocks";
}

TEST(CoverInstances, ExtremeHeightsAndOffsetsStayBounded) {
  for (float height : {3.4e38f, -3.4e38f}) {
    for (int16_t offset : {int16_t{32767}, int16_t{-32767}}) {
      Field f({cover({{"a", 1.0f}}, 3)});
      f.project.ground_covers[0].offset = offset;
      f.project.set_height_at(16 * 32 + 16, height);
      f.eye = {16.5f, 0, 16.5f};
      const auto list = f.build(0.5f);
      ASSERT_EQ(list.size(), 3u);
      const double h = height > 0 ? 2147483647.0 : -2147483648.0;
      EXPECT_EQ(list[0].ipos[1], static_cast<float>(h + offset));
    }
  }
  Field f({cover({{"a", 3e38f}, {"b", 3e38f}}, 4)});
  f.project.ground_covers[0].distribution = core::Layered{};
  EXPECT_FALSE(f.build(2.0f).empty()) << "strata totals past i32";
}

TEST(CoverMesh, OneEntryPerBlockOfEveryCover) {
  auto provider = DiskBlockProvider::make();
  const std::vector<core::GroundCover> covers{cover({{"a", 1.0f}, {"minecraft:air", 1.0f}}), cover({}), cover({{"b", 1.0f}})};
  const CoverMesh m = build_mesh(covers, *provider);
  EXPECT_EQ(m.bases, (std::vector<uint32_t>{0, 2, 2}));
  EXPECT_EQ(m.entries, (std::vector<PaletteEntry>{{0, 0}, {0, 0}, {0, 2}}));
  EXPECT_EQ(m.mesh.cells.size(), 4u);
  EXPECT_NE(mesh_signature(covers), mesh_signature(std::span(covers).first(2)));
}

TEST(CoverRebuild, PublishesTheMeshOnceAndInstancesOnEveryRebuild) {
  Field f({cover({{"a", 1.0f}})});
  TerrainRenderer r = TerrainRenderer::make(f.project);
  FrameRequest req;
  while (r.prepare(f.project, req)) {
  }
  req.cover_models = true;
  req.cover_distance = 3.0f;
  req.eye = {16.5f, 70.0f, 16.5f};
  auto state = [&] {
    std::lock_guard lock(r.shared->mutex);
    const Shared& s = r.shared->shared;
    return std::tuple(s.cover_mesh.generation, s.cover_instances.generation, s.cover_instances.items.size());
  };
  (void)r.prepare(f.project, req);
  EXPECT_EQ(state(), std::tuple(uint64_t{1}, uint64_t{1}, size_t{29}));
  r.mark_dirty_rect(0, 0, 1, 1);
  (void)r.prepare(f.project, req);
  EXPECT_EQ(state(), std::tuple(uint64_t{1}, uint64_t{2}, size_t{29})) << "a terrain edit keeps the mesh";
  f.project.ground_covers[0].placement = 0.0f;
  (void)r.prepare(f.project, req);
  EXPECT_EQ(state(), std::tuple(uint64_t{1}, uint64_t{3}, size_t{0}));
  f.project.ground_covers[0].blocks.push_back({"b", 1.0f, {}});
  (void)r.prepare(f.project, req);
  EXPECT_EQ(std::get<0>(state()), 2u);
  r.max_instances = 4;
  f.project.ground_covers[0].placement = 1.0f;
  (void)r.prepare(f.project, req);
  EXPECT_EQ(std::get<2>(state()), 4u);
}

}  // namespace
}  // namespace quarrend::render::renderer_covers
