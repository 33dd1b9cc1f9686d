#include "app/panels/layers_editors/layer_editor.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "app/panels/layers_editors/editor_keys.hpp"
#include "app/panels/layers_editors/other_forms.hpp"
#include "app/kit/block_widgets/layer_lists.hpp"
#include "editor_frame.hpp"

namespace quarrend::app::layers_editors {
namespace {

using test_frame::EditorFixture;

core::Material material(std::vector<std::string> blocks) {
  core::Material m = core::Material::solid("Rock", {10, 20, 30}, blocks.empty() ? "x" : blocks.front());
  m.blocks.clear();
  for (const std::string& b : blocks) m.blocks.push_back({b, 1.0f, {}});
  return m;
}

core::GroundCover cover(int16_t thickness) {
  core::GroundCover c;
  c.name = "Grass";
  c.blocks = {{"minecraft:short_grass", 1.0f, {}}};
  c.thickness = thickness;
  return c;
}

TEST(LayerEditorDialog, WithEveryEditorClosedNothingIsDrawnAndTheThumbnailsAreKept) {
  EditorFixture f;
  f.thumbs.cache["minecraft:stone"] = std::nullopt;
  f.thumbs.queue.push_back("minecraft:dirt");
  const uint64_t reloaded = io::block_sources::GENERATION.fetch_add(1) + 1;
  f.frame();
  EXPECT_TRUE(widgets::named_controls().empty());
  EXPECT_EQ(f.thumbs.cache.size(), 1u);
  EXPECT_EQ(f.thumbs.queue.size(), 1u);
  // An open editor after a block-source reload empties both.
  f.editors.material_editor = edit_target::Project{0};
  f.frame();
  EXPECT_TRUE(f.thumbs.cache.empty());
  EXPECT_EQ(std::count(f.thumbs.queue.begin(), f.thumbs.queue.end(), "minecraft:dirt"), 0)
      << "the old requests are dropped (the rows drawn since ask anew)";
  EXPECT_EQ(f.thumbs.generation, reloaded);
}

TEST(LayerEditorDialog, MissingLayerBusyProjectAndLibraryOfAnotherKind) {
  struct Case {
    const char* what;
    LayerEditTarget target;
    bool share_project;
    bool form_drawn;
  };
  for (const Case& c : {Case{"in range", edit_target::Project{0}, false, true},
                        Case{"past the list", edit_target::Project{9}, false, false},
                        Case{"job holds the project", edit_target::Project{0}, true, false},
                        Case{"library without entry", edit_target::Library{}, false, false}}) {
    EditorFixture f;
    std::shared_ptr<core::TerrainProject> job;
    if (c.share_project) job = f.ctx.project;
    f.editors.material_editor = c.target;
    f.settle();
    EXPECT_EQ(f.shown("layer_name"), c.form_drawn) << c.what;
    EXPECT_EQ(f.previews.size(), c.form_drawn ? 1u : 0u) << c.what;
    EXPECT_TRUE(f.editors.material_editor.has_value()) << "the window stays open: " << c.what;
    EXPECT_EQ(edited_material_mut(f.deps, c.target) != nullptr, c.form_drawn) << c.what;
  }
  EditorFixture f;
  f.library = core::ExportedLayer{cover(1)};
  EXPECT_EQ(edited_material_mut(f.deps, edit_target::Library{}), nullptr);
  EXPECT_NE(edited_cover_mut(f.deps, edit_target::Library{}), nullptr);
}

TEST(LayerEditorDialog, MaterialPreviewRequestCarriesTheEditorKeyAndIdentity) {
  EditorFixture f;
  f.project().materials = {material({"minecraft:stone"}), material({"minecraft:dirt", "minecraft:sand"})};
  f.editors.material_editor = edit_target::Project{1};
  f.settle();
  ASSERT_EQ(f.previews.size(), 1u);
  EXPECT_EQ(f.previews[0].kind, PreviewKind::Material);
  EXPECT_EQ(f.previews[0].identity, ActiveLayer(active::Material{1}));
  EXPECT_EQ(f.previews[0].key, material_editor_key(f.project().materials[1], 1));
}

TEST(LayerEditorDialog, DistributionShowsOnlyForSeveralBlocks) {
  for (size_t n : {0u, 1u, 2u}) {
    EditorFixture f;
    std::vector<std::string> ids;
    for (size_t i = 0; i < n; ++i) ids.push_back("minecraft:b" + std::to_string(i));
    f.project().materials = {material(ids)};
    f.editors.material_editor = edit_target::Project{0};
    f.settle();
    EXPECT_EQ(f.shown("preview_disposition"), n >= 2) << n;
  }
}

TEST(LayerEditorDialog, ASingleBlockChangedRenamesAndRecoloursTheMaterial) {
  struct Case {
    std::vector<std::string> blocks;
    bool known_colour;
    const char* name;
    core::Rgb color;
  };
  const core::color::Lab lab = core::color::srgb_to_lab(200, 100, 50);
  for (const Case& c : {Case{{"minecraft:oak"}, true, "Oak Planks", {200, 100, 50}},
                        Case{{"minecraft:oak"}, false, "Oak Planks", {10, 20, 30}},
                        Case{{"minecraft:oak", "minecraft:birch"}, true, "Rock", {10, 20, 30}}}) {
    EditorFixture f;
    if (c.known_colour) f.labs["minecraft:oak_planks"] = lab;
    f.project().materials = {material(c.blocks)};
    f.editors.material_editor = edit_target::Project{0};
    f.settle();
    ASSERT_TRUE(f.click("name", 0));
    f.key(ImGuiKey_End);
    f.type("_planks");
    const core::Material& m = f.project().materials[0];
    EXPECT_EQ(m.blocks[0].block, "minecraft:oak_planks");
    EXPECT_EQ(m.name, c.name) << c.blocks.size();
    EXPECT_EQ(m.color, c.color) << c.blocks.size();
    EXPECT_TRUE(f.ctx.dirty);
  }
}

TEST(LayerEditorDialog, AddingTheFirstBlockDoesNotRename) {
  EditorFixture f;
  f.project().materials = {material({})};
  f.editors.material_editor = edit_target::Project{0};
  f.settle();
  ASSERT_TRUE(f.click("+ block"));
  ASSERT_EQ(f.project().materials[0].blocks.size(), 1u);
  EXPECT_EQ(f.project().materials[0].name, "Rock");
}

TEST(LayerEditorDialog, SmoothingOnFillsEmptySmoothBlocksAndRedrawsOnlyWhenTheTerrainRises) {
  struct Case {
    const char* what;
    std::vector<std::string> smooth_blocks;
    std::vector<std::string> after;
    bool redraw;
  };
  for (const Case& c : {Case{"empty entries chosen", {"", "minecraft:air"}, {"minecraft:snow", "minecraft:air"}, true},
                        Case{"typed entries kept", {"minecraft:air", "minecraft:air"},
                             {"minecraft:air", "minecraft:air"}, false}}) {
    EditorFixture f;
    core::Material m = material({"minecraft:snow_block", "minecraft:stone"});
    m.smooth_blocks = c.smooth_blocks;
    f.project().materials = {m};
    f.editors.material_editor = edit_target::Project{0};
    f.settle();
    ASSERT_TRUE(f.click("smooth"));
    EXPECT_TRUE(f.project().materials[0].smooth) << c.what;
    EXPECT_EQ(f.project().materials[0].smooth_blocks, c.after) << c.what;
    EXPECT_EQ(f.renderer.dirty_rect.has_value(), c.redraw) << c.what;
    if (c.redraw) {
      EXPECT_EQ(f.renderer.dirty_rect->x1, 7u);
      EXPECT_EQ(f.renderer.dirty_rect->z1, 5u);
      // Switched off again, the terrain drops back: a second redraw.
      f.renderer.dirty_rect.reset();
      ASSERT_TRUE(f.click("smooth"));
      EXPECT_TRUE(f.renderer.dirty_rect.has_value()) << c.what;
    }
    EXPECT_TRUE(f.ctx.dirty);
  }
}

TEST(LayerEditorDialog, LibraryMaterialSmoothingMarksTheEntryAndNeverRedraws) {
  EditorFixture f;
  f.library = core::ExportedLayer{material({"minecraft:stone"})};
  f.editors.material_editor = edit_target::Library{};
  f.settle();
  ASSERT_TRUE(f.click("smooth"));
  EXPECT_TRUE(std::get<core::Material>(f.library->kind).smooth);
  EXPECT_TRUE(f.library_changed);
  EXPECT_FALSE(f.ctx.dirty);
  EXPECT_FALSE(f.renderer.dirty_rect.has_value());
  ASSERT_TRUE(f.close("###layer_editor_material"));
  EXPECT_FALSE(f.editors.material_editor.has_value());
  EXPECT_EQ(f.flushes, 1);
}

TEST(LayerEditorDialog, RequestButtonsSetTheirRequestsWithoutAChange) {
  EditorFixture f;
  f.project().materials = {material({"minecraft:stone", "minecraft:dirt"})};
  f.editors.material_editor = edit_target::Project{0};
  f.settle();
  ASSERT_TRUE(f.click("smooth_cfg"));
  ASSERT_TRUE(f.editors.smooth_cfg_request.has_value());
  EXPECT_EQ(*f.editors.smooth_cfg_request, (SmoothConfigRequest{core::LayerCat::Material, edit_target::Project{0}}));
  f.editors.smooth_cfg_request.reset();  // its window would cover the rows
  f.frame();
  ASSERT_TRUE(f.click("properties", 1));
  ASSERT_TRUE(f.editors.block_props_request.has_value());
  EXPECT_EQ(*f.editors.block_props_request,
            (BlockPropsRequest{core::LayerCat::Material, edit_target::Project{0}, 1}));
  f.editors.block_props_request.reset();
  f.frame();
  ASSERT_TRUE(f.click("Compose palette"));
  EXPECT_EQ(f.palettes, 1);
  EXPECT_FALSE(f.ctx.dirty);
}

TEST(LayerEditorDialog, TallShowsAtThicknessTwoOnly) {
  for (int16_t t : {int16_t{1}, int16_t{2}, int16_t{3}}) {
    EditorFixture f;
    core::GroundCover c = cover(t);
    c.tall = true;
    f.project().ground_covers = {c};
    f.editors.cover_editor = edit_target::Project{0};
    f.settle();
    EXPECT_EQ(f.shown("tall"), t == 2) << t;
    EXPECT_TRUE(f.project().ground_covers[0].tall) << "hidden, the flag keeps its value";
    ASSERT_EQ(f.previews.size(), 1u);
    EXPECT_EQ(f.previews[0].identity, ActiveLayer(active::Stack{core::LayerKind::GroundCover, 1}));
    EXPECT_EQ(f.previews[0].key, cover_editor_key(f.project().ground_covers[0], 0));
  }
}

TEST(LayerEditorDialog, PlacementTypedPastAHundredPercentIsStoredAsOne) {
  EditorFixture f;
  f.project().ground_covers = {cover(1)};
  f.project().ground_covers[0].placement = 0.25f;
  f.editors.cover_editor = edit_target::Project{0};
  f.settle();
  const std::optional<widgets::NamedControl> field = f.find("placement");
  ASSERT_TRUE(field.has_value());
  // A Ctrl+click turns the drag field into a text field.
  f.gui.io().KeyCtrl = true;
  f.click("placement");
  f.gui.io().KeyCtrl = false;
  f.type("150");  // the text field starts with its whole text selected
  f.key(ImGuiKey_Enter);
  EXPECT_FLOAT_EQ(f.project().ground_covers[0].placement, 1.0f);
  EXPECT_TRUE(f.ctx.dirty);
}

TEST(LayerEditorDialog, ResourceTogglesChangeThePreviewOnly) {
  EditorFixture f;
  f.project().resource_layers = {core::ResourceLayer{"Ores", {1, 1, 1}, {core::ResourceBlock::make("minecraft:iron_ore")}}};
  f.ctx.height_range = {60, 70};
  f.editors.resource_editor = edit_target::Project{0};
  f.settle();
  ASSERT_EQ(f.previews.size(), 1u);
  const uint64_t before = f.previews[0].key;
  ResourceView view{f.project().min_height, f.project().max_height, 70, std::nullopt, false};
  EXPECT_EQ(before, resource_editor_key(f.project().resource_layers[0].blocks, 0, view));
  ASSERT_TRUE(f.click("biome_specific"));
  EXPECT_TRUE(f.windows.resource_preview_biome_specific);
  ASSERT_TRUE(f.click("hide_above"));
  EXPECT_FALSE(f.windows.resource_preview_hide_above);
  f.frame();
  view.top = f.project().max_height;
  view.biome_specific = true;
  EXPECT_EQ(f.previews.at(0).key, resource_editor_key(f.project().resource_layers[0].blocks, 0, view));
  EXPECT_FALSE(f.ctx.dirty);
}

TEST(LayerEditorDialog, CombinedCandidatesNeverOfferCombinedLayers) {
  EditorFixture f;
  core::TerrainProject& p = f.project();
  p.materials = {material({"minecraft:stone"})};
  p.materials[0].name = "Stone";
  p.biome_defs = {{"Plains", "minecraft:plains", {}}};
  p.ground_covers = {cover(1)};
  p.resource_layers = {core::ResourceLayer{"Ores", {}, {}}};
  p.feature_layers = {core::FeatureLayer{"Caves", {}, {}}};
  p.combined_layers = {core::CombinedLayer{"Mix", {}, {}}};
  std::vector<std::string> labels;
  for (const auto& c : combined_candidates(p, f.ctx.locale)) labels.push_back(c.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"Material: Stone", "Biome: Plains", "Cover: Grass", "Resource: Ores",
                                              "Feature: Caves"}));
  const auto candidates = combined_candidates(p, f.ctx.locale);
  EXPECT_EQ(candidates[2].ref, core::CombinedRef(core::combined_ref::Stack{core::LayerKind::GroundCover, 1}));
}

