#include "render/gpu/driver_warm_up.hpp"

#define EGL_NO_X11
#include <EGL/egl.h>

#include <link.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <system_error>
#include <utility>

#include "core/loaded_library.hpp"
#include "core/platform/thread_start.hpp"

namespace quarrend::render::gpu {
namespace {

bool env_set(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// The EGL calls of the warm-up, from the loader the window's context uses (GLFW opens the same
// soname); none when it is missing or lacks one of them.
struct Egl {
  decltype(&eglGetDisplay) get_display = nullptr;
  decltype(&eglInitialize) initialize = nullptr;
  decltype(&eglTerminate) terminate = nullptr;
  decltype(&eglBindAPI) bind_api = nullptr;
  decltype(&eglChooseConfig) choose_config = nullptr;
  decltype(&eglCreateContext) create_context = nullptr;
  decltype(&eglMakeCurrent) make_current = nullptr;
  decltype(&eglDestroyContext) destroy_context = nullptr;
  decltype(&eglGetProcAddress) get_proc_address = nullptr;
};

// The GL calls of the compile, found through EGL once a context is current.
struct Gl {
  unsigned (*create_shader)(unsigned) = nullptr;
  void (*shader_source)(unsigned, int, const char* const*, const int*) = nullptr;
  void (*compile_shader)(unsigned) = nullptr;
  unsigned (*create_program)() = nullptr;
  void (*attach_shader)(unsigned, unsigned) = nullptr;
  void (*link_program)(unsigned) = nullptr;
  void (*delete_shader)(unsigned) = nullptr;
  void (*delete_program)(unsigned) = nullptr;
};

template <typename F>
bool find(const Egl& egl, const char* name, F& to) {
  to = reinterpret_cast<F>(egl.get_proc_address(name));
  return to != nullptr;
}

// A context of the warm-up's display, current on this thread, in which a small program is compiled
// and linked: a driver sets its shader compiler up at a process's first compile (a software
// rasterizer spends some 10 ms building its built-in functions), and keeps it while a context that
// compiled lives. The window's first programs then find it set up. None when any step fails.
EGLContext warm_compiler(const Egl& egl, EGLDisplay display) {
  if (egl.bind_api(EGL_OPENGL_API) != EGL_TRUE) return EGL_NO_CONTEXT;
  const EGLint config_attribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  if (egl.choose_config(display, config_attribs, &config, 1, &count) != EGL_TRUE || count < 1) return EGL_NO_CONTEXT;
  const EGLint attribs[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5,
                            EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
  const EGLContext context = egl.create_context(display, config, EGL_NO_CONTEXT, attribs);
  if (context == EGL_NO_CONTEXT) return context;
  Gl gl;
  if (egl.make_current(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) != EGL_TRUE ||
      !(find(egl, "glCreateShader", gl.create_shader) && find(egl, "glShaderSource", gl.shader_source) &&
        find(egl, "glCompileShader", gl.compile_shader) && find(egl, "glCreateProgram", gl.create_program) &&
        find(egl, "glAttachShader", gl.attach_shader) && find(egl, "glLinkProgram", gl.link_program) &&
        find(egl, "glDeleteShader", gl.delete_shader) && find(egl, "glDeleteProgram", gl.delete_program))) {
    egl.make_current(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    egl.destroy_context(display, context);
    return EGL_NO_CONTEXT;
  }
  constexpr unsigned kVertexShader = 0x8B31, kFragmentShader = 0x8B30;
  static constexpr const char* kVertex = "#version 450 core\nvoid main() { gl_Position = vec4(0.0); }\n";
  static constexpr const char* kFragment = "#version 450 core\nout vec4 colour;\nvoid main() { colour = vec4(1.0); }\n";
  const unsigned program = gl.create_program();
  for (const auto& [stage, text] : {std::pair{kVertexShader, kVertex}, std::pair{kFragmentShader, kFragment}}) {
    const unsigned shader = gl.create_shader(stage);
    gl.shader_source(shader, 1, &text, nullptr);
    gl.compile_shader(shader);
    gl.attach_shader(program, shader);
    gl.delete_shader(shader);
  }
  gl.link_program(program);
  gl.delete_program(program);
  return context;
}

// The window system's X extension libraries are loaded one after another as it starts, the render
// extension's last; a window system without them (another platform) never loads it, and the caller's
// word or the hold-off ends the wait instead.
bool window_system_libraries_loaded() {
  bool found = false;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        if (info->dlpi_name != nullptr && std::strstr(info->dlpi_name, "/libXrender.so.1") != nullptr) {
          *static_cast<bool*>(data) = true;
          return 1;
        }
        return 0;
      },
      &found);
  return found;
}

std::optional<Egl> load_egl() {
  const Result<void*> library = core::loaded_library::open("libEGL.so.1");
  if (!library) return std::nullopt;
  Egl egl;
  if (!core::loaded_library::bind_all(*library, "eglGetDisplay", egl.get_display, "eglInitialize", egl.initialize,
                                      "eglTerminate", egl.terminate, "eglBindAPI", egl.bind_api, "eglChooseConfig",
                                      egl.choose_config, "eglCreateContext", egl.create_context, "eglMakeCurrent",
                                      egl.make_current, "eglDestroyContext", egl.destroy_context,
                                      "eglGetProcAddress", egl.get_proc_address)) {
    return std::nullopt;
  }
  return egl;
}

}  // namespace

// The loaded libraries are looked at now and then: the loader lets them be listed while it loads.
void DriverWarmUp::hold_off(Shared& s) {
  constexpr auto kLook = std::chrono::microseconds(250);
  const auto until = std::chrono::steady_clock::now() + DriverWarmUp::kHoldOff;
  std::unique_lock lock(s.mutex);
  while (!s.may_load && !window_system_libraries_loaded()) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= until) break;
    s.changed.wait_until(lock, std::min(now + kLook, until));
  }
  s.begun = true;
}

