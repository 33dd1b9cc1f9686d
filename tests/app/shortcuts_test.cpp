// The shortcut pass with synthetic input: the key-binding editor and the palette taking keys,
// Escape's meanings, the temporary hand, Undo routing, a question holding the keyboard,
// placed-object keys and the one command per frame.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

#include "app/kit/commands/tool_def.hpp"
#include "app/map_tools/tools/state.hpp"
#include "support/app_fixture.hpp"

namespace quarrend::app {
namespace {

InputFrame pressed(std::initializer_list<std::pair<Key, Modifiers>> keys) {
  InputFrame f;
  for (const auto& [k, m] : keys) {
    f.mods = m;
    f.events.push_back(InputEvent::key_press(k, m));
    f.keys_down.set(static_cast<size_t>(k));
  }
  return f;
}
InputFrame pressed(Key k, Modifiers m = kNoMods) { return pressed({{k, m}}); }

// One shortcut pass inside a GUI frame, the start screen closed.
void pass(test::AppFixture& f, InputFrame input) {
  f.app->splash.show = false;
  f.host.frame_input = std::move(input);
  f.gui.new_frame();
  f.app->handle_shortcuts(f.host);
  f.gui.end_frame();
}

void place_one(QuarrendApp& app) {
  app.project_mut()->placed_objects.push_back(core::PlacedObject{0, 5, 5, 0, 1});
  app.tools.tool = app::Tool::PlaceObject;
  app.tools.placed_selected = 0;
}

TEST(Shortcuts, NothingWorksWhileTheKeyBindingEditorIsOpen) {
  test::AppFixture f;
  f.app->keymap_editor.window = f.app->new_keymap_window();
  pass(f, pressed({{Key::F1, kNoMods}, {Key::F11, kNoMods}}));
  EXPECT_FALSE(f.app->palette.query);
  EXPECT_TRUE(f.host.fullscreen_requests.empty());
}

TEST(Shortcuts, PaletteKeyOpensAndClosesAndOtherKeysReachOnlyThePalette) {
  test::AppFixture f;
  pass(f, pressed(Key::F1));
  EXPECT_TRUE(f.app->palette.query);
  pass(f, pressed(Key::F11));
  EXPECT_TRUE(f.host.fullscreen_requests.empty()) << "the palette is open";
  pass(f, pressed({{Key::F1, kNoMods}, {Key::F11, kNoMods}}));
  EXPECT_FALSE(f.app->palette.query);
  EXPECT_EQ(f.host.fullscreen_requests, (std::vector<bool>{true})) << "closing lets the frame's other keys run";
  pass(f, pressed(Key::P, kCtrlShift));
  EXPECT_TRUE(f.app->palette.query);
}

TEST(Shortcuts, EscapeMeanings) {
  struct Case {
    const char* name;
    app::Tool tool;
    bool fullscreen;
    bool captured;
    bool placed_selected;
    app::Tool tool_after;
  };
  const Case cases[] = {
      {"painting tool to hand", app::Tool::Paint, false, false, false, app::Tool::Hand},
      {"no tool to hand", app::Tool::None, false, false, false, app::Tool::Hand},
      {"selection without a float to hand", app::Tool::Select, false, false, false, app::Tool::Hand},
      {"fullscreen only leaves fullscreen", app::Tool::Paint, true, false, false, app::Tool::Paint},
      {"captured pointer only released", app::Tool::Paint, false, true, false, app::Tool::Paint},
      {"placed object only deselected", app::Tool::PlaceObject, false, false, true, app::Tool::PlaceObject},
  };
  for (const Case& c : cases) {
    test::AppFixture f;
    f.app->tools.tool = c.tool;
    f.host.full = c.fullscreen;
    f.app->fov.captured = c.captured;
    if (c.placed_selected) place_one(*f.app);
    pass(f, pressed(Key::Escape));
    EXPECT_EQ(f.app->tools.tool, c.tool_after) << c.name;
    const std::vector<bool> leave = c.fullscreen ? std::vector<bool>{false} : std::vector<bool>{};
    const std::vector<std::string> release =
        c.captured ? std::vector<std::string>{"release", "visible"} : std::vector<std::string>{};
    EXPECT_EQ(f.host.fullscreen_requests, leave) << c.name;
    EXPECT_EQ(f.host.cursor_requests, release) << c.name;
    EXPECT_FALSE(f.app->fov.captured) << c.name;
    EXPECT_FALSE(f.app->tools.placed_selected) << c.name;
  }
}

TEST(Shortcuts, SpaceHoldsTheHandUntilReleased) {
  test::AppFixture f;
  f.app->tools.tool = app::Tool::Paint;
  pass(f, pressed(Key::Space));
  EXPECT_EQ(f.app->tools.tool, app::Tool::Hand);
  InputFrame held;
  held.keys_down.set(static_cast<size_t>(Key::Space));
  f.app->tools.tool = app::Tool::Eyedropper;  // a tool switch while held is overridden by the hand
  pass(f, held);
  EXPECT_EQ(f.app->tools.tool, app::Tool::Hand);
  InputFrame up;
  up.events.push_back(InputEvent::key_release(Key::Space));
  pass(f, up);
  EXPECT_EQ(f.app->tools.tool, app::Tool::Paint);
  EXPECT_FALSE(f.app->tools.saved_tool);

  f.app->fov.captured = true;
  pass(f, pressed(Key::Space));
  EXPECT_EQ(f.app->tools.tool, app::Tool::Paint) << "not while the first-person view holds the pointer";
}

TEST(Shortcuts, UndoGoesToTheNodeEditorOverItsCanvas) {
  test::AppFixture f;
  const float base = test::push_height_step(*f.app, 3.0f);
  f.app->nodes_ui.canvas_hovered_prev = true;
  pass(f, pressed(Key::Z, kCtrl));
  EXPECT_EQ(f.app->undo.undo_count(), 1u) << "a node edit, not the terrain";
  f.app->nodes_ui.canvas_hovered_prev = false;
  f.app->jobs.world_export = ExportJob{};
  pass(f, pressed(Key::Z, kCtrl));
  EXPECT_EQ(f.app->undo.undo_count(), 1u) << "not during an export";
  f.app->jobs.world_export.reset();
  pass(f, pressed(Key::Z, kCtrl));
  EXPECT_EQ(f.app->undo.undo_count(), 0u);
  EXPECT_EQ(f.app->project->height_at(0), base);
  pass(f, pressed(Key::Y, kCtrl));
  EXPECT_EQ(f.app->project->height_at(0), base + 3.0f);
}

TEST(Shortcuts, UndoWhileAReaderSharesTheProjectWaitsForItAndIsNotLost) {
  struct Case {
    const char* what;
    bool changing_job;  // an erosion runs beside the preview: the press is not kept
  };
  for (const Case c : {Case{"the node preview reads it", false}, Case{"an erosion changes it", true}}) {
    SCOPED_TRACE(c.what);
    test::AppFixture f;
    const float base = test::push_height_step(*f.app, 3.0f);
    test::push_height_step(*f.app, 2.0f);
    // The preview's worker holds the project while it runs.
    auto reader = std::shared_ptr<const core::TerrainProject>(f.app->project);
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    f.app->node_preview.job = nodes_panel::NodePreviewJob{nullptr, {}, cancel, nullptr};
    if (c.changing_job) f.app->jobs.erosion = ErosionJob{};
    pass(f, pressed(Key::Z, kCtrl));
    pass(f, pressed(Key::Z, kCtrl));
    EXPECT_EQ(f.app->undo.undo_count(), 2u) << "nothing changes while the project is shared";
    EXPECT_EQ(cancel->load(), !c.changing_job) << "the preview, stale once the steps are taken, is cancelled";
    reader.reset();
    f.app->node_preview.job.reset();
    f.app->jobs.erosion.reset();
    pass(f, InputFrame{});
    EXPECT_EQ(f.app->undo.undo_count(), c.changing_job ? 2u : 0u) << "both presses taken, in order, once it is free";
    EXPECT_EQ(f.app->project->height_at(0), c.changing_job ? base + 5.0f : base);
    pass(f, InputFrame{});
    EXPECT_EQ(f.app->undo.undo_count(), c.changing_job ? 2u : 0u) << "and only once";
  }
}

TEST(Shortcuts, UndoHeldForAReaderThatDoesNotLetGoIsDroppedWithAWord) {
  test::AppFixture f;
  test::push_height_step(*f.app, 3.0f);
  auto reader = std::shared_ptr<const core::TerrainProject>(f.app->project);
  f.app->node_preview.job = nodes_panel::NodePreviewJob{nullptr, {}, std::make_shared<std::atomic<bool>>(false), nullptr};
  pass(f, pressed(Key::Z, kCtrl));
  f.app->status.clear();
  f.host.fake_clock().advance(std::chrono::seconds(1));
  pass(f, InputFrame{});
  EXPECT_EQ(f.app->status, "") << "still waiting";
  f.host.fake_clock().advance(std::chrono::seconds(4));
  pass(f, InputFrame{});
  EXPECT_EQ(f.app->status, f.app->locale.get("status.project_busy").str()) << "the press was dropped: say so";
  reader.reset();
  f.app->node_preview.job.reset();
  pass(f, InputFrame{});
  EXPECT_EQ(f.app->undo.undo_count(), 1u) << "a dropped press does not come back later";
}

TEST(Shortcuts, AQuestionWaitingForItsAnswerTakesTheKeyboard) {
  // Each question as its pending state opens it; `close` answers it as its Cancel would.
  struct Case {
    const char* what;
    std::function<void(QuarrendApp&)> open;
    std::function<void(QuarrendApp&)> close;
  };
  const Case cases[] = {
      {"Delete layer?",
       [](QuarrendApp& a) { a.dialogs.pending_layer_delete = std::vector<ActiveLayer>{active::Material{0}}; },
       [](QuarrendApp& a) { a.dialogs.pending_layer_delete.reset(); }},
      {"a message",
       [](QuarrendApp& a) {
         a.message = Message{"Title", "Body"};
       },
       [](QuarrendApp& a) { a.message.reset(); }},
      {"New Project", [](QuarrendApp& a) { a.new_project_window.dialog = a.default_new_project_settings(); },
       [](QuarrendApp& a) { a.new_project_window.dialog.reset(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::AppFixture f;
    f.app->splash.show = false;
    const float base = test::push_height_step(*f.app, 3.0f);
    c.open(*f.app);
    f.frame();  // the question is drawn
    f.host.frame_input = pressed(Key::Z, kCtrl);
    f.frame();
    EXPECT_EQ(f.app->undo.undo_count(), 1u) << "the edit behind the question stays";
    EXPECT_EQ(f.app->project->height_at(0), base + 3.0f);
    f.host.frame_input = pressed(Key::F1);
    f.frame();
    EXPECT_FALSE(f.app->palette.query) << "no shortcut reaches the editor";

    c.close(*f.app);
    f.frame();  // the question is gone
    f.host.frame_input = pressed(Key::Z, kCtrl);
    f.frame();
    EXPECT_EQ(f.app->undo.undo_count(), 0u) << "once it is answered, the keys are the editor's again";
    EXPECT_EQ(f.app->project->height_at(0), base);
  }
}

TEST(Shortcuts, FourQuarterTurnsComeRoundAndRaiseThePlacedRevisionByFour) {
  test::AppFixture f;
  place_one(*f.app);
  const uint64_t revision = f.app->project->placed_revision;
  for (int i = 0; i < 4; ++i) pass(f, pressed(Key::R));
  EXPECT_EQ(f.app->project->placed_objects[0].rotation, 1);
  EXPECT_EQ(f.app->project->placed_revision, revision + 4);
  EXPECT_TRUE(f.app->dirty);
  pass(f, pressed(Key::Delete));
  EXPECT_TRUE(f.app->project->placed_objects.empty());
  EXPECT_FALSE(f.app->tools.placed_selected);
}

TEST(Shortcuts, FourQuarterTurnsGoBackWithFourUndoSteps) {
  test::AppFixture f;
  place_one(*f.app);
  const uint64_t revision = f.app->project->placed_revision;
  for (int i = 0; i < 4; ++i) pass(f, pressed(Key::R));
  EXPECT_EQ(f.app->undo.undo_count(), 4u);
  pass(f, pressed(Key::Z, kCtrl));
  EXPECT_EQ(f.app->project->placed_objects[0].rotation, 0);
  EXPECT_EQ(f.app->project->placed_revision, revision + 5) << "undo raises it too";
}

TEST(Shortcuts, OneKeyForTwoCommandsRunsOnlyTheEarlierAction) {
  test::AppFixture f;
  f.app->keymap.set(Command::of(Command::Kind::Fullscreen), {Binding::key(Key::F5)});
  f.app->keymap.set(Command::of(Command::Kind::Preferences), {Binding::key(Key::F5)});
  pass(f, pressed(Key::F5));
  EXPECT_TRUE(f.app->preferences.open);
  EXPECT_TRUE(f.host.fullscreen_requests.empty());
}

TEST(Shortcuts, DebugOverlayBindingDoesNothing) {
  test::AppFixture f;
  f.app->keymap.set(Command::render_toggle(RenderToggle::DebugOverlay), {Binding::key(Key::F6)});
  const bool before = f.app->options.show_debug_overlay;
  pass(f, pressed(Key::F6));
  EXPECT_EQ(f.app->options.show_debug_overlay, before);
}

TEST(Shortcuts, DeletingTheSelectedOverlayLeavesNoneSelected) {
  test::AppFixture f;
  f.app->tools.overlays.resize(2);
  f.app->tools.overlays[1].name = "kept";
  f.app->tools.tool = app::Tool::Overlay;
  f.app->tools.selected_overlay = 0;
  pass(f, pressed(Key::Delete));
  ASSERT_EQ(f.app->tools.overlays.size(), 1u);
  EXPECT_EQ(f.app->tools.overlays[0].name, "kept");
  EXPECT_FALSE(f.app->tools.selected_overlay);
}

TEST(Shortcuts, DeleteWithTheRulerRemovesTheSelectedMeasurement) {
  test::AppFixture f;
  app::RulerState& r = f.app->tools.ruler;
  r.measurements = {{app::Cell{0, 0}, app::Cell{4, 0}}, {app::Cell{0, 5}, app::Cell{4, 5}}};
  r.selected = 0;
  f.app->tools.tool = app::Tool::Hand;
  pass(f, pressed(Key::Delete));
  EXPECT_EQ(r.measurements.size(), 2u) << "only while the ruler is the tool";
  f.app->tools.tool = app::Tool::Ruler;
  pass(f, pressed(Key::Delete));
  ASSERT_EQ(r.measurements.size(), 1u);
  EXPECT_EQ(r.measurements[0].a, (app::Cell{0, 5}));
  EXPECT_FALSE(r.selected);
}

}  // namespace
}  // namespace quarrend::app
