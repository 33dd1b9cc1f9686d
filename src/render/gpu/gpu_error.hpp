// Process-wide record of the GPU's asynchronous failures: the first uncaptured error or device
// loss, whether one happened, whether the device is lost and whether the frame loop has shown it
// yet. The handlers send one warning report per kind of failure and give the crash handler the
// cause to append to a crash's reason.
//
// The handlers may run on any thread that uses the device; the frame loop and the crash handler
// read from their own. Flags only go from false to true (UNREPORTED is also cleared by
// take_unreported); there is no reset outside tests: after a device loss the program restarts.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

#include "render/gpu/gpu.hpp"

namespace quarrend::render::gpu_error {

// Some failure (uncaptured error or device loss) happened; only the first error is processed.
extern std::atomic<bool> RAISED;
// The device is lost.
extern std::atomic<bool> LOST;
// A failure was recorded and not yet taken by the frame loop.
extern std::atomic<bool> UNREPORTED;

// Registers the uncaptured-error handler and the device-lost callback on the device, and the
// crash handler's reason suffix. Once, while the application object is created.
void install(const gpu::Device& device);

// The two handlers install() registers; callable directly (tests, other devices).
void on_uncaptured_error(const gpu::GpuError& error);
void on_device_lost(gpu::DeviceLostReason reason, std::string_view message);

// The first failure's text (even when empty) once per recorded failure; nothing otherwise.
std::optional<std::string> take_unreported();
// The first failure's text while a failure was raised and the text is not empty. Clears nothing.
std::optional<std::string> cause();
// Sends the device-lost warning report.
void report_lost(std::string_view detail);

// " [after GPU error: <cause>]" or " [after GPU device loss: <cause>]", or empty. Async-signal-
// safe: reads a fixed copy of the cause, no lock. What the crash handler appends.
void write_crash_suffix(char* out, size_t capacity);

// Back to the start-up state. Tests only: the program itself never resets.
void reset_for_tests();

}  // namespace quarrend::render::gpu_error
