// Keys, clicks and pointer moves made by the X server itself through its test extension (XTest), as
// a real keyboard and mouse, xdotool, a remote desktop or a keyboard macro make them: they go
// through the server's own keyboard, pointer and focus state, so every event carries the modifiers
// the server holds at that moment, and a chord sent in one burst (`xdotool key ctrl+z`: the
// modifier and the letter pressed, then released, with nothing in between) reaches the window as
// one batch of events, whatever frame the window is drawing. The synthetic events of
// window_events.hpp, sent to the window alone, carry no such state.
//
// `Hands` works on an X connection of its own, as xdotool does, so a test can type and click from a
// thread of its own while the window's loop idles as it does for a user (no frame is asked for on
// the test's behalf), and read back what the screen shows at that moment (`grab`). Every call ends
// with a round trip to the server. Keys go to the window with the keyboard focus (the window tests'
// first frame gives it), clicks to the window under the pointer.
#pragma once

#include "support/window_script.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <imgui.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

namespace quarrend::test {

class Hands {
 public:
  Hands() : display_(XOpenDisplay(nullptr)) {}
  ~Hands() {
    if (display_) XCloseDisplay(display_);
  }
  Hands(const Hands&) = delete;
  Hands& operator=(const Hands&) = delete;

  Display* display() const { return display_; }
  // A display that offers the extension (Xvfb does).
  bool ready() const {
    int event = 0, error = 0, major = 0, minor = 0;
    return display_ && XTestQueryExtension(display_, &event, &error, &major, &minor) == True;
  }

  void key(unsigned long keysym, bool press) {
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, keysym), press ? True : False, CurrentTime);
    XSync(display_, False);
  }
  // The keys pressed in order, then released in reverse order, all in one burst: what `xdotool key
  // ctrl+z` sends.
  void chord(const std::vector<unsigned long>& keys) {
    for (unsigned long sym : keys) XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, sym), True, CurrentTime);
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
      XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, *it), False, CurrentTime);
    }
    XSync(display_, False);
  }
  // Puts the pointer at (x, y) of `window`'s content, in the window's own coordinates.
  void move(::Window window, float x, float y) {
    const auto [rx, ry] = on_screen(window, x, y);
    XTestFakeMotionEvent(display_, -1, rx, ry, CurrentTime);
    XSync(display_, False);
  }
  // A stroke as a hand draws it: the pointer to the first point, the primary button pressed there,
  // the pointer through the other points with `pause` between motions, the button released at the
  // last point. The pace is the hand's, whatever frames the window draws meanwhile.
  void stroke(::Window window, const std::vector<std::pair<float, float>>& points, std::chrono::milliseconds pause) {
    if (points.empty()) return;
    move(window, points.front().first, points.front().second);
    std::this_thread::sleep_for(pause);
    button(1, true);
    for (size_t i = 1; i < points.size(); ++i) {
      std::this_thread::sleep_for(pause);
      move(window, points[i].first, points[i].second);
    }
    std::this_thread::sleep_for(pause);
    button(1, false);
  }
  // X's button number: 1 primary, 2 middle, 3 secondary.
  void button(unsigned int number, bool press) {
    XTestFakeButtonEvent(display_, number, press ? True : False, CurrentTime);
    XSync(display_, False);
  }

  // What the screen shows in a rectangle of `window` (its own coordinates) right now: RGB bytes,
  // row by row, or nothing when it cannot be read.
  std::vector<uint8_t> grab(::Window window, int x, int y, int width, int height) {
    const auto [rx, ry] = on_screen(window, static_cast<float>(x), static_cast<float>(y));
    XImage* image = XGetImage(display_, DefaultRootWindow(display_), rx, ry, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image) return {};
    std::vector<uint8_t> rgb;
    rgb.reserve(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    for (int row = 0; row < height; ++row) {
      for (int col = 0; col < width; ++col) {
        const unsigned long p = XGetPixel(image, col, row);
        rgb.push_back(static_cast<uint8_t>((p >> 16) & 0xFF));
        rgb.push_back(static_cast<uint8_t>((p >> 8) & 0xFF));
        rgb.push_back(static_cast<uint8_t>(p & 0xFF));
      }
    }
    XDestroyImage(image);
    return rgb;
  }

 private:
  std::pair<int, int> on_screen(::Window window, float x, float y) {
    int rx = 0, ry = 0;
    ::Window child = 0;
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), static_cast<int>(x), static_cast<int>(y), &rx,
                          &ry, &child);
    return {rx, ry};
  }

  Display* display_ = nullptr;
};

// The steps of a frame script (window_script.hpp) made with `hands`: the pointer to the point `at`
// answers when the step starts (in `window`'s coordinates), a press, a release, each a frame or two
// apart, and a few frames after for the interface to answer; or a chord in one burst.
inline void xtest_click(Script& script, Hands& hands, std::function<::Window()> window, std::function<ImVec2()> at,
                        unsigned int button = 1) {
  script.then([&hands, window, at] {
    const ImVec2 p = at();
    hands.move(window(), p.x, p.y);
    return true;
  });
  script.wait(2);
  script.then([&hands, button] {
    hands.button(button, true);
    return true;
  });
  script.wait(2);
  script.then([&hands, button] {
    hands.button(button, false);
    return true;
  });
  script.wait(3);
}
inline void xtest_chord(Script& script, Hands& hands, std::vector<unsigned long> keys) {
  script.then([&hands, keys] {
    hands.chord(keys);
    return true;
  });
  script.wait(4);
}

}  // namespace quarrend::test
