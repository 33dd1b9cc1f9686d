// The key-binding editor's pure parts: the capture, the derived groups and conflicts.
#include "app/windows/keymap_editor/keymap_editor_model.hpp"

#include <algorithm>

#include "app/kit/command_palette/command_palette.hpp"

namespace quarrend::app {

// ---- capture --------------------------------------------------------------------------------------

CaptureResult poll_keymap_capture(const InputFrame& input) {
  CaptureResult found;
  if (input.scroll_y > 0.0f) found = Binding::wheel(WheelDirection::Up);
  if (input.scroll_y < 0.0f) found = Binding::wheel(WheelDirection::Down);
  for (const InputEvent& e : input.events) {
    if (e.type == InputEvent::Type::KeyPress) {
      if (e.key >= Key::ShiftLeft && e.key <= Key::SuperRight) continue;
      if (e.key == Key::Escape) return CaptureCancel{};
      return Binding::key(e.key, input.mods);
    }
    if (e.type == InputEvent::Type::PointerPress) return Binding::button(e.button, input.mods);
  }
  return found;
}

bool store_captured(Keymap& working, const std::string& id, const CaptureMode& mode, const Binding& b) {
  const std::optional<Action> action = Action::from_id(id);
  if (!action) return true;
  const std::span<const Binding> current = working.bindings(*action);
  std::vector<Binding> list(current.begin(), current.end());
  const auto* replace = std::get_if<CaptureReplace>(&mode);
  if (replace && replace->slot < list.size()) {
    list[replace->slot] = b;
  } else if (list.size() >= 3) {
    return false;
  } else {
    list.push_back(b);
  }
  working.set(*action, std::move(list));
  return true;
}

void step_capture(KeymapWindow& w, const InputFrame& input) {
  if (!w.capture) return;
  if (!w.capture_armed) {
    // The click that started the capture is not taken as its input.
    w.capture_armed = true;
    return;
  }
  const CaptureResult got = poll_keymap_capture(input);
  if (std::holds_alternative<CaptureCancel>(got)) {
    w.capture.reset();
  } else if (const Binding* b = std::get_if<Binding>(&got)) {
    if (store_captured(w.working, w.capture->first, w.capture->second, *b)) w.capture.reset();
  }
}

// ---- groups ------------------------------------------------------------------------------------------

std::vector<KeymapGroup> keymap_groups(const Keymap& working, std::string_view search, bool show_unassigned,
                                       const core::localization::Locale& loc) {
  std::vector<KeymapGroup> groups;
  std::vector<uint8_t> ranks;
  const Action debug = Command::render_toggle(RenderToggle::DebugOverlay);
  for (const Action& action : Action::all()) {
    if (action == debug) continue;
    if (!show_unassigned && working.bindings(action).empty()) continue;
    std::string label = loc.get(action.label_key()).str();
    std::string header = loc.get(action.category_key()).str();
    if (!search.empty() && !app::command_palette::fuzzy_score(label, search) &&
        !app::command_palette::fuzzy_score(header, search)) {
      continue;
    }
    auto it = std::find_if(groups.begin(), groups.end(), [&](const KeymapGroup& g) { return g.header == header; });
    if (it == groups.end()) {
      groups.push_back(KeymapGroup{std::move(header), {}});
      ranks.push_back(action.category_rank());
      it = groups.end() - 1;
    }
    it->rows.emplace_back(action, std::move(label));
  }
  std::vector<size_t> order(groups.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return ranks[a] < ranks[b]; });
  std::vector<KeymapGroup> sorted;
  sorted.reserve(groups.size());
  for (size_t i : order) sorted.push_back(std::move(groups[i]));
  return sorted;
}

std::vector<std::string> conflict_ids(const Keymap& working) {
  std::vector<std::string> ids;
  for (const auto& [a, b] : working.conflicts()) {
    ids.emplace_back(*a.id());
    ids.emplace_back(*b.id());
  }
  return ids;
}

}  // namespace quarrend::app