TEST(LayerEditorDialog, LibraryCombinedShowsItsReferencesReadOnly) {
  EditorFixture f;
  core::ExportedLayer::Combined entry;
  entry.layer.name = "Mix";
  entry.refs = {core::named_ref::Material{"Stone"}, core::named_ref::Stack{core::LayerKind::Object, "Oaks"}};
  f.library = core::ExportedLayer{entry};
  f.editors.combined_editor = edit_target::Library{};
  f.settle();
  EXPECT_TRUE(f.shown("layer_name"));
  EXPECT_FALSE(f.shown("+ Add layer…"));
  EXPECT_TRUE(f.previews.empty()) << "the combined window has no preview pane";
  EXPECT_EQ(named_ref_label(entry.refs[1], f.ctx.locale), "Schematic: Oaks");
}

}  // namespace
}  // namespace quarrend::app::layers_editors

namespace quarrend::app::layers_editors {
namespace {

ImVec2 centre_of(const widgets::NamedControl& c) { return ImVec2((c.min.x + c.max.x) * 0.5f, (c.min.y + c.max.y) * 0.5f); }

TEST(LayerEditorDialog, HoveringAnEntryKeysThePreviewOnIt) {
  EditorFixture f;
  core::TerrainProject& p = f.project();
  p.resource_layers = {core::ResourceLayer{"Ores", {}, {core::ResourceBlock::make("minecraft:iron_ore")}}};
  core::FeatureLayer caves{"Caves", {}, {}};
  caves.batches = {block_widgets::added_batch(0), block_widgets::added_batch(1)};
  p.feature_layers = {caves};
  f.ctx.height_range = {60, 70};
  // Each entry is hovered through its closed open arrow.
  struct Case {
    size_t entry;
    std::function<void()> open;
    std::function<uint64_t(std::optional<size_t>)> key;
  };
  const std::vector<Case> cases = {
      {0, [&] { f.editors.resource_editor = edit_target::Project{0}; },
       [&](std::optional<size_t> hovered) {
         return resource_editor_key(p.resource_layers[0].blocks, 0, {p.min_height, p.max_height, 70, hovered, false});
       }},
      {1, [&] { f.editors.feature_editor = edit_target::Project{0}; },
       [&](std::optional<size_t> hovered) {
         return feature_editor_key(p.feature_layers[0], 0, p.min_height, p.max_height, hovered);
       }},
  };
  for (const Case& c : cases) {
    f.editors = {};
    c.open();
    f.gui.io().MousePos = ImVec2(1, 1);
    f.settle();
    ASSERT_EQ(f.previews.size(), 1u) << c.entry;
    EXPECT_EQ(f.previews[0].key, c.key(std::nullopt)) << c.entry;
    const std::optional<widgets::NamedControl> arrow = f.find("\u23f5", c.entry);
    ASSERT_TRUE(arrow.has_value()) << c.entry;
    f.gui.io().MousePos = centre_of(*arrow);
    f.frame();
    EXPECT_EQ(f.previews.at(0).key, c.key(c.entry)) << c.entry;
    EXPECT_FALSE(f.ctx.dirty) << "hovering is no edit";
  }
}

TEST(LayerEditorDialog, AProjectCombinedLayerAddsACandidate) {
  EditorFixture f;
  f.project().materials[0].name = "Stone";
  f.project().combined_layers = {core::CombinedLayer{"Mix", {}, {}}};
  f.editors.combined_editor = edit_target::Project{0};
  f.settle();
  EXPECT_TRUE(f.shown("No layer referenced yet."));
  ASSERT_TRUE(f.w.choose("+ Add layer…", "Material: Stone"));
  ASSERT_EQ(f.project().combined_layers[0].components.size(), 1u);
  EXPECT_EQ(f.project().combined_layers[0].components[0], core::CombinedRef(core::combined_ref::Material{0}));
  EXPECT_TRUE(f.ctx.dirty);
}

TEST(LayerEditorDialog, ALibraryResourceLayerOffersTheProjectsBiomes) {
  EditorFixture f;
  f.project().biome_defs = {{"Sunny Plains", "minecraft:plains", {}}};
  f.library = core::ExportedLayer{core::ResourceLayer{"Ores", {}, {core::ResourceBlock::make("minecraft:iron_ore")}}};
  f.editors.resource_editor = edit_target::Library{};
  f.settle();
  ASSERT_TRUE(f.click("\u23f5"));  // the entry opened
  ASSERT_TRUE(f.click("res_biome#0"));
  f.frame();
  EXPECT_TRUE(f.shown("Sunny Plains"));
  ASSERT_EQ(f.previews.size(), 1u);
  EXPECT_EQ(f.previews[0].identity, ActiveLayer(active::Stack{core::LayerKind::Resource, 0}));
}

TEST(LayerEditorDialog, TheDividerMovesTheShareOfEveryEditor) {
  EditorFixture f;
  f.project().ground_covers = {cover(1)};
  f.editors.material_editor = edit_target::Project{0};
  f.settle();
  ASSERT_TRUE(f.w.drag("##preview_split", -150.0f));
  const float share = f.windows.layer_editor_split;
  EXPECT_LT(share, 0.45f);
  EXPECT_GE(share, 0.2f);
  ASSERT_TRUE(f.close("###layer_editor_material"));
  f.editors.cover_editor = edit_target::Project{0};
  f.settle();
  EXPECT_EQ(f.windows.layer_editor_split, share);
  const std::optional<widgets::NamedControl> divider = f.find("##preview_split");
  ASSERT_TRUE(divider.has_value());
  ImGuiWindow* window = ImGui::FindWindowByName("###layer_editor_cover");
  ASSERT_NE(window, nullptr);
  const float body = window->ContentRegionRect.GetWidth();
  EXPECT_NEAR(divider->min.x - window->ContentRegionRect.Min.x, std::max(share * body, 200.0f), 2.0f);
}

}  // namespace
}  // namespace quarrend::app::layers_editors
