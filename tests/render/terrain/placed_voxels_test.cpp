/*
 * Checks how TerrainRenderer turns a project's placed schematics into a palette mesh and a list of
 * voxel instances. Each test edits the fixture's project, calls set_placed_voxels, then reads what
 * was published in the renderer's shared state. Mesh and instances carry separate generation
 * counters, so a test can tell a rebuild from a call that changed nothing. The project is passed
 * again on each call, and edits to it show up in the published lists only after such a call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "render/terrain/terrain_renderer.hpp"

namespace quarrend::render {
namespace {

// A 2 × 2 × 1 schematic: stone, air, dirt and a block past the air mask; anchored at (1, 0, 0).
std::shared_ptr<const core::Schematic> small_schematic() {
  auto s = std::make_shared<core::Schematic>();
  s->palette = {"minecraft:air", "stone", "dirt", "gravel"};
  // One entry short of the palette: index 3 has no mask entry, and the tests expect no instance
  // for it.
  s->air_mask = {true, false, false};
  // Palette indices with x running fastest: entry 2 (dirt) sits at x 0, z 1, and entry 3 at x 1, z
  // 1.
  s->blocks = {1, 0, 2, 3};
  s->origin = {1, 0, 0};
  s->size = {2, 1, 2};
  return s;
}

struct Placed {
  core::TerrainProject project = core::TerrainProject::new_flat(16, 16).value();
  // Must stay declared after project, since members are initialised in declaration order and make
  // reads it.
  TerrainRenderer renderer = TerrainRenderer::make(project);

  Placed() {
    for (uint32_t cell = 0; cell < project.cells(); ++cell) project.set_height_at(cell, 10.0f);
    // Slot 1 keeps an empty schematic pointer until a test fills it.
    project.placed_schematics.resize(2);
    project.placed_schematics[0].schematic = small_schematic();
  }
  std::pair<uint64_t, uint64_t> generations() {
    // The published state is read under its mutex and returned by value, so callers can use the
    // result after the lock is gone.
    std::lock_guard lock(renderer.shared->mutex);
    return {renderer.shared->shared.placed_mesh.generation, renderer.shared->shared.placed_instances.generation};
  }
  std::vector<VoxelInstance> instances() {
    std::lock_guard lock(renderer.shared->mutex);
    return renderer.shared->shared.placed_instances.items;
  }
  PaletteMesh mesh() {
    std::lock_guard lock(renderer.shared->mutex);
    return renderer.shared->shared.placed_mesh.mesh;
  }
};

std::vector<std::array<float, 3>> positions(const std::vector<VoxelInstance>& list) {
  std::vector<std::array<float, 3>> out;
  for (const VoxelInstance& v : list) out.push_back({v.ipos[0], v.ipos[1], v.ipos[2]});
  // Sorted by x, then y, then z, so comparisons do not depend on the order in which instances were
  // emitted.
  std::sort(out.begin(), out.end());
  return out;
}

TEST(PlacedVoxels, NothingPlacedPublishesEmptyOnce) {
  Placed p;
  p.renderer.set_placed_voxels(p.project, std::nullopt);
  EXPECT_EQ(p.generations(), std::pair(uint64_t{1}, uint64_t{1}));
  EXPECT_TRUE(p.instances().empty());
  EXPECT_TRUE(p.mesh().ranges.empty());
  p.renderer.set_placed_voxels(p.project, std::nullopt);
  // A reset followed by the same empty input must not publish again either.
  p.renderer.reset(p.project);
  p.renderer.set_placed_voxels(p.project, std::nullopt);
  EXPECT_EQ(p.generations(), std::pair(uint64_t{1}, uint64_t{1}));
}

TEST(PlacedVoxels, SolidCellsBecomeInstancesAtTheAnchoredGround) {
  Placed p;
  // Fields are schematic slot, x, z, height offset and quarter turns. The first object gives x 5 -
  // 1 = 4 from the origin and y 10 + 2 = 12 from the ground; its stone lies at z 7 and its dirt at
  // z 8.
  p.project.placed_objects = {{0, 5, 7, 2, 0}, {0, 9, 1, -1, 4}, {1, 0, 0, 0, 0}, {7, 0, 0, 0, 0}};
  p.renderer.set_placed_voxels(p.project, std::nullopt);
  EXPECT_EQ(positions(p.instances()), (std::vector<std::array<float, 3>>{{4, 12, 7}, {4, 12, 8}, {8, 9, 1}, {8, 9, 2}}))
      << "stone and dirt only; rotation 4 is none; unloaded and unknown schematics skipped";
  const PaletteMesh mesh = p.mesh();
  EXPECT_EQ(mesh.ranges.size(), 1u) << "one mesh for both placements";
  EXPECT_EQ(mesh.cells.size(), 4u);
  for (const VoxelInstance& v : p.instances()) {
    EXPECT_EQ(v.base_layer, v.ipos[2] == 7.0f || v.ipos[2] == 1.0f ? 0u : 2u);
    EXPECT_EQ(std::vector<float>(v.tint, v.tint + 4), (std::vector<float>{1, 1, 1, 1}));
  }
}

TEST(PlacedVoxels, RotatedObjectsUseTheTurnedCopy) {
  // 5 turns wrap to 1 through the mask with 3, so larger counts are covered too.
  for (uint8_t turns : {1, 2, 3, 5}) {
    Placed p;
    p.project.placed_schematics[1].schematic = std::make_shared<core::Schematic>(small_schematic()->rotated(turns & 3));
    p.project.placed_objects = {{0, 6, 6, 0, turns}};
    p.renderer.set_placed_voxels(p.project, std::nullopt);
    const auto turned = positions(p.instances());
    // The copy turned beforehand is placed with no rotation at the same spot, so cells and origin
    // must both have turned alike.
    p.project.placed_objects = {{1, 6, 6, 0, 0}};
    p.renderer.set_placed_voxels(p.project, std::nullopt);
    EXPECT_EQ(turned, positions(p.instances())) << int{turns};
    EXPECT_EQ(turned.size(), 2u);
  }
}

TEST(PlacedVoxels, TheHighlightBrightensOnlyTheSelectedObject) {
  Placed p;
  p.project.placed_objects = {{0, 5, 7, 0, 0}, {0, 9, 1, 0, 0}};
  p.renderer.set_placed_voxels(p.project, 1);
  for (const VoxelInstance& v : p.instances()) {
    // Object 1 covers z 1 and 2, object 0 covers z 7 and 8, so 5 separates them.
    const bool lit = v.ipos[2] < 5.0f;
    EXPECT_EQ(v.tint[0], lit ? 1.4f : 1.0f);
    EXPECT_EQ(v.tint[2], lit ? 1.1f : 1.0f);
    EXPECT_EQ(v.tint[3], 1.0f);
  }
  EXPECT_EQ(p.generations(), std::pair(uint64_t{1}, uint64_t{1}));
  p.renderer.set_placed_voxels(p.project, std::nullopt);
  EXPECT_EQ(p.generations(), std::pair(uint64_t{1}, uint64_t{2})) << "instances only";
  for (const VoxelInstance& v : p.instances()) EXPECT_EQ(v.tint[0], 1.0f);
  // With two objects, index 2 selects nothing. The highlight stays empty as after the previous
  // call, hence no new generation.
  p.renderer.set_placed_voxels(p.project, 2);
  EXPECT_FALSE(p.renderer.highlight.has_value()) << "past the last object";
  EXPECT_EQ(p.generations(), std::pair(uint64_t{1}, uint64_t{2}));
}

TEST(PlacedVoxels, TerrainEditsRebuildNothingButPaletteChangesRebuildTheMesh) {
  Placed p;
  p.project.placed_objects = {{0, 5, 7, 0, 0}};
  p.renderer.set_placed_voxels(p.project, std::nullopt);
  // The cell under the object at x 5, z 7. Its new height alone leaves the published instances as
  // they were.
  p.project.set_height_at(7 * 16 + 5, 40.0f);
  p.renderer.mark_dirty_rect(0, 0, 15, 15);
  p.renderer.set_placed_voxels(p.project, std::nullopt);
  EXPECT_EQ(p.generations(), std::pair(uint64_t{1}, uint64_t{1}));
  auto changed = std::make_shared<core::Schematic>(*small_schematic());
  changed->palette[1] = "granite";
  p.project.placed_schematics[0].schematic = changed;
  p.renderer.set_placed_voxels(p.project, std::nullopt);
  EXPECT_EQ(p.generations(), std::pair(uint64_t{2}, uint64_t{2}));
  // The rebuild set off by the new palette also picks up the ground height edited earlier.
  EXPECT_EQ(p.instances()[0].ipos[1], 40.0f);
}

TEST(PlacedVoxels, EmptyVolumesAndTheCapBoundTheList) {
  Placed p;
  auto flat = std::make_shared<core::Schematic>(*small_schematic());
  // The blocks array still holds four entries; the zero height alone must yield no instances.
  flat->size = {2, 0, 2};
  p.project.placed_schematics[1].schematic = flat;
  p.project.placed_objects = {{1, 3, 3, 0, 0}};
  p.renderer.set_placed_voxels(p.project, std::nullopt);
  EXPECT_TRUE(p.instances().empty());
  p.project.placed_objects = {{0, 3, 3, 0, 0}, {0, 8, 8, 0, 0}, {0, 2147483647, -2147483647, 2147483647, 0}};
  // Three objects of two solid cells each would give 6, so the cap cuts the list in the middle of
  // the second object.
  p.renderer.max_instances = 3;
  p.renderer.set_placed_voxels(p.project, std::nullopt);
  EXPECT_EQ(p.instances().size(), 3u);
  p.renderer.max_instances = 100;
  // Highlighting object 0 also changes the input, which by itself republishes the instances.
  p.renderer.set_placed_voxels(p.project, 0);
  const auto list = p.instances();
  ASSERT_EQ(list.size(), 6u);
  // 2147483647 - 1 must not wrap around. Both sides round to 2147483648 as floats, so this checks
  // the magnitude and sign, not the exact cell.
  EXPECT_TRUE(std::any_of(list.begin(), list.end(), [](const VoxelInstance& v) { return v.ipos[0] == 2147483646.0f; }));
}

}  // namespace
}  // namespace quarrend::render
