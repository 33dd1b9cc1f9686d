// The six named riverbed profiles the profile editor offers (`ProfilePreset`), in their fixed
// order, and the lookup of the preset a profile equals. `RiverProfile::eval`, the bed shape the
// carver reads, is defined beside them in profile.cpp.
//
// Constant tables and pure functions; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/path/path_set.hpp"

namespace quarrend::core::river {

struct ProfilePreset {
  enum Kind : uint8_t { Gentle = 0, Bowl, V, Beach, Canal, Shelf };
  Kind kind = Gentle;

  static const std::array<ProfilePreset, 6> ALL;
  // The label key of a profile that equals no preset.
  static constexpr std::string_view kCustomLabelKey = "path.custom";

  std::span<const RiverProfile::Point> points() const;
  std::string_view label_key() const;
  RiverProfile profile() const { return RiverProfile::make(points()); }

  // The first preset whose normalised profile equals `p` in count and all 16 slot coordinates.
  static std::optional<ProfilePreset> matching(const RiverProfile& p);

  friend bool operator==(ProfilePreset, ProfilePreset) = default;
};

}  // namespace quarrend::core::river
