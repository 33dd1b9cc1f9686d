// The input facts of one frame, which every key-map query reads: the held modifiers, this frame's
// events in order (key presses with auto-repeats, key releases, pointer presses and releases,
// typed text, copy, cut, paste), the keys and pointer buttons held, and the vertical scroll.
//
// An InputFrame is plain data: tests build one by hand, without a window. In the program,
// ImGuiInput builds one per frame from Dear ImGui's IO (1.86 key API: KeysDown, KeysDownDuration,
// the character queue) and lets the key map take events away from ImGui's widgets:
//
//   ImGui::NewFrame();
//   InputFrame input = imgui_input.begin_frame();
//   if (keymap.consume(input, apply)) ...   // the focused text field no longer sees that Enter
//   ... draw ...
//   ImGui::Render();
//   imgui_input.end_frame();                 // before the next events are polled
//
// Keys are named by the key table (keys.hpp). A key that types a character on the user's keyboard
// layout is the key of that character ("Z" is the key that types z, on AZERTY too); the others
// (arrows, F-keys, Enter, modifiers, ...) are known by their key code.
//
// Interface thread only.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/kit/keymap/binding.hpp"
#include "app/kit/keymap/keys.hpp"

struct ImGuiIO;

namespace quarrend::app {

struct InputEvent {
  enum class Type : uint8_t { KeyPress, KeyRelease, PointerPress, PointerRelease, Text, Copy, Cut, Paste };

  Type type = Type::KeyPress;
  Key key = Key::Down;                            // KeyPress, KeyRelease
  bool repeat = false;                            // KeyPress: an auto-repeat of a held key
  PointerButton button = PointerButton::Primary;  // PointerPress, PointerRelease
  Modifiers mods;                                 // held when the event came
  // Text: the text typed; Paste: the clipboard's text; KeyPress: the character the key types on
  // the layout (so that a consumed press can take its character with it), if any.
  std::string text;
  int toolkit_key = -1;  // ImGui's key index behind a key event; -1 for events made by hand

  static InputEvent key_press(Key k, Modifiers m = kNoMods, bool repeat = false);
  static InputEvent key_release(Key k, Modifiers m = kNoMods);
  static InputEvent pointer_press(PointerButton b, Modifiers m = kNoMods);
  static InputEvent pointer_release(PointerButton b, Modifiers m = kNoMods);
  static InputEvent typed(std::string text);
};

class ImGuiInput;

struct InputFrame {
  Modifiers mods;
  std::vector<InputEvent> events;
  std::bitset<kKeyCount> keys_down;
  std::array<bool, kPointerButtonCount> buttons_down{};
  float scroll_y = 0.0f;  // this frame's vertical scroll, positive when the wheel turns up
  float scroll_x = 0.0f;  // this frame's horizontal scroll (a tilting wheel or a touchpad)
  ImGuiInput* toolkit = nullptr;  // the source that hides consumed presses from ImGui, if any

  bool key_pressed(Key k) const;  // a press event of the key this frame (auto-repeats count)
  bool key_down(Key k) const { return keys_down.test(static_cast<size_t>(k)); }
  bool button_pressed(PointerButton b) const;
  bool button_down(PointerButton b) const { return buttons_down[static_cast<size_t>(b)]; }

  // Removes every key press event that `match` accepts, together with the text event of the
  // character it typed, and hides them from ImGui's widgets for the rest of the frame. Returns
  // how many presses were removed.
  size_t remove_key_presses(const std::function<bool(const InputEvent&)>& match);
};

// The text a key of ImGui's key index types on the current keyboard layout, or nothing for a key
// that types nothing; in the program, glfwGetKeyName.
using LayoutKeyName = std::function<std::optional<std::string>(int toolkit_key)>;

// Builds InputFrames from the current ImGui context. One per window; holds the presses hidden
// from ImGui during a frame so that end_frame can give back the keys' held state.
class ImGuiInput {
 public:
  explicit ImGuiInput(LayoutKeyName layout = {});

  // This frame's facts; call after ImGui::NewFrame.
  InputFrame begin_frame();
  // Gives back to ImGui the held state of the keys consumed this frame, so that a key still held
  // is neither pressed again next frame nor released; call after ImGui::Render and before the
  // next events are polled. Without it a consumed key stays up for ImGui until pressed again.
  void end_frame();

  // The key behind ImGui's key index (a GLFW key code): by the layout's character for keys that
  // type one, by the code for the others; nothing for keys outside the table.
  std::optional<Key> key_of(int toolkit_key) const;

 private:
  friend struct InputFrame;
  void hide(const InputEvent& press);

  struct Hidden {
    int index;
    bool down;
    float duration;
    float duration_prev;
  };
  LayoutKeyName layout_;
  ImGuiIO* io_ = nullptr;
  std::vector<Hidden> hidden_;
};

// Fills io.KeyMap with the GLFW key codes, as the GLFW backend does: for an ImGui context without
// a backend (tests, headless runs) whose widgets are fed through io.KeysDown.
void use_glfw_key_codes(ImGuiIO& io);

}  // namespace quarrend::app
