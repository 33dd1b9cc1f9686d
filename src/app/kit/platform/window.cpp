// The GLFW window and its commands.
#include "app/kit/platform/window.hpp"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_EGL
#include <GLFW/glfw3native.h>
#include <imgui.h>

#include <atomic>
#include <cmath>
#include <cstdlib>

namespace quarrend::app::platform {
namespace {

// GLFW reports failures through one process-wide callback; the last message explains the
// failing call that follows it.
std::string g_last_glfw_error;

void on_glfw_error(int, const char* description) { g_last_glfw_error = description ? description : "unknown error"; }

bool env_set(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

int to_pixels(float points, float scale) { return static_cast<int>(std::ceil(points * scale)); }

// The window's size where no window manager gives it another.
constexpr int kDefaultWidth = 1280, kDefaultHeight = 720;

// How long the first frame waits for a window manager to maximise the window.
constexpr double kMaximizeWait = 0.5;
// How long, at most, the window counts as still waiting for its maximised size after it is shown: a
// busy window manager answers in its own time, past the first frame's wait.
constexpr double kMaximizeSettle = 4.0;

// Shows the window, created hidden and asked to be maximised, and waits up to a bound until a
// window manager that maximises has given it its maximised size, so that the first frame is drawn
// at the size the window keeps. The toolkit marks the window maximised only where the manager
// announces that it maximises (the manager resizes the shown window in its own time); without one
// nothing waits. Returns the size the window was shown at while the manager has still to resize it,
// none when nothing is awaited.
std::optional<std::pair<int, int>> show_maximized(GLFWwindow* window) {
  int w0 = 0, h0 = 0;
  glfwGetWindowSize(window, &w0, &h0);
  glfwShowWindow(window);
  if (glfwGetWindowAttrib(window, GLFW_MAXIMIZED) == GLFW_FALSE) return std::nullopt;
  const double until = glfwGetTime() + kMaximizeWait;
  for (double now = glfwGetTime(); now < until; now = glfwGetTime()) {
    int w = 0, h = 0;
    glfwGetWindowSize(window, &w, &h);
    if (w != w0 || h != h0) return std::nullopt;
    glfwWaitEventsTimeout(until - now);
  }
  return std::pair{w0, h0};
}

}  // namespace

void set_window_hints(const WindowSettings& settings) {
  glfwDefaultWindowHints();
  glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_API);
  glfwWindowHint(GLFW_CONTEXT_CREATION_API, GLFW_EGL_CONTEXT_API);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 5);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  glfwWindowHint(GLFW_DEPTH_BITS, settings.depth_bits);
  glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
  glfwWindowHintString(GLFW_X11_CLASS_NAME, settings.app_id.c_str());
  glfwWindowHintString(GLFW_X11_INSTANCE_NAME, settings.app_id.c_str());
}

namespace {
// Set while a window lives: waking needs the toolkit started, and any thread may ask.
std::atomic<bool> g_window_live{false};
}  // namespace

Window* Window::self(GLFWwindow* window) { return static_cast<Window*>(glfwGetWindowUserPointer(window)); }

std::optional<float> Window::expected_pixels_per_point() {
  if (!env_set("DISPLAY") && !env_set("WAYLAND_DISPLAY")) return std::nullopt;
  glfwSetErrorCallback(on_glfw_error);
  // `open` initializes again, which is then a no-op, and reports a failure itself.
  if (!glfwInit()) return std::nullopt;
  GLFWmonitor* monitor = glfwGetPrimaryMonitor();
  if (monitor == nullptr) return std::nullopt;
  float x = 1.0f, y = 1.0f;
  glfwGetMonitorContentScale(monitor, &x, &y);
  return x > 0.0f ? x : 1.0f;
}

