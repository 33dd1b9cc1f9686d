#include "app/map_tools/tools/brush_stroke.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

#include "app/kit/document/document.hpp"
#include "app/map_tools/tools/tool_entry.hpp"
#include "core/edit/erosion_brush.hpp"
#include "core/edit/paint_ops.hpp"
#include "core/layers/annotations.hpp"
#include "support/broken_tile.hpp"
#include "support/encoded_tiles.hpp"
#include "support/small_map.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::app::tools {
namespace {

// A context over a shared flat map, the English texts and the built-in brushes, with a 4-cell
// brush at full intensity and the raise tool.
struct Stroke {
  AppContext ctx;
  ToolsState tools;
  render::TerrainRenderer renderer;

  explicit Stroke(std::shared_ptr<core::TerrainProject> project) {
    ctx.project = std::move(project);
    ctx.locale = core::localization::Locale::from_lang("en");
    ctx.options.brush_radius = 4;
    ctx.options.brush_intensity = 100.0f;
    tools.brush_groups = {core::brush::BrushGroup{"Built-in", core::brush::default_brushes()}};
    tools.tool = Tool::Raise;
  }
  Stroke() : Stroke(test::flat_project(64, 64, 64.0f)) {}

  core::TerrainProject& p() { return *ctx.project; }
  float height(uint64_t x, uint64_t z) { return p().height_at(x + z * p().width); }
  void dab(int64_t x, int64_t z, bool secondary = false) {
    tools.stroke.active = true;
    apply_brush_stroke(tools, ctx, DabDeps{renderer, std::nullopt}, x, z, secondary);
  }
  void finish() {
    tools.stroke.active = false;
    finish_stroke(tools, ctx);
  }
};

// ---- symmetry images ----------------------------------------------------------------------------

struct ImagesCase {
  const char* name;
  std::optional<std::pair<int64_t, int64_t>> centre;
  std::optional<std::pair<int64_t, int64_t>> axis;
  uint32_t copies;
  int64_t x, z;
  float rotation;
  std::vector<SymmetryImage> want;
};

TEST(ToolsSymmetry, ImagesOfADab) {
  const ImagesCase cases[] = {
      {"no centre", std::nullopt, std::nullopt, 4, 14, 10, 0.0f, {{14, 10, 0.0f}}},
      {"four copies", std::pair{10, 10}, std::nullopt, 4, 14, 10, 0.0f,
       {{14, 10, 0.0f}, {10, 14, 90.0f}, {6, 10, 180.0f}, {10, 6, 270.0f}}},
      {"mirror across x", std::pair{10, 10}, std::pair{20, 10}, 4, 13, 15, 30.0f, {{13, 15, 30.0f}, {13, 5, -30.0f}}},
      {"on the axis", std::pair{10, 10}, std::pair{20, 10}, 2, 15, 10, 0.0f, {{15, 10, 0.0f}}},
      {"dab at the centre", std::pair{10, 10}, std::nullopt, 3, 10, 10, 0.0f, {{10, 10, 0.0f}}},
      {"fewer than two copies", std::pair{10, 10}, std::nullopt, 1, 14, 10, 0.0f, {{14, 10, 0.0f}}},
  };
  for (const ImagesCase& c : cases) {
    SCOPED_TRACE(c.name);
    SymmetryState s;
    s.centre = c.centre;
    s.axis = c.axis;
    s.copies = c.copies;
    const std::vector<SymmetryImage> got = s.images(c.x, c.z, c.rotation);
    ASSERT_EQ(got.size(), c.want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].x, c.want[i].x);
      EXPECT_EQ(got[i].z, c.want[i].z);
      EXPECT_NEAR(got[i].rotation, c.want[i].rotation, 1e-3f);
    }
  }
}

