// Paged stores give memory back when the machine or the process's control group runs short.
//
// A store's budget is fixed when it is made, from the memory free then. Another program that
// grows later (a browser, a game, a second map) takes the room that budget counted on, and when
// nothing is left the kernel kills the largest process: the editor, with its unsaved work. So
// every store with a budget is enrolled here, and a watch thread looks at the room left twice a
// second: below a low mark it caps the stores' budgets under what they hold and evicts at once
// (changed tiles are written to their scratch files, nothing is lost), above a high mark it lifts
// the caps again step by step, never past a store's own budget.
//
// Concurrency: enrol / leave / apply may be called from any thread; a store leaves before it is
// destroyed, and `apply` holds the roll while it evicts, so a store never goes away under it.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace quarrend::core::memory_watch {

// Room below which the stores shrink, and above which their caps are lifted again.
inline constexpr uint64_t kLowRoom = uint64_t{384} << 20;
inline constexpr uint64_t kHighRoom = uint64_t{768} << 20;
// A cap never goes below this many bytes of tiles, so the views and brushes keep a working set.
inline constexpr uint64_t kFloorBytes = uint64_t{40} << 20;

// What one store holds and may hold.
struct StoreLoad {
  uint64_t budget = 0;    // given at creation
  uint64_t cap = 0;       // the present cap (the largest u64 when none)
  uint64_t resident = 0;  // bytes of resident tiles
};

// The caps after one look at `room`. Short of the low mark, the stores together give up what
// brings the room back to it, each in proportion to what it holds, none below the floor; past the
// high mark, each cap rises by half the room over the mark, and a cap that reaches its budget is
// lifted (the largest u64). Between the marks the caps stay.
std::vector<uint64_t> next_caps(std::span<const StoreLoad> stores, uint64_t room);

// A store as the watch sees it: what it holds, and how to cap it (evicting at once down to the
// cap when it holds more).
struct Member {
  const void* id = nullptr;
  std::function<StoreLoad()> load;
  std::function<void(uint64_t cap)> cap;
};

// Enrols a store; the watch thread starts with the first one. Unless QUARREND_MEMORY_WATCH is
// "0", which leaves the budgets as they were made.
void enrol(Member member);
void leave(const void* id);

// One look with a given room: caps every enrolled store by `next_caps` and evicts those over their
// cap now. The watch thread calls it with `planes::pressure_room()`.
void apply(uint64_t room);

}  // namespace quarrend::core::memory_watch
