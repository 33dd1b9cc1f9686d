// Usage reports: anonymous events posted to the product's statistics service (a launch event at
// every interactive start, a warning event for non-fatal GPU and paging failures, a crash event),
// the installation's random id, and the per-run marker files through which the next start learns
// that a run died without a clean exit.
//
// Sections: switch-off and opt-in · events and the install id · crash and warning reports · the
// GPU record the reports carry · run markers.
//
// Concurrency: every function may be called from any thread. OPT_IN and the GPU record are atomics
// read without a lock; the run marker sits behind one mutex (RUNNING) held only for the marker's
// own file operations. Sending blocks the calling thread for at most the event's time limit.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quarrend::core::telemetry {

// --- switch-off and opt-in -------------------------------------------------------------------

// The preference "telemetry_enabled" as the running program holds it. False until the window's
// application object stores it, so the headless command and a failure before that send nothing;
// the preferences window stores every change of its box.
inline std::atomic<bool> OPT_IN{false};

// Whether the environment variable switches reports off: its value is exactly "1", or "true" in
// any case; anything else (or no variable) does not. Read anew at every call.
bool switched_off_by(const char* variable);
// OPT_IN, then DO_NOT_TRACK, then QUARREND_NO_TELEMETRY; the first that forbids decides.
bool allowed();

// --- events and the install id ---------------------------------------------------------------

// Stores `opt_in` and, when reports are allowed, posts the launch event from a detached worker thread (5 s limit). Once, at the interactive start.
void spawn_launch_ping(bool opt_in);

// The event document: {"payload":{"data":…,"hostname":…,"language":…,"name":…,"url":…,
// "website":…},"type":"event"}, keys sorted, compact.
std::string event_document(std::string_view name, std::string_view url, const nlohmann::json& data);
// Posts one event and waits for the answer or the limit. Does not test allowed(). A failure is
// only logged: "[telemetry] <name> skipped: <client's message>".
void post_event(std::string_view name, std::string_view url, const nlohmann::json& data,
                std::chrono::nanoseconds limit);

// The system's locale name ("fr-FR"), "unknown" when it names none.
std::string system_locale_name();

struct InstallId {
  std::string id;
  bool first_launch = false;  // made (and stored when possible) for this call
};
// The "install-id" file of the data folder when it holds 32 hexadecimal digits (case kept),
// else a new id written there (failures ignored); without a data folder a new id each call.
InstallId install_id();
// A new id: 32 lower-case hexadecimal digits from the SHA-256 of the time, a random number, a
// stack address and the process id.
std::string random_id();

// --- crash and warning reports ---------------------------------------------------------------

// One crash or warning report. An empty backtrace leaves the "backtrace" field out.
struct Report {
  std::string event;     // "app-crash" or "app-warning"
  std::string path;      // "/crash" or "/warning"
  std::string thread;    // the thread it happened on, e.g. "render"
  std::string location;  // where in the program
  std::string reason;
  std::string backtrace;
};

// Sends the report when reports are allowed (3 s limit), with the version, the install id and the
// GPU record; through the test sender instead when one is installed. Never fails.
void send_report(const Report& report);
// Replaces the real sender (an empty function restores it); for tests.
void set_report_sender(std::function<void(const Report&)> sender);
// The report's "data" object, without sending it.
nlohmann::json report_data(const Report& report, const std::string& install_id);

// The text unchanged up to 500 characters (Unicode scalar values), else its first 497 and "...".
std::string clip(std::string_view text);
// The calling thread's compact backtrace (offsets in the program's image joined by "|", "~" for
// foreign frames), at most 500 characters, empty when the image is unknown.
std::string raw_backtrace();

// --- the GPU record ---------------------------------------------------------------------------

// What the renderer last set: the adapter (once), the slot cap, the coarse levels dropped and
// the governor's highest tier. The renderer writes it; reports read it. Lock-free, so the crash
// handler reads it too.
struct GpuSnapshot {
  std::optional<std::string> adapter;  // "name (backend, device type)"
  uint64_t vram_bytes = 0;             // 0: not measured
  uint64_t slot_cap = 64;
  uint32_t coarse_drop = 0;
  uint8_t max_tier = 0;
};
// Records the adapter; only the first call counts.
void record_adapter(std::string_view description, uint64_t vram_bytes);
void record_slot_cap(uint64_t cap);
void record_coarse_drop(uint32_t levels);
// Raises the highest tier to at least `tier`.
void record_tier(uint8_t tier);
GpuSnapshot gpu_snapshot();
// The record's numbers (vram_bytes 0 without an adapter), read without allocating; for the crash
// handler.
struct GpuNumbers {
  uint64_t vram_bytes = 0, slot_cap = 64;
  uint32_t coarse_drop = 0;
  uint8_t max_tier = 0;
};
GpuNumbers gpu_numbers();
// The adapter's description as a NUL-terminated fixed text (empty without an adapter), for the
// crash handler: no allocation, no lock.
const char* adapter_text();
// Back to the start-up record; tests only.
void reset_gpu_record_for_tests();

// The page-slot budget the terrain renderer keeps resident for that much video memory (none or 0:
// unknown) under that slot cap: 16 to 64 by memory, at most the cap, at least 1.
uint64_t resident_slots(std::optional<uint64_t> vram_bytes, uint64_t slot_cap);

// --- run markers ------------------------------------------------------------------------------

// Reports every "running-<pid>" marker of the data folder that no live process locks (logged
// "[telemetry] session precedente morte sans sortie propre (<content>)", sent as a crash from a
// detached thread, deleted), then creates and locks this run's marker and notes tier 0. Once, at
// the interactive start.
void check_unclean_exit();
// Writes "quality_tier=<tier>" into this run's marker, if there is one.
void note_state(uint8_t tier);
// The tier last noted (0 before any).
unsigned noted_quality_tier();
// Closes and deletes this run's marker. Harmless when there is none or when called again.
void mark_clean_exit();
// Deletes this run's marker without locking or allocating; for the crash handler.
void remove_marker_after_crash();

}  // namespace quarrend::core::telemetry