TEST(ToolsStroke, SymmetricDabsRepeatInsideTheMapAndKeepTheRotation) {
  Stroke s;
  s.ctx.options.brush_radius = 1;
  s.ctx.options.brush_rotation = 10.0f;
  s.tools.symmetry.centre = std::pair{10, 10};
  s.tools.symmetry.copies = 4;
  s.dab(14, 10);
  for (auto [x, z] : {std::pair{14, 10}, {10, 14}, {6, 10}, {10, 6}}) EXPECT_GT(s.height(x, z), 64.0f) << x << "," << z;
  EXPECT_EQ(s.height(20, 20), 64.0f);
  EXPECT_EQ(s.ctx.options.brush_rotation, 10.0f);

  // A mirror image above the map's top edge is dropped; the dab itself still lands.
  Stroke m;
  m.ctx.options.brush_radius = 1;
  m.tools.symmetry.centre = std::pair{2, 2};
  m.tools.symmetry.axis = std::pair{10, 2};
  m.dab(5, 8);
  EXPECT_GT(m.height(5, 8), 64.0f);
  for (uint64_t z = 0; z < 4; ++z) {
    for (uint64_t x = 0; x < 10; ++x) EXPECT_EQ(m.height(x, z), 64.0f);
  }
}

// ---- scaling and single dabs ----------------------------------------------------------------------

TEST(ToolsStroke, IntensityScalesIntoDeltaStrengthAndDensity) {
  const DabScale full = dab_scale(250.0f);
  EXPECT_EQ(full.delta, 8.0f);
  EXPECT_EQ(full.strength, 1.0f);
  EXPECT_FLOAT_EQ(full.density, 0.1f);
  const DabScale half = dab_scale(50.0f);
  EXPECT_FLOAT_EQ(half.delta, 1.6f);
  EXPECT_EQ(half.strength, 0.5f);
  EXPECT_EQ(dab_scale(-10.0f).strength, 0.0f);
}

TEST(ToolsStroke, RadiusZeroPaintsAsRadiusOne) {
  Stroke zero;
  Stroke one;
  zero.ctx.options.brush_radius = 0;
  one.ctx.options.brush_radius = 1;
  zero.dab(20, 20);
  one.dab(20, 20);
  EXPECT_GT(one.height(20, 20), 64.0f);
  EXPECT_EQ(test::encoded(zero.p()), test::encoded(one.p()));
}

TEST(ToolsStroke, ErosionDabBlendsAtTheUnlimitedIntensity) {
  // A slope so that the simulation has something to cut.
  const auto sloped = [] {
    auto p = test::flat_project(64, 64, 64.0f);
    for (uint64_t z = 0; z < 64; ++z) {
      for (uint64_t x = 0; x < 64; ++x) {
        p->set_height_at(x + z * 64, 60.0f + 0.8f * static_cast<float>(x) + std::sin(static_cast<float>(z)));
      }
    }
    return p;
  };
  Stroke s(sloped());
  s.tools.tool = Tool::Erosion;
  s.ctx.options.brush_radius = 8;
  s.ctx.options.brush_intensity = 250.0f;
  s.dab(32, 32);
  EXPECT_EQ(s.ctx.status, "Erosion applied");

  auto direct = sloped();
  const core::brush::Brush& brush = *current_brush(s.tools);
  const auto rect = core::erosion_rect(*direct, 32, 32, brush, 8, 0.0f);
  ASSERT_TRUE(rect);
  core::erosion::ErosionParams params{0.5f, 0.0f, 0.0f, 0.0f, static_cast<float>(direct->water_level), 1.0f};
  ASSERT_TRUE(core::apply_erosion_dab(*direct, *rect, core::ErosionDab{32, 32, 8, 2.5f, 0.0f}, params, brush, {}));
  EXPECT_EQ(test::encoded(s.p()), test::encoded(*direct));
  EXPECT_NE(test::encoded(s.p()), test::encoded(*sloped()));
}

