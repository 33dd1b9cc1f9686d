// The keyboard and shortcut pass of one frame: the palette toggle, Escape in its meanings, the
// placed-object and overlay keys, Undo and Redo routed to the right history, the temporary hand,
// recentring the hovered view, then every command binding (at most one command per frame).
//
// Tools that own further selectable things (paths, ruler, symmetry guides, the selection and its
// floating content) add their keys here as they arrive; with nothing selected they have nothing to
// act on.
#include <imgui.h>

#include "app/kit/commands/tool_def.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "app/map_tools/paths/path_tool.hpp"
#include "app/map_tools/overlays/overlay_tool.hpp"
#include "app/map_tools/place_object/place_object.hpp"
#include "app/map_tools/copy_paste/float_keys.hpp"
#include "app/map_tools/select_tool/select_tool.hpp"
#include "app/quarrend_app.hpp"
#include "app/map_tools/tools/state.hpp"

namespace quarrend::app {
namespace {


const Action kCancel{InputAction::Cancel};
const Action kPalette{InputAction::CommandPalette};
const Action kTempHand{InputAction::TempHand};
const Action kRecenter{InputAction::RecenterView};
const Action kApply{InputAction::Apply};
const Action kDelete{InputAction::Delete};
const Action kRotate{InputAction::Rotate};
const Action kUndo{Command::of(Command::Kind::Undo)};
const Action kRedo{Command::of(Command::Kind::Redo)};

// A binding of the action whose key or pointer button was released this frame.
bool released(const Keymap& keymap, const InputFrame& input, const Action& action) {
  for (const Binding& b : keymap.bindings(action)) {
    for (const InputEvent& e : input.events) {
      if (b.kind == BindingKind::Key && e.type == InputEvent::Type::KeyRelease && e.key == static_cast<Key>(b.code)) {
        return true;
      }
      if (b.kind == BindingKind::MouseButton && e.type == InputEvent::Type::PointerRelease &&
          e.button == static_cast<PointerButton>(b.code)) {
        return true;
      }
    }
  }
  return false;
}

// Takes this frame's key presses (and the text and clipboard events they make) out of the input
// that the editor's shortcuts and views read. ImGui's own state is left alone: the question window
// that holds the keyboard reads its keys (Enter) from there.
void withhold_key_presses(InputFrame& input) {
  std::erase_if(input.events, [](const InputEvent& e) {
    using T = InputEvent::Type;
    return e.type == T::KeyPress || e.type == T::Text || e.type == T::Copy || e.type == T::Cut || e.type == T::Paste;
  });
}

bool any_press(const InputFrame& input) {
  for (const InputEvent& e : input.events) {
    if (e.type == InputEvent::Type::KeyPress || e.type == InputEvent::Type::PointerPress) return true;
  }
  return false;
}

}  // namespace

bool QuarrendApp::selection_undo_step(bool redo) {
  // The selection tool steps its own history while it has a step; otherwise the terrain's.
  if (tools.tool != Tool::Select) return false;
  if (std::optional<FloatState>& fl = tools.content.floating) {
    if (selection::float_ending(tools.content)) return true;  // being applied or cancelled: no more steps
    // While content floats the steps are its settled transforms; undoing past the first cancels it.
    auto& from = redo ? fl->redo : fl->undo;
    auto& to = redo ? fl->undo : fl->redo;
    if (from.empty()) {
      if (!redo) {
        cancel_float();
        set_status(locale.get("clipboard.cancelled").str());
      }
      return true;
    }
    to.emplace_back(fl->transform, fl->blend);
    std::tie(fl->transform, fl->blend) = from.back();
    fl->checkpoint = from.back();
    from.pop_back();
    selection::update_float_preview(tools.content, *this, &renderer, selection::float_constraints(tools, *this));
    return true;
  }
  const bool stepped = selection::selection_history_step(*this, &renderer, redo, [&] { history_step(redo); });
  if (stepped) set_status(locale.get(redo ? "brush_stroke.redo" : "brush_stroke.undo").str());
  return stepped;
}

void QuarrendApp::handle_shortcuts(AppHost& host) {
  take_held_history_steps(host);
  // The key-binding editor captures keys itself.
  if (keymap_editor.window) return;
  InputFrame& input = host.input();
  // A question waiting for its answer (a confirmation, a message, a modal dialog) has the keyboard:
  // Ctrl+Z must not undo the edit it asks about, nor Delete act on the map behind it.
  if (widgets::keyboard_held()) withhold_key_presses(input);

  if (fov.captured && keymap.consume(input, kCancel)) {
    fov.captured = false;
    host.set_cursor_grab(false);
    host.set_cursor_visible(true);
  }

  if (keymap.consume(input, kPalette)) {
    if (!palette.query) {
      open_palette();
      return;
    }
    close_palette();
  } else if (palette.query) {
    return;
  }

  const bool cancel = keymap.pressed(input, kCancel);
  if (cancel && host.fullscreen()) host.set_fullscreen(false);
  if (cancel && fov.captured) release_fov_pointer(host);

  if (tools.tool == Tool::PlaceObject) {
    if (keymap.pressed(input, kApply)) place_object::apply_key(tools, *this);
    if (keymap.pressed(input, kDelete)) place_object::delete_key(tools, *this);
    if (keymap.pressed(input, kRotate)) place_object::rotate_key(tools, *this);
  }

  // The path tools record a finished edit in their own history, then take their keys.
  if (is_path_tool(tools.tool)) {
    if (paths::commit_both(tools.paths, ImGui::IsAnyMouseDown())) dirty = true;
    if (keymap.pressed(input, kApply)) apply_path_tool();
    if (keymap.pressed(input, kDelete)) {
      paths::PathToolState& path = paths::active(tools.paths, tools.tool == Tool::Curve);
      paths::delete_points(path, path.selection);
    }
  }

  if (tools.tool == Tool::Symmetry && keymap.pressed(input, kDelete)) tools.symmetry.delete_selected();
  if (tools.tool == Tool::Ruler && keymap.pressed(input, kDelete)) ruler::delete_selected(tools.ruler);

  if (tools.tool == Tool::Overlay && tools.selected_overlay && keymap.pressed(input, kDelete)) {
    overlay::remove_overlay(tools, *tools.selected_overlay, retired_textures);
  }

  // The selection tool's keys while nothing floats: Cancel goes back to the hand, Delete empties
  // the selection.
  if (tools.tool == Tool::Select && !tools.content.floating.has_value() && !ImGui::GetIO().WantTextInput) {
    if (cancel && !host.fullscreen()) tools.tool = Tool::Hand;
    if (keymap.pressed(input, kDelete) && selection::clear_selection(*this, &renderer)) set_status("Selection cleared");
  }
  {
    const std::optional<std::array<float, 2>>& at = pointer_pos;
    selection::float_frame(tools, *this, keymap, input, !ImGui::GetIO().WantTextInput, hovered_cell,
                           at ? (*at)[0] : 0.0f, at ? (*at)[1] : 0.0f);
    // A preview worked out on a worker is written in by a later frame, which must come without
    // waiting for the pointer to move.
    if (selection::float_preview_running(tools.content)) host.request_repaint_after(std::chrono::milliseconds(15));
  }
  // The selection history's checkpoint: a finished gesture (no button held, no shape drawn)
  // becomes one step.
  if (!tools.content.floating.has_value() && !ImGui::IsAnyMouseDown() && !selection.drawing) {
    selection.history.checkpoint(selection.mask);
  }

  if (cancel && !host.fullscreen()) {
    if (tools.tool == Tool::PlaceObject && tools.placed_selected) {
      place_object::apply_key(tools, *this);
    } else if (tools.tool != Tool::Select) {
      cancel_float();
      tools.tool = Tool::Hand;
    }
  }

  if (!export_running()) {
    const bool text_focus = ImGui::GetIO().WantTextInput;
    // The path tools step their own history while it has a step; then the terrain's.
    const auto path_step = [&](bool redo) {
      return is_path_tool(tools.tool) && paths::history_step(tools.paths, tools.tool == Tool::Curve, *this, redo);
    };
    if (keymap.pressed(input, kUndo)) {
      if (nodes_ui.canvas_hovered_prev) {
        if (!text_focus) nodes_undo();
      } else if (!path_step(false) && !selection_undo_step(false)) {
        undo_step();
      }
    }
    if (keymap.pressed(input, kRedo)) {
      if (nodes_ui.canvas_hovered_prev) {
        if (!text_focus) nodes_redo();
      } else if (!path_step(true) && !selection_undo_step(true)) {
        redo_step();
      }
    }
  }

  const bool hand_pressed = keymap.pressed(input, kTempHand) && !fov.captured;
  if (hand_pressed && !tools.saved_tool) {
    tools.saved_tool = tools.tool;
    tools.tool = Tool::Hand;
  }
  if (keymap.down(input, kTempHand) && tools.saved_tool) tools.tool = Tool::Hand;
  if (released(keymap, input, kTempHand)) {
    if (tools.saved_tool) tools.tool = *tools.saved_tool;
    tools.saved_tool.reset();
  }

  if (keymap.pressed(input, kRecenter)) {
    recenter(hovered_view == ViewKind::ThreeD ? RecenterView::View3d
             : hovered_view == ViewKind::Fov  ? RecenterView::ViewFov
                                               : RecenterView::View2d);
  }

  // Command bindings: the first bound action pressed this frame runs, and only it.
  if (!any_press(input)) return;
  const bool text_focus = ImGui::GetIO().WantTextInput;
  for (const Action& action : Action::all()) {
    const Command* command = action.command();
    if (!command) continue;
    if (command->kind == Command::Kind::Undo || command->kind == Command::Kind::Redo) continue;
    if (*command == Command::render_toggle(RenderToggle::DebugOverlay)) continue;
    if (command->kind == Command::Kind::ClearCategory && export_running()) continue;
    // Plain letters typed into a text field never run commands; Ctrl combinations still do.
    const bool hit = text_focus ? keymap.pressed_with_mods(input, action) : keymap.pressed(input, action);
    if (!hit) continue;
    run_command(host, *command);
    return;
  }
}

}  // namespace quarrend::app
