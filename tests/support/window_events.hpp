// Driving the real window under a private X server: pointer and key events sent through X, and a
// screenshot of the frame just drawn written as a PNG for a person to look at.
#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <vector>

#include "app/kit/platform/frame_loop.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "core/image/image.hpp"
#include "core/platform/file.hpp"
#include "io/image/png.hpp"
#include "render/gpu/context.hpp"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <X11/Xlib.h>

extern "C" Display* glfwGetX11Display(void);
extern "C" ::Window glfwGetX11Window(GLFWwindow* window);

namespace quarrend::test {

// Every event is sent with a round trip to the server: when the call returns, the event the server
// routes back to this client waits in its queue, so the next frame's poll sees it. A flush alone
// leaves delivery to the server's pace, and on a loaded machine a press and its release could
// then reach one frame together, where the window sees no click at all.
inline void deliver(Display* display) { XSync(display, False); }

// What a window manager sends when the user closes the window from its frame: a WM_PROTOCOLS
// ClientMessage carrying WM_DELETE_WINDOW.
inline void send_delete_window(Display* display, ::Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  deliver(display);
}

inline void send_delete_window(GLFWwindow* window) {
  send_delete_window(glfwGetX11Display(), glfwGetX11Window(window));
}

// `button` is X's number: 1 primary, 2 middle, 3 secondary.
inline void send_button(GLFWwindow* window, bool press, float x, float y, unsigned int button = Button1) {
  Display* display = glfwGetX11Display();
  XEvent event{};
  event.xbutton.type = press ? ButtonPress : ButtonRelease;
  event.xbutton.window = glfwGetX11Window(window);
  event.xbutton.button = button;
  event.xbutton.x = static_cast<int>(x);
  event.xbutton.y = static_cast<int>(y);
  event.xbutton.same_screen = True;
  XSendEvent(display, event.xbutton.window, False, press ? ButtonPressMask : ButtonReleaseMask, &event);
  deliver(display);
}

// One notch of the wheel (up: away from the user) with the pointer at (x, y).
inline void send_wheel(GLFWwindow* window, bool up, float x, float y) {
  Display* display = glfwGetX11Display();
  for (bool press : {true, false}) {
    XEvent event{};
    event.xbutton.type = press ? ButtonPress : ButtonRelease;
    event.xbutton.window = glfwGetX11Window(window);
    event.xbutton.button = up ? Button4 : Button5;
    event.xbutton.x = static_cast<int>(x);
    event.xbutton.y = static_cast<int>(y);
    event.xbutton.same_screen = True;
    XSendEvent(display, event.xbutton.window, False, press ? ButtonPressMask : ButtonReleaseMask, &event);
  }
  deliver(display);
}

// A press or release of the key that the keysym names (XK_* values, e.g. 0xFFBE for F1).
inline void send_key(GLFWwindow* window, unsigned long keysym, bool press) {
  Display* display = glfwGetX11Display();
  XEvent event{};
  event.xkey.type = press ? KeyPress : KeyRelease;
  event.xkey.window = glfwGetX11Window(window);
  event.xkey.display = display;
  event.xkey.keycode = XKeysymToKeycode(display, keysym);
  event.xkey.same_screen = True;
  XSendEvent(display, event.xkey.window, False, press ? KeyPressMask : KeyReleaseMask, &event);
  deliver(display);
}

inline void move_pointer(GLFWwindow* window, float x, float y) {
  Display* display = glfwGetX11Display();
  XWarpPointer(display, None, glfwGetX11Window(window), 0, 0, 0, 0, static_cast<int>(x), static_cast<int>(y));
  deliver(display);
}

inline void save_screenshot(app::platform::FrameContext& frame, const std::filesystem::path& path) {
  const int w = frame.window.framebuffer_width(), h = frame.window.framebuffer_height();
  core::image::Rgba8Image image;
  image.width = static_cast<uint32_t>(w);
  image.height = static_cast<uint32_t>(h);
  image.pixels = render::gpu::read_back_buffer(0, 0, w, h, h);
  auto png = io::image::encode_png_rgba8(image);
  if (png) (void)core::write_file_atomic(path, *png);
}

// How many different colours the framebuffer shows inside the control's rectangle (inset by two
// points so its outline does not count): a view that shows its map has many, a blank one one.
inline size_t colours_in(app::platform::FrameContext& frame, const app::widgets::NamedControl& c) {
  const int x0 = static_cast<int>(c.min.x) + 2, y0 = static_cast<int>(c.min.y) + 2;
  const int w = static_cast<int>(c.max.x - c.min.x) - 4, h = static_cast<int>(c.max.y - c.min.y) - 4;
  if (w <= 0 || h <= 0) return 0;
  const std::vector<uint8_t> px = render::gpu::read_back_buffer(x0, y0, w, h, frame.window.framebuffer_height());
  std::set<uint32_t> seen;
  for (size_t i = 0; i + 3 < px.size(); i += 4) seen.insert(px[i] | (px[i + 1] << 8) | (px[i + 2] << 16));
  return seen.size();
}

}  // namespace quarrend::test