TEST(ToolsStroke, FlattenLevelsTheWholeStrokeToItsFirstCell) {
  auto p = test::flat_project(64, 64, 80.0f);
  for (uint64_t z = 0; z < 64; ++z) {
    for (uint64_t x = 0; x < 20; ++x) p->set_height_at(x + z * 64, 70.6f);
  }
  Stroke s(std::move(p));
  s.tools.tool = Tool::Flatten;
  s.ctx.options.brush_intensity = 1000.0f;  // full pull toward the target
  s.dab(10, 10);
  EXPECT_EQ(s.tools.flatten_target, int16_t{71});
  s.dab(40, 40);  // higher ground: pulled down to 71, not held at 80
  EXPECT_EQ(s.height(40, 40), 71.0f);
  EXPECT_EQ(s.height(10, 10), 71.0f);
  s.finish();
  EXPECT_FALSE(s.tools.flatten_target.has_value());
}

TEST(ToolsStroke, LoweringTheSeaIsAStepOfItsOwnThatCtrlZPutsBack) {
  // Ground at 50, under the sea at 62, with no water of its own: the fluid tool's lower drops the sea.
  Stroke s(test::flat_project(64, 64, 50.0f));
  ASSERT_EQ(s.p().water_level, 62);
  s.dab(10, 10);
  s.finish();
  const float raised = s.height(10, 10);
  ASSERT_GT(raised, 50.0f);
  ASSERT_EQ(s.ctx.undo.undo_count(), 1u);
  s.tools.tool = Tool::FloodFill;
  s.dab(40, 40, true);
  s.finish();
  EXPECT_EQ(s.p().water_level, 61);
  ASSERT_EQ(s.ctx.undo.undo_count(), 2u);
  ASSERT_TRUE(s.ctx.undo.undo(s.p()).has_value());
  EXPECT_EQ(s.p().water_level, 62);
  EXPECT_EQ(s.height(10, 10), raised) << "the raise before it stays";
}

TEST(ToolsStroke, RaiseAndFlattenLowerWithTheSecondaryBinding) {
  for (Tool tool : {Tool::Raise, Tool::Flatten}) {
    Stroke s;
    s.tools.tool = tool;
    s.ctx.options.brush_radius = 1;
    s.dab(20, 20, true);
    EXPECT_FLOAT_EQ(s.height(20, 20), 64.0f - 3.2f) << tool_number(tool);
  }
}

TEST(ToolsStroke, EraserSecondaryChangesNothing) {
  Stroke s;
  s.tools.tool = Tool::Eraser;
  s.tools.active_layer = active::NoLayer{};
  const test::Slots before = test::encoded(s.p());
  s.dab(20, 20, true);
  s.finish();
  EXPECT_EQ(test::encoded(s.p()), before);
  EXPECT_EQ(s.ctx.status, "");
  EXPECT_FALSE(s.ctx.dirty);
  EXPECT_EQ(s.ctx.undo.undo_count(), 0u);
}

TEST(ToolsStroke, LiquidPaintChangesNoCellButSaysEdited) {
  Stroke s;
  s.tools.tool = Tool::Paint;
  s.tools.active_layer = active::Liquid{0};
  const test::Slots before = test::encoded(s.p());
  s.dab(20, 21);
  EXPECT_EQ(test::encoded(s.p()), before);
  EXPECT_EQ(s.ctx.status, "Edited 20, 21");
}

TEST(ToolsStroke, SprayCountsEveryDab) {
  Stroke s;
  s.tools.tool = Tool::SprayCan;
  s.tools.active_layer = active::Stack{core::LayerKind::Annotation, 3};
  s.dab(20, 20);
  s.dab(21, 20, true);
  s.tools.active_layer = active::Material{1};
  s.dab(22, 20);
  EXPECT_EQ(s.tools.spray_counter, 3u);
}

