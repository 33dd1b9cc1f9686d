// The GPU quality governor.
#include "render/governor.hpp"

#include <algorithm>

#include "core/platform/telemetry.hpp"

namespace quarrend::render {

namespace governor {

// Moves the quality level up under memory pressure and back down after calm. Governor::step serves
// a forced level first, then pressure or use above 0.9, then the holding band, then recovery.
// Every change passes through note_level, which records it and raises the shared maximum.
std::atomic<uint8_t> MAX_REACHED{0};

void note_level(uint8_t level) {
  core::telemetry::record_tier(level);
  uint8_t seen = MAX_REACHED.load();
  // A failed exchange reloads `seen`, so the loop ends once another thread has stored an equal or
  // higher level.
  while (seen < level && !MAX_REACHED.compare_exchange_weak(seen, level)) {
  }
}

}  // namespace governor

std::optional<uint8_t> Governor::step(std::optional<float> usage, bool pressure, governor::Clock::time_point now) {
  if (forced) {
    const uint8_t next = *forced;
    forced.reset();
    if (next == level) return std::nullopt;
    level = next;
    last_change = now;
    governor::note_level(level);
    return level;
  }
  const float u = usage.value_or(0.0f);
  const auto at_least_since = [&](const std::optional<governor::Clock::time_point>& t, governor::Clock::duration d) {
    return !t || now - *t >= d;
  };
  if (pressure || u > 0.9f) {
    calm_since.reset();
    if (level >= governor::kMaxLevel) return std::nullopt;
    if (!at_least_since(last_change, std::chrono::seconds(1))) return std::nullopt;
    const governor::Clock::duration b = current_backoff();
    // With a 10 s back-off, a drop 15 s after a recovery falls inside 20 s and doubles the
    // back-off to 20 s.
    if (last_recovery && now - *last_recovery < 2 * b) backoff = std::min(2 * b, governor::kLongestBackoff);
    ++level;
    governor::note_level(level);
    last_change = now;
    return level;
  }
  // From 0.7 to 0.9 the level holds, but the calm period starts over.
  if (u >= 0.7f) {
    calm_since.reset();
    return std::nullopt;
  }
  if (!calm_since) calm_since = now;
  const governor::Clock::duration b = current_backoff();
  if (level == 0 || !at_least_since(calm_since, b) || !at_least_since(last_change, b)) return std::nullopt;
  last_recovery = now;
  --level;
  governor::note_level(level);
  last_change = now;
  return level;
}

}  // namespace quarrend::render
