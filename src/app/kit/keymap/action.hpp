// Everything the user can rebind: the commands with an action id and 34 further input actions of
// the views, the node editor, the tools and the library window. Each action has a stable id (the
// key of keybindings.json), a label key, a category for the key-binding editor, a conflict scope
// (the input context in which two actions may not share a binding) and fixed default bindings.
//
// Pure, cheap and read-only; usable from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "app/kit/commands/command.hpp"
#include "app/kit/keymap/binding.hpp"

namespace quarrend::app {

enum class ConflictScope : uint8_t {
  Global = 0, View2d = 1, View3d = 2, NodeEditor = 3, Previews = 4, FirstPerson = 5, ToolInput = 6, Library = 7,
};

// The input actions that are not commands, in their display order.
enum class InputAction : uint8_t {
  CommandPalette, RecenterView, Cancel, TempHand,
  Orbit3d, Pan3d, Zoom3dIn, Zoom3dOut, Pan2d, Zoom2dIn, Zoom2dOut, NodesZoomIn, NodesZoomOut,
  PreviewZoomIn, PreviewZoomOut, NodesPan, PreviewPan, PreviewOrbit,
  FpsForward, FpsBack, FpsStrafeLeft, FpsStrafeRight, FpsAscend, FpsScrollForward, FpsScrollBack,
  NodesDelete, BrushPrimary, BrushSecondary, Apply, Delete, Rotate, Transform,
  LibraryBack, LibraryForward,
};
inline constexpr size_t kInputActionCount = 34;

class Action {
 public:
  constexpr Action(Command c) : v_(c) {}      // NOLINT: an action is a command or an input action
  constexpr Action(InputAction a) : v_(a) {}  // NOLINT

  // The 102 actions in display order: the four global actions, the commands of Command::ALL
  // (without the three recenter commands), the ten render toggles, one tool-selection command per
  // tool in palette order, then the view, first-person, node, tool-input and library actions.
  static std::vector<Action> all();
  // The action of an id of all(); nothing for any other text.
  static std::optional<Action> from_id(std::string_view id);

  // Nothing for the recenter and category-erasing commands, which are not actions.
  std::optional<std::string_view> id() const;
  std::string_view label_key() const;
  std::string_view category_key() const;
  // 0..14 for the categories of the key-binding editor, 15 for any other key.
  uint8_t category_rank() const;
  ConflictScope conflict_scope() const;
  std::span<const Binding> default_bindings() const;

  const Command* command() const { return std::get_if<Command>(&v_); }
  const InputAction* input() const { return std::get_if<InputAction>(&v_); }

  friend bool operator==(const Action&, const Action&) = default;

 private:
  std::variant<Command, InputAction> v_;
};

// The rank of a category key (0 "keymap.cat_global" ... 14 "library.title"); 15 for others.
uint8_t category_rank(std::string_view category_key);

}  // namespace quarrend::app
