// The toolkit side as the application and its features see it: the main window's commands, the
// repaint schedule, the texture store, the clock and this frame's input. The window and the tests
// each provide one.
// UI thread only.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "app/kit/keymap/input_frame.hpp"
#include "app/kit/platform/clock.hpp"
#include "render/ui_textures.hpp"

namespace quarrend::app {

namespace theme {
class Fonts;
}

class AppHost {
 public:
  virtual ~AppHost() = default;
  // The main window's close was requested since the last frame (by the user or by request_close).
  virtual bool close_requested() const = 0;
  virtual void cancel_close() = 0;
  // Asks the main window to close; the application sees the request in the next frame.
  virtual void request_close() = 0;
  virtual void maximize() = 0;
  virtual void set_title(std::string_view title) = 0;
  // Width of the main window's content area, in points.
  virtual float content_width() const = 0;
  virtual void request_repaint() = 0;
  virtual void request_repaint_after(platform::Duration delay) = 0;
  virtual render::UiTextureStore& textures() = 0;
  virtual const platform::Clock& clock() const = 0;
  // Applies a theme by name (the window also rebuilds its fonts); headless hosts may ignore it.
  virtual void apply_theme(std::string_view name) = 0;
  // The paths of files dropped on the main window since the last call, in drop order.
  virtual std::vector<std::filesystem::path> take_dropped_paths() { return {}; }
  // The theme the toolkit draws in now: true for dark.
  virtual bool dark_theme() const = 0;
  // The main window's fullscreen state and the request to change it.
  virtual bool fullscreen() const = 0;
  virtual void set_fullscreen(bool on) = 0;
  virtual void set_cursor_grab(bool grab) = 0;
  virtual void set_cursor_visible(bool visible) = 0;
  // Whether the main window has the keyboard focus (a captured pointer is let go when it has not).
  virtual bool has_focus() const { return true; }
  // This frame's input facts, which the shortcut pass reads and consumes from.
  virtual InputFrame& input() = 0;
  // The baked fonts, where a feature asks for text at a size of its own (the node canvas at each
  // draw scale); none on hosts that bake nothing extra.
  virtual theme::Fonts* fonts() { return nullptr; }
};

}  // namespace quarrend::app
