// The video-memory probe: what the program knows of the GPU adapter, recorded once when the
// window's device is set up, and a refresh the frame loop runs every frame. This platform
// measures no memory size and no usage, so the recorded size is 0 ("not measured") and every
// reader of it falls back to its fixed budget.
//
// Concurrency: init and refresh run on the UI thread; IDS, ADAPTER and LAST_REFRESH_MS may be
// read from any thread (the cells are set once and never change afterwards).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "render/gpu/gpu.hpp"

namespace quarrend::vram {

// A value set once per process and then read from anywhere.
template <class T>
class OnceCell {
 public:
  // Stores `value` unless a value is already there; true when it was stored.
  bool set(T value) {
    std::lock_guard lock(mutex_);
    if (ready_.load(std::memory_order_relaxed)) return false;
    value_ = std::move(value);
    ready_.store(true, std::memory_order_release);
    return true;
  }
  // The value, or null before it is set.
  const T* get() const { return ready_.load(std::memory_order_acquire) ? &*value_ : nullptr; }

 private:
  std::mutex mutex_;
  std::atomic<bool> ready_{false};
  std::optional<T> value_;
};

struct AdapterIds {
  uint32_t vendor_id = 0;
  uint32_t device_id = 0;
};

struct AdapterRecord {
  // "name (backend, device type)", e.g. "llvmpipe (LLVM 15.0.6, 256 bits) (OpenGL, Cpu)".
  std::string description;
  // Dedicated video memory in bytes; 0: not measured.
  uint64_t memory_bytes = 0;
};

inline OnceCell<AdapterIds> IDS;
inline OnceCell<AdapterRecord> ADAPTER;
// Milliseconds since the first refresh at the last refresh that ran; 0: never.
inline std::atomic<uint64_t> LAST_REFRESH_MS{0};

// The device type as the graphics interface names it ("IntegratedGpu", "DiscreteGpu", …).
std::string_view device_type_name(render::gpu::DeviceType type);
// The adapter's description text.
std::string describe(const render::gpu::AdapterInfo& adapter);

// Records the chosen adapter in IDS and ADAPTER (each only if not yet set) and logs it.
void init(const render::gpu::AdapterInfo& adapter);

// Runs at most once per 1000 ms (by `now`; the first call fixes the start): notes the time in
// LAST_REFRESH_MS. It gathers no usage figure on this platform.
void refresh(std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

}  // namespace quarrend::vram
