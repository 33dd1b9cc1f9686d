// The terrain renderer's process-wide values.
#include "render/terrain/terrain3d.hpp"

#include <algorithm>
#include <string>

#include "core/platform/log.hpp"
#include "core/platform/telemetry.hpp"

namespace quarrend::render {

// Takes the smaller low corner and the larger high corner, so a gap between the two is covered
// too; neither is tested for being empty.
CellRect CellRect::united(const CellRect& o) const {
  return {std::min(x0, o.x0), std::min(z0, o.z0), std::max(x1, o.x1), std::max(z1, o.z1)};
}

namespace terrain3d {

std::atomic<size_t> SLOT_CAP{64};
std::atomic<uint32_t> COARSE_DROP{0};
std::atomic<bool> RESET_PENDING{false};

void set_slot_cap(size_t n) {
  const size_t v = std::max<size_t>(n, 1);
  core::telemetry::record_slot_cap(v);
  // The exchange stores and compares in one step; repeating the current value requests no reset.
  if (SLOT_CAP.exchange(v) == v) return;
  core::log::info("[terrain] plafond de slots fins : " + std::to_string(std::min<size_t>(v, 64)));
  // Raised after the new cap is stored, so whoever sees the flag reads that cap.
  RESET_PENDING.store(true);
}

void set_coarse_drop(uint32_t n) {
  const uint32_t v = std::min<uint32_t>(n, 2);
  core::telemetry::record_coarse_drop(v);
  if (COARSE_DROP.exchange(v) == v) return;
  // Drops 0, 1 and 2 log sides of 128, 64 and 32.
  core::log::info("[terrain] pyramide coarse : " + std::to_string(128u >> v) + "\xC2\xB2");
  RESET_PENDING.store(true);
}

}  // namespace terrain3d
}  // namespace quarrend::render
