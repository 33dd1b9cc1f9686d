// The desktop's light/dark preference, where one can be read: the desktop settings portal's
// "color-scheme" over the session bus, else a GTK_THEME that names a dark variant.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace quarrend::app::platform {

enum class ColorScheme { Unknown, Dark, Light };

// Asks once; blocks for at most half a second. Unknown without a session bus or an answer.
ColorScheme read_color_scheme();

// Reads the preference on its own thread, now and then every `interval`, so that the UI thread
// never waits on the bus. current() may be called from any thread. `on_change` is called on the
// watcher's thread each time the preference read differs from the one before (an idle window
// wakes to follow it).
class ColorSchemeWatcher {
 public:
  explicit ColorSchemeWatcher(std::chrono::milliseconds interval = std::chrono::seconds(2),
                              std::function<void()> on_change = {});
  ~ColorSchemeWatcher();
  ColorSchemeWatcher(const ColorSchemeWatcher&) = delete;
  ColorSchemeWatcher& operator=(const ColorSchemeWatcher&) = delete;

  ColorScheme current() const { return current_.load(std::memory_order_relaxed); }

 private:
  std::atomic<ColorScheme> current_{ColorScheme::Unknown};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace quarrend::app::platform
