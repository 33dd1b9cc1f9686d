#include "core/store/memory_watch.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

#include "core/store/dense_planes.hpp"
#include "core/store/memory_figures.hpp"

namespace quarrend::core::memory_watch {
namespace {

constexpr uint64_t kNoCap = std::numeric_limits<uint64_t>::max();
constexpr auto kLookEvery = std::chrono::milliseconds(500);

// The enrolled stores and the thread that looks at the room for them. The roll's mutex is held
// while a look caps and evicts, so a store that leaves waits for the look to finish. The roll is
// never destroyed and its thread never joined: a store destroyed during the program's exit still
// finds the roll to leave, and the thread, asleep or in a look, holds nothing the exit needs.
struct Watch {
  std::mutex mutex;
  std::vector<Member> stores;
  bool started = false;

  void run() {
    for (;;) {
      std::this_thread::sleep_for(kLookEvery);
      {
        std::lock_guard lock(mutex);
        if (stores.empty()) continue;
      }
      if (const std::optional<uint64_t> room = planes::pressure_room()) apply(*room);
    }
  }
};

Watch& watch() {
  static Watch* w = new Watch;
  return *w;
}

bool switched_off() {
  const char* v = std::getenv("QUARREND_MEMORY_WATCH");
  return v != nullptr && std::string_view(v) == "0";
}

}  // namespace

std::vector<uint64_t> next_caps(std::span<const StoreLoad> stores, uint64_t room) {
  std::vector<uint64_t> caps;
  caps.reserve(stores.size());
  if (room < kLowRoom) {
    unsigned __int128 total = 0;
    for (const StoreLoad& s : stores) total += s.resident;
    const uint64_t give = kLowRoom - room;
    for (const StoreLoad& s : stores) {
      const auto share = total == 0 ? uint64_t{0} : static_cast<uint64_t>(give * static_cast<unsigned __int128>(s.resident) / total);
      uint64_t cap = std::max(s.resident - std::min(s.resident, share), kFloorBytes);
      // A cap only falls while memory is short: tiles a caller still held may have kept the store
      // above its last cap, which is no reason to raise it.
      cap = std::min(cap, std::min(s.cap, s.budget));
      caps.push_back(cap >= s.budget ? kNoCap : cap);
    }
    return caps;
  }
  for (const StoreLoad& s : stores) {
    if (room <= kHighRoom || s.cap == kNoCap) {
      caps.push_back(s.cap);
      continue;
    }
    const uint64_t rise = (room - kHighRoom) / 2;
    caps.push_back(s.cap >= s.budget || s.budget - s.cap <= rise ? kNoCap : s.cap + rise);
  }
  return caps;
}

void enrol(Member member) {
  static const bool off = switched_off();
  if (off) return;
  Watch& w = watch();
  std::lock_guard lock(w.mutex);
  w.stores.push_back(std::move(member));
  if (!w.started) {
    w.started = true;
    std::thread([&w] { w.run(); }).detach();
  }
}

void leave(const void* id) {
  Watch& w = watch();
  std::lock_guard lock(w.mutex);
  std::erase_if(w.stores, [id](const Member& m) { return m.id == id; });
}

void apply(uint64_t room) {
  Watch& w = watch();
  std::lock_guard lock(w.mutex);
  std::vector<StoreLoad> loads;
  loads.reserve(w.stores.size());
  for (const Member& m : w.stores) loads.push_back(m.load());
  const std::vector<uint64_t> caps = next_caps(loads, room);
  bool shrank = false;
  for (size_t i = 0; i < caps.size(); ++i) {
    if (caps[i] == loads[i].cap) continue;
    shrank = shrank || caps[i] < loads[i].cap;
    w.stores[i].cap(caps[i]);
  }
  // Evicted planes kept for reuse would still be this process's memory.
  if (shrank) {
    plane_memory::release_retained();
    Tile::release_recycled();
  }
}

}  // namespace quarrend::core::memory_watch
