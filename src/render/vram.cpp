// The video-memory probe.
#include "render/vram.hpp"

#include "core/platform/log.hpp"
#include "core/platform/telemetry.hpp"

namespace quarrend::vram {

std::string_view device_type_name(render::gpu::DeviceType type) {
  using render::gpu::DeviceType;
  switch (type) {
    case DeviceType::IntegratedGpu: return "IntegratedGpu";
    case DeviceType::DiscreteGpu: return "DiscreteGpu";
    case DeviceType::VirtualGpu: return "VirtualGpu";
    case DeviceType::Cpu: return "Cpu";
    case DeviceType::Other: break;
  }
  return "Other";
}

std::string describe(const render::gpu::AdapterInfo& adapter) {
  return adapter.name + " (" + adapter.backend + ", " + std::string(device_type_name(adapter.device_type)) + ")";
}

void init(const render::gpu::AdapterInfo& adapter) {
  (void)IDS.set(AdapterIds{adapter.vendor_id, adapter.device_id});
  core::telemetry::record_adapter(describe(adapter), 0);
  if (ADAPTER.set(AdapterRecord{describe(adapter), 0}))
    core::log::info("[vram] adapter: " + ADAPTER.get()->description);
}

void refresh(std::chrono::steady_clock::time_point now) {
  static std::mutex start_mutex;
  static std::optional<std::chrono::steady_clock::time_point> start;
  uint64_t elapsed = 0;
  {
    std::lock_guard lock(start_mutex);
    if (!start) start = now;
    elapsed = now > *start ? static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now - *start).count()) : 0;
  }
  const uint64_t last = LAST_REFRESH_MS.load();
  if (last != 0 && elapsed < last + 1000) return;
  LAST_REFRESH_MS.store(std::max<uint64_t>(elapsed, 1));
}

}  // namespace quarrend::vram