Result<std::unique_ptr<Window>> Window::open(const WindowSettings& settings) {
  if (!env_set("DISPLAY") && !env_set("WAYLAND_DISPLAY")) {
    return Error(ErrorKind::Unsupported, "no display to open the window on (DISPLAY and WAYLAND_DISPLAY are unset); "
                                         "use --export <project.quarrend> <output> to run without one");
  }
  glfwSetErrorCallback(on_glfw_error);
  g_last_glfw_error.clear();
  if (!glfwInit()) return Error(ErrorKind::Unsupported, "cannot start the window system: " + g_last_glfw_error);

  std::unique_ptr<Window> made(new Window());
  made->settings_ = settings;
  set_window_hints(settings);
  // The window opens maximised; it is shown once it is set up, so that its size before the window
  // manager's answer is known.
  glfwWindowHint(GLFW_MAXIMIZED, GLFW_TRUE);
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  // The toolkit clears and presents a new window's buffer as it makes its context, a picture nobody
  // sees (the window is not shown yet): on a software rasterizer a whole window's draw and copy,
  // some 10 ms. So the window is made a few pixels wide and given its size before it is shown.
  made->window_ = glfwCreateWindow(16, 16, settings.title.c_str(), nullptr, nullptr);
  if (!made->window_) {
    const std::string why = g_last_glfw_error;
    glfwTerminate();
    return Error(ErrorKind::Unsupported, "cannot create the window with an OpenGL 4.5 core context: " + why);
  }
  GLFWwindow* w = made->window_;
  // The toolkit's default size, scaled to the monitor as its creation scales a size (truncated);
  // the minimum below may enlarge it.
  float scale_x = 1.0f, scale_y = 1.0f;
  glfwGetWindowContentScale(w, &scale_x, &scale_y);
  glfwSetWindowSize(w, static_cast<int>(static_cast<float>(kDefaultWidth) * (scale_x > 0.0f ? scale_x : 1.0f)),
                    static_cast<int>(static_cast<float>(kDefaultHeight) * (scale_y > 0.0f ? scale_y : 1.0f)));
  g_window_live.store(true);
  glfwSetWindowUserPointer(w, made.get());
  glfwMakeContextCurrent(w);
  glfwSwapInterval(1);
  made->apply_size_limits();
  if (settings.icon) made->set_icon(*settings.icon);

  // Installed before the GUI backend's, which chains to them (but for the queued buttons, keys and
  // characters): every event wakes the scheduler.
  made->queue_input_events();
  glfwSetCursorPosCallback(w, [](GLFWwindow* win, double x, double y) {
    self(win)->pointer_ = {static_cast<float>(x), static_cast<float>(y)};
    self(win)->note_input();
  });
  glfwSetCursorEnterCallback(w, [](GLFWwindow* win, int) { self(win)->note_input(); });
  glfwSetScrollCallback(w, [](GLFWwindow* win, double, double) { self(win)->note_input(); });
  glfwSetWindowFocusCallback(w, [](GLFWwindow* win, int) { self(win)->note_input(); });
  // A window the window manager resized, maximized, restored or uncovered shows nothing new until
  // a frame is drawn for it.
  glfwSetFramebufferSizeCallback(w, [](GLFWwindow* win, int, int) { self(win)->note_input(); });
  glfwSetWindowSizeCallback(w, [](GLFWwindow* win, int, int) { self(win)->note_input(); });
  glfwSetWindowMaximizeCallback(w, [](GLFWwindow* win, int) { self(win)->note_input(); });
  glfwSetWindowIconifyCallback(w, [](GLFWwindow* win, int) { self(win)->note_input(); });
  glfwSetWindowRefreshCallback(w, [](GLFWwindow* win) { self(win)->note_input(); });
  glfwSetWindowCloseCallback(w, [](GLFWwindow* win) { self(win)->note_input(); });
  glfwSetWindowContentScaleCallback(w, [](GLFWwindow* win, float, float) {
    self(win)->apply_size_limits();
    self(win)->note_input();
  });
  glfwSetDropCallback(w, [](GLFWwindow* win, int count, const char** paths) {
    for (int i = 0; i < count; ++i) self(win)->dropped_.emplace_back(paths[i]);
    self(win)->note_input();
  });
  if (const auto shown = show_maximized(w)) {
    made->awaited_from_ = *shown;
    made->awaited_until_ = glfwGetTime() + kMaximizeSettle;
  }
  return made;
}

void Window::queue_input_events() {
  glfwSetKeyCallback(window_, [](GLFWwindow* win, int key, int, int action, int) {
    if (action != GLFW_REPEAT) self(win)->input_queue_.key(key, action == GLFW_PRESS);
    self(win)->note_input();
  });
  glfwSetCharCallback(window_, [](GLFWwindow* win, unsigned int codepoint) {
    self(win)->input_queue_.character(codepoint);
    self(win)->note_input();
  });
  glfwSetMouseButtonCallback(window_, [](GLFWwindow* win, int button, int action, int) {
    Window& me = *self(win);
    // Where the motion events before this one left the pointer: asking the window system now
    // would give where it is when the events are read, maybe a frame later.
    if (!me.pointer_) {
      double x = 0, y = 0;
      glfwGetCursorPos(win, &x, &y);
      me.pointer_ = {static_cast<float>(x), static_cast<float>(y)};
    }
    // The window system hands events over as the loop polls, so the time they are read stands for
    // the time they came: a slow frame only makes them look closer together.
    me.input_queue_.button(button, action == GLFW_PRESS, me.pointer_->first, me.pointer_->second, glfwGetTime());
    me.note_input();
  });
}

Window::~Window() {
  g_window_live.store(false);
  if (window_) glfwDestroyWindow(window_);
  glfwTerminate();
}

void Window::wait_events(std::optional<Duration> timeout) {
  if (!timeout) {
    glfwWaitEvents();
  } else if (*timeout <= Duration::zero()) {
    glfwPollEvents();
  } else {
    glfwWaitEventsTimeout(std::chrono::duration<double>(*timeout).count());
  }
}

void Window::wake() {
  if (g_window_live.load()) glfwPostEmptyEvent();
}

