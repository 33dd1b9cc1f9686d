// Room reserved for a rewritable slot (project-file slots and paging scratch-file slots alike):
// the payload plus half of it plus 256 bytes, so a later rewrite that grew a little stays in place.
#pragma once

#include <cstdint>
#include <optional>

namespace quarrend::core {

// Capacity for a payload of `len` bytes, or nothing when it would not fit in 32 bits.
constexpr std::optional<uint32_t> slot_capacity(uint64_t len) {
  const uint64_t c = len + len / 2 + 256;
  if (c > UINT32_MAX) return std::nullopt;
  return static_cast<uint32_t>(c);
}

static_assert(*slot_capacity(0) == 256);
static_assert(*slot_capacity(1000) == 1756);
static_assert(*slot_capacity(1001) == 1757);
static_assert(!slot_capacity(2863311360ull).has_value());
static_assert(slot_capacity(2863311359ull).has_value());

}  // namespace quarrend::core
