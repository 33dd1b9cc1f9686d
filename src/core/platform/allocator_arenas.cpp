/*
 * Limits the allocator's address-space use and makes it return freed blocks sooner. cap_for is the
 * pure calculation; fit_to_address_limit feeds it the process limit and applies the answer.
 */
#include "core/platform/allocator_arenas.hpp"

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <thread>

namespace quarrend::core::arenas {

std::optional<int> cap_for(std::optional<uint64_t> limit, unsigned cores) {
  if (!limit) return std::nullopt;
  // The core count may be reported as 0 when unknown, so it counts as at least 1.
  const uint64_t library_cap = uint64_t{8} * std::max(cores, 1u);
  // A 4 GiB limit gives 512 MiB / 64 MiB = 8 arenas: a cap on 4 cores, where the library allows
  // 32, but none on 1 core.
  const uint64_t fitting = std::max<uint64_t>(*limit / 8 / kArenaReserve, 2);
  if (fitting >= library_cap) return std::nullopt;
  return static_cast<int>(fitting);
}

std::optional<int> fit_to_address_limit() {
  rlimit lim{};
  std::optional<uint64_t> limit;
  if (getrlimit(RLIMIT_AS, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY) limit = static_cast<uint64_t>(lim.rlim_cur);
  const std::optional<int> cap = cap_for(limit, std::thread::hardware_concurrency());
  if (cap && mallopt(M_ARENA_MAX, *cap) == 1) return cap;
  return std::nullopt;
}

void return_freed_memory_promptly() {
#if defined(__GLIBC__)
  // Setting either threshold also turns off glibc's automatic adjustment of both.
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kOwnMappingBytes));
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * kOwnMappingBytes));
#endif
}

}  // namespace quarrend::core::arenas
