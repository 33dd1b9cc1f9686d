// Paint, spray and erase operations on surface, biome, layer stacks and annotations.
#include "core/edit/paint_ops.hpp"

#include <gtest/gtest.h>

#include "core/edit/brush_ops.hpp"
#include "core/project/terrain_project.hpp"

namespace quarrend::core::paint_ops {
namespace {

// A fresh map starts with surface and biome 0 and no layers, so any other value a test finds was
// put there by an operation. Cells are numbered x + z * w.
TerrainProject flat(uint64_t w, uint64_t d) { return TerrainProject::new_flat(w, d).value(); }

// Copied once into a static, because the list from `default_brushes` is a temporary and a
// reference into it would dangle.
const brush::Brush& hard_square() {
  static const brush::Brush b = brush::default_brushes()[3];
  return b;
}

// Copies the span, so the result compares against a literal list in stack order and no longer
// depends on the project's storage. A cell without layers gives an empty vector.
std::vector<LayerInst> stack(const TerrainProject& p, LayerKind kind, uint64_t i) {
  const StackSpan s = p.stack_at(kind, static_cast<uint32_t>(i));
  return {s.begin(), s.end()};
}

TEST(PaintMaterial, StrengthThresholdAndPagedEquality) {
  for (bool paged : {false, true}) {
    TerrainProject p = paged ? TerrainProject::new_flat_auto(520, 4, 1).value().project : flat(520, 4);
    // With tiles 512 cells wide, x = 510 and x = 515 lie on either side of a tile border, so one
    // call has to write into both tiles.
    const std::vector<CellWeight> cells = {{0, 0, 1.0f}, {510, 1, 1.0f}, {515, 1, 1.0f}};
    // Weight times strength decides: 1.0 × 0.49 stays below one half and paints nothing, while 0.5
    // just reaches it. The returned count is 0 both times, since it counts cells lost to
    // unreadable tiles and not cells painted.
    EXPECT_EQ(paint_material_cells(p, cells, 3, 0.49f), 0u);
    EXPECT_EQ(p.surface_at(0), 0);
    EXPECT_EQ(paint_material_cells(p, cells, 3, 0.5f), 0u);
    EXPECT_EQ(p.surface_at(0), 3);
    EXPECT_EQ(p.surface_at(510 + 520), 3);
    EXPECT_EQ(p.surface_at(515 + 520), 3);
  }
}

TEST(PaintMaterial, SprayAndErase) {
  TerrainProject p = flat(20, 20);
  std::vector<CellWeight> scratch;
  const Dab dab{10, 10, 4, 0.0f};
  EXPECT_EQ(apply_spray_masked(p, scratch, dab, 2, 1.0f, hard_square(), {}, 1), 0u);
  // The spray leaves its cells in `scratch`; at density 1 each of them must have taken the
  // material.
  for (const CellWeight& c : scratch) EXPECT_EQ(p.surface_at(c.x + c.z * 20), 2);
  TerrainProject q = flat(20, 20);
  EXPECT_EQ(apply_spray_masked(q, scratch, dab, 2, 0.0f, hard_square(), {}, 1), 0u);
  for (uint64_t i = 0; i < 400; ++i) EXPECT_EQ(q.surface_at(i), 0);
  // Erase: only cells holding the material; material 0 does nothing.
  p.set_surface_at(10 + 10 * 20, 5);
  // The dab covers both cells checked below: (9, 10) holds the erased material 2 and drops to 0,
  // while (10, 10) holds 5 and keeps it.
  EXPECT_EQ(apply_erase_material(p, scratch, dab, 2, hard_square(), 1.0f, {}, false, 0), 0u);
  EXPECT_EQ(p.surface_at(9 + 10 * 20), 0);
  EXPECT_EQ(p.surface_at(10 + 10 * 20), 5);
  EXPECT_EQ(apply_erase_material(p, scratch, dab, 0, hard_square(), 1.0f, {}, true, 0), 0u);
  // Spray erase at density 0 never selects (w × d > r is false).
  p.set_surface_at(11 + 10 * 20, 2);
  EXPECT_EQ(apply_erase_material(p, scratch, dab, 2, hard_square(), 0.0f, {}, true, 0), 0u);
  EXPECT_EQ(p.surface_at(11 + 10 * 20), 2);
}

TEST(PaintBiome, DirectFootprintAndErase) {
  TerrainProject p = flat(30, 30);
  EXPECT_EQ(paint_biome(p, Dab{15, 15, 3, 0.785398f}, 7, hard_square(), 1.0f, false, 0), 0u);
  for (uint64_t z = 0; z < 30; ++z) {
    for (uint64_t x = 0; x < 30; ++x) {
      // The box is the centre plus or minus the radius, 15 ± 3. A square turned by 45 degrees
      // would reach about 3 × 1.41 = 4.2 cells along an axis, so this also checks that turning the
      // dab paints nothing beyond its radius.
      const bool inside = x >= 12 && x <= 18 && z >= 12 && z <= 18;
      if (!inside) {
        EXPECT_EQ(p.biome_at(x + z * 30), 0) << x << "," << z;
      }
    }
  }
  EXPECT_EQ(p.biome_at(15 + 15 * 30), 7);
  // Erasing biome 0 leaves the 7 in place; the centre is cleared only once the id matches.
  EXPECT_EQ(erase_biome(p, Dab{15, 15, 3, 0.0f}, 0, hard_square(), 1.0f, false, 0), 0u);
  EXPECT_EQ(p.biome_at(15 + 15 * 30), 7);
  EXPECT_EQ(erase_biome(p, Dab{15, 15, 3, 0.0f}, 7, hard_square(), 1.0f, false, 0), 0u);
  EXPECT_EQ(p.biome_at(15 + 15 * 30), 0);
}

TEST(PaintLayers, AlphasRemoveAndErase) {
  TerrainProject p = flat(4, 1);
  const auto at = [](float w) { return std::vector<CellWeight>{{0, 0, w}}; };
  // Alpha is weight × strength × 255, here 100. Painting the same id again keeps the larger alpha:
  // 60 leaves 100 as it is, and 200 replaces it.
  paint_layer_cells(p, LayerKind::Feature, at(100.0f / 255.0f), 2, 1.0f);
  paint_layer_cells(p, LayerKind::Feature, at(60.0f / 255.0f), 2, 1.0f);
  EXPECT_EQ(stack(p, LayerKind::Feature, 0), (std::vector<LayerInst>{{2, 100}}));
  paint_layer_cells(p, LayerKind::Feature, at(200.0f / 255.0f), 2, 1.0f);
  EXPECT_EQ(stack(p, LayerKind::Feature, 0), (std::vector<LayerInst>{{2, 200}}));
  // 0.001 × 255 is about 0.26, which rounds to alpha 0, so no layer is added at all.
  paint_layer_cells(p, LayerKind::Feature, std::vector<CellWeight>{{1, 0, 0.001f}}, 2, 1.0f);
  EXPECT_TRUE(stack(p, LayerKind::Feature, 1).empty());
  paint_layer_cells(p, LayerKind::Feature, std::vector<CellWeight>{{1, 0, 1.0f}}, 2, 1.0f);
  EXPECT_EQ(stack(p, LayerKind::Feature, 1), (std::vector<LayerInst>{{2, 255}}));
  // Removal on the scratch list ignores the strength.
  paint_layer_scratch(p, std::vector<CellWeight>{{1, 0, 0.5f}}, LayerKind::Feature, 2, true, 0.0f);
  EXPECT_TRUE(stack(p, LayerKind::Feature, 1).empty());
  // Id 0 touches nothing.
  paint_layer_cells(p, LayerKind::Object, at(1.0f), 0, 1.0f);
  // Object has not been used before in this test, so this shows that id 0 returns before the stack
  // grid is even allocated.
  EXPECT_FALSE(p.stacks[index_of(LayerKind::Object)].allocated());
}

TEST(PaintLayers, EraseLowersThenRemoves) {
  TerrainProject p = flat(9, 9);
  p.stack_grid_mut(LayerKind::Resource).add_layer(4 + 4 * 9, 1, 7);
  p.stack_grid_mut(LayerKind::Resource).add_layer(4 + 4 * 9, 3, 200);
  std::vector<CellWeight> scratch;
  // The strength is taken off the alpha: 200 − 100 leaves 100. The second pass takes off 255,
  // which would go below zero, so the layer is removed. Layer 1 in the same cell keeps its 7
  // throughout.
  apply_paint_layer_erase(p, scratch, LayerKind::Resource, Dab{4, 4, 1, 0.0f}, 3, 100.0f / 255.0f, hard_square(), {});
  EXPECT_EQ(stack(p, LayerKind::Resource, 4 + 4 * 9), (std::vector<LayerInst>{{1, 7}, {3, 100}}));
  apply_paint_layer_erase(p, scratch, LayerKind::Resource, Dab{4, 4, 1, 0.0f}, 3, 1.0f, hard_square(), {});
  EXPECT_EQ(stack(p, LayerKind::Resource, 4 + 4 * 9), (std::vector<LayerInst>{{1, 7}}));
}

TEST(PaintLayers, EraseAllClearsEverythingButHeightAndWater) {
  TerrainProject p = flat(5, 5);
  const uint64_t i = 2 + 2 * 5;
  p.set_surface_at(i, 4);
  p.set_biome_at(i, 4);
  p.set_height_at(i, 80.0f);
  p.set_tile_water_at(i, 90);
  for (LayerKind k : kLayerKinds) p.stack_grid_mut(k).add_layer(static_cast<uint32_t>(i), 1, 9);
  std::vector<CellWeight> scratch;
  // 0.4 is under the one-half threshold, so the material survives; the full-strength call after it
  // clears the cell.
  EXPECT_EQ(apply_erase_all(p, scratch, Dab{2, 2, 1, 0.0f}, hard_square(), {}, 0.4f), 0u);
  EXPECT_EQ(p.surface_at(i), 4);
  EXPECT_EQ(apply_erase_all(p, scratch, Dab{2, 2, 1, 0.0f}, hard_square(), {}, 1.0f), 0u);
  EXPECT_EQ(p.surface_at(i), 0);
  EXPECT_EQ(p.biome_at(i), 0);
  for (LayerKind k : kLayerKinds) {
    EXPECT_TRUE(stack(p, k, i).empty());
    // The layers added above were the only ones on the map, so the grid must not keep an entry for
    // a cell whose stack became empty.
    EXPECT_EQ(p.stacks[index_of(k)].entries(), 0u);
  }
  EXPECT_EQ(p.height_at(i), 80.0f);
  EXPECT_EQ(p.tile_water_at(i), 90);
}

TEST(PaintCells, TargetsAndAnnotations) {
  TerrainProject p = flat(3, 1);
  const std::vector<CellWeight> cells = {{0, 0, 0.0001f}, {2, 0, 1.0f}};
  // The listed weights are ignored here: a weight of 0.0001 still paints the material, and further
  // down gives a layer alpha 255 where scaling would have rounded it to 0.
  EXPECT_EQ(apply_paint_cells(p, cells, MaterialTarget{6}), 0u);
  EXPECT_EQ(p.surface_at(0), 6);
  EXPECT_EQ(apply_paint_cells(p, cells, BiomeTarget{2}), 0u);
  EXPECT_EQ(p.biome_at(2), 2);
  EXPECT_EQ(apply_paint_cells(p, cells, LayerTarget{LayerKind::Combined, 4}), 0u);
  EXPECT_EQ(stack(p, LayerKind::Combined, 0), (std::vector<LayerInst>{{4, 255}}));

  p.stack_grid_mut(LayerKind::Annotation).add_layer(1, 3, 40);
  p.stack_grid_mut(LayerKind::Annotation).add_layer(1, 5, 40);
  // An annotation replaces the whole stack: 3 goes, and 5 rises from 40 to 255 instead of being
  // added twice.
  annotation_paint_cell(p, 1, 0, 5, false);
  EXPECT_EQ(stack(p, LayerKind::Annotation, 1), (std::vector<LayerInst>{{5, 255}}));
  // Erasing clears the cell whatever the id; 9 was never in this stack.
  annotation_paint_cell(p, 1, 0, 9, true);
  EXPECT_TRUE(stack(p, LayerKind::Annotation, 1).empty());
  annotation_paint_cell(p, 3, 0, 5, false);  // off the map
  annotation_paint_cell(p, 0, 0, 0, false);  // id 0
  EXPECT_EQ(p.stacks[index_of(LayerKind::Annotation)].entries(), 0u);
}


// Every paint operation, with dabs over the corner where four tiles meet and a constraint that
// reads heights, gives the same planes and stacks on a dense project and on a paged one whose
// budget is below one tile.
TEST(PaintOps, DenseAndPagedProjectsAgree) {
  TerrainProject dense = flat(530, 520);
  TerrainProject paged = TerrainProject::new_flat_auto(530, 520, 1).value().project;
  ASSERT_TRUE(paged.is_paged());
  // The heights set below run from 60 to 69, so cells at 69 fail the constraint and a wrong height
  // read from a tile would change what gets painted.
  const brush::ConstraintSet below_68{{brush::resolved::Altitude{0, 68}}, brush::ConstraintLogic::All};
  const brush::Brush soft = brush::default_brushes()[1];
  const Dab dab{511, 511, 12, 0.4f};
  const Dab off{518, 505, 9, 0.0f};
  std::vector<uint64_t> faults;
  for (TerrainProject* p : {&dense, &paged}) {
    // The dabs start no lower than 511 − 12 = 499, so this window from 490 to the map's far edges
    // holds every cell they can touch, with a margin. The same window is compared at the end.
    for (uint64_t z = 490; z < 520; ++z)
      for (uint64_t x = 490; x < 530; ++x) p->set_height_at(x + z * 530, 60.0f + static_cast<float>((x * 7 + z * 3) % 10));
    std::vector<CellWeight> s;
    faults.push_back(apply_paint_masked(*p, s, dab, 3, 0.8f, soft, below_68));
    faults.push_back(apply_spray_masked(*p, s, off, 4, 0.6f, soft, below_68, 17));
    faults.push_back(apply_erase_material(*p, s, off, 3, soft, 1.0f, {}, true, 5));
    faults.push_back(paint_biome(*p, dab, 6, soft, 0.7f, true, 9));
    faults.push_back(erase_biome(*p, off, 6, hard_square(), 1.0f, false, 0));
    // Paints the cells `s` still holds from `apply_erase_material`, as the two biome calls in
    // between do not take the list. `apply_paint_cells` below likewise reuses the list of
    // `apply_erase_all`, so reordering these calls changes what is tested.
    paint_layer_scratch(*p, s, LayerKind::Object, 2, false, 0.7f);
    apply_spray_layer(*p, s, LayerKind::Resource, dab, 1, 0.5f, false, soft, below_68, 3);
    apply_paint_layer_erase(*p, s, LayerKind::Object, off, 2, 0.3f, soft, {});
    faults.push_back(apply_erase_all(*p, s, Dab{525, 515, 3, 0.0f}, hard_square(), below_68, 1.0f));
    faults.push_back(apply_paint_cells(*p, s, BiomeTarget{8}));
    annotation_paint_cell(*p, 512, 512, 4, false);
  }
  for (uint64_t f : faults) EXPECT_EQ(f, 0u);
  for (uint64_t z = 490; z < 520; ++z) {
    for (uint64_t x = 490; x < 530; ++x) {
      const uint64_t i = x + z * 530;
      ASSERT_EQ(dense.surface_at(i), paged.surface_at(i)) << x << "," << z;
      ASSERT_EQ(dense.biome_at(i), paged.biome_at(i)) << x << "," << z;
      for (LayerKind kind : kLayerKinds) ASSERT_EQ(stack(dense, kind, i), stack(paged, kind, i)) << x << "," << z;
    }
  }
  // Two untouched projects would agree as well. This cell has (511 × 7 + 511 × 3) % 10 = 0, so its
  // height is 60 and the constraint lets it be painted.
  EXPECT_NE(dense.surface_at(511 + 511 * 530), 0) << "the dabs did paint";
}

}  // namespace
}  // namespace quarrend::core::paint_ops
