// Measures the heap memory a piece of code holds at its peak, by replacing the global operator
// new and delete of the binary that includes this header. Include it in exactly ONE source file
// of a test or benchmark binary; every allocation of that binary then carries a 16-byte header
// with its size.
//
//   peak_alloc::Scope scope;          // starts counting at zero
//   run_something();
//   uint64_t bytes = scope.peak();    // the most bytes held at once since the scope began
//
// A second file of the same binary may read the counters without replacing the operators again:
// define PEAK_ALLOC_SCOPE_ONLY before including this header there.
//
// Counts only operator new (our vectors and maps), not malloc calls of libraries. One scope at a
// time; the counters are atomics, so allocations from worker threads count too.
//
// A scope may also cap what the code holds: `peak_alloc::Scope scope(256 << 20);` makes every
// allocation that would hold more than that beyond the scope's start fail (std::bad_alloc), so a
// test of a bound fails quickly against code that would take gigabytes, instead of taking them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

// The replaced operator delete frees what the replaced operator new took from malloc; GCC cannot
// see that the two belong together.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace peak_alloc {

inline std::atomic<int64_t> g_current{0};
inline std::atomic<int64_t> g_peak{0};
inline std::atomic<int64_t> g_limit{INT64_MAX};  // the most bytes that may be held at once

class Scope {
 public:
  Scope() : base_(g_current.load()) { g_peak.store(base_); }
  explicit Scope(uint64_t cap) : Scope() { g_limit.store(base_ + static_cast<int64_t>(cap)); }
  ~Scope() { g_limit.store(INT64_MAX); }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
  // The peak of the bytes held beyond those held when the scope began.
  uint64_t peak() const { return static_cast<uint64_t>(g_peak.load() - base_); }

 private:
  int64_t base_;
};

constexpr size_t kHeader = 16;

inline void* allocate(size_t size) {
  if (size > static_cast<size_t>(INT64_MAX / 2) ||
      g_current.load() + static_cast<int64_t>(size) > g_limit.load()) {
    return nullptr;
  }
  void* raw = std::malloc(size + kHeader);
  if (!raw) return nullptr;
  *static_cast<size_t*>(raw) = size;
  const int64_t now = g_current.fetch_add(static_cast<int64_t>(size)) + static_cast<int64_t>(size);
  int64_t seen = g_peak.load();
  while (now > seen && !g_peak.compare_exchange_weak(seen, now)) {
  }
  return static_cast<char*>(raw) + kHeader;
}

inline void release(void* p) {
  if (!p) return;
  void* raw = static_cast<char*>(p) - kHeader;
  g_current.fetch_sub(static_cast<int64_t>(*static_cast<size_t*>(raw)));
  std::free(raw);
}

}  // namespace peak_alloc

#ifndef PEAK_ALLOC_SCOPE_ONLY
// The leak checker records where each block was allocated by following the chain of frame
// pointers. Without a frame of its own here, the frame of whoever called operator new drops out
// of the record, so a report names the wrong function and a suppression written for the caller
// (a library's own allocation) does not match.
#if defined(__GNUC__) && !defined(__clang__)
#define PEAK_ALLOC_KEEPS_FRAME __attribute__((optimize("no-omit-frame-pointer")))
#else
#define PEAK_ALLOC_KEEPS_FRAME
#endif
PEAK_ALLOC_KEEPS_FRAME void* operator new(size_t size) {
  if (void* p = peak_alloc::allocate(size)) return p;
  throw std::bad_alloc();
}
PEAK_ALLOC_KEEPS_FRAME void* operator new[](size_t size) {
  if (void* p = peak_alloc::allocate(size)) return p;
  throw std::bad_alloc();
}
PEAK_ALLOC_KEEPS_FRAME void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return peak_alloc::allocate(size);
}
PEAK_ALLOC_KEEPS_FRAME void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return peak_alloc::allocate(size);
}
void operator delete(void* p) noexcept { peak_alloc::release(p); }
void operator delete[](void* p) noexcept { peak_alloc::release(p); }
void operator delete(void* p, size_t) noexcept { peak_alloc::release(p); }
void operator delete[](void* p, size_t) noexcept { peak_alloc::release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { peak_alloc::release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { peak_alloc::release(p); }
#endif

#pragma GCC diagnostic pop
