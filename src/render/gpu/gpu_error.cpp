// Process-wide GPU fault flags.
#include "render/gpu/gpu_error.hpp"

#include <mutex>

namespace quarrend::render {

namespace gpu_error {

std::atomic<bool> RAISED{false};
std::atomic<bool> LOST{false};

namespace {
std::mutex g_mutex;
std::optional<std::string> g_first;
bool g_reported = false;
}  // namespace

void record(std::string_view message) {
  RAISED.store(true);
  std::lock_guard lock(g_mutex);
  if (!g_first) g_first = std::string(message);
}

std::optional<std::string> take_unreported() {
  std::lock_guard lock(g_mutex);
  if (!g_first || g_reported) return std::nullopt;
  g_reported = true;
  return g_first;
}

}  // namespace gpu_error

namespace gpu_alloc {
std::atomic<bool> REFUSED{false};
}  // namespace gpu_alloc

}  // namespace quarrend::render
