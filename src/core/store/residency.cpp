#include "core/store/residency.hpp"

#include <atomic>
#include <mutex>
#include <string>

#include "core/platform/log.hpp"
#include "core/platform/telemetry.hpp"

namespace quarrend::core::residency {
namespace {

std::atomic<bool> read_faulted{false};
std::atomic<bool> write_back_faulted{false};
std::mutex waiting_mutex;
std::optional<FaultKind> waiting;  // guarded by waiting_mutex
std::atomic<WarningSender> warning_sender{nullptr};

}  // namespace

void record(std::string_view message, FaultKind kind) {
  std::string line = "[paging] ";
  line += message;
  log::info(line);

  if (WarningSender send = warning_sender.load()) {
    const std::string reason = "non-fatal paging error: " + std::string(message);
    send({"app-warning", "/warning", "paging", "store::report_fault", reason, ""});
  }

  std::lock_guard lock(waiting_mutex);
  if (kind == FaultKind::Read || !waiting) waiting = kind;
}

void report_fault(std::string_view operation, const Error& error) {
  if (read_faulted.exchange(true)) return;
  record(std::string(operation) + ": " + error.to_string(), FaultKind::Read);
}

bool report_write_back_fault(const Error& error) {
  if (write_back_faulted.exchange(true)) return false;
  record("write-back d'eviction: " + error.to_string(), FaultKind::WriteBack);
  return true;
}

std::optional<FaultKind> take_fault() {
  std::lock_guard lock(waiting_mutex);
  return std::exchange(waiting, std::nullopt);
}

const Tile& fallback() {
  static const Tile tile = Tile::blank(Tile::kSide, Tile::kSide);
  return tile;
}

void set_warning_sender(WarningSender sender) { warning_sender.store(sender); }

void send_usage_warning(const WarningReport& w) {
  telemetry::send_report({std::string(w.event_name), std::string(w.event_path), std::string(w.thread),
                          std::string(w.location), std::string(w.reason), std::string(w.backtrace)});
}

namespace testing {

void reset() {
  read_faulted.store(false);
  write_back_faulted.store(false);
  std::lock_guard lock(waiting_mutex);
  waiting.reset();
}

}  // namespace testing
}  // namespace quarrend::core::residency
