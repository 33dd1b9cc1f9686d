// The progress counter pair a save or load thread shares with the status bar: the thread sets
// `total` and only ever raises `done`; the interface reads both at any time and shows done / total.
#pragma once

#include <atomic>
#include <cstdint>

namespace quarrend::io {

struct Progress {
  std::atomic<uint64_t> done{0};
  std::atomic<uint64_t> total{0};

  void start(uint64_t steps) {
    done.store(0);
    total.store(steps);
  }
  void step() { done.fetch_add(1); }
};

}  // namespace quarrend::io
