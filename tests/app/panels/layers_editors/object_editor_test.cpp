#include "app/panels/layers_editors/object_editor.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "../../kit/block_widgets/widget_frame.hpp"
#include "app/views/layer_preview/recording_gpu.hpp"
#include "support/fake_app_host.hpp"
#include "support/small_map.hpp"

namespace quarrend::app::object_editor {
namespace {

using layer_preview::test::RecordingGpu;

// A one-block column: air, three logs (the trunk starts at row 1), leaves; anchor y as given.
std::shared_ptr<const core::Schematic> tree(int32_t anchor_y = 0) {
  auto s = std::make_shared<core::Schematic>();
  s->palette = {"minecraft:air", "minecraft:oak_log[axis=y]", "minecraft:oak_leaves"};
  s->air_mask = core::schematic::compute_air_mask(s->palette);
  s->blocks = {0, 1, 1, 1, 2};
  s->size = {1, 5, 1};
  s->origin = {0, anchor_y, 0};
  return s;
}
// A 2 × 1 × 1 rock: no trunk.
std::shared_ptr<const core::Schematic> rock(int32_t anchor_y = 0) {
  auto s = std::make_shared<core::Schematic>();
  s->palette = {"minecraft:stone"};
  s->air_mask = core::schematic::compute_air_mask(s->palette);
  s->blocks = {0, 0};
  s->size = {2, 1, 1};
  s->origin = {0, anchor_y, 0};
  return s;
}

core::SchematicEntry entry(std::string name, float weight, std::shared_ptr<const core::Schematic> s) {
  return core::SchematicEntry{std::move(name), "schems/" + name + ".schem", weight, {}, std::move(s)};
}

struct EditorFixture {
  block_widgets::test_frame::WidgetFrame frame;
  std::unique_ptr<render::UiTextureStore> store = render::make_null_texture_store();
  test::FakeHost host{*store};
  ImGuiInput imgui_input;
  AppContext ctx;
  LayerEditors editors;
  RecordingGpu gpu;
  float split = 0.5f;
  bool with_gpu = true;
  ObjectEditorOutcome outcome;

