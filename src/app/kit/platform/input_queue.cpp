// The input queue.
#include "app/kit/platform/input_queue.hpp"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>

#include <bitset>
#include <optional>
#include <utility>

namespace quarrend::app::platform {
namespace {

constexpr int kKeys = static_cast<int>(sizeof(ImGuiIO::KeysDown) / sizeof(bool));

bool either(const ImGuiIO& io, int left, int right) { return io.KeysDown[left] || io.KeysDown[right]; }

bool is_modifier(int key) {
  switch (key) {
    case GLFW_KEY_LEFT_CONTROL:
    case GLFW_KEY_RIGHT_CONTROL:
    case GLFW_KEY_LEFT_SHIFT:
    case GLFW_KEY_RIGHT_SHIFT:
    case GLFW_KEY_LEFT_ALT:
    case GLFW_KEY_RIGHT_ALT:
    case GLFW_KEY_LEFT_SUPER:
    case GLFW_KEY_RIGHT_SUPER: return true;
    default: return false;
  }
}

}  // namespace

void InputQueue::press_at(ImGuiIO& io, size_t b, double time) {
  // ImGui takes a press within MouseDoubleClickTime of the last one (by its own clock, which
  // reaches `now` in the coming NewFrame) as a repeated click: the last press is put as far
  // before `now` as it came before this one.
  const double now = ImGui::GetTime() + static_cast<double>(io.DeltaTime);
  const std::optional<double> last = std::exchange(last_press_[b], time);
  const double gap = last ? time - *last : -1.0;
  const bool close = gap >= 0.0 && gap < static_cast<double>(io.MouseDoubleClickTime);
  io.MouseClickedTime[b] = close ? now - gap : now - 2.0 * static_cast<double>(io.MouseDoubleClickTime) - 1.0;
}

void InputQueue::button(int button, bool down, float x, float y, double time) {
  if (button < 0 || button >= kButtons) return;
  events_.push_back({Event::Kind::Button, down, button, 0, x, y, time});
}

void InputQueue::key(int key, bool down) {
  if (key < 0 || key >= kKeys) return;
  events_.push_back({Event::Kind::Key, down, key});
}

void InputQueue::character(unsigned int codepoint) {
  Event e;
  e.kind = Event::Kind::Character;
  e.text = codepoint;
  events_.push_back(e);
}

void InputQueue::deliver(ImGuiIO& io) {
  std::bitset<kKeys> keys_changed;
  std::bitset<kButtons> buttons_changed;
  std::optional<ImVec2> pointer;
  bool key_went_down = false;  // a key other than a modifier, in this frame
  while (!events_.empty()) {
    const Event& e = events_.front();
    if (e.kind == Event::Kind::Button) {
      const auto b = static_cast<size_t>(e.code);
      if (buttons_down_[b] != e.down) {
        if (buttons_changed.test(b)) break;  // its second change waits for the next frame
        buttons_changed.set(b);
        buttons_down_[b] = e.down;
        pointer = ImVec2(e.x, e.y);
        if (e.down) press_at(io, b, e.time);
      }
    } else if (e.kind == Event::Kind::Key) {
      const auto k = static_cast<size_t>(e.code);
      if (io.KeysDown[k] != e.down) {
        if (keys_changed.test(k)) break;
        // The frame reads one set of modifiers: one let go after a key went down waits, so that
        // the press keeps the modifiers it came with (Ctrl let go in the same frame as Z). One
        // pressed just after the key joins it, as the two came at once.
        const bool modifier = is_modifier(e.code);
        if (modifier && !e.down && key_went_down) break;
        keys_changed.set(k);
        io.KeysDown[k] = e.down;
        key_went_down = key_went_down || (e.down && !modifier);
      }
    } else {
      io.AddInputCharacter(e.text);
    }
    events_.pop_front();
  }
  // The backend has just set the buttons from their live state; ImGui sees the queue's instead.
  for (size_t b = 0; b < kButtons; ++b) io.MouseDown[b] = buttons_down_[b];
  if (pointer) io.MousePos = *pointer;
  io.KeyCtrl = either(io, GLFW_KEY_LEFT_CONTROL, GLFW_KEY_RIGHT_CONTROL);
  io.KeyShift = either(io, GLFW_KEY_LEFT_SHIFT, GLFW_KEY_RIGHT_SHIFT);
  io.KeyAlt = either(io, GLFW_KEY_LEFT_ALT, GLFW_KEY_RIGHT_ALT);
  io.KeySuper = either(io, GLFW_KEY_LEFT_SUPER, GLFW_KEY_RIGHT_SUPER);
}

}  // namespace quarrend::app::platform