bool Window::close_requested() const { return glfwWindowShouldClose(window_) != 0; }
void Window::request_close() { glfwSetWindowShouldClose(window_, GLFW_TRUE); }
void Window::cancel_close() { glfwSetWindowShouldClose(window_, GLFW_FALSE); }

void Window::maximize() { glfwMaximizeWindow(window_); }

std::optional<Duration> Window::awaiting_maximized_size() {
  if (!awaited_from_) return std::nullopt;
  int w = 0, h = 0;
  glfwGetWindowSize(window_, &w, &h);
  const double left = awaited_until_ - glfwGetTime();
  if (std::pair{w, h} != *awaited_from_ || left <= 0.0) {
    awaited_from_.reset();
    return std::nullopt;
  }
  return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(left));
}

void Window::set_fullscreen(bool on) {
  if (on == fullscreen()) return;
  if (on) {
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
    if (!mode) return;
    glfwGetWindowPos(window_, &windowed_x_, &windowed_y_);
    glfwGetWindowSize(window_, &windowed_w_, &windowed_h_);
    glfwSetWindowMonitor(window_, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
  } else {
    glfwSetWindowMonitor(window_, nullptr, windowed_x_, windowed_y_, windowed_w_, windowed_h_, GLFW_DONT_CARE);
    apply_size_limits();
  }
}

bool Window::fullscreen() const { return glfwGetWindowMonitor(window_) != nullptr; }

void Window::set_title(std::string_view title) { glfwSetWindowTitle(window_, std::string(title).c_str()); }

void Window::set_icon(const IconImage& icon) {
  if (icon.rgba.empty()) return;
  GLFWimage image{static_cast<int>(icon.width), static_cast<int>(icon.height), const_cast<unsigned char*>(icon.rgba.data())};
  glfwSetWindowIcon(window_, 1, &image);
}

void Window::set_cursor_grab(bool grab) {
  cursor_grabbed_ = grab;
  apply_cursor_mode();
}

void Window::set_cursor_visible(bool visible) {
  cursor_visible_ = visible;
  apply_cursor_mode();
}

bool Window::focused() const { return glfwGetWindowAttrib(window_, GLFW_FOCUSED) != 0; }

void Window::apply_cursor_mode() {
  const int mode = cursor_grabbed_ ? GLFW_CURSOR_DISABLED : cursor_visible_ ? GLFW_CURSOR_NORMAL : GLFW_CURSOR_HIDDEN;
  glfwSetInputMode(window_, GLFW_CURSOR, mode);
  // Looking around reads unaccelerated motion where the platform offers it; elsewhere the disabled
  // pointer's own deltas serve.
  if (glfwRawMouseMotionSupported() == GLFW_TRUE) {
    glfwSetInputMode(window_, GLFW_RAW_MOUSE_MOTION, cursor_grabbed_ ? GLFW_TRUE : GLFW_FALSE);
  }
  // The GUI backend sets the pointer's shape (and shows it) every frame unless told not to.
  if (ImGui::GetCurrentContext()) {
    ImGuiIO& io = ImGui::GetIO();
    if (mode == GLFW_CURSOR_NORMAL) {
      io.ConfigFlags &= ~ImGuiConfigFlags_NoMouseCursorChange;
    } else {
      io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
    }
  }
}

std::string Window::clipboard_text() const {
  const char* text = glfwGetClipboardString(window_);
  return text ? std::string(text) : std::string();
}

void Window::set_clipboard_text(std::string_view text) { glfwSetClipboardString(window_, std::string(text).c_str()); }

std::vector<std::filesystem::path> Window::take_dropped_paths() { return std::exchange(dropped_, {}); }

float Window::pixels_per_point() const {
  float x = 1.0f, y = 1.0f;
  glfwGetWindowContentScale(window_, &x, &y);
  return x > 0.0f ? x : 1.0f;
}

Rect Window::content_rect() const {
  const float scale = pixels_per_point();
  return {0, 0, static_cast<float>(framebuffer_width()) / scale, static_cast<float>(framebuffer_height()) / scale};
}

int Window::framebuffer_width() const {
  int w = 0, h = 0;
  glfwGetFramebufferSize(window_, &w, &h);
  return w;
}

int Window::framebuffer_height() const {
  int w = 0, h = 0;
  glfwGetFramebufferSize(window_, &w, &h);
  return h;
}

render::gpu::NativeContext Window::native_context() const {
  return {glfwGetEGLDisplay(), glfwGetEGLSurface(window_), glfwGetEGLContext(window_)};
}

void Window::swap_buffers() { glfwSwapBuffers(window_); }

void Window::apply_size_limits() {
  const float scale = pixels_per_point();
  glfwSetWindowSizeLimits(window_, to_pixels(settings_.min_width, scale), to_pixels(settings_.min_height, scale),
                          GLFW_DONT_CARE, GLFW_DONT_CARE);
}

}  // namespace quarrend::app::platform
