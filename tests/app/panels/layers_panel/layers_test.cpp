#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../../core/project/failing_tiles.hpp"

#include "app/panels/layers_panel/edit_target.hpp"
#include "app/panels/layers_panel/ops/layer_ops.hpp"
#include "app/panels/layers_panel/layer_selection.hpp"
#include "app/map_tools/tools/tool_and_layer.hpp"
#include "core/edit/undo/undo_redo.hpp"
#include "core/layers/annotations.hpp"
#include "support/fake_app_host.hpp"
#include "support/small_map.hpp"

namespace quarrend::app::layers {
namespace {

using core::LayerKind;

active::Stack cover(uint64_t id) { return {LayerKind::GroundCover, id}; }

// The layer state over a shared 8×8 map with materials Grass, Stone and Sand, two biomes and four
// ground covers; the flags sized to it.
struct Layers {
  AppContext ctx;
  LayersPanelState panel;
  ToolAndLayer tools;
  LayerEditors editors;

  Layers() {
    test::english_context(ctx, test::flat_project(8, 8, 64.0F));
    core::TerrainProject& p = *ctx.project;
    p.materials.resize(3);
    p.materials[0].name = "Grass";
    p.materials[1].name = "Stone";
    p.materials[2].name = "Sand";
    p.materials[1].color = {1, 2, 3};
    p.biome_defs.resize(2);
    p.ground_covers.clear();
    p.ground_covers.resize(4);
    for (int i = 0; i < 4; ++i) p.ground_covers[i].name = "Cover " + std::to_string(i + 1);
    sync();
    tools.tool = Tool::Raise;
    tools.active_layer = active::Material{0};
  }
  core::TerrainProject& p() { return *ctx.project; }
  LayerOpsDeps deps() { return {ctx, panel, tools, editors, nullptr}; }
  void sync() { sync_layer_display_state(panel.layer_display, *ctx.project, ctx.project_mut()); }
};

// ---- selection and clicks --------------------------------------------------------------------

TEST(LayersSelection, ClickRules) {
  const ActiveLayer water = active::Liquid{0}, lava = active::Liquid{1}, stone = active::Material{1};
  struct Click {
    bool multi;
    ActiveLayer layer;
  };
  struct Case {
    const char* name;
    ActiveLayer active_before;
    Tool tool_before;
    std::vector<Click> clicks;
    ActiveLayer active_after;
    Tool tool_after;
    std::vector<ActiveLayer> selection_after;
  };
  const Case cases[] = {
      {"second click deselects", stone, Tool::Paint, {{false, stone}}, active::NoLayer{}, Tool::Paint, {}},
      {"water twice stays", water, Tool::Raise, {{false, water}, {false, water}}, water, Tool::FloodFill, {}},
      {"cover picks paint", stone, Tool::Raise, {{false, cover(2)}}, cover(2), Tool::Paint, {}},
      {"eraser tool stays", stone, Tool::Eraser, {{false, cover(2)}}, cover(2), Tool::Eraser, {}},
      {"curve tool stays", stone, Tool::Curve, {{false, cover(2)}}, cover(2), Tool::Curve, {}},
      {"ctrl builds water, lava", water, Tool::FloodFill, {{true, lava}}, water, Tool::FloodFill, {water, lava}},
      {"ctrl again removes water", water, Tool::FloodFill, {{true, lava}, {true, water}}, water, Tool::FloodFill,
       {lava}},
      {"ctrl on active alone", stone, Tool::Paint, {{true, stone}}, stone, Tool::Paint, {}},
      {"plain click empties", stone, Tool::Paint, {{true, lava}, {false, stone}}, active::NoLayer{}, Tool::Paint, {}},
      {"ctrl with no active", active::NoLayer{}, Tool::Paint, {{true, lava}}, active::NoLayer{}, Tool::Paint, {lava}},
  };
  for (const Case& c : cases) {
    LayersPanelState panel;
    ToolAndLayer tools;
    tools.active_layer = c.active_before;
    tools.tool = c.tool_before;
    for (const Click& k : c.clicks) click_layer(panel, tools, k.multi, k.layer);
    EXPECT_EQ(tools.active_layer, c.active_after) << c.name;
    EXPECT_EQ(tools.tool, c.tool_after) << c.name;
    EXPECT_EQ(panel.layer_selection, c.selection_after) << c.name;
  }
  LayersPanelState panel;
  ToolAndLayer tools;
  click_layer(panel, tools, false, lava);
  EXPECT_EQ(tools.flood_fluid, 1);
}

TEST(LayersSelection, NamesAndColours) {
  Layers l;
  struct Case {
    ActiveLayer layer;
    std::string name;
    core::Rgb color;
    bool exists;
  };
  const Case cases[] = {
      {active::Material{1}, "Stone", {1, 2, 3}, true},
      {active::Material{9}, "?", {200, 200, 200}, false},
      {active::Stack{LayerKind::Object, 0}, "Erase schematics", {200, 200, 200}, false},
      {active::Stack{LayerKind::Annotation, 3}, std::string(core::ANNOTATION_PALETTE[2].name),
       core::ANNOTATION_PALETTE[2].color, true},
      {active::Stack{LayerKind::Annotation, 17}, "?", {200, 200, 200}, false},
      {cover(4), "Cover 4", {}, true},
      {cover(5), "?", {200, 200, 200}, false},
      {active::Liquid{1}, "Lava", {212, 90, 18}, true},
      {active::Liquid{2}, "?", {200, 200, 200}, false},
      {active::NoLayer{}, "No layer", {128, 128, 128}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(active_layer_name(c.layer, l.p(), l.ctx.locale), c.name);
    EXPECT_EQ(active_layer_color(c.layer, l.p()), c.color) << c.name;
    EXPECT_EQ(layer_display_name(c.layer, l.p(), l.ctx.locale).has_value(), c.exists) << c.name;
  }
  EXPECT_EQ(std::string(core::ANNOTATION_PALETTE[2].name), "Yellow");
}

TEST(LayersSelection, FlagsFollowTheListsAndTheCalls) {
  Layers l;
  render::LayerDisplayState& d = l.panel.layer_display;
  d.materials.eye.assign(5, false);
  l.sync();
  EXPECT_EQ(d.materials.eye, std::vector<bool>(3, false));
  l.p().materials.resize(7);
  l.sync();
  EXPECT_EQ(d.materials.eye, (std::vector<bool>{false, false, false, true, true, true, true}));
  EXPECT_EQ(d.materials.only, std::vector<bool>(7, false));
  EXPECT_EQ(d.kinds[core::index_of(LayerKind::Annotation)].eye.size(), 16u);
  EXPECT_EQ(l.p().material_order, (std::vector<uint64_t>{0, 1, 2, 3, 4, 5, 6}));

  // A shared project keeps its orders; the flags still follow.
  l.p().cover_order = {3};
  auto job_reference = l.ctx.project;
  l.p().ground_covers.resize(5);
  l.sync();
  EXPECT_EQ(l.p().cover_order, (std::vector<uint64_t>{3}));
  EXPECT_EQ(d.kinds[0].eye.size(), 5u);
  job_reference.reset();
  l.sync();
  EXPECT_EQ(l.p().cover_order, (std::vector<uint64_t>{3, 0, 1, 2, 4}));

  const std::vector<bool> before = d.kinds[1].eye;
  set_layer_visible(d, active::Stack{LayerKind::Object, 0}, false);
  EXPECT_EQ(d.kinds[1].eye, before);
  set_layer_visible(d, cover(2), false);
  set_layer_only(d, active::Liquid{1}, true);
  set_layer_only(d, active::Material{40}, true);  // past the list: ignored
  EXPECT_FALSE(d.kinds[0].eye[1]);
  EXPECT_TRUE(d.lava_only);
  EXPECT_TRUE(d.kinds[0].only == std::vector<bool>(5, false));

  l.panel.layer_selection = {cover(5), active::Stack{LayerKind::Object, 0}, active::NoLayer{}, active::Material{2}};
  l.p().ground_covers.resize(4);
  clean_layer_selection(l.panel.layer_selection, l.p(), l.ctx.locale);
  EXPECT_EQ(l.panel.layer_selection, (std::vector<ActiveLayer>{active::Material{2}}));
}

// ---- editor requests -------------------------------------------------------------------------

TEST(LayersEditors, OpeningRuleAndDeletions) {
  LayerEditors e;
  open_layer_editor(e, cover(3));
  EXPECT_EQ(e.cover_editor, LayerEditTarget{edit_target::Project{2}});
  open_layer_editor(e, cover(1));
  EXPECT_EQ(e.cover_editor, LayerEditTarget{edit_target::Project{0}});
  e.object_selected_entry = 4;
  e.orbit_distance = 9.0F;
  open_layer_editor(e, active::Stack{LayerKind::Object, 2});
  EXPECT_EQ(e.object_editor, LayerEditTarget{edit_target::Project{1}});
  EXPECT_EQ(e.object_selected_entry, 0u);
  EXPECT_EQ(e.orbit_distance, 0.0F);
  const LayerEditors opened = e;
  for (const ActiveLayer& nothing : std::vector<ActiveLayer>{active::Stack{LayerKind::Resource, 0},
                                                             active::Stack{LayerKind::Annotation, 3},
                                                             active::Liquid{0}, active::NoLayer{}}) {
    open_layer_editor(e, nothing);
  }
  EXPECT_EQ(e.resource_editor, std::nullopt);
  EXPECT_EQ(e.cover_editor, opened.cover_editor);

  // After a deletion no window edits a neighbour: the deleted layer's close, later ones follow.
  e.material_editor = edit_target::Project{3};
  e.smooth_cfg_request = SmoothConfigRequest{core::LayerCat::Material, edit_target::Project{2}};
  e.block_props_request = BlockPropsRequest{core::LayerCat::Cover, edit_target::Project{2}, 1};
  e.cover_editor = edit_target::Project{2};
  e.schematic_import = edit_target::Project{1};
  follow_layer_deletion(e, core::LayerRef::Material(2));
  EXPECT_EQ(e.material_editor, LayerEditTarget{edit_target::Project{2}});
  EXPECT_EQ(e.smooth_cfg_request, std::nullopt);
  EXPECT_TRUE(e.block_props_request.has_value());
  follow_layer_deletion(e, core::LayerRef::Cover(2));
  EXPECT_EQ(e.cover_editor, LayerEditTarget{edit_target::Project{1}});
  EXPECT_EQ(e.block_props_request->target, LayerEditTarget{edit_target::Project{1}});
  follow_layer_deletion(e, core::LayerRef::Object(2));
  EXPECT_EQ(e.object_editor, std::nullopt);
  EXPECT_EQ(e.schematic_import, std::nullopt);
  e.material_editor = edit_target::Library{};
  follow_layer_deletion(e, core::LayerRef::Material(1));
  EXPECT_EQ(e.material_editor, LayerEditTarget{edit_target::Library{}});
}

// ---- add, duplicate, delete ------------------------------------------------------------------

TEST(LayersOps, DeletingAMaterialRenumbersEverything) {
  Layers l;
  for (uint8_t i = 0; i < 3; ++i) l.p().set_surface_at(i, i);
  l.p().material_order = {2, 0, 1};
  l.panel.layer_display.materials.eye = {true, false, true};
  l.tools.active_layer = active::Material{2};
  l.p().combined_layers = {core::CombinedLayer{"c", {}, {core::combined_ref::Material{2}, core::combined_ref::Material{1}}}};
  l.ctx.node_graph.nodes.emplace_back().kind = core::kinds::ApplyMaterial{2};
  l.p().set_height_at(5, 70.0F);
  auto before = l.p().clone();
  l.p().set_height_at(5, 71.0F);
  l.ctx.undo.push_diff(*before, l.p());
  ASSERT_FALSE(l.ctx.undo.empty());

  ASSERT_TRUE(delete_layer(l.deps(), active::Material{1}).has_value());
  EXPECT_EQ(l.p().surface_at(0), 0);
  EXPECT_EQ(l.p().surface_at(1), 0);
  EXPECT_EQ(l.p().surface_at(2), 1);
  ASSERT_EQ(l.p().materials.size(), 2u);
  EXPECT_EQ(l.p().materials[1].name, "Sand");
  EXPECT_EQ(l.p().material_order, (std::vector<uint64_t>{1, 0}));
  EXPECT_EQ(l.panel.layer_display.materials.eye, (std::vector<bool>{true, true}));
  EXPECT_EQ(l.tools.active_layer, ActiveLayer{active::Material{1}});
  EXPECT_EQ(l.p().combined_layers[0].components, (std::vector<core::CombinedRef>{core::combined_ref::Material{1}}));
  EXPECT_TRUE(l.ctx.node_graph.nodes[0].kind.params == core::NodeKind(core::kinds::ApplyMaterial{1}).params);
  EXPECT_TRUE(l.ctx.undo.empty());
  EXPECT_TRUE(l.ctx.dirty);
  EXPECT_EQ(l.ctx.status, "Layer deleted");
}

TEST(LayersOps, DeletingStackedLayersAndRefusals) {
  Layers l;
  l.p().stack_grid_mut(LayerKind::GroundCover).add_layer(3, 4, 100);
  l.p().stack_grid_mut(LayerKind::GroundCover).add_layer(4, 2, 100);
  l.tools.active_layer = cover(4);
  ASSERT_TRUE(delete_layer(l.deps(), cover(2)).has_value());
  EXPECT_EQ(l.p().stack_at(LayerKind::GroundCover, 3)[0].id, 3);
  EXPECT_TRUE(l.p().stack_at(LayerKind::GroundCover, 4).empty());
  EXPECT_EQ(l.tools.active_layer, ActiveLayer{cover(3)});
  l.tools.active_layer = cover(1);
  ASSERT_TRUE(delete_layer(l.deps(), cover(1)).has_value());
  EXPECT_EQ(l.tools.active_layer, ActiveLayer{cover(0)});

  for (const ActiveLayer& refused :
       std::vector<ActiveLayer>{active::Material{0}, active::Biome{0}, active::Material{3}, cover(0), cover(9),
                                active::Liquid{0}, active::NoLayer{}, active::Stack{LayerKind::Annotation, 2}}) {
    const size_t covers = l.p().ground_covers.size(), materials = l.p().materials.size();
    EXPECT_FALSE(delete_layer(l.deps(), refused).has_value());
    EXPECT_EQ(l.p().ground_covers.size(), covers);
    EXPECT_EQ(l.p().materials.size(), materials);
  }
  // A job holding the project: nothing changes and the status line says so.
  auto job_reference = l.ctx.project;
  EXPECT_FALSE(delete_layer(l.deps(), active::Material{2}).has_value());
  EXPECT_EQ(l.p().materials.size(), 3u);
  EXPECT_EQ(l.ctx.status, l.ctx.locale.get("status.project_busy").str());
}

TEST(LayersOps, DeleteRequestsSortByPositionAndKind) {
  struct Case {
    std::vector<ActiveLayer> asked, stored;
  };
  const Case cases[] = {
      {{active::Material{1}, active::Material{3}, active::Material{3}}, {active::Material{3}, active::Material{1}}},
      // Equal positions of different kinds are different layers: both stay.
      {{active::Material{2}, cover(2), active::Material{2}}, {cover(2), active::Material{2}}},
      {{active::Material{2}, active::Material{1}, active::Material{2}}, {active::Material{2}, active::Material{1}}},
  };
  for (const Case& c : cases) {
    std::optional<std::vector<ActiveLayer>> pending;
    request_delete_layers(pending, c.asked);
    ASSERT_TRUE(pending.has_value());
    EXPECT_EQ(*pending, c.stored);
  }
}

TEST(LayersOps, AddAndDuplicate) {
  Layers l;
  l.tools.tool = Tool::Select;
  add_material(l.deps());
  EXPECT_EQ(l.p().materials.back().name, "Material 4");
  EXPECT_EQ(l.p().materials.back().color, (core::Rgb{160, 120, 90}));
  EXPECT_EQ(l.p().materials.back().blocks.at(0).block, "minecraft:stone");
  EXPECT_EQ(l.tools.active_layer, ActiveLayer{active::Material{3}});
  EXPECT_EQ(l.editors.material_editor, LayerEditTarget{edit_target::Project{3}});
  EXPECT_EQ(l.tools.tool, Tool::Select);
  EXPECT_EQ(l.panel.layer_display.materials.eye.size(), 4u);

  add_stack_layer(l.deps(), LayerKind::GroundCover);
  EXPECT_EQ(l.p().ground_covers.back().name, "Cover 5");  // counted, not made unique
  EXPECT_EQ(l.tools.tool, Tool::Paint);
  EXPECT_EQ(l.tools.active_layer, ActiveLayer{cover(5)});
  add_stack_layer(l.deps(), LayerKind::Object);
  EXPECT_EQ(l.p().object_layers.back().density, 0.5F);
  EXPECT_EQ(l.editors.object_selected_entry, 0u);

  l.ctx.dirty = false;
  const ActiveLayer active = l.tools.active_layer;
  duplicate_layer(l.deps(), active::Material{1}, " - copy");
  duplicate_layer(l.deps(), active::Material{4}, " - copy");
  EXPECT_EQ(l.p().materials[5].name, "Stone - copy - copy");
  EXPECT_EQ(l.p().materials[5].color, (core::Rgb{1, 2, 3}));
  EXPECT_EQ(l.p().material_order.back(), 5u);
  EXPECT_EQ(l.tools.active_layer, active);
  EXPECT_TRUE(l.ctx.dirty);

  // Full kinds and shared projects refuse with a message.
  l.p().ground_covers.resize(255);
  const size_t order = l.p().cover_order.size();
  duplicate_layer(l.deps(), cover(1), " - copy");
  add_stack_layer(l.deps(), LayerKind::GroundCover);
  EXPECT_EQ(l.p().ground_covers.size(), 255u);
  EXPECT_EQ(l.p().cover_order.size(), order);
  EXPECT_EQ(l.ctx.status, "No room for another layer of this kind");
  auto job_reference = l.ctx.project;
  add_biome(l.deps());
  duplicate_layer(l.deps(), active::Material{1}, " - copy");
  EXPECT_EQ(l.p().biome_defs.size(), 2u);
  EXPECT_EQ(l.p().materials.size(), 6u);
  EXPECT_EQ(l.ctx.status, l.ctx.locale.get("status.project_busy").str());
}

// ---- erase from map --------------------------------------------------------------------------

TEST(LayersOps, ErasingIsOneUndoableStep) {
  Layers l;
  l.p().set_surface_at(1, 2);
  l.p().set_surface_at(2, 1);
  l.p().set_fluid_at(3, 1);  // lava
  l.p().set_tile_water_at(3, 70);
  ASSERT_TRUE(erase_from_map(l.deps(), layer_clear::Layers{{active::Liquid{0}}}).has_value());
  EXPECT_EQ(l.p().fluid_at(3), 0);
  EXPECT_EQ(l.p().tile_water_at(3), core::Tile::kNoWater);

  ASSERT_TRUE(erase_from_map(l.deps(), layer_clear::Category{PanelCategory::Materials}).has_value());
  EXPECT_EQ(l.p().surface_at(1), 0);
  EXPECT_EQ(l.p().surface_at(2), 0);
  EXPECT_EQ(l.ctx.status, "Layer erased from the map");
  EXPECT_EQ(l.p().materials.size(), 3u);
  ASSERT_TRUE(l.ctx.undo.undo(l.p()));
  EXPECT_EQ(l.p().surface_at(1), 2);
  EXPECT_EQ(l.p().surface_at(2), 1);
  ASSERT_TRUE(l.ctx.undo.undo(l.p()));
  EXPECT_EQ(l.p().fluid_at(3), 1);

  auto job_reference = l.ctx.project;
  EXPECT_FALSE(erase_from_map(l.deps(), layer_clear::Category{PanelCategory::Materials}).has_value());
  EXPECT_EQ(l.p().surface_at(1), 2);
  EXPECT_EQ(l.ctx.status, l.ctx.locale.get("status.project_busy").str());
}

// f(cell) for every cell, a tile after the other: on a store that holds less than one tile, a walk
// along whole rows would reload two tiles on every row.
template <class F>
void each_cell_by_tile(const core::TerrainProject& p, F&& f) {
  constexpr uint64_t kSide = core::Tile::kSide;
  for (uint64_t z0 = 0; z0 < p.depth; z0 += kSide) {
    for (uint64_t x0 = 0; x0 < p.width; x0 += kSide) {
      for (uint64_t z = z0; z < std::min(p.depth, z0 + kSide); ++z) {
        for (uint64_t x = x0; x < std::min(p.width, x0 + kSide); ++x) f(z * p.width + x);
      }
    }
  }
}

// The surface and biome of every cell, one after the other.
std::vector<uint8_t> plane_cells(const core::TerrainProject& p) {
  std::vector<uint8_t> out;
  out.reserve(2 * p.cells());
  each_cell_by_tile(p, [&](uint64_t c) { out.push_back(p.surface_at(c)); });
  each_cell_by_tile(p, [&](uint64_t c) { out.push_back(p.biome_at(c)); });
  return out;
}

// A project whose tiles are paged with a budget below one tile (every walk evicts and reloads)
// ends each deletion and erasure with the cells the dense project ends with, and an erasure's undo
// step restores both.
TEST(LayersOps, DeletesAndErasesOnAPagedProjectBelowOneTileEqualTheDense) {
  struct Case {
    const char* name;
    std::function<Status(LayerOpsDeps)> run;
    bool undoable;
  };
  const Case cases[] = {
      {"delete material", [](LayerOpsDeps d) { return delete_layer(d, active::Material{1}); }, false},
      {"delete biome", [](LayerOpsDeps d) { return delete_layer(d, active::Biome{1}); }, false},
      {"erase one material", [](LayerOpsDeps d) { return erase_from_map(d, layer_clear::Layers{{active::Material{2}}}); },
       true},
      {"erase materials",
       [](LayerOpsDeps d) { return erase_from_map(d, layer_clear::Category{PanelCategory::Materials}); }, true},
      {"erase biomes", [](LayerOpsDeps d) { return erase_from_map(d, layer_clear::Category{PanelCategory::Biomes}); },
       true},
  };
  const uint64_t w = 600, d = 520;  // four tiles
  for (const Case& c : cases) {
    std::vector<uint8_t> painted, dense_after;
    for (bool paged : {false, true}) {
      Layers l;
      core::TerrainProject p = paged ? core::testing::paged_project(w, d, {}, 1) : core::TerrainProject::new_flat(w, d).value();
      p.materials = l.p().materials;
      p.biome_defs = l.p().biome_defs;
      each_cell_by_tile(p, [&](uint64_t cell) {
        if (cell % 37 != 0) return;
        p.set_surface_at(cell, static_cast<uint8_t>(cell % 3));
        p.set_biome_at(cell, static_cast<uint8_t>(cell % 2));
      });
      l.ctx.project = std::make_shared<core::TerrainProject>(std::move(p));
      l.sync();
      const std::vector<uint8_t> before = plane_cells(l.p());
      ASSERT_TRUE(c.run(l.deps()).has_value()) << c.name << (paged ? " paged" : " dense") << ": " << l.ctx.status;
      const std::vector<uint8_t> after = plane_cells(l.p());
      EXPECT_NE(after, before) << c.name;
      if (!paged) {
        painted = before;
        dense_after = after;
        continue;
      }
      EXPECT_EQ(before, painted) << c.name;
      EXPECT_TRUE(after == dense_after) << c.name << ": the paged result differs from the dense";
      EXPECT_FALSE(core::residency::take_fault().has_value()) << c.name << ": every changed tile was written back";
      if (c.undoable) {
        ASSERT_TRUE(l.ctx.undo.undo(l.p())) << c.name;
        EXPECT_TRUE(plane_cells(l.p()) == painted) << c.name << ": undo on the paged project";
      }
    }
  }
}

}  // namespace
}  // namespace quarrend::app::layers
