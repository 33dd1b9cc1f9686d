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
};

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
                                      "eglTerminate", egl.terminate)) {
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
    std::unique_lock lock(s.mutex);
    s.done = true;
    s.loaded = loaded;
    s.changed.notify_all();
    if (loaded) s.changed.wait(lock, [&] { return s.released; });
  };
  try {
    // Outside the task pools: joining them would start their scheduler, whose own libraries the
    // loader would then load on this thread too.
    warm_up.thread_ = core::threads::start_outside_pools([shared, settle] {
      hold_off(*shared);
      const std::optional<Egl> egl = load_egl();
      // The default display of the default platform: the one the window's display resolves to, so
      // the same vendor library and driver load.
      const EGLDisplay display = egl ? egl->get_display(EGL_DEFAULT_DISPLAY) : EGL_NO_DISPLAY;
      const bool loaded = display != EGL_NO_DISPLAY && egl->initialize(display, nullptr, nullptr) == EGL_TRUE;
      settle(*shared, loaded);
      // The window's display holds the driver by now: ending this one only drops its screen.
      if (loaded) egl->terminate(display);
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

bool DriverWarmUp::wait_loaded() {
  if (!shared_) return false;
  std::unique_lock lock(shared_->mutex);
  shared_->changed.wait(lock, [&] { return shared_->done; });
  return shared_->loaded;
}

void DriverWarmUp::window_system_started() {
  if (!shared_) return;
  std::lock_guard lock(shared_->mutex);
  shared_->may_load = true;
  shared_->changed.notify_all();
}

bool DriverWarmUp::loading_begun() const {
  if (!shared_) return false;
  std::lock_guard lock(shared_->mutex);
  return shared_->begun;
}

void DriverWarmUp::release() {
  if (!shared_) return;
  std::lock_guard lock(shared_->mutex);
  shared_->released = true;
  shared_->changed.notify_all();
}

void DriverWarmUp::finish() {
  release();
  if (thread_.joinable()) thread_.join();
  shared_.reset();
}

}  // namespace quarrend::render::gpu
