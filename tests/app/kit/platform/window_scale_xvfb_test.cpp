// The window's size on a desktop that scales its interface, under a private X server without a
// window manager: the desktop's scale is its resources' "Xft.dpi" over 96.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "app/kit/platform/window.hpp"

// Last: the X11 headers define macros (Bool, Status, None) that the headers above use as names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace quarrend::app::platform {
namespace {

// Sets the root window's resources, read as the window system starts.
void set_resources(const std::string& text) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  XChangeProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  XSync(display, False);
  XCloseDisplay(display);
}

// At one and a half times the size, the window opens at one and a half times its default size,
// as at the default scale it opens at that size.
TEST(WindowScaleXvfb, TheWindowOpensAtItsDefaultSizeScaledToTheDesktop) {
  set_resources("Xft.dpi:\t144\n");
  Result<std::unique_ptr<Window>> window = Window::open(WindowSettings{});
  ASSERT_TRUE(window) << window.error().to_string();
  EXPECT_FLOAT_EQ((*window)->pixels_per_point(), 1.5f);
  EXPECT_EQ((std::pair{(*window)->framebuffer_width(), (*window)->framebuffer_height()}), (std::pair{1920, 1080}));
}

}  // namespace
}  // namespace quarrend::app::platform