TEST(ToolsStroke, RandomRotationTurnsSymmetricToolsOnly) {
  for (uint64_t n : {uint64_t{0}, uint64_t{1}, uint64_t{123456789}, ~uint64_t{0}}) {
    for (float r : {0.0f, 45.0f, 359.5f}) {
      const float turned = random_turn(r, n);
      const float away = std::fmod(turned - r + 720.0f, 360.0f);
      EXPECT_GE(away, 29.99f);
      EXPECT_LE(away, 330.01f);
      EXPECT_GE(turned, 0.0f);
      EXPECT_LT(turned, 360.0f);
    }
  }
  EXPECT_EQ(random_turn(10.0f, std::nullopt), random_turn(10.0f, std::nullopt));

  Stroke raise;
  raise.ctx.options.brush_rotation_random = true;
  raise.dab(20, 20);
  raise.finish();
  EXPECT_NE(raise.ctx.options.brush_rotation, 0.0f);
  EXPECT_TRUE(raise.ctx.options_dirty);

  Stroke flood;
  flood.ctx.options.brush_rotation_random = true;
  flood.tools.tool = Tool::FloodFill;
  flood.dab(20, 20);
  flood.finish();
  EXPECT_EQ(flood.ctx.options.brush_rotation, 0.0f);
}

// ---- what paint, spray and erase change and capture -------------------------------------------------

enum class Plane { None, Surface, Biome, Stack, All };

struct LayerCase {
  const char* name;
  Tool tool;
  ActiveLayer layer;
  bool secondary;
  Plane changes;
};

TEST(ToolsStroke, EachActiveLayerChangesItsPlaneAndUndoesWhole) {
  const auto painted = [] {
    // Every cell carries material 1, biome 2 and annotation 3, so that erasing has work.
    auto p = test::flat_project(64, 64, 64.0f);
    for (uint64_t i = 0; i < p->cells(); ++i) {
      p->set_surface_at(i, 1);
      p->set_biome_at(i, 2);
    }
    for (uint64_t z = 0; z < 64; ++z) {
      for (uint64_t x = 0; x < 64; ++x) core::paint_ops::annotation_paint_cell(*p, x, z, 3, false);
    }
    return p;
  };
  const LayerCase cases[] = {
      {"paint material", Tool::Paint, active::Material{2}, false, Plane::Surface},
      {"spray material", Tool::SprayCan, active::Material{2}, false, Plane::Surface},
      {"erase material", Tool::Eraser, active::Material{1}, false, Plane::Surface},
      {"paint biome", Tool::Paint, active::Biome{5}, false, Plane::Biome},
      {"spray biome", Tool::SprayCan, active::Biome{5}, false, Plane::Biome},
      {"erase biome", Tool::Eraser, active::Biome{2}, false, Plane::Biome},
      {"paint stack layer", Tool::Paint, active::Stack{core::LayerKind::Annotation, 7}, false, Plane::Stack},
      {"spray stack layer", Tool::SprayCan, active::Stack{core::LayerKind::Annotation, 7}, false, Plane::Stack},
      {"erase stack layer", Tool::Eraser, active::Stack{core::LayerKind::Annotation, 3}, false, Plane::Stack},
      {"paint removes an annotation", Tool::Paint, active::Stack{core::LayerKind::Annotation, 3}, true, Plane::Stack},
      {"paint erase entry", Tool::Paint, active::Stack{core::LayerKind::Annotation, 0}, false, Plane::None},
      {"paint water", Tool::Paint, active::Liquid{0}, false, Plane::None},
      {"spray lava", Tool::SprayCan, active::Liquid{1}, false, Plane::None},
      {"erase water", Tool::Eraser, active::Liquid{0}, false, Plane::None},
      {"paint nothing", Tool::Paint, active::NoLayer{}, false, Plane::None},
      {"erase everything", Tool::Eraser, active::NoLayer{}, false, Plane::All},
  };
  for (const LayerCase& c : cases) {
    SCOPED_TRACE(c.name);
    Stroke s(painted());
    s.tools.tool = c.tool;
    s.tools.active_layer = c.layer;
    s.ctx.options.brush_radius = 6;
    const test::Slots before = test::encoded(s.p());
    // Several dabs, so that the sprays surely hit some cell.
    for (int i = 0; i < 6; ++i) s.dab(20, 20, c.secondary);
    s.finish();
    const uint64_t centre = 20 + 20 * 64;
    const auto count_cells = [&](auto changed) {
      uint64_t n = 0;
      for (uint64_t i = 0; i < s.p().cells(); ++i) n += changed(i) ? 1 : 0;
      return n;
    };
    const auto stack = s.p().stack_at(core::LayerKind::Annotation, centre);
    EXPECT_EQ(s.p().height_at(centre), 64.0f);
    switch (c.changes) {
      case Plane::None: EXPECT_EQ(test::encoded(s.p()), before); break;
      case Plane::Surface: EXPECT_GT(count_cells([&](uint64_t i) { return s.p().surface_at(i) != 1; }), 0u); break;
      case Plane::Biome: EXPECT_GT(count_cells([&](uint64_t i) { return s.p().biome_at(i) != 2; }), 0u); break;
      case Plane::Stack: EXPECT_NE(test::encoded(s.p()), before); break;
      case Plane::All:
        EXPECT_EQ(s.p().surface_at(centre), 0);
        EXPECT_EQ(s.p().biome_at(centre), 0);
        EXPECT_EQ(stack.size(), 0u);
        break;
    }
    if (c.changes == Plane::None) {
      EXPECT_EQ(s.ctx.undo.undo_count(), 0u);
      continue;
    }
    // The stroke's capture holds every cell it changed: one undo brings the start back.
    EXPECT_EQ(s.ctx.undo.undo_count(), 1u);
    ASSERT_TRUE(s.ctx.undo.undo(s.p()));
    EXPECT_EQ(test::encoded(s.p()), before);
  }
}

