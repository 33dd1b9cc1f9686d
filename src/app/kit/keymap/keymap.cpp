#include "app/kit/keymap/keymap.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/kit/settings/settings_file.hpp"
#include "core/codec/json_parser.hpp"
#include "core/codec/json_writer.hpp"
#include "core/platform/app_dirs.hpp"
#include "core/platform/file.hpp"
#include "core/platform/log.hpp"

namespace quarrend::app {
namespace {

namespace fs = std::filesystem;
namespace json = core::json;

// Far beyond any real key-binding file; a larger one is refused rather than read.
constexpr uint64_t kMaxFileBytes = 4u << 20;

std::optional<fs::path> file_path() {
  const auto dir = core::app_dirs::app_data_dir();
  if (!dir) return std::nullopt;
  return *dir / "keybindings.json";
}

bool exact(const Binding& b, Modifiers m) { return b.mods() == m; }

bool held_subset(const Binding& b, Modifiers m) {
  return (!b.ctrl || m.ctrl) && (!b.shift || m.shift) && (!b.alt || m.alt);
}

bool wheel_turned(const Binding& b, const InputFrame& in) {
  return b.code == static_cast<uint8_t>(WheelDirection::Up) ? in.scroll_y > 0.0f : in.scroll_y < 0.0f;
}

Key key_of(const Binding& b) { return static_cast<Key>(b.code); }
PointerButton button_of(const Binding& b) { return static_cast<PointerButton>(b.code); }

bool pressed_now(const Binding& b, const InputFrame& in) {
  switch (b.kind) {
    case BindingKind::Key: return in.key_pressed(key_of(b));
    case BindingKind::MouseButton: return in.button_pressed(button_of(b));
    case BindingKind::Wheel: return wheel_turned(b, in);
  }
  return false;
}

bool held_now(const Binding& b, const InputFrame& in) {
  switch (b.kind) {
    case BindingKind::Key: return in.key_down(key_of(b));
    case BindingKind::MouseButton: return in.button_down(button_of(b));
    case BindingKind::Wheel: return wheel_turned(b, in);
  }
  return false;
}

template <class Pass>
bool any_binding(std::span<const Binding> list, Pass pass) {
  return std::any_of(list.begin(), list.end(), pass);
}

float zoom_amount(std::span<const Binding> list, const InputFrame& in) {
  float amount = 0.0f;
  for (const Binding& b : list) {
    if (!exact(b, in.mods)) continue;
    if (b.kind == BindingKind::Key && in.key_down(key_of(b))) amount += 10.0f;
    if (b.kind == BindingKind::Wheel && wheel_turned(b, in)) amount += std::abs(in.scroll_y);
  }
  return amount;
}

}  // namespace

std::span<const Binding> Keymap::bindings(const Action& action) const {
  const auto id = action.id();
  if (!id) return {};
  if (const auto it = overrides.find(std::string(*id)); it != overrides.end()) return it->second;
  return action.default_bindings();
}

void Keymap::set(const Action& action, std::vector<Binding> list) {
  const auto id = action.id();
  if (!id) return;
  std::vector<Binding> unique;
  for (const Binding& b : list) {
    if (std::find(unique.begin(), unique.end(), b) == unique.end()) unique.push_back(b);
  }
  const std::span<const Binding> defaults = action.default_bindings();
  if (std::equal(unique.begin(), unique.end(), defaults.begin(), defaults.end())) {
    overrides.erase(std::string(*id));
    return;
  }
  overrides[std::string(*id)] = std::move(unique);
}

std::vector<std::pair<Action, Action>> Keymap::conflicts() const {
  const std::vector<Action> all = Action::all();
  std::vector<std::pair<Action, Action>> out;
  for (size_t i = 0; i < all.size(); ++i) {
    const std::span<const Binding> a = bindings(all[i]);
    for (size_t j = i + 1; j < all.size(); ++j) {
      if (all[i].conflict_scope() != all[j].conflict_scope()) continue;
      const std::span<const Binding> b = bindings(all[j]);
      const bool shared = std::any_of(a.begin(), a.end(), [&](const Binding& x) {
        return std::find(b.begin(), b.end(), x) != b.end();
      });
      if (shared) out.emplace_back(all[i], all[j]);
    }
  }
  return out;
}

bool Keymap::pressed(const InputFrame& in, const Action& action) const {
  return any_binding(bindings(action), [&](const Binding& b) { return exact(b, in.mods) && pressed_now(b, in); });
}

bool Keymap::pressed_with_mods(const InputFrame& in, const Action& action) const {
  return any_binding(bindings(action),
                     [&](const Binding& b) { return b.has_mods() && exact(b, in.mods) && pressed_now(b, in); });
}

bool Keymap::down(const InputFrame& in, const Action& action) const {
  return any_binding(bindings(action), [&](const Binding& b) { return exact(b, in.mods) && held_now(b, in); });
}

bool Keymap::down_loose(const InputFrame& in, const Action& action) const {
  return any_binding(bindings(action), [&](const Binding& b) {
    if (b.kind == BindingKind::Wheel) return wheel_turned(b, in);
    return held_subset(b, in.mods) && held_now(b, in);
  });
}

bool Keymap::dragged(const InputFrame& in, bool item_dragged, Modifiers mods, const Action& action) const {
  if (!item_dragged) return false;
  return any_binding(bindings(action), [&](const Binding& b) {
    return b.kind == BindingKind::MouseButton && exact(b, mods) && in.button_down(button_of(b));
  });
}

bool Keymap::consume(InputFrame& in, const Action& action) const {
  for (const Binding& b : bindings(action)) {
    if (b.kind != BindingKind::Key) continue;
    const size_t removed = in.remove_key_presses([&](const InputEvent& e) {
      return e.key == key_of(b) && e.mods.ctrl == b.ctrl && held_subset(b, e.mods);
    });
    if (removed > 0) return true;
  }
  return false;
}

float Keymap::zoom_delta(const InputFrame& in, const Action& zoom_in, const Action& zoom_out) const {
  return zoom_amount(bindings(zoom_in), in) - zoom_amount(bindings(zoom_out), in);
}

std::string Keymap::to_json() const {
  std::vector<const std::pair<const std::string, std::vector<Binding>>*> entries;
  for (const auto& entry : overrides) entries.push_back(&entry);
  std::sort(entries.begin(), entries.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
  std::string out;
  json::Writer w(out, json::Style::Pretty);
  w.begin_object();
  for (const auto* entry : entries) {
    w.key(entry->first);
    w.begin_array();
    for (const Binding& b : entry->second) w.string(b.token());
    w.end_array();
  }
  w.end_object();
  return out;
}

Result<Keymap> Keymap::from_json(std::string_view text, std::vector<std::string>* dropped) {
  json::ParseOptions options;
  options.max_bytes = kMaxFileBytes;
  QRN_TRY(json::Value doc, json::parse(text, options));
  if (!doc.is_object()) return Error::invalid_data("not a JSON object");
  for (const json::Member& m : doc.as_object().members()) {
    const bool strings = m.value.is_array() && std::all_of(m.value.as_array().begin(), m.value.as_array().end(),
                                                            [](const json::Value& v) { return v.is_string(); });
    if (!strings) return Error::invalid_data("member `" + m.key + "` is not an array of strings");
  }
  auto note = [&](std::string what) {
    if (dropped) dropped->push_back(std::move(what));
  };
  Keymap map;
  for (const json::Member& m : doc.as_object().members()) {
    if (!Action::from_id(m.key)) {
      note("unknown action `" + m.key + "`");
      continue;
    }
    std::vector<Binding> list;
    for (const json::Value& token : m.value.as_array()) {
      if (const auto b = Binding::from_token(token.as_string())) {
        list.push_back(*b);
      } else {
        note("`" + m.key + "`: unreadable token `" + token.as_string() + "`");
      }
    }
    map.overrides[m.key] = std::move(list);
  }
  return map;
}

Keymap Keymap::load_or_default() {
  const auto path = file_path();
  if (!path) return {};
  // A save still on its way to the disk is what the file holds.
  settings_file::flush();
  std::error_code ec;
  if (fs::status(*path, ec).type() == fs::file_type::not_found) return {};

  const Result<Bytes> bytes = settings_file::read(*path, kMaxFileBytes);
  const std::string head = "[keymap] " + path->string();
  if (!bytes) {
    settings_file::keep_aside(*path, bytes, head + " could not be used (" + bytes.error().to_string() +
                                                "); running on the default key bindings");
    return {};
  }
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  std::vector<std::string> dropped;
  Result<Keymap> read = from_json(text, &dropped);
  if (!read) {
    settings_file::keep_aside(*path, bytes, head + " could not be used (" + read.error().to_string() +
                                                "); running on the default key bindings");
    return {};
  }
  if (!dropped.empty()) {
    std::string what;
    for (const std::string& d : dropped) what += (what.empty() ? "" : "; ") + d;
    settings_file::keep_aside(*path, bytes, head + " partly unreadable (" + what + "); the rest is in use");
  }
  return std::move(read).value();
}

void Keymap::save() const {
  const auto path = file_path();
  if (!path) return;
  settings_file::write_later(*path, to_json(), "[keymap] keybindings.json");
}

}  // namespace quarrend::app
