// The GPU quality governor.
#include "render/governor.hpp"

namespace quarrend::render {

Governor::Step Governor::step(std::optional<float>, bool, std::chrono::steady_clock::time_point) {
  if (!forced_) return {false, level_};
  const uint8_t next = *forced_;
  forced_.reset();
  const bool changed = next != level_;
  level_ = next;
  return {changed, level_};
}

}  // namespace quarrend::render