// ---- undo steps -----------------------------------------------------------------------------------

void raise_stroke_is_one_step(std::shared_ptr<core::TerrainProject> project) {
  Stroke s(std::move(project));
  s.renderer = render::TerrainRenderer::make(s.p());
  s.renderer.dirty_pages.clear();
  s.renderer.dirty_rect.reset();
  s.ctx.options.brush_radius = 20;
  s.tools.symmetry.centre = std::pair{512, 300};
  s.tools.symmetry.copies = 4;
  const test::Slots start = test::encoded(s.p());
  for (int64_t x : {600, 605, 610}) s.dab(x, 290);
  s.finish();
  const test::Slots end = test::encoded(s.p());
  ASSERT_NE(end, start);
  EXPECT_EQ(s.ctx.undo.undo_count(), 1u);
  EXPECT_EQ(s.ctx.project_revision, 1u);
  float highest = 64.0f;
  for (uint64_t i = 0; i < s.p().cells(); ++i) highest = std::max(highest, s.p().height_at(i));
  EXPECT_GT(highest, 64.0f);
  EXPECT_EQ(s.ctx.height_range, (std::pair<int16_t, int16_t>{64, static_cast<int16_t>(std::ceil(highest))}));
  // The dabs near (605, 290) and their images around (512, 300) stay within the map's first row
  // of regions, on both sides of x = 512.
  const std::set<std::pair<int64_t, int64_t>> regions{{1, 0}, {0, 0}};
  EXPECT_EQ(s.ctx.dirty_regions, regions);
  // The renderer owes the uploads of the dabs' and their images' cells, and not of the map's corners.
  EXPECT_FALSE(s.renderer.dirty_pages.empty());
  ASSERT_TRUE(s.renderer.dirty_rect.has_value());
  EXPECT_GT(s.renderer.dirty_rect->x0, 0u);
  EXPECT_GT(s.renderer.dirty_rect->z0, 0u);
  EXPECT_LT(s.renderer.dirty_rect->x1, 1023u);
  EXPECT_LT(s.renderer.dirty_rect->z1, 599u);
  ASSERT_TRUE(s.ctx.undo.undo(s.p()));
  EXPECT_EQ(test::encoded(s.p()), start);
  ASSERT_TRUE(s.ctx.undo.redo(s.p()));
  EXPECT_EQ(test::encoded(s.p()), end);
}

