#include "render/gpu/driver_warm_up.hpp"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "app/kit/platform/window.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::render::gpu {
namespace {

using app::platform::Duration;
using app::platform::Window;
using app::platform::WindowSettings;

size_t loaded_objects() {
  size_t count = 0;
  dl_iterate_phdr(
      [](dl_phdr_info*, size_t, void* n) {
        ++*static_cast<size_t*>(n);
        return 0;
      },
      &count);
  return count;
}

bool egl_loaded() { return dlopen("libEGL.so.1", RTLD_LAZY | RTLD_NOLOAD) != nullptr; }

// On the display the window opens on, the warm-up's thread loads the EGL loader and the driver
// behind it while the caller goes on, sets the driver's compiler up, holds them until released,
// and the window's context opens beside it and after its end.
TEST(DriverWarmUpXvfb, LoadsTheDriverBesideTheCallerUntilReleased) {
  const bool loaded_before = egl_loaded();
  const size_t objects_before = loaded_objects();
  std::optional<DriverWarmUp> warm_up(DriverWarmUp::start());
  ASSERT_TRUE(warm_up->started());
  warm_up->window_system_started();
  EXPECT_TRUE(warm_up->wait_loaded());
  EXPECT_TRUE(egl_loaded());
  EXPECT_TRUE(warm_up->wait_warm()) << "a program was compiled in a context of the warm-up's own";
  // The loader, its vendor library and the driver with what it needs; fewer had an earlier test of
  // this process loaded them already.
  if (!loaded_before) {
    EXPECT_GE(loaded_objects(), objects_before + 3);
  }

  Result<std::unique_ptr<Window>> window = Window::open(WindowSettings{});
  ASSERT_TRUE(window) << window.error().to_string();
  warm_up->release();
  warm_up.reset();  // joins the thread once it has ended its display
  EXPECT_FALSE((*window)->close_requested());
  (*window)->wait_events(Duration::zero());
}

bool loaded_by_soname(const char* soname) { return dlopen(soname, RTLD_LAZY | RTLD_NOLOAD) != nullptr; }

// The thread holds its loading back while the window system's start loads its own libraries: until
// it is told the window system has started, or sees the last of those libraries loaded, or at the
// latest after the hold-off. Each case is its own process, so that none finds what another loaded.
TEST(DriverWarmUpXvfb, HoldsItsLoadingBackUntilTheWindowSystemHasLoadedItsLibraries) {
  using Clock = std::chrono::steady_clock;
  if (loaded_by_soname("libXrender.so.1")) GTEST_SKIP() << "libXrender.so.1 is loaded with the test";
  const Clock::time_point started = Clock::now();
  DriverWarmUp warm_up = DriverWarmUp::start();
  ASSERT_TRUE(warm_up.started());
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // A test stalled past the hold-off lets the thread go on its own: the look means something only
  // within it.
  if (Clock::now() - started < DriverWarmUp::kHoldOff - std::chrono::milliseconds(10)) {
    EXPECT_FALSE(warm_up.loading_begun()) << "nothing said the window system has started";
  }
  // The window system's last library: the thread goes on its own, untold.
  ASSERT_NE(dlopen("libXrender.so.1", RTLD_NOW | RTLD_LOCAL), nullptr) << dlerror();
  EXPECT_TRUE(warm_up.wait_loaded());
  EXPECT_TRUE(warm_up.loading_begun());
  EXPECT_TRUE(egl_loaded());
  warm_up.release();
}

TEST(DriverWarmUpXvfb, LoadsOnceToldTheWindowSystemHasStartedOrAfterTheHoldOff) {
  using Clock = std::chrono::steady_clock;
  if (loaded_by_soname("libXrender.so.1")) GTEST_SKIP() << "libXrender.so.1 is loaded with the test";
  for (const bool told : {true, false}) {
    const Clock::time_point started = Clock::now();
    DriverWarmUp warm_up = DriverWarmUp::start();
    ASSERT_TRUE(warm_up.started());
    if (told) warm_up.window_system_started();
    EXPECT_TRUE(warm_up.wait_loaded()) << told;
    const Clock::duration took = Clock::now() - started;
    // Untold, the thread waited out the hold-off; told, it did not wait for it.
    if (!told) {
      EXPECT_GE(took, DriverWarmUp::kHoldOff);
    }
    warm_up.release();
  }
}

// Without a display there is nothing to load ahead; with one that cannot be reached the thread gives
// up on its own: neither waits for a release, and neither fails the caller.
TEST(DriverWarmUpXvfb, WithoutAUsableDisplayNothingWaitsOrFails) {
  struct Case {
    const char* what;
    std::optional<std::string> display;
    bool started;
  };
  test::TempDir nowhere;
  const Case cases[] = {
      {"no display", std::nullopt, false},
      {"a display no server answers", ":" + std::to_string(7000 + (getpid() % 1000)), true},
  };
  for (const Case& c : cases) {
    test::ScopedEnv display("DISPLAY", c.display), wayland("WAYLAND_DISPLAY", std::nullopt),
        runtime("XDG_RUNTIME_DIR", nowhere.path().string());
    DriverWarmUp warm_up = DriverWarmUp::start();
    EXPECT_EQ(warm_up.started(), c.started) << c.what;
    if (!c.started) {
      EXPECT_FALSE(warm_up.wait_loaded()) << c.what;
    }
    if (c.started) (void)warm_up.wait_loaded();  // returns: the thread does not hang on the display
    EXPECT_FALSE(warm_up.wait_warm()) << c.what;
    warm_up.release();
  }
  // An idle warm-up, and one moved from, are released and destroyed alike.
  DriverWarmUp idle;
  EXPECT_FALSE(idle.started());
  EXPECT_FALSE(idle.wait_loaded());
  EXPECT_FALSE(idle.wait_warm());
  DriverWarmUp moved = std::move(idle);
  moved.release();
}

}  // namespace
}  // namespace quarrend::render::gpu