DriverWarmUp DriverWarmUp::start() {
  DriverWarmUp warm_up;
  if (!env_set("DISPLAY") && !env_set("WAYLAND_DISPLAY")) return warm_up;
  auto shared = std::make_shared<Shared>();
  auto settle = [](Shared& s, bool loaded) {
    std::lock_guard lock(s.mutex);
    s.done = true;
    s.loaded = loaded;
    s.changed.notify_all();
  };
  auto hold = [](Shared& s, bool warm) {
    std::unique_lock lock(s.mutex);
    s.warmed = true;
    s.warm = warm;
    s.changed.notify_all();
    s.changed.wait(lock, [&] { return s.released; });
  };
  try {
    // Outside the task pools: joining them would start their scheduler, whose own libraries the
    // loader would then load on this thread too.
    warm_up.thread_ = core::threads::start_outside_pools([shared, settle, hold] {
      hold_off(*shared);
      const std::optional<Egl> egl = load_egl();
      // The default display of the default platform: the one the window's display resolves to, so
      // the same vendor library and driver load.
      const EGLDisplay display = egl ? egl->get_display(EGL_DEFAULT_DISPLAY) : EGL_NO_DISPLAY;
      const bool loaded = display != EGL_NO_DISPLAY && egl->initialize(display, nullptr, nullptr) == EGL_TRUE;
      settle(*shared, loaded);
      if (!loaded) {
        hold(*shared, false);
        return;
      }
      const EGLContext context = warm_compiler(*egl, display);
      hold(*shared, context != EGL_NO_CONTEXT);
      // The window's context holds the driver and its compiler by now: ending this display only
      // drops its screen.
      if (context != EGL_NO_CONTEXT) {
        egl->make_current(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        egl->destroy_context(display, context);
      }
      egl->terminate(display);
    });
  } catch (const std::system_error&) {
    return DriverWarmUp();
  }
  warm_up.shared_ = std::move(shared);
  return warm_up;
}

DriverWarmUp& DriverWarmUp::operator=(DriverWarmUp&& other) noexcept {
  if (this != &other) {
    finish();
    shared_ = std::move(other.shared_);
    thread_ = std::move(other.thread_);
  }
  return *this;
}

DriverWarmUp::~DriverWarmUp() { finish(); }

bool DriverWarmUp::wait_for(bool Shared::*settled, bool Shared::*outcome) {
  if (!shared_) return false;
  std::unique_lock lock(shared_->mutex);
  shared_->changed.wait(lock, [&] { return (*shared_).*settled; });
  return (*shared_).*outcome;
}

void DriverWarmUp::raise(bool Shared::*flag) {
  if (!shared_) return;
  std::lock_guard lock(shared_->mutex);
  (*shared_).*flag = true;
  shared_->changed.notify_all();
}

bool DriverWarmUp::wait_loaded() { return wait_for(&Shared::done, &Shared::loaded); }

bool DriverWarmUp::wait_warm() { return wait_for(&Shared::warmed, &Shared::warm); }

void DriverWarmUp::window_system_started() { raise(&Shared::may_load); }

bool DriverWarmUp::loading_begun() const {
  if (!shared_) return false;
  std::lock_guard lock(shared_->mutex);
  return shared_->begun;
}

void DriverWarmUp::release() { raise(&Shared::released); }

void DriverWarmUp::finish() {
  release();
  if (thread_.joinable()) thread_.join();
  shared_.reset();
}

}  // namespace quarrend::render::gpu
