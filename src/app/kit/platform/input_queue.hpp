// Pointer buttons, keys and typed characters in the order the window system gave them, handed to
// ImGui a frame at a time.
//
// ImGui 1.86 reads one input state per frame (io.MouseDown, io.KeysDown): a press and a release
// that both come between two frames would leave the state as it was, and the click or key tap
// never happened for the widgets. The queue keeps every event and gives ImGui, each frame, the
// events in arrival order up to the first one that would change a button or key already changed
// in that frame, or that lets go of a modifier (Ctrl, Shift, Alt, Super) after another key went
// down in it: a chord whose Ctrl is let go in the same frame as its letter goes down is still that
// chord. The rest wait for the next frames (pending() says so, and the loop draws them
// without waiting for input). A click shorter than a frame is thus a press in one frame and a
// release in the next, whatever the frame rate; ten clicks in one slow frame are ten clicks.
//
// Spreading a button's changes over frames stretches the time between them as ImGui counts it (a
// double-click whose second press waits two slow frames looks far slower than it was), so each
// press is stamped when it comes and ImGui is told how long before it the last press of that
// button came: double-clicks count from the events' own times, however long the frames.
//
// Characters go in the same order, so that a key press and the character it typed reach the same
// frame. Auto-repeats are not queued: ImGui makes its own from how long a key is held.
//
// Plain state; UI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>

struct ImGuiIO;

namespace quarrend::app::platform {

class InputQueue {
 public:
  // The buttons ImGui knows (io.MouseDown); others are dropped.
  static constexpr int kButtons = 5;

  // A pointer button (0 primary, 1 secondary, 2 middle, ...) went down or up with the pointer at
  // (x, y), in the window's pointer coordinates, at `time` (seconds on any steady clock).
  void button(int button, bool down, float x, float y, double time);
  // A key (ImGui's key index: the GLFW key code) went down or up; codes outside io.KeysDown are
  // dropped.
  void key(int key, bool down);
  // A character was typed (a Unicode code point).
  void character(unsigned int codepoint);

  // Hands ImGui this frame's share of the events and the buttons' state. Call after the platform
  // backend's new-frame step (which reads the buttons' live state) and before ImGui::NewFrame. In
  // a frame that changes a button, the pointer is put where it was when that button changed.
  void deliver(ImGuiIO& io);
  // Events wait for a later frame.
  bool pending() const { return !events_.empty(); }

 private:
  // Tells ImGui, for a press of button `b` it is about to see, how long ago the last press came.
  void press_at(ImGuiIO& io, size_t b, double time);

  struct Event {
    enum class Kind : uint8_t { Button, Key, Character };
    Kind kind = Kind::Key;
    bool down = false;
    int code = 0;             // Button: the button; Key: the key
    unsigned int text = 0;    // Character
    float x = 0.0f, y = 0.0f; // Button: the pointer
    double time = 0.0;        // Button: when it came
  };
  std::deque<Event> events_;
  std::array<bool, kButtons> buttons_down_{};  // as ImGui was last told
  std::array<std::optional<double>, kButtons> last_press_{};  // the time of each button's last press
};

}  // namespace quarrend::app::platform
