// Process-wide record of the GPU's failures, their log lines, reports and crash suffix.
#include "render/gpu/gpu_error.hpp"

#include <cstring>
#include <mutex>

#include "core/platform/crash_handler.hpp"
#include "core/platform/log.hpp"
#include "core/platform/telemetry.hpp"

namespace quarrend::render::gpu_error {

std::atomic<bool> RAISED{false};
std::atomic<bool> LOST{false};
std::atomic<bool> UNREPORTED{false};

namespace {

std::mutex g_first_mutex;
std::string g_first;  // FIRST: guarded by g_first_mutex

// A fixed copy of FIRST for the crash handler, which may not lock or allocate. Its length is
// published after the bytes (0 while it is rewritten).
constexpr size_t kCauseCapacity = 900;
char g_cause[kCauseCapacity];
std::atomic<size_t> g_cause_length{0};

// Stores the text as FIRST; the caller holds g_first_mutex.
void store_first(std::string_view text) {
  // The string keeps the whole text, while the crash copy below is cut at 900 bytes and has no
  // terminator; its length is what bounds it.
  g_first = std::string(text);
  g_cause_length.store(0, std::memory_order_release);
  const size_t n = std::min(text.size(), kCauseCapacity);
  std::memcpy(g_cause, text.data(), n);
  g_cause_length.store(n, std::memory_order_release);
}

void send_warning(std::string location, std::string reason) {
  core::telemetry::send_report({"app-warning", "/warning", "render", std::move(location), std::move(reason), {}});
}

}  // namespace

void on_uncaptured_error(const gpu::GpuError& error) {
  // The exchange lets one caller through, so later errors are neither logged nor stored. An error
  // that follows a device loss stops here too, because on_device_lost raises the same flag.
  if (RAISED.exchange(true)) return;
  const std::string& text = error.message;
  core::log::info("[gpu] uncaptured error: " + text);
  {
    std::lock_guard lock(g_first_mutex);
    store_first(text);
  }
  // Set after the text is stored, so a reader that sees the flag finds the text under the mutex.
  UNREPORTED.store(true, std::memory_order_release);
  // True when a loss came in on another thread since the exchange above; the loss sends its own
  // report, so this one is left out.
  if (LOST.load()) return;
  const char* kind = error.kind == gpu::ErrorFilter::OutOfMemory ? "out-of-memory" : "error";
  send_warning("render::gpu::Device uncaptured-error callback", std::string("non-fatal GPU ") + kind + ": " + text);
}

void on_device_lost(gpu::DeviceLostReason reason, std::string_view message) {
  const std::string detail = std::string(gpu::lost_reason_name(reason)) + ": " + std::string(message);
  core::log::info("[gpu] device lost: " + detail);
  RAISED.store(true, std::memory_order_release);
  // Repeated losses are logged but store and report nothing more.
  if (LOST.exchange(true)) return;
  {
    std::lock_guard lock(g_first_mutex);
    // An earlier error stays the recorded cause, since the loss may follow from it. The loss text
    // goes in when nothing was stored or the stored message was empty.
    if (g_first.empty()) store_first(detail);
  }
  UNREPORTED.store(true, std::memory_order_release);
  report_lost(detail);
}

void report_lost(std::string_view detail) {
  send_warning("render::gpu::Device device-lost callback", "GPU device lost (driver reset): " + std::string(detail));
}

void install(const gpu::Device& device) {
  device.set_uncaptured_error_callback(on_uncaptured_error);
  device.set_device_lost_callback(on_device_lost);
  core::crash::set_reason_suffix_hook(write_crash_suffix);
}

std::optional<std::string> take_unreported() {
  // The exchange hands each raised flag to one caller. An error followed by a loss raises it
  // twice, and both takes return the first failure's text if the first was taken before the loss.
  if (!UNREPORTED.exchange(false)) return std::nullopt;
  std::lock_guard lock(g_first_mutex);
  return g_first;
}

std::optional<std::string> cause() {
  if (!RAISED.load()) return std::nullopt;
  std::lock_guard lock(g_first_mutex);
  // Also covers the moment when RAISED is already set but the handler has not stored its text yet.
  if (g_first.empty()) return std::nullopt;
  return g_first;
}

void write_crash_suffix(char* out, size_t capacity) {
  // Without room for a terminator nothing may be written, and capacity - 1 below would wrap round.
  if (capacity == 0) return;
  out[0] = '\0';
  const size_t n = g_cause_length.load(std::memory_order_acquire);
  if (!RAISED.load() || n == 0) return;
  size_t at = 0;
  auto add = [&](const char* text, size_t length) {
    // Keeps one byte for the terminator. With capacity 32, the 19 bytes of the error head leave 12
    // for the cause, so a cause of 12 bytes or more pushes out the closing bracket.
    const size_t take = std::min(length, capacity - 1 - at);
    std::memcpy(out + at, text, take);
    at += take;
  };
  const char* head = LOST.load() ? " [after GPU device loss: " : " [after GPU error: ";
  add(head, std::strlen(head));
  add(g_cause, n);
  add("]", 1);
  out[at] = '\0';
}

void reset_for_tests() {
  std::lock_guard lock(g_first_mutex);
  g_first.clear();
  // A zero length is enough to hide the old bytes from write_crash_suffix.
  g_cause_length.store(0);
  RAISED.store(false);
  LOST.store(false);
  UNREPORTED.store(false);
}

}  // namespace quarrend::render::gpu_error