  explicit EditorFixture(std::vector<core::SchematicEntry> entries) {
    ctx.project = test::flat_project(8, 8, 64.0f);
    ctx.locale = core::localization::Locale::from_lang("en");
    core::ObjectLayer layer;
    layer.name = "Trees";
    layer.schematics = std::move(entries);
    ctx.project->object_layers.push_back(std::move(layer));
    ctx.project->object_order.push_back(0);
    open_layer_editor(editors, active::Stack{core::LayerKind::Object, 1});
    // The harness's own window out of the way of the editor.
    frame.window_pos = ImVec2(1260, 780);
    frame.window_size = ImVec2(10, 10);
    frame.body = [this] {
      InputFrame input = imgui_input.begin_frame();
      outcome = draw_object_editor_dialog(ctx, editors, {host, input, with_gpu ? &gpu : nullptr, nullptr, split});
    };
    frame.frame();
    frame.frame();
  }
  core::ObjectLayer& layer() { return ctx.project->object_layers[0]; }
  bool double_click(ImVec2 at) {
    frame.gui.io().MousePos = at;
    frame.frame();
    for (int i = 0; i < 2; ++i) {
      frame.gui.io().MouseDown[0] = true;
      frame.frame();
      frame.gui.io().MouseDown[0] = false;
      frame.frame();
    }
    return true;
  }
};

TEST(ObjectEditor, ASingleEntryShowsNoWeightAndIsForcedToOne) {
  EditorFixture f({entry("oak", 4.0f, tree())});
  EXPECT_EQ(f.layer().schematics[0].weight, 1.0f);
  EXPECT_FALSE(f.frame.shown("weight"));
  EXPECT_EQ(f.frame.count("share:100%"), 0u);
  EXPECT_TRUE(f.frame.shown("oak"));
}

TEST(ObjectEditor, SharesCountOnlyLoadedSchematics) {
  EditorFixture f({entry("oak", 1.0f, tree()), entry("birch", 3.0f, tree()), entry("gone", 5.0f, nullptr)});
  EXPECT_EQ(f.frame.count("weight"), 3u);
  EXPECT_TRUE(f.frame.shown("share:25%"));
  EXPECT_TRUE(f.frame.shown("share:75%"));
  size_t shares = 0;
  for (const widgets::NamedControl& c : widgets::named_controls()) shares += c.label.starts_with("share:") ? 1 : 0;
  EXPECT_EQ(shares, 2u);
  EXPECT_EQ(weight_share(f.layer(), 2, 4.0f), "");
  EXPECT_EQ(loaded_weight_total(f.layer()), 4.0f);
}

TEST(ObjectEditor, RemovingEntriesKeepsTheSelectionOnItsSchematic) {
  struct Case {
    uint64_t selected;
    size_t removed;
    std::optional<uint64_t> after;
  };
  const Case cases[] = {{1, 1, std::nullopt}, {2, 0, 1}, {0, 2, 0}};
  for (const Case& c : cases) {
    EditorFixture f({entry("a", 1.0f, tree()), entry("b", 1.0f, rock()), entry("c", 1.0f, tree())});
    f.editors.object_selected_entry = c.selected;
    f.frame.frame();
    f.ctx.dirty = false;
    ASSERT_TRUE(f.frame.click("delete_entry", c.removed));
    EXPECT_EQ(f.layer().schematics.size(), 2u);
    EXPECT_EQ(f.editors.object_selected_entry, c.after) << c.selected << " " << c.removed;
    EXPECT_TRUE(f.ctx.dirty);
    EXPECT_TRUE(f.ctx.layers_changed);
    f.frame.frame();
    EXPECT_EQ(f.frame.shown("orbit_preview"), c.after.has_value());
  }
}

TEST(ObjectEditor, ClickingTheSelectedNameDeselectsAndAnotherReframes) {
  EditorFixture f({entry("oak", 1.0f, tree()), entry("stone", 1.0f, rock())});
  EXPECT_TRUE(f.frame.shown("orbit_preview"));
  const float with_preview = f.frame.find("oak")->max.x - f.frame.find("oak")->min.x;
  f.editors.orbit_distance = 30.0f;
  ASSERT_TRUE(f.frame.click("stone"));
  EXPECT_EQ(f.editors.object_selected_entry, 1u);
  EXPECT_EQ(f.editors.orbit_distance, 0.0f);
  f.frame.frame();
  EXPECT_FLOAT_EQ(f.editors.orbit_distance, 1.5f * 2 + 2);  // re-framed for the rock
  ASSERT_TRUE(f.frame.click("stone"));
  EXPECT_EQ(f.editors.object_selected_entry, std::nullopt);
  f.frame.frame();
  EXPECT_FALSE(f.frame.shown("orbit_preview"));
  // The form takes the whole width.
  EXPECT_GT(f.frame.find("oak")->max.x - f.frame.find("oak")->min.x, with_preview + 100.0f);
}

TEST(ObjectEditor, TheCommonAnchorYAlignsEveryLoadedSchematic) {
  EditorFixture f({entry("oak", 1.0f, tree(2)), entry("stone", 1.0f, rock(5)), entry("gone", 1.0f, nullptr)});
  EXPECT_EQ(common_anchor_y(f.layer()), 0);
  const std::shared_ptr<const core::Schematic> before = f.layer().schematics[0].schematic;
  ASSERT_TRUE(f.frame.drag("anchor_y_all", 40.0f));
  const int32_t y = f.layer().schematics[0].schematic->origin[1];
  EXPECT_NE(y, 0);
  EXPECT_EQ(f.layer().schematics[1].schematic->origin[1], y);
  EXPECT_EQ(common_anchor_y(f.layer()), y);
  EXPECT_EQ(before->origin[1], 2);  // the shared schematic was copied, not changed
  EXPECT_TRUE(f.ctx.layers_changed);
  core::ObjectLayer none;
  none.schematics.push_back(entry("gone", 1.0f, nullptr));
  EXPECT_EQ(common_anchor_y(none), 0);
}

TEST(ObjectEditor, APickedVoxelOfTheAddedTrunkAnchorsAtTheStoredBase) {
  struct Case {
    int32_t y;
    std::optional<uint16_t> base;
    uint8_t extra;
    int32_t expected;
  };
  const Case cases[] = {{0, 1, 2, 0}, {1, 1, 2, 1}, {2, 1, 2, 1}, {3, 1, 2, 1}, {4, 1, 2, 2},
                        {6, 1, 2, 4}, {3, std::nullopt, 2, 3}, {3, 1, 0, 3}, {0, 1, 0, 0}};
  for (const Case& c : cases) EXPECT_EQ(stored_anchor_y(c.y, c.base, c.extra), c.expected) << c.y;
}

TEST(ObjectEditor, DoubleClickingAVoxelSetsTheAnchorThroughTheTrunkCycle) {
  core::SchematicEntry oak = entry("oak", 1.0f, tree());
  oak.trunk_variation = {true, 3};
  EditorFixture f({oak});
  // 3602 s on the fake clock: the preview shows 2 extra trunk blocks.
  f.host.fake_clock().advance(std::chrono::seconds(2));
  f.gpu.hit = layer_preview::VoxelHit{{0, 3, 0}, 1};
  const std::optional<widgets::NamedControl> view = f.frame.find("orbit_preview");
  ASSERT_TRUE(view);
  f.double_click(block_widgets::test_frame::WidgetFrame::centre(*view));
  EXPECT_EQ(f.layer().schematics[0].schematic->origin, (std::array<int32_t, 3>{0, 1, 0}));
  ASSERT_FALSE(f.gpu.picks.empty());
  EXPECT_EQ(f.gpu.picks.back().size[1], 7);  // picked in the extended tree
  EXPECT_NEAR(f.gpu.picks.back().ndc[0], 0.0f, 0.02f);
  EXPECT_TRUE(f.ctx.dirty);
  EXPECT_TRUE(f.ctx.layers_changed);
}

TEST(ObjectEditor, TheTrunkRowNeedsADetectedTrunk) {
  core::SchematicEntry stone = entry("stone", 1.0f, rock());
  stone.trunk_variation.enabled = true;
  EditorFixture f({stone});
  EXPECT_FALSE(f.frame.shown("Random trunk height variation"));
  EditorFixture g({entry("oak", 1.0f, tree())});
  EXPECT_TRUE(g.frame.shown("Random trunk height variation"));
  EXPECT_FALSE(g.frame.shown("trunk_max"));
  ASSERT_TRUE(g.frame.click("Random trunk height variation"));
  EXPECT_TRUE(g.layer().schematics[0].trunk_variation.enabled);
  EXPECT_TRUE(g.frame.shown("trunk_max"));
}

TEST(ObjectEditor, WhileAJobHoldsTheProjectOnlyTheImportRowAndPreviewShow) {
  EditorFixture f({entry("oak", 1.0f, tree())});
  const std::shared_ptr<core::TerrainProject> job = f.ctx.project;
  f.gpu.hit = layer_preview::VoxelHit{{0, 4, 0}, 2};
  f.double_click(block_widgets::test_frame::WidgetFrame::centre(*f.frame.find("orbit_preview")));
  EXPECT_FALSE(f.frame.shown("object_name"));
  EXPECT_FALSE(f.frame.shown("oak"));
  EXPECT_TRUE(f.frame.shown("+ Import .schem / .bp"));
  EXPECT_TRUE(f.frame.shown("orbit_preview"));
  EXPECT_EQ(f.layer().schematics[0].schematic->origin[1], 0);  // the pick was dropped
  ASSERT_TRUE(f.frame.click("+ Import .schem / .bp"));
  EXPECT_EQ(f.editors.schematic_import, LayerEditTarget(edit_target::Project{0}));
}

TEST(ObjectEditor, ATargetThatNoLongerResolvesClosesTheEditor) {
  EditorFixture f({entry("oak", 1.0f, tree())});
  f.ctx.project->object_layers.clear();
  f.frame.frame();
  EXPECT_FALSE(f.editors.object_editor);
  EditorFixture g({entry("oak", 1.0f, tree())});
  g.editors.object_editor = edit_target::Library{};
  g.frame.frame();
  EXPECT_FALSE(g.editors.object_editor);
}

TEST(ObjectEditor, WithoutARendererThePreviewPaneStaysEmpty) {
  EditorFixture f({entry("oak", 1.0f, tree())});
  f.with_gpu = false;
  f.frame.frame();
  EXPECT_FALSE(f.frame.shown("orbit_preview"));
  EXPECT_TRUE(f.frame.shown("oak"));
  EXPECT_TRUE(f.gpu.renders.size() >= 1u);  // only the frames drawn with it
}

TEST(ObjectEditor, AMissingFileIsListedWithoutSizeOrPreview) {
  EditorFixture f({entry("gone", 1.0f, nullptr)});
  EXPECT_FALSE(f.frame.shown("orbit_preview"));
  EXPECT_TRUE(f.frame.shown("gone"));
  EXPECT_EQ(f.editors.object_selected_entry, 0u);
}

}  // namespace
}  // namespace quarrend::app::object_editor
