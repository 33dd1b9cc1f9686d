// The adapter record of the video-memory probe.
#include "render/vram.hpp"

#include <mutex>

#include "core/platform/log.hpp"

namespace quarrend::vram {
namespace {

std::mutex g_mutex;
std::optional<render::gpu::ContextInfo> g_adapter;

}  // namespace

void init(const render::gpu::ContextInfo& adapter) {
  {
    std::lock_guard lock(g_mutex);
    if (g_adapter) return;
    g_adapter = adapter;
  }
  log::info("[vram] adapter: " + adapter.vendor + " / " + adapter.renderer + " (" + adapter.version + ")");
}

std::optional<render::gpu::ContextInfo> adapter() {
  std::lock_guard lock(g_mutex);
  return g_adapter;
}

}  // namespace quarrend::vram
