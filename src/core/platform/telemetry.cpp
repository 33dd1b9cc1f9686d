// Usage-report marks.
#include "core/platform/telemetry.hpp"

#include <mutex>

namespace quarrend::core::telemetry {

namespace {
std::mutex g_sender_mutex;
std::function<void(const Report&)> g_sender;
}  // namespace

void send_report(const Report& report) {
  std::function<void(const Report&)> sender;
  {
    std::lock_guard lock(g_sender_mutex);
    sender = g_sender;
  }
  if (sender) sender(report);
}

void set_report_sender(std::function<void(const Report&)> sender) {
  std::lock_guard lock(g_sender_mutex);
  g_sender = std::move(sender);
}

// No run marker is written yet, so there is nothing to close.
void mark_clean_exit() {}
void check_unclean_exit() {}

namespace {
std::atomic<unsigned> g_quality_tier{0};
}  // namespace

void note_state(unsigned level) { g_quality_tier.store(level); }
unsigned noted_quality_tier() { return g_quality_tier.load(); }

}  // namespace quarrend::core::telemetry
