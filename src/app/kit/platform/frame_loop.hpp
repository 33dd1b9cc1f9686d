// The windowed program's event loop: opens the window, sets up the GUI (ImGui with its GLFW and
// OpenGL 3 backends), creates the application and draws frames when the repaint schedule says
// so, until the window is asked to close and the application does not cancel it.
//
// A frame: wait for events or the next requested repaint, keep theme and fonts on the window's
// scale and the desktop's colour scheme, gather input, run the application's update between
// ImGui::NewFrame and ImGui::Render, clear to the theme's panel colour, draw, swap.
// UI thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "app/kit/keymap/input_frame.hpp"
#include "app/kit/platform/clock.hpp"
#include "app/kit/platform/color_scheme.hpp"
#include "app/kit/platform/repaint.hpp"
#include "app/kit/platform/window.hpp"
#include "app/kit/theme/theme.hpp"
#include "core/result.hpp"
#include "render/render_state.hpp"
#include "render/ui_textures.hpp"

namespace quarrend::app::platform {

// What the loop hands to the application, at creation and every frame.
struct FrameContext {
  Window& window;
  RepaintScheduler& repaint;
  render::UiTextureStore& textures;
  theme::ThemeState& theme;
  const Clock& clock;
  // The desktop's light/dark preference, when one can be read.
  std::optional<theme::Variant> desktop_variant() const;
  ColorSchemeWatcher* color_scheme = nullptr;
  // This frame's input, which the key map reads and consumes from; valid during update.
  InputFrame input;
  // The GPU device of the window's context; none when it could not be made.
  const render::RenderState* render_state = nullptr;
  // Set by the application during update: this frame only lays the interface out, so that the
  // next one knows what ImGui learns from a frame before (windows' content sizes and so their
  // scroll bars, the work area below the menu bar). It is neither drawn nor shown nor counted, and
  // the next frame comes at once.
  bool lay_out_only = false;
  // The window's framebuffer size the loop last found the frame laid out for, just before it is
  // handed over; a resize after that moment lands in the next frame. What an observer compares
  // with, since asking the server again can already see the next size.
  int checked_width = 0, checked_height = 0;
};

class FrameApp {
 public:
  virtual ~FrameApp() = default;
  // Draws one frame's interface (inside ImGui's frame).
  virtual void update(FrameContext& frame) = 0;
};

// Builds the application once the window, GUI context and textures exist.
using CreateApp = std::function<std::unique_ptr<FrameApp>(FrameContext& frame)>;

// Watches the loop from outside (tests): called after each frame is drawn, before the buffers
// are swapped, with the frame's number counted from 1. A frame the loop does not show (laid out for
// a size the window left during it, or a pass that only lays out) is neither watched nor counted.
using FrameObserver = std::function<void(FrameContext& frame, int frame_number)>;

// A GPU device over the window's OpenGL context (made current). UI thread only.
[[nodiscard]] Result<render::gpu::Device> window_device(const Window& window);

// How many frames the windows of this process have presented so far. Any thread.
uint64_t frames_presented();
// Counts a presented frame: the loop calls it after each buffer swap. Any thread.
void note_frame_presented();

// Draws one transparent pixel with the GUI renderer's program and state into the drawing buffer of
// the window's context, current on the calling thread: a software rasterizer compiles a draw's
// shaders at its first draw, in the context that draws, which the first frame's interface then
// finds done. For the thread the window's context is lent to while the first frame is laid out,
// once the GUI's device objects exist; the frame clears the buffer.
void warm_gui_draw();

// Runs the loop to its end. Fails when the window or its GUI cannot be set up. The first atlas is
// `fonts_ahead`'s when one is given (started by the caller before the window system), else baked
// ahead here.
[[nodiscard]] Status run_frame_loop(const WindowSettings& settings, const CreateApp& create,
                                    const FrameObserver& observer = {},
                                    std::unique_ptr<theme::FontBakeAhead> fonts_ahead = nullptr);

}  // namespace quarrend::app::platform