TEST(ToolsStroke, RaiseStrokeWithRotationalCopiesIsOneStepDense) {
  raise_stroke_is_one_step(test::flat_project(1024, 600, 64.0f));
}

TEST(ToolsStroke, RaiseStrokeWithRotationalCopiesIsOneStepPaged) {
  test::TempDir dir;
  test::ScopedEnv xdg{"XDG_DATA_HOME", dir.path().string()};
  auto p = test::flat_project(1024, 600, 64.0f);
  ASSERT_EQ(p->maybe_enable_paging(uint64_t{1} << 20), std::nullopt);
  ASSERT_TRUE(p->is_paged());
  raise_stroke_is_one_step(std::move(p));
}

// A big raise or flatten stroke is walked over its footprint instead of listing millions of
// cells; an altitude row that every cell passes makes the same stroke take the listed path. The
// two come out the same: heights, the one undo step, and what undo and redo bring back.
TEST(ToolsStroke, BigStrokesWalkedAndListedLeaveTheSameTerrainAndStep) {
  struct Case {
    Tool tool;
    bool secondary;
    bool paged;
  };
  const Case cases[] = {{Tool::Raise, false, false}, {Tool::Raise, true, true}, {Tool::Flatten, false, true},
                        {Tool::Flatten, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(tool_number(c.tool))) + (c.secondary ? " secondary" : "") +
                 (c.paged ? " paged" : " dense"));
    test::TempDir dir;
    test::ScopedEnv xdg{"XDG_DATA_HOME", dir.path().string()};
    const auto made = [&](bool listed) {
      auto p = test::flat_project(1100, 700, 64.0f);
      for (uint64_t i = 0; i < p->cells(); ++i) p->set_height_at(i, static_cast<float>((i * 2654435761u) % 9000) / 64.0f);
      if (c.paged) EXPECT_EQ(p->maybe_enable_paging(uint64_t{16} << 20), std::nullopt);
      auto s = std::make_unique<Stroke>(std::move(p));
      s->tools.tool = c.tool;
      s->ctx.options.brush_radius = 300;
      s->ctx.options.brush_intensity = 250.0f;
      if (listed) s->tools.tool_constraints.rows.push_back(core::brush::row::Altitude{-64, 320});
      return s;
    };
    std::unique_ptr<Stroke> walked = made(false), listed = made(true);
    const test::Slots start = test::encoded(walked->p());
    for (Stroke* s : {walked.get(), listed.get()}) {
      for (const auto [x, z] : {std::pair<int64_t, int64_t>{500, 300}, {700, 420}, {1050, 650}}) s->dab(x, z, c.secondary);
      s->finish();
    }
    EXPECT_TRUE(walked->tools.scratch.cell_scratch.empty()) << "the walked stroke lists no cell";
    EXPECT_FALSE(listed->tools.scratch.cell_scratch.empty());
    const test::Slots end = test::encoded(walked->p());
    ASSERT_NE(end, start);
    EXPECT_EQ(test::encoded(listed->p()), end);
    EXPECT_EQ(walked->ctx.height_range, listed->ctx.height_range);
    EXPECT_EQ(walked->ctx.status, listed->ctx.status);
    ASSERT_EQ(walked->ctx.undo.undo_count(), 1u);
    ASSERT_EQ(listed->ctx.undo.undo_count(), 1u);
    const auto& a = std::get<core::SparsePatch::Heights>(std::get<core::SparsePatch>(walked->ctx.undo.newest()->patch).v);
    const auto& b = std::get<core::SparsePatch::Heights>(std::get<core::SparsePatch>(listed->ctx.undo.newest()->patch).v);
    EXPECT_EQ(a.rect, b.rect);
    ASSERT_EQ(a.cells.size(), b.cells.size());
    EXPECT_TRUE(std::equal(a.cells.begin(), a.cells.end(), b.cells.begin(), [](const auto& l, const auto& r) {
      return l.cell == r.cell && l.before == r.before && l.after == r.after;
    }));
    ASSERT_TRUE(walked->ctx.undo.undo(walked->p()));
    EXPECT_EQ(test::encoded(walked->p()), start);
    ASSERT_TRUE(walked->ctx.undo.redo(walked->p()));
    EXPECT_EQ(test::encoded(walked->p()), end);
  }
}

