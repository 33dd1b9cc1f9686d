// Loading the GL driver ahead of the window. Opening the window's context loads the system's EGL
// vendor library and, through it, the driver (a software rasterizer brings a compiler with it);
// the dynamic loader spends tens of milliseconds mapping and relocating them, most of the window's
// open. A display of the driver's own, initialized on a thread while this one starts the window
// system, makes the loader do that work beside it: the window's context then finds the libraries
// loaded. The libraries are found as the window's context finds them (the EGL loader by its
// soname, the vendor and the driver by the EGL loader's own search); nothing is named beyond the
// soname, and every failure only means the window loads them itself. Once the driver is loaded,
// the thread compiles a small program in a context of its own, which sets the driver's shader
// compiler up for the process while that context lives.
//
// The window system's start loads libraries of its own first (its X extensions), and each such
// load waits on the loader's lock while the driver's loads hold it, some 20 ms. The thread so
// starts its loading once those are loaded, when told the window system has started, or after
// `kHoldOff` at the latest, whichever comes first: the driver then loads while the window system
// goes on with the rest of its start (the keyboard's compose table, its replies from the server).
//
// Concurrency: the warm-up's thread touches nothing of the window's; `release` and the destructor
// are for the thread that started it.
#pragma once

#include <chrono>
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

  // The longest the thread holds its loading back for the window system's libraries.
  static constexpr std::chrono::milliseconds kHoldOff{100};

  // Whether a thread was started.
  bool started() const { return thread_.joinable(); }
  // Tells the thread that the window system has started: the driver may load now if it has not
  // begun to already. Returns at once.
  void window_system_started();
  // Whether the thread has begun loading (or given up before: nothing to load with).
  bool loading_begun() const;
  // Waits until the thread has initialized its display or given up; true when the driver is loaded
  // and its display is held. False for an idle warm-up.
  bool wait_loaded();
  // Waits until the thread has set the driver's shader compiler up (see below) or given up; true
  // when it is set up and held. False for an idle warm-up.
  bool wait_warm();
  // Lets the thread end its display once the window holds the driver and has compiled its first
  // programs itself: the display of the warm-up keeps the driver's screen, its threads and its
  // compiler's set-up alive until then. Returns at once; the thread ends the display on its own
  // time.
  void release();

 private:
  struct Shared {
    mutable std::mutex mutex;
    std::condition_variable changed;
    bool may_load = false;  // the window system has started
    bool begun = false;     // the thread has begun loading
    bool done = false;      // the display is initialized, or the thread gave up
    bool loaded = false;    // it is initialized
    bool warmed = false;    // the compiler is set up, or the thread gave up
    bool warm = false;      // it is set up
    bool released = false;  // the thread may end it
  };
  // Waits until the thread has settled `settled` and returns `outcome`; false for an idle warm-up.
  bool wait_for(bool Shared::*settled, bool Shared::*outcome);
  // Sets `flag` for the thread and wakes it.
  void raise(bool Shared::*flag);
  // Waits until the driver may load, then marks the loading begun.
  static void hold_off(Shared& s);
  void finish();

  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

}  // namespace quarrend::render::gpu
