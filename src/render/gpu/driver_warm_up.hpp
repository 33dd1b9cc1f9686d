// Loading the GL driver ahead of the window. Opening the window's context loads the system's EGL
// vendor library and, through it, the driver (a software rasterizer brings a compiler with it);
// the dynamic loader spends tens of milliseconds mapping and relocating them, most of the window's
// open. A display of the driver's own, initialized on a thread while this one starts the window
// system, makes the loader do that work beside it: the window's context then finds the libraries
// loaded. The libraries are found as the window's context finds them (the EGL loader by its
// soname, the vendor and the driver by the EGL loader's own search); nothing is named beyond the
// soname, and every failure only means the window loads them itself.
//
// Concurrency: the warm-up's thread touches nothing of the window's; `release` and the destructor
// are for the thread that started it.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace quarrend::render::gpu {

class DriverWarmUp {
 public:
  // Nothing to wait for, nothing held.
  DriverWarmUp() = default;
  // Starts the loading on a thread of its own when there is a display to open the window on; an
  // idle warm-up otherwise, or when no thread can be started.
  static DriverWarmUp start();
  DriverWarmUp(DriverWarmUp&&) noexcept = default;
  DriverWarmUp& operator=(DriverWarmUp&& other) noexcept;
  DriverWarmUp(const DriverWarmUp&) = delete;
  DriverWarmUp& operator=(const DriverWarmUp&) = delete;
  // Releases and waits for the thread.
  ~DriverWarmUp();

  // Whether a thread was started.
  bool started() const { return thread_.joinable(); }
  // Waits until the thread has initialized its display or given up; true when the driver is loaded
  // and its display is held. False for an idle warm-up.
  bool wait_loaded();
  // Lets the thread end its display once the window holds the driver itself: the display of the
  // warm-up keeps the driver's screen and threads alive until then. Returns at once; the thread
  // ends the display on its own time.
  void release();

 private:
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;      // the display is initialized, or the thread gave up
    bool loaded = false;    // it is initialized
    bool released = false;  // the thread may end it
  };
  void finish();

  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

}  // namespace quarrend::render::gpu