// Over an unreadable tile the walked stroke counts the cells it could not keep as the listed one
// does: each once, however many dabs wrote it.
TEST(ToolsStroke, BigStrokeOverAnUnreadableTileCountsItsCellsOnce) {
  std::string said[2];
  for (const bool listed : {false, true}) {
    test::BrokenTile broken;
    Stroke s(std::make_shared<core::TerrainProject>(std::move(broken.p)));
    s.ctx.options.brush_radius = 200;
    if (listed) s.tools.tool_constraints.rows.push_back(core::brush::row::Altitude{-64, 320});
    s.dab(600, 250);
    s.dab(620, 260);
    s.finish();
    said[listed] = s.ctx.status;
  }
  EXPECT_EQ(said[0].rfind("Part of this change could not be kept for undo: ", 0), 0u) << said[0];
  EXPECT_EQ(said[0], said[1]);
}

TEST(ToolsStroke, RegionsOfARectangleInRowOrder) {
  AppContext ctx;
  document::mark_regions_dirty(ctx, 511, 0, 1024, 512);
  const std::set<std::pair<int64_t, int64_t>> want{{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}};
  EXPECT_EQ(ctx.dirty_regions, want);
}

// ---- brush outline colour ------------------------------------------------------------------------------

TEST(ToolsStroke, BrushColourFollowsThePaintedLayer) {
  Stroke s;
  const core::Rgb material = s.p().materials[0].color;
  const core::Rgb red = core::ANNOTATION_PALETTE[0].color;
  struct Case {
    Tool tool;
    ActiveLayer layer;
    ImU32 want;
  };
  const Case cases[] = {
      {Tool::Paint, active::Material{0}, IM_COL32(material[0], material[1], material[2], 255)},
      {Tool::Eraser, active::Stack{core::LayerKind::Annotation, 1}, IM_COL32(red[0], red[1], red[2], 255)},
      {Tool::SprayCan, active::Stack{core::LayerKind::Annotation, 0}, IM_COL32(200, 200, 200, 255)},
      {Tool::Paint, active::Material{9999}, IM_COL32(200, 200, 200, 255)},
      {Tool::Paint, active::Liquid{0}, IM_COL32(220, 220, 220, 255)},
      {Tool::Raise, active::Material{0}, IM_COL32(220, 220, 220, 255)},
  };
  for (const Case& c : cases) {
    s.tools.tool = c.tool;
    s.tools.active_layer = c.layer;
    EXPECT_EQ(brush_color(s.tools, s.ctx), c.want) << tool_number(c.tool);
  }
}

// ---- water and spawn ---------------------------------------------------------------------------------------

TEST(ToolsStroke, EveryWaterDabIsAStepOfItsOwn) {
  Stroke s;
  s.tools.tool = Tool::FloodFill;
  const test::Slots start = test::encoded(s.p());
  s.dab(20, 20);
  EXPECT_EQ(s.ctx.status, "Flooded at 20, 20");
  s.dab(21, 20);
  s.finish();
  EXPECT_EQ(s.ctx.undo.undo_count(), 2u);
  EXPECT_EQ(s.ctx.project_revision, 2u);
  EXPECT_TRUE(s.ctx.dirty);
  s.tools.tool = Tool::Sponge;
  s.dab(20, 20, true);
  EXPECT_EQ(s.ctx.status, "No drained area here");
  EXPECT_EQ(s.ctx.undo.undo_count(), 2u);
  while (s.ctx.undo.undo(s.p())) {
  }
  EXPECT_EQ(test::encoded(s.p()), start);
}

