// The program's one native window: a GLFW window with an OpenGL 4.5 core context made through
// EGL, and the window commands the interface uses (maximize, fullscreen, title, cancelling a
// close, cursor grab and visibility, clipboard, dropped files, scale, content rectangle).
//
// Sizes given to and taken from the window are in points; pixels = points * pixels_per_point().
// One window per process (it owns the GLFW library's lifetime); UI thread only.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/kit/platform/clock.hpp"
#include "app/kit/platform/icon.hpp"
#include "app/kit/platform/input_queue.hpp"
#include "core/result.hpp"
#include "render/gpu/gpu.hpp"

struct GLFWwindow;

namespace quarrend::app::platform {

struct WindowSettings {
  std::string title = "Quarrend";
  std::string app_id = "quarrend";  // the X11 class and instance name
  float min_width = 1000;           // points; no maximum, no initial size or position
  float min_height = 600;
  std::optional<IconImage> icon;
  int depth_bits = 24;
};

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
};

// Sets the GLFW window hints of the program's window (an OpenGL 4.5 core context made through EGL,
// the depth buffer, scaling to the monitor, the X11 class): the one place that says what kind of
// window and context the program asks for, also used by whatever must compare itself with it.
// Needs an initialized GLFW.
void set_window_hints(const WindowSettings& settings);

class Window {
 public:
  // Opens and shows the window and makes its context current. Fails without a display, when
  // the window system does not start, or when no OpenGL 4.5 core context can be made.
  [[nodiscard]] static Result<std::unique_ptr<Window>> open(const WindowSettings& settings);
  // Starts the window system ahead of `open` and returns the pixels per point the window will
  // most likely get (the primary monitor's), so that work sized by it can start while the window
  // is made; none without a display or a monitor.
  static std::optional<float> expected_pixels_per_point();
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Processes pending events, first waiting for one at most `timeout` (none: until one comes).
  void wait_events(std::optional<Duration> timeout);
  // Ends a wait_events that is waiting, from any thread (a worker or watcher whose news changes
  // what the window shows).
  static void wake();
  // Called for every input event (keys, pointer, scroll, focus, resize, maximize, iconify, drops,
  // close request, a damaged window to draw again).
  void set_input_listener(std::function<void()> listener) { on_input_ = std::move(listener); }
  // The pointer buttons, keys and characters that came, for the GUI to take a frame at a time.
  InputQueue& input_queue() { return input_queue_; }
  // Installs the window's own button, key and character callbacks again, in place of those a GUI
  // backend installed over them (which would write the GUI's input state at once): those events
  // then reach the GUI only through input_queue().
  void queue_input_events();

  bool close_requested() const;
  void request_close();
  // Keeps the window open after a close request (unsaved work to ask about first).
  void cancel_close();

  void maximize();
  // While a window manager that maximises has still to give the window its maximised size (for a
  // few seconds after it is shown at most): how long the wait may still last. Long work that would
  // keep the loop from drawing the resized window waits for it; none once the size came.
  std::optional<Duration> awaiting_maximized_size();
  void set_fullscreen(bool on);
  bool fullscreen() const;
  void set_title(std::string_view title);
  // The icon the window system shows for the window; an empty image leaves it as it is.
  void set_icon(const IconImage& icon);
  // A grabbed pointer is held inside the window and hidden (first-person looking); a hidden
  // pointer only disappears over the window.
  void set_cursor_grab(bool grab);
  void set_cursor_visible(bool visible);
  // The window has the keyboard focus.
  bool focused() const;
  std::string clipboard_text() const;
  void set_clipboard_text(std::string_view text);
  // Files dropped on the window since the last call, in drop order.
  std::vector<std::filesystem::path> take_dropped_paths();

  float pixels_per_point() const;
  // The drawable area, in points, from the window's top left.
  Rect content_rect() const;
  // The drawable area in pixels.
  int framebuffer_width() const;
  int framebuffer_height() const;
  void swap_buffers();
  // The EGL display, surface and context of the window's OpenGL context, for the GPU layer.
  render::gpu::NativeContext native_context() const;

  // For the GUI backend and for tests that inspect the native window.
  GLFWwindow* handle() const { return window_; }

 private:
  Window() = default;
  void apply_size_limits();
  void apply_cursor_mode();
  void note_input() const {
    if (on_input_) on_input_();
  }
  static Window* self(GLFWwindow* window);

  GLFWwindow* window_ = nullptr;
  WindowSettings settings_;
  std::function<void()> on_input_;
  InputQueue input_queue_;
  std::optional<std::pair<float, float>> pointer_;  // as the last motion event placed it
  std::vector<std::filesystem::path> dropped_;
  bool cursor_grabbed_ = false;
  bool cursor_visible_ = true;
  int windowed_x_ = 0, windowed_y_ = 0, windowed_w_ = 0, windowed_h_ = 0;
  // The size the window was shown at while its maximised size is awaited, and until when.
  std::optional<std::pair<int, int>> awaited_from_;
  double awaited_until_ = 0.0;
};

}  // namespace quarrend::app::platform
