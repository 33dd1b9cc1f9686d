// Process-wide GPU fault flags: an error reported by the device (once for the status line), a
// lost device, and a refused allocation since the last frame. The GPU callbacks set them from any
// thread; the frame loop reads them.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

namespace quarrend::render {

namespace gpu_error {

// An error or a device loss was reported during this run.
extern std::atomic<bool> RAISED;
// The device was lost.
extern std::atomic<bool> LOST;

// Records a device error: the first message of the run is kept for the status line.
void record(std::string_view message);
// The first error's message once, if one was recorded and not taken yet.
std::optional<std::string> take_unreported();

}  // namespace gpu_error

namespace gpu_alloc {
// A GPU allocation was refused since the frame loop last swapped it to false.
extern std::atomic<bool> REFUSED;
}  // namespace gpu_alloc

}  // namespace quarrend::render
