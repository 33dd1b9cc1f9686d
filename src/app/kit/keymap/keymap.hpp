// The user's key bindings over the built-in defaults, stored as "keybindings.json" in the data
// folder, and the per-frame input queries the views, tools and windows ask by action.
//
// Effective bindings: an action whose id has an override uses exactly that list (an empty list
// leaves it unbound); any other action uses its defaults. Queries try the effective bindings in
// order and answer true at the first that passes:
//
//   query              modifiers                      key            button          wheel
//   pressed            exact                          press event    press event     scroll in its direction
//   pressed_with_mods  exact; bindings without any     as pressed
//                      modifier are skipped
//   down               exact                          held           held            as pressed
//   down_loose         the binding's held (subset);   held           held            scroll, any modifiers
//                      none for the wheel
//   consume            Ctrl exact, Shift/Alt of the   press events removed from the frame (and hidden
//                      binding held, extra allowed    from ImGui's widgets); buttons and wheel never
//
// keybindings.json is one object, action id -> array of binding tokens, holding overrides only.
// A file that is malformed, or whose members or tokens could not all be read, is kept aside as
// "keybindings.json.bad" and logged at load, before any save replaces it; the defaults (or the
// readable rest) apply.
//
// Interface thread only; no locks.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/kit/keymap/action.hpp"
#include "app/kit/keymap/binding.hpp"
#include "app/kit/keymap/input_frame.hpp"
#include "core/result.hpp"

namespace quarrend::app {

class Keymap {
 public:
  // Action id -> the bindings the user chose; never an id that Action::all does not know.
  std::unordered_map<std::string, std::vector<Binding>> overrides;

  // The data folder's keybindings.json; all defaults without a data folder or file, or when the
  // file is rejected (then kept aside). Never fails.
  static Keymap load_or_default();
  // Writes the overrides to keybindings.json through a temporary file, on the settings thread
  // (settings_file::write_later: on the disk after settings_file::flush); failures are logged and
  // dropped (the map stays in force).
  void save() const;

  // The file's text: pretty-printed, members sorted by id.
  std::string to_json() const;
  // Reads a file's text. Fails when it is not a JSON object whose every value is an array of
  // strings; unknown ids and unreadable tokens are skipped, each described in `dropped` when given.
  [[nodiscard]] static Result<Keymap> from_json(std::string_view text, std::vector<std::string>* dropped = nullptr);

  // The action's effective bindings; valid until the map changes.
  std::span<const Binding> bindings(const Action& action) const;
  // Sets an action's bindings: duplicates dropped (the first kept); a list equal to the defaults
  // removes the override. An action without an id is left alone.
  void set(const Action& action, std::vector<Binding> list);
  // Every action back to its defaults.
  void reset() { overrides.clear(); }
  // Pairs (a, b), a before b in Action::all, of one conflict scope sharing an equal binding; each
  // pair once, in the order of Action::all.
  std::vector<std::pair<Action, Action>> conflicts() const;

  bool pressed(const InputFrame& input, const Action& action) const;
  bool pressed_with_mods(const InputFrame& input, const Action& action) const;
  bool down(const InputFrame& input, const Action& action) const;
  bool down_loose(const InputFrame& input, const Action& action) const;
  // A button binding whose modifiers equal `mods` while the widget reports a drag in progress
  // (`item_dragged`) and the button is held.
  bool dragged(const InputFrame& input, bool item_dragged, Modifiers mods, const Action& action) const;
  // Takes the action's key presses out of the frame; true when there was one.
  bool consume(InputFrame& input, const Action& action) const;
  // This frame's signed zoom: per binding of `in` with exact modifiers, +10 for a held key and
  // +|scroll| for a wheel binding of the scroll's direction; the same for `out`, subtracted.
  float zoom_delta(const InputFrame& input, const Action& in, const Action& out) const;

  friend bool operator==(const Keymap&, const Keymap&) = default;
};

}  // namespace quarrend::app
