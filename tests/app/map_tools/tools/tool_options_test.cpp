// The tool options drawn headless: which blocks each tool shows and where the separators go, in
// the Tools tab and in the views' overlays; the brush settings' corrections; and the per-tool
// blocks' buttons with what they change.
#include "app/map_tools/tools/tool_options.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <fstream>
#include <sstream>
#include <unordered_set>

#include "../../views/view_harness.hpp"
#include "app/quarrend_app.hpp"
#include "app/map_tools/tools/state.hpp"
#include "app/map_tools/tools/tools_panel.hpp"
#include "app/kit/view_kit/view_bar.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "core/edit/water_ops.hpp"

namespace quarrend::app {
namespace {

using test::ViewHarness;
using tool_options::Block;
using tool_options::DrawnBlock;

// The options drawn in the harness window, as the Tools tab (separator first) or as an overlay.
struct OptionsHarness : ViewHarness {
  bool tab = true;
  std::vector<DrawnBlock> drawn;
  int erosion_calls = 0, float_calls = 0;
  bool floating = false;
  bool clipboard = false;
  int library_calls = 0;
  explicit OptionsHarness(bool in_tab = true) : tab(in_tab) {
    ToolOptionsHooks& hooks = f.app->tools.options_hooks;
    hooks.renderer = &f.app->renderer;
    hooks.textures = [this] { return f.app->ui_textures; };
    hooks.erosion_options = [this] { ++erosion_calls; };
    hooks.float_options = [this] { ++float_calls; };
    hooks.floating_paste = [this] { return floating; };
    hooks.clipboard_has_content = [this] { return clipboard; };
    hooks.open_library = [this] { ++library_calls; };
    draw = [this] { drawn = tool_options::draw_tool_options(f.app->tools, *f.app, tab); };
  }
  QuarrendApp& app() { return *f.app; }
  std::string t(std::string_view key) { return f.app->locale.get(key).str(); }
};

std::vector<Block> blocks(const std::vector<DrawnBlock>& drawn) {
  std::vector<Block> out;
  for (const DrawnBlock& d : drawn) out.push_back(d.block);
  return out;
}

TEST(ToolOptions, EveryToolShowsItsBlocksWithSeparatorsInTheTabAndBetweenBlocksInTheOverlay) {
  struct Case {
    Tool tool;
    uint64_t shape;
    std::vector<Block> expected;
  };
  const std::vector<Case> cases = {
      {Tool::Raise, 0, {Block::BrushSettings}},
      {Tool::Smooth, 0, {Block::BrushSettings}},
      {Tool::Flatten, 0, {Block::BrushSettings}},
      {Tool::Paint, 0, {Block::BrushSettings}},
      {Tool::SprayCan, 0, {Block::BrushSettings}},
      {Tool::Eraser, 0, {Block::BrushSettings}},
      {Tool::Erosion, 0, {Block::Erosion, Block::BrushSettings}},
      {Tool::Ruler, 0, {Block::Ruler}},
      {Tool::Symmetry, 0, {Block::Symmetry}},
      {Tool::Select, stored_select_shape(SelectShape::Rectangle), {Block::Select}},
      {Tool::Select, stored_select_shape(SelectShape::Circle), {Block::Select, Block::BrushSettings}},
      {Tool::Select, stored_select_shape(SelectShape::Lasso), {Block::Select}},
      {Tool::FloodFill, 0, {Block::FluidChoice, Block::ClearDrained}},
      {Tool::Sponge, 0, {Block::ClearDrained}},
      {Tool::PlaceObject, 0, {Block::PlaceObject}},
      {Tool::Eyedropper, 0, {}},
      {Tool::GlobalPainter, 0, {}},
      {Tool::SpawnPoint, 0, {}},
      {Tool::Hand, 0, {}},
      {Tool::None, 0, {}},
      {Tool::Annotation, 0, {Block::AnnotationOptions}},
      {Tool::River, 0, {Block::PathOptions}},
      {Tool::Curve, 0, {Block::PathOptions}},
      {Tool::Overlay, 0, {Block::ImageOverlays}},
  };
  for (const bool tab : {true, false}) {
    OptionsHarness h(tab);
    for (const Case& c : cases) {
      h.app().tools.tool = c.tool;
      h.app().tools.select_shape = c.shape;
      h.frame();
      EXPECT_EQ(blocks(h.drawn), c.expected) << tool_number(c.tool) << " tab " << tab;
      for (size_t i = 0; i < h.drawn.size(); ++i) {
        EXPECT_EQ(h.drawn[i].separator, tab || i > 0) << tool_number(c.tool) << " block " << i << " tab " << tab;
      }
    }
  }
}

TEST(ToolOptions, TheOverlayShowsOnlyForToolsWithOptions) {
  for (int n = 0; n <= kNoTool; ++n) {
    const Tool tool = tool_of(static_cast<uint8_t>(n));
    const bool none = tool == Tool::None || tool == Tool::Eyedropper || tool == Tool::GlobalPainter ||
                      tool == Tool::SpawnPoint || tool == Tool::Hand;
    EXPECT_EQ(tool_options::shows_overlay(tool), !none) << n;
  }
}

TEST(ToolOptions, RadiusIsCorrectedInTheFrameAndATypedIntensityIsKept) {
  struct Case {
    uint64_t radius, radius_max, expected;
  };
  for (const Case c : {Case{5000, 256, 256}, Case{0, 256, 1}, Case{64, 256, 64}, Case{9, 0, 1}, Case{256, 256, 256}}) {
    EXPECT_EQ(tool_options::corrected_radius(c.radius, c.radius_max), c.expected) << c.radius << " " << c.radius_max;
    OptionsHarness h;
    h.app().tools.tool = Tool::Raise;
    h.app().options.brush_radius = c.radius;
    h.app().options.brush_radius_max = c.radius_max;
    h.app().options.brush_intensity = 250.0f;
    h.frame();
    EXPECT_EQ(h.app().options.brush_radius, c.expected);
    EXPECT_EQ(h.app().options.brush_intensity, 250.0f) << "a typed intensity is used unchanged";
  }
}

TEST(ToolOptions, BrushSettingsRowsFollowTheTool) {
  OptionsHarness h;
  const std::string rotation = h.t("brush_settings.rotation"), radius = h.t("brush_settings.radius"),
                    intensity = h.t("brush_settings.intensity"), dice = h.t("brush_settings.randomize_tooltip");
  struct Case {
    Tool tool;
    uint64_t shape;
    bool rotation, intensity;
  };
  for (const Case c : {Case{Tool::Raise, 0, true, true}, Case{Tool::Erosion, 0, true, true},
                       Case{Tool::Paint, 0, true, true}, Case{Tool::Select, stored_select_shape(SelectShape::Circle), false, false}}) {
    h.app().tools.tool = c.tool;
    h.app().tools.select_shape = c.shape;
    h.frame();
    EXPECT_EQ(h.count(rotation), c.rotation ? 1u : 0u) << tool_number(c.tool);
    EXPECT_EQ(h.count(dice), c.rotation ? 1u : 0u) << tool_number(c.tool);
    EXPECT_EQ(h.count(radius), 1u) << tool_number(c.tool);
    EXPECT_EQ(h.count(intensity), c.intensity ? 1u : 0u) << tool_number(c.tool);
  }
  EXPECT_EQ(h.erosion_calls, 1) << "the erosion block comes from its own area";
  // The constraints line counts rows of every kind.
  h.app().tools.tool = Tool::Raise;
  h.frame();
  const std::string one_row = h.app().locale.getf("tool.active_constraints", {"2"});
  EXPECT_EQ(h.count(one_row), 0u);
  h.app().tools.tool_constraints.rows.resize(2);
  h.frame();
  EXPECT_EQ(h.count(one_row), 1u);
  // The painting tools name the active layer.
  h.app().tools.options_hooks.active_layer = [] { return ToolOptionsHooks::LayerSwatch{{200, 30, 30}, "Red"}; };
  for (const Tool tool : {Tool::Paint, Tool::Raise}) {
    h.app().tools.tool = tool;
    h.frame();
    EXPECT_EQ(h.count("Red"), tool == Tool::Paint ? 1u : 0u) << tool_number(tool);
  }
}

TEST(ToolOptions, DiceFlipsRandomRotationAndMarksTheOptions) {
  OptionsHarness h;
  h.app().tools.tool = Tool::Smooth;
  h.app().options_dirty = false;
  const bool before = h.app().options.brush_rotation_random;
  ASSERT_TRUE(h.click(h.t("brush_settings.randomize_tooltip")));
  EXPECT_EQ(h.app().options.brush_rotation_random, !before);
  EXPECT_TRUE(h.app().options_dirty);
}

TEST(ToolOptions, IntensityDraggedByTheHandleStaysInItsRange) {
  OptionsHarness h;
  h.app().tools.tool = Tool::Raise;
  h.app().options.brush_intensity = 50.0f;
  h.app().options_dirty = false;
  ASSERT_TRUE(h.drag(h.t("brush_settings.intensity"), 0.5f, 3.0f));
  EXPECT_EQ(h.app().options.brush_intensity, 100.0f);
  EXPECT_TRUE(h.app().options_dirty);
}

// The overlay's child window of one view in the last frame.
ImGuiWindow* overlay_window(ViewKind kind) {
  const std::string id = "tool_opts_overlay" + std::string(view_kind_text(kind));
  for (ImGuiWindow* w : GImGui->Windows) {
    if (std::string_view(w->Name).find(id) != std::string_view::npos && w->Active) return w;
  }
  return nullptr;
}

TEST(ToolOptions, OverlayIsPinnedBottomLeftOfEachViewAndAtMost400Wide) {
  OptionsHarness h;
  const ImVec2 a_min{110.0f, 70.0f}, a_max{480.0f, 640.0f}, b_min{500.0f, 70.0f}, b_max{890.0f, 500.0f};
  h.draw = [&] {
    tool_options::draw_tool_options_overlay(h.app().tools, h.app(), a_min, a_max, ViewKind::TwoD);
    tool_options::draw_tool_options_overlay(h.app().tools, h.app(), b_min, b_max, ViewKind::ThreeD);
  };
  h.app().tools.tool = Tool::FloodFill;
  for (int i = 0; i < 3; ++i) h.frame();
  for (const auto& [kind, min, max] : {std::tuple{ViewKind::TwoD, a_min, a_max}, std::tuple{ViewKind::ThreeD, b_min, b_max}}) {
    ImGuiWindow* w = overlay_window(kind);
    ASSERT_TRUE(w) << view_kind_text(kind);
    EXPECT_FLOAT_EQ(w->Pos.x, min.x + 8.0f);
    EXPECT_FLOAT_EQ(w->Pos.y + w->Size.y, max.y - 8.0f);
    EXPECT_LE(w->Size.x, 400.0f + 16.0f);
  }
  // One per view: the fluid buttons show twice, once in each, and the second block keeps its separator.
  EXPECT_EQ(h.count(h.t("tool.fluid_water")), 2u);
  EXPECT_EQ(h.count(h.t("tool.clear_dry")), 2u);
  // No options, no overlay.
  h.app().tools.tool = Tool::Hand;
  h.frame();
  EXPECT_FALSE(overlay_window(ViewKind::TwoD));
  EXPECT_FALSE(overlay_window(ViewKind::ThreeD));
}

TEST(ToolOptions, OverlayStandsBelowThePaletteOrBesideItNeverOverIt) {
  // A view from (100, 50) to (900, h); the palette's frame from (108, 58) to (300, 260).
  const tool_options::OverlayBox palette{{108.0f, 58.0f}, {300.0f, 260.0f}};
  struct Case {
    const char* what;
    float view_bottom;
    bool with_palette;
    ImVec2 wanted;
    ImVec2 pos, size;
    bool scrolls;
  };
  const Case cases[] = {
      {"no palette: pinned bottom-left", 700, false, {300, 200}, {108, 492}, {300, 200}, false},
      {"room below the palette", 700, true, {300, 200}, {108, 492}, {300, 200}, false},
      {"short room below: it scrolls there", 450, true, {300, 200}, {108, 268}, {300, 174}, true},
      {"too short below: beside the palette", 340, true, {300, 200}, {308, 132}, {300, 200}, false},
      {"beside and scrolling", 200, true, {300, 200}, {308, 58}, {300, 134}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const tool_options::OverlayPlace p = tool_options::place_options_overlay(
        ImVec2(100, 50), ImVec2(900, c.view_bottom), c.with_palette ? std::optional(palette) : std::nullopt, c.wanted,
        1.0f, 100.0f);
    EXPECT_FLOAT_EQ(p.pos.x, c.pos.x);
    EXPECT_FLOAT_EQ(p.pos.y, c.pos.y);
    EXPECT_FLOAT_EQ(p.size.x, c.size.x);
    EXPECT_FLOAT_EQ(p.size.y, c.size.y);
    EXPECT_EQ(p.scrolls, c.scrolls);
    if (c.with_palette) {
      const bool apart = p.pos.y >= palette.max.y || p.pos.x >= palette.max.x;
      EXPECT_TRUE(apart) << "the palette's rows stay uncovered";
    }
  }
}

TEST(ToolOptions, InAShortViewTheOptionsLeaveEveryPaletteButtonUncovered) {
  OptionsHarness h;
  // A view about as high as the palette and a few rows of options.
  const ImVec2 min{110.0f, 70.0f}, max{900.0f, 400.0f};
  std::optional<tool_options::OverlayBox> palette;
  h.draw = [&] {
    palette = tools_panel::draw_tools_overlay(h.app().tools, h.app(), h.app().ui_textures, min, max, ViewKind::TwoD);
    tool_options::draw_tool_options_overlay(h.app().tools, h.app(), min, max, ViewKind::TwoD, palette);
  };
  h.app().tools.tool = Tool::Raise;
  for (int i = 0; i < 3; ++i) h.frame();
  ASSERT_TRUE(palette);
  ImGuiWindow* w = overlay_window(ViewKind::TwoD);
  ASSERT_TRUE(w);
  const ImRect options(w->Pos, ImVec2(w->Pos.x + w->Size.x, w->Pos.y + w->Size.y));
  EXPECT_FALSE(options.Overlaps(ImRect(palette->min, palette->max)));
  EXPECT_LE(options.Max.y, max.y) << "inside the view";
  EXPECT_LE(options.Max.x, max.x);
  for (const char* tool : {"Flood fill", "Ruler", "Selection"}) {
    const std::optional<widgets::NamedControl> button = widgets::find_named(tool);
    ASSERT_TRUE(button) << tool;
    EXPECT_FALSE(options.Overlaps(ImRect(button->min, button->max))) << tool;
  }
}

TEST(ToolOptions, OverlayFrameColoursAreThreeQuartersOfTheTheme) {
  EXPECT_EQ(tool_options::overlay_color(IM_COL32(20, 25, 32, 255)), IM_COL32(15, 19, 24, 191));
  EXPECT_EQ(tool_options::overlay_color(IM_COL32(41, 48, 55, 255)), IM_COL32(31, 36, 41, 191));
  EXPECT_EQ(tool_options::overlay_color(IM_COL32(232, 235, 240, 255)), IM_COL32(174, 176, 180, 191));
}

TEST(ToolOptions, ChoosingLassoWritesTheOptionsFileAtOnce) {
  OptionsHarness h;
  h.app().tools.tool = Tool::Select;
  ASSERT_TRUE(h.click("select_shape_combo"));
  ASSERT_TRUE(h.click(h.t("select_shape.lasso")));
  EXPECT_EQ(h.app().tools.select_shape, stored_select_shape(SelectShape::Lasso));
  EXPECT_EQ(h.app().options.select_shape, stored_select_shape(SelectShape::Lasso));
  std::ifstream in(h.f.data_folder() / "options.json");
  std::stringstream text;
  text << in.rdbuf();
  const auto stored = Options::from_json_text(text.str());
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->select_shape, stored_select_shape(SelectShape::Lasso));
}

TEST(ToolOptions, SelectButtonsFollowTheSelectionAndTheClipboard) {
  OptionsHarness h;
  h.app().tools.tool = Tool::Select;
  int copies = 0, pastes = 0, transforms = 0;
  h.app().tools.options_hooks.start_copy = [&] { ++copies; };
  h.app().tools.options_hooks.start_paste = [&] { ++pastes; };
  h.app().tools.options_hooks.start_transform = [&] { ++transforms; };
  const std::string transform = h.t("clipboard.transform"), copy = h.t("clipboard.copy"),
                    paste = h.t("clipboard.paste"), clear = h.t("select_shape.clear");
  struct Case {
    bool cells, clipboard;
  };
  for (const Case c : {Case{false, false}, Case{false, true}, Case{true, false}}) {
    h.app().selection.mask = c.cells ? std::make_shared<const core::SelectionMask>(core::SelectionMask::from_indices(64, 64, {5}))
                                     : nullptr;
    h.clipboard = c.clipboard;
    h.frame();
    for (const std::string& label : {transform, copy, clear}) EXPECT_EQ(h.find(label)->enabled, c.cells) << label;
    EXPECT_EQ(h.find(paste)->enabled, c.clipboard);
  }
  h.clipboard = true;
  ASSERT_TRUE(h.click(transform));
  ASSERT_TRUE(h.click(copy));
  ASSERT_TRUE(h.click(paste));
  EXPECT_EQ(transforms, 1);
  EXPECT_EQ(copies, 1);
  EXPECT_EQ(pastes, 1);
}

TEST(ToolOptions, AFloatingPasteReplacesTheSelectBlockAndHidesTheCircleRadius) {
  OptionsHarness h;
  h.app().tools.tool = Tool::Select;
  h.app().tools.select_shape = stored_select_shape(SelectShape::Circle);
  h.floating = true;
  h.frame();
  EXPECT_EQ(blocks(h.drawn), std::vector<Block>{Block::Select});
  EXPECT_EQ(h.float_calls, 1);
  EXPECT_FALSE(h.find("select_shape_combo"));
  EXPECT_FALSE(h.find(h.t("brush_settings.radius")));
  // A quick move (not reported as a floating paste) keeps the normal controls and the radius.
  h.floating = false;
  h.frame();
  EXPECT_TRUE(h.find("select_shape_combo"));
  EXPECT_TRUE(h.find(h.t("brush_settings.radius")));
  EXPECT_EQ(h.app().tools.select_shape, stored_select_shape(SelectShape::Circle)) << "the shape chosen before returns";
}

TEST(ToolOptions, ClearSelectionEmptiesItAdvancesTheRevisionAndLeavesTakenCopies) {
  OptionsHarness h;
  h.app().tools.tool = Tool::Select;
  const uint64_t w = h.app().project->width;
  const auto cells = std::make_shared<const core::SelectionMask>(core::SelectionMask::from_indices(
      static_cast<uint32_t>(w), static_cast<uint32_t>(h.app().project->depth),
      {static_cast<uint32_t>(3 + 4 * w), static_cast<uint32_t>(7 + 9 * w)}));
  h.app().selection.mask = cells;
  const core::brush::SelectionCells taken = h.app().selection.mask;  // as a constraint set keeps it
  const uint64_t revision = h.app().selection_revision;
  h.app().renderer.selection_dirty_pages.clear();
  ASSERT_TRUE(h.click(h.t("select_shape.clear")));
  EXPECT_TRUE(h.app().selection.empty());
  EXPECT_EQ(h.app().selection_revision, revision + 1);
  EXPECT_EQ(taken->count(), 2u);
  EXPECT_FALSE(h.app().renderer.selection_dirty_pages.empty()) << "the highlight redraws where the cells were";
}

TEST(ToolOptions, ClearDrainedAreasReturnsDrainedCellsAsOneStepAndSaysWhenThereAreNone) {
  OptionsHarness h;
  h.app().tools.tool = Tool::Sponge;
  const std::string button = h.t("tool.clear_dry");
  // Nothing drained: the nothing text, no undo step.
  const size_t steps = h.app().undo.undo_count();
  ASSERT_TRUE(h.click(button));
  EXPECT_EQ(h.app().status, h.t("brush_stroke.no_dry_area"));
  EXPECT_EQ(h.app().undo.undo_count(), steps);

  // The sea above the ground, drained at one cell: every connected sea cell drains.
  core::TerrainProject& p = *h.app().project_mut();
  p.water_level = static_cast<int16_t>(p.height_at(0) + 10.0f);
  const auto drained = core::water_ops::drain_water_journaled(p, 0, 0);
  ASSERT_TRUE(drained.journal);
  const size_t n = drained.journal->cells.size();
  ASSERT_GT(n, 0u);
  ASSERT_TRUE(h.click(button));
  EXPECT_EQ(h.app().status, h.app().locale.getf("brush_stroke.cleared_dry", {std::to_string(n)}));
  EXPECT_EQ(h.app().undo.undo_count(), steps + 1);

  // A job holding the project: nothing changes and the busy text says why.
  const auto held = h.app().project;
  const size_t steps_now = h.app().undo.undo_count();
  ASSERT_TRUE(h.click(button));
  EXPECT_EQ(h.app().status, h.t("status.project_busy"));
  EXPECT_EQ(h.app().undo.undo_count(), steps_now);
}

TEST(ToolOptions, FluidChoiceWritesTheFluid) {
  OptionsHarness h;
  h.app().tools.tool = Tool::FloodFill;
  ASSERT_TRUE(h.click(h.t("tool.fluid_lava")));
  EXPECT_EQ(h.app().tools.flood_fluid, 1);
  ASSERT_TRUE(h.click(h.t("tool.fluid_water")));
  EXPECT_EQ(h.app().tools.flood_fluid, 0);
}

TEST(ToolOptions, RulerClearNeedsAFinishedMeasurement) {
  OptionsHarness h;
  h.app().tools.tool = Tool::Ruler;
  const std::string clear = h.t("ruler.clear");
  RulerState& r = h.app().tools.ruler;
  h.frame();
  EXPECT_FALSE(h.find(clear)->enabled) << "no measurement";
  r.measurements.push_back({Cell{1, 1}, std::nullopt});
  h.frame();
  EXPECT_FALSE(h.find(clear)->enabled) << "one being drawn";
  r.measurements.push_back({Cell{1, 1}, Cell{5, 5}});
  r.selected = 1;
  ASSERT_TRUE(h.click(clear));
  EXPECT_TRUE(r.measurements.empty());
  EXPECT_FALSE(r.selected);
}

TEST(ToolOptions, SymmetryMirrorDisablesCopiesAndRemovingKeepsThem) {
  OptionsHarness h;
  h.app().tools.tool = Tool::Symmetry;
  SymmetryState& sym = h.app().tools.symmetry;
  const std::string copies = h.t("symmetry.count"), remove = h.t("symmetry.clear");
  h.frame();
  EXPECT_TRUE(h.find(copies)->enabled);
  EXPECT_FALSE(h.find(remove)->enabled) << "no centre";
  sym.copies = 7;
  sym.centre = std::pair<int64_t, int64_t>{10, 10};
  sym.axis = std::pair<int64_t, int64_t>{20, 10};
  ASSERT_TRUE(h.drag(copies, 0.5f, 0.9f));
  EXPECT_FALSE(h.find(copies)->enabled);
  EXPECT_EQ(sym.copies, 7u) << "a mirror keeps the copies untouched";
  ASSERT_TRUE(h.click(remove));
  EXPECT_FALSE(sym.centre);
  EXPECT_FALSE(sym.axis);
  EXPECT_EQ(sym.copies, 7u);
}

TEST(ToolOptions, PlaceObjectNamesTheSchematicOrSaysNoneAndOpensTheLibrary) {
  OptionsHarness h;
  h.app().tools.tool = Tool::PlaceObject;
  core::TerrainProject& p = *h.app().project_mut();
  p.placed_schematics.resize(1);
  p.placed_schematics[0].name = "oak";
  const std::string none = h.t("tool.place_object_none");
  struct Case {
    std::optional<uint64_t> index;
    std::string shown;
  };
  for (const Case& c : {Case{0, "oak"}, Case{1, none}, Case{std::nullopt, none}}) {
    h.app().tools.place_schematic = c.index;
    h.frame();
    EXPECT_TRUE(h.find(c.shown)) << c.shown;
  }
  h.app().tools.library_for_placing = false;
  ASSERT_TRUE(h.click(h.t("tool.place_object_pick")));
  EXPECT_EQ(h.library_calls, 1);
  EXPECT_TRUE(h.app().tools.library_for_placing);
}

TEST(ToolOptions, TheToolsTabShowsTheOptionsBelowThePalette) {
  ViewHarness h;
  h.draw = [&] { tools_panel::draw_tools_panel(h.f.app->tools, *h.f.app, h.f.app->ui_textures); };
  h.f.app->tools.tool = Tool::Ruler;
  h.frame();
  const auto clear = h.find(h.f.app->locale.get("ruler.clear").str());
  const auto palette = h.find(tools_panel::tooltip(*h.f.app, Tool::Overlay));
  ASSERT_TRUE(clear && palette);
  EXPECT_GT(clear->min.y, palette->max.y);
}

}  // namespace
}  // namespace quarrend::app
