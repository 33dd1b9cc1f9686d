// Camera bookmarks of the first-person view (`StandPoint`), nine optional slots per project.
// Described once (core/codec/record.hpp): the JSON form is an object of the six keys (or an array
// of the six values), the nine slots an array of exactly nine elements with null for an empty
// slot; the fixed-width form, read from older projects, is per slot a tag byte 0/1 and for a
// present slot x, y, z, yaw, pitch as f32 and flying as a byte 0/1, with no count before them.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "core/codec/record.hpp"

namespace quarrend::core {

struct StandPoint {
  float x = 0.0f;      // cells
  float y = 0.0f;      // blocks
  float z = 0.0f;      // cells
  float yaw = 0.0f;    // as the first-person camera stores it
  float pitch = 0.0f;  // as the first-person camera stores it
  bool flying = false;

  static constexpr std::string_view kRecordName = "StandPoint";
  template <class F>
  static void fields(F&& f) {
    f("x", &StandPoint::x, rec::required);
    f("y", &StandPoint::y, rec::required);
    f("z", &StandPoint::z, rec::required);
    f("yaw", &StandPoint::yaw, rec::required);
    f("pitch", &StandPoint::pitch, rec::required);
    f("flying", &StandPoint::flying, rec::required);
  }
  friend bool operator==(const StandPoint&, const StandPoint&) = default;
};
template <>
inline constexpr bool rec::kCompiledOnce<StandPoint> = true;

inline constexpr size_t kStandPointSlots = 9;
using StandPoints = std::array<std::optional<StandPoint>, kStandPointSlots>;

}  // namespace quarrend::core