TEST(ToolsStroke, SpawnSecondaryTakesTheMapCentre) {
  Stroke s;
  s.tools.tool = Tool::SpawnPoint;
  s.dab(-5, 80);
  EXPECT_EQ(s.p().spawn_x, 0u);
  EXPECT_EQ(s.p().spawn_z, 63u);
  EXPECT_EQ(s.ctx.status, "Spawn set to (-5, 80)");
  s.dab(3, 3, true);
  EXPECT_EQ(s.renderer.spawn_cell, (std::pair<uint64_t, uint64_t>{32, 32}));
  EXPECT_TRUE(s.ctx.dirty);
}

// ---- a job holding the project ------------------------------------------------------------------------

TEST(ToolsStroke, BusyProjectTakesNoDabAndNoStep) {
  for (Tool tool : {Tool::Raise, Tool::Paint, Tool::Erosion, Tool::FloodFill, Tool::Sponge, Tool::SpawnPoint}) {
    SCOPED_TRACE(static_cast<int>(tool_number(tool)));
    Stroke s;
    s.tools.tool = tool;
    s.tools.active_layer = active::Material{2};
    const uint64_t spawn_x = s.p().spawn_x;
    std::shared_ptr<const core::TerrainProject> job = s.ctx.project;  // a job's reference
    const test::Slots before = test::encoded(s.p());
    s.dab(20, 20);
    s.finish();
    EXPECT_EQ(test::encoded(s.p()), before);
    EXPECT_EQ(s.p().spawn_x, spawn_x);
    EXPECT_FALSE(s.renderer.spawn_cell.has_value());
    EXPECT_FALSE(s.ctx.dirty);
    EXPECT_TRUE(s.ctx.dirty_regions.empty());
    EXPECT_EQ(s.ctx.project_revision, 0u);
    EXPECT_EQ(s.ctx.undo.undo_count(), 0u);
    EXPECT_EQ(s.ctx.status, "A background task is using the project; nothing was changed.");
  }
}

TEST(ToolsStroke, StrokeOverAnUnreadableTileSaysUndoIsIncomplete) {
  test::BrokenTile broken;
  Stroke s(std::make_shared<core::TerrainProject>(std::move(broken.p)));
  s.ctx.options.brush_radius = 8;
  s.dab(600, 20);
  s.finish();
  EXPECT_EQ(s.ctx.status.rfind("Part of this change could not be kept for undo: ", 0), 0u) << s.ctx.status;
}

// A cell of an unreadable tile is counted once, however many dabs of the stroke write it: the
// capture that met the tile has counted it already, so its dropped writes add nothing more.
TEST(ToolsStroke, UnreadableTileCellsCountOncePerStroke) {
  struct Case {
    Tool tool;
    int dabs;
  };
  const Case cases[] = {{Tool::Raise, 1}, {Tool::Raise, 3}, {Tool::Smooth, 2}, {Tool::Flatten, 1}, {Tool::Paint, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(tool_number(c.tool))) + " × " + std::to_string(c.dabs));
    test::BrokenTile broken;
    Stroke s(std::make_shared<core::TerrainProject>(std::move(broken.p)));
    s.tools.tool = c.tool;
    s.tools.active_layer = active::Material{2};
    s.ctx.options.brush_radius = 8;
    for (int i = 0; i < c.dabs; ++i) s.dab(600, 20);  // every cell of the dab in the unreadable tile
    const size_t dab_cells = s.tools.scratch.cell_scratch.size();
    ASSERT_GT(dab_cells, 100u);
    s.finish();
    EXPECT_EQ(s.ctx.status, "Part of this change could not be kept for undo: " + std::to_string(dab_cells) + " cells");
  }
}

}  // namespace
}  // namespace quarrend::app::tools
