#include "app/kit/keymap/input_frame.hpp"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>
#include <cctype>

#include "core/text/utf8.hpp"

namespace quarrend::app {
namespace {

// Keys known by their code: what the key at that place of a US keyboard is called, for keys that
// type no character (and for printable ones when the layout cannot say what they type).
std::optional<Key> key_by_code(int code) {
  if (code >= GLFW_KEY_0 && code <= GLFW_KEY_9) return digit_key(code - GLFW_KEY_0);
  if (code >= GLFW_KEY_A && code <= GLFW_KEY_Z) return letter_key(static_cast<char>('A' + code - GLFW_KEY_A));
  if (code >= GLFW_KEY_F1 && code <= GLFW_KEY_F25) return function_key(code - GLFW_KEY_F1 + 1);
  if (code >= GLFW_KEY_KP_0 && code <= GLFW_KEY_KP_9) return digit_key(code - GLFW_KEY_KP_0);
  switch (code) {
    case GLFW_KEY_DOWN: return Key::Down;
    case GLFW_KEY_LEFT: return Key::Left;
    case GLFW_KEY_RIGHT: return Key::Right;
    case GLFW_KEY_UP: return Key::Up;
    case GLFW_KEY_ESCAPE: return Key::Escape;
    case GLFW_KEY_TAB: return Key::Tab;
    case GLFW_KEY_BACKSPACE: return Key::Backspace;
    case GLFW_KEY_ENTER:
    case GLFW_KEY_KP_ENTER: return Key::Enter;
    case GLFW_KEY_SPACE: return Key::Space;
    case GLFW_KEY_INSERT: return Key::Insert;
    case GLFW_KEY_DELETE: return Key::Delete;
    case GLFW_KEY_HOME: return Key::Home;
    case GLFW_KEY_END: return Key::End;
    case GLFW_KEY_PAGE_UP: return Key::PageUp;
    case GLFW_KEY_PAGE_DOWN: return Key::PageDown;
    case GLFW_KEY_COMMA: return Key::Comma;
    case GLFW_KEY_BACKSLASH: return Key::Backslash;
    case GLFW_KEY_SLASH:
    case GLFW_KEY_KP_DIVIDE: return Key::Slash;
    case GLFW_KEY_LEFT_BRACKET: return Key::OpenBracket;
    case GLFW_KEY_RIGHT_BRACKET: return Key::CloseBracket;
    case GLFW_KEY_GRAVE_ACCENT: return Key::Backtick;
    case GLFW_KEY_MINUS:
    case GLFW_KEY_KP_SUBTRACT: return Key::Minus;
    case GLFW_KEY_PERIOD:
    case GLFW_KEY_KP_DECIMAL: return Key::Period;
    case GLFW_KEY_KP_ADD: return Key::Plus;
    case GLFW_KEY_EQUAL:
    case GLFW_KEY_KP_EQUAL: return Key::Equals;
    case GLFW_KEY_SEMICOLON: return Key::Semicolon;
    case GLFW_KEY_APOSTROPHE: return Key::Quote;
    case GLFW_KEY_WORLD_1: return Key::IntlBackslash;
    case GLFW_KEY_LEFT_SHIFT: return Key::ShiftLeft;
    case GLFW_KEY_RIGHT_SHIFT: return Key::ShiftRight;
    case GLFW_KEY_LEFT_CONTROL: return Key::ControlLeft;
    case GLFW_KEY_RIGHT_CONTROL: return Key::ControlRight;
    case GLFW_KEY_LEFT_ALT: return Key::AltLeft;
    case GLFW_KEY_RIGHT_ALT: return Key::AltRight;
    case GLFW_KEY_LEFT_SUPER: return Key::SuperLeft;
    case GLFW_KEY_RIGHT_SUPER: return Key::SuperRight;
    default: return std::nullopt;
  }
}

// A key that types a character is that character's key, or no key of the table at all; a key
// that types nothing (or whose layout cannot be asked) is known by its code.
std::optional<Key> key_for(int code, const std::optional<std::string>& typed) {
  if (typed && !typed->empty()) return key_from_name(*typed);
  return key_by_code(code);
}

// The character a key at a US place types, for keys the layout cannot name.
std::string us_character(int code) {
  if (code < GLFW_KEY_SPACE || code > GLFW_KEY_GRAVE_ACCENT) return {};
  return std::string(1, static_cast<char>(std::tolower(code)));
}

std::string utf8_of(uint32_t cp) {
  std::string s;
  utf8::append(s, cp);
  return s;
}

// Whether a typed text is the character a key press stands for; letters match in either case,
// since Shift or Caps Lock decide which one the key typed.
bool same_character(std::string_view typed, std::string_view key_text) {
  if (typed.size() != key_text.size()) return false;
  for (size_t i = 0; i < typed.size(); ++i) {
    const auto a = static_cast<unsigned char>(typed[i]);
    const auto b = static_cast<unsigned char>(key_text[i]);
    if (a != b && !(a < 0x80 && b < 0x80 && std::tolower(a) == std::tolower(b))) return false;
  }
  return true;
}

}  // namespace

InputEvent InputEvent::key_press(Key k, Modifiers m, bool repeat) {
  InputEvent e;
  e.type = Type::KeyPress;
  e.key = k;
  e.mods = m;
  e.repeat = repeat;
  return e;
}

InputEvent InputEvent::key_release(Key k, Modifiers m) {
  InputEvent e = key_press(k, m);
  e.type = Type::KeyRelease;
  return e;
}

InputEvent InputEvent::pointer_press(PointerButton b, Modifiers m) {
  InputEvent e;
  e.type = Type::PointerPress;
  e.button = b;
  e.mods = m;
  return e;
}

InputEvent InputEvent::pointer_release(PointerButton b, Modifiers m) {
  InputEvent e = pointer_press(b, m);
  e.type = Type::PointerRelease;
  return e;
}

InputEvent InputEvent::typed(std::string text) {
  InputEvent e;
  e.type = Type::Text;
  e.text = std::move(text);
  return e;
}

bool InputFrame::key_pressed(Key k) const {
  return std::any_of(events.begin(), events.end(),
                     [&](const InputEvent& e) { return e.type == InputEvent::Type::KeyPress && e.key == k; });
}

bool InputFrame::button_pressed(PointerButton b) const {
  return std::any_of(events.begin(), events.end(),
                     [&](const InputEvent& e) { return e.type == InputEvent::Type::PointerPress && e.button == b; });
}

size_t InputFrame::remove_key_presses(const std::function<bool(const InputEvent&)>& match) {
  std::vector<InputEvent> removed;
  std::erase_if(events, [&](const InputEvent& e) {
    if (e.type != InputEvent::Type::KeyPress || !match(e)) return false;
    removed.push_back(e);
    return true;
  });
  for (const InputEvent& press : removed) {
    if (!press.text.empty()) {
      const auto typed = std::find_if(events.begin(), events.end(), [&](const InputEvent& e) {
        return e.type == InputEvent::Type::Text && same_character(e.text, press.text);
      });
      if (typed != events.end()) events.erase(typed);
    }
    if (toolkit) toolkit->hide(press);
  }
  return removed.size();
}

ImGuiInput::ImGuiInput(LayoutKeyName layout) : layout_(std::move(layout)) {}

std::optional<Key> ImGuiInput::key_of(int toolkit_key) const {
  return key_for(toolkit_key, layout_ ? layout_(toolkit_key) : std::nullopt);
}

InputFrame ImGuiInput::begin_frame() {
  io_ = &ImGui::GetIO();
  hidden_.clear();  // keys hidden in a frame that was never ended stay up until pressed again
  ImGuiIO& io = *io_;

  InputFrame f;
  f.toolkit = this;
  f.mods = {io.KeyCtrl, io.KeyShift, io.KeyAlt};
  f.scroll_y = io.MouseWheel;
  f.scroll_x = io.MouseWheelH;

  std::vector<InputEvent> clipboard_events;
  constexpr int kKeys = static_cast<int>(IM_ARRAYSIZE(io.KeysDown));
  for (int i = 0; i < kKeys; ++i) {
    const bool down = io.KeysDown[i];
    const bool was_down = io.KeysDownDurationPrev[i] >= 0.0f;
    if (!down && !was_down) continue;
    const std::optional<std::string> typed = layout_ ? layout_(i) : std::nullopt;
    const std::optional<Key> key = key_for(i, typed);
    if (!key) continue;
    if (down) f.keys_down.set(static_cast<size_t>(*key));
    const float t = io.KeysDownDuration[i];
    const bool pressed = down && t == 0.0f;
    const bool repeated = down && t > 0.0f && ImGui::GetKeyPressedAmount(i, io.KeyRepeatDelay, io.KeyRepeatRate) > 0;
    if (pressed || repeated) {
      InputEvent e = InputEvent::key_press(*key, f.mods, repeated);
      e.text = typed && !typed->empty() ? *typed : us_character(i);
      e.toolkit_key = i;
      f.events.push_back(e);
      if (f.mods == kCtrl && (*key == Key::C || *key == Key::X || *key == Key::V)) {
        InputEvent c;
        c.type = *key == Key::C ? InputEvent::Type::Copy : *key == Key::X ? InputEvent::Type::Cut : InputEvent::Type::Paste;
        c.mods = f.mods;
        if (c.type == InputEvent::Type::Paste && io.GetClipboardTextFn) {
          if (const char* text = io.GetClipboardTextFn(io.ClipboardUserData)) c.text = text;
        }
        clipboard_events.push_back(std::move(c));
      }
    } else if (!down && was_down) {
      InputEvent e = InputEvent::key_release(*key, f.mods);
      e.toolkit_key = i;
      f.events.push_back(e);
    }
  }

  for (size_t b = 0; b < kPointerButtonCount; ++b) {
    const auto button = static_cast<PointerButton>(b);
    if (io.MouseClicked[b]) f.events.push_back(InputEvent::pointer_press(button, f.mods));
    if (io.MouseReleased[b]) f.events.push_back(InputEvent::pointer_release(button, f.mods));
    f.buttons_down[b] = io.MouseDown[b];
  }
  for (const ImWchar c : io.InputQueueCharacters) {
    if (c == 0 || (c >= 0xD800 && c <= 0xDFFF)) continue;  // no text of their own
    InputEvent e = InputEvent::typed(utf8_of(c));
    e.mods = f.mods;
    f.events.push_back(std::move(e));
  }
  for (InputEvent& e : clipboard_events) f.events.push_back(std::move(e));
  return f;
}

void ImGuiInput::hide(const InputEvent& press) {
  if (!io_) return;
  ImGuiIO& io = *io_;
  const int i = press.toolkit_key;
  if (i >= 0 && i < static_cast<int>(IM_ARRAYSIZE(io.KeysDown))) {
    const bool known = std::any_of(hidden_.begin(), hidden_.end(), [&](const Hidden& h) { return h.index == i; });
    if (!known) hidden_.push_back({i, io.KeysDown[i], io.KeysDownDuration[i], io.KeysDownDurationPrev[i]});
    // Up now and up before: neither pressed, held, repeated nor released for ImGui's widgets.
    io.KeysDown[i] = false;
    io.KeysDownDuration[i] = -1.0f;
    io.KeysDownDurationPrev[i] = -1.0f;
  }
  if (!press.text.empty()) {
    ImVector<ImWchar>& queue = io.InputQueueCharacters;
    for (ImWchar* c = queue.begin(); c != queue.end(); ++c) {
      if (same_character(utf8_of(*c), press.text)) {
        queue.erase(c);
        break;
      }
    }
  }
}

void ImGuiInput::end_frame() {
  if (!io_) return;
  for (const Hidden& h : hidden_) {
    io_->KeysDown[h.index] = h.down;
    io_->KeysDownDuration[h.index] = h.duration;
    io_->KeysDownDurationPrev[h.index] = h.duration_prev;
  }
  hidden_.clear();
}

void use_glfw_key_codes(ImGuiIO& io) {
  io.KeyMap[ImGuiKey_Tab] = GLFW_KEY_TAB;
  io.KeyMap[ImGuiKey_LeftArrow] = GLFW_KEY_LEFT;
  io.KeyMap[ImGuiKey_RightArrow] = GLFW_KEY_RIGHT;
  io.KeyMap[ImGuiKey_UpArrow] = GLFW_KEY_UP;
  io.KeyMap[ImGuiKey_DownArrow] = GLFW_KEY_DOWN;
  io.KeyMap[ImGuiKey_PageUp] = GLFW_KEY_PAGE_UP;
  io.KeyMap[ImGuiKey_PageDown] = GLFW_KEY_PAGE_DOWN;
  io.KeyMap[ImGuiKey_Home] = GLFW_KEY_HOME;
  io.KeyMap[ImGuiKey_End] = GLFW_KEY_END;
  io.KeyMap[ImGuiKey_Insert] = GLFW_KEY_INSERT;
  io.KeyMap[ImGuiKey_Delete] = GLFW_KEY_DELETE;
  io.KeyMap[ImGuiKey_Backspace] = GLFW_KEY_BACKSPACE;
  io.KeyMap[ImGuiKey_Space] = GLFW_KEY_SPACE;
  io.KeyMap[ImGuiKey_Enter] = GLFW_KEY_ENTER;
  io.KeyMap[ImGuiKey_Escape] = GLFW_KEY_ESCAPE;
  io.KeyMap[ImGuiKey_KeyPadEnter] = GLFW_KEY_KP_ENTER;
  io.KeyMap[ImGuiKey_A] = GLFW_KEY_A;
  io.KeyMap[ImGuiKey_C] = GLFW_KEY_C;
  io.KeyMap[ImGuiKey_V] = GLFW_KEY_V;
  io.KeyMap[ImGuiKey_X] = GLFW_KEY_X;
  io.KeyMap[ImGuiKey_Y] = GLFW_KEY_Y;
  io.KeyMap[ImGuiKey_Z] = GLFW_KEY_Z;
}

}  // namespace quarrend::app
