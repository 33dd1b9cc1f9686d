// The allocator's arenas under an address-space limit. The C library gives every thread that
// allocates while the others do an arena of its own, up to eight per core, and each arena reserves
// 64 MiB of address space at once, used or not. On a 15-core machine the threads of an export
// reserve nearly 1 GiB that way; under a 1.2 GiB limit (a small virtual machine, a container, a
// `ulimit -v`) that leaves the paging budget and the export's buffers almost nothing, and how
// much it leaves depends on how many threads happened to allocate at once (more on a busy
// machine). With such a limit the arenas are capped so that their reservations take at most an
// eighth of it; without one nothing changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace quarrend::core::arenas {

// The address space one arena reserves (the C library's heap size on 64-bit systems).
inline constexpr uint64_t kArenaReserve = uint64_t{64} << 20;

// The arena cap for an address-space limit of `limit` bytes on `cores` cores: the arenas whose
// reservations fit in an eighth of the limit, at least 2; none without a limit or when the cap
// would not be below the library's own (eight per core).
std::optional<int> cap_for(std::optional<uint64_t> limit, unsigned cores);

// Applies cap_for to this process's address-space limit and core count. Call first thing in
// main, before any thread starts: arenas made before stay. Returns the cap set, if any.
std::optional<int> fit_to_address_limit();

// Freed memory given back to the system as it is freed. glibc raises its mmap threshold to the
// size of each large block freed (up to 32 MiB) and its trim threshold to twice that, and only
// trims the top of a heap beyond the trim threshold; malloc_trim never trims the top of a thread's
// heap. After a 16 MiB tile read back from an offscreen map the blocks of that size came from the
// threads' heaps, and each thread kept up to 32 MiB free at its heap's top, resident for good: the
// editor grew by 480 MB over ten colour-map previews of a 4096² map. Fixed thresholds (blocks of
// kOwnMappingBytes or more mapped on their own, heap tops trimmed beyond twice that, the library's
// own ratio) keep freed memory out of the resident size. Call first thing in main, before large
// blocks are freed; the tile store calls it too, for the programs that do not start in main.
inline constexpr size_t kOwnMappingBytes = size_t{256} << 10;
void return_freed_memory_promptly();

}  // namespace quarrend::core::arenas
