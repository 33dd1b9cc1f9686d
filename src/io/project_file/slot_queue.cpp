// Region slots encoded ahead of one writer, in order.
#include "io/project_file/slot_queue.hpp"

#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "io/project_file/region_slot.hpp"

namespace quarrend::io {
namespace {

// Slot `plane` of region (rx, rz), encoded. Whatever it throws becomes this slot's error, so the
// writer waiting for it hears of it instead of waiting forever. It runs isolated: a thread that
// waits inside it for work of its own must not pick up another worker's queue loop, which would
// hold this slot back until the whole queue ended.
Result<Bytes> encode_slot(const core::TerrainProject& project, size_t plane, uint64_t rx, uint64_t rz) {
  const auto where = [&] {
    return "region (" + std::to_string(rx) + ", " + std::to_string(rz) + ") slot " + std::to_string(plane);
  };
  try {
    return tbb::this_task_arena::isolate([&] { return compress_region_slot(project, plane, rx, rz); });
  } catch (const std::bad_alloc&) {
    return Error(ErrorKind::OutOfMemory, "not enough memory to encode " + where());
  } catch (const std::exception& e) {
    return Error::other("encoding " + where() + ": " + e.what());
  }
}

// Slots encoded ahead of the writer, handed over in file order. A slot of dense planes is gathered
// straight from them, one of a paged store encoded in its tile under the tile's read lock, a stack
// slot walked out of its grid.
class SlotQueue {
 public:
  SlotQueue(const core::TerrainProject& project, const std::function<RegionSlotRef(uint64_t)>& slot_of,
            uint64_t total, uint64_t window)
      : project_(project), slot_of_(slot_of), total_(total), ring_(window) {}

  // A worker: encodes the next slot until none is left or the queue stops, never more than the
  // window ahead of the writer.
  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      while (!stopped_ && next_ < total_ && !room()) {
        ++sleeping_;
        room_.wait(lock);
        --sleeping_;
      }
      if (stopped_ || next_ >= total_) return;
      encode_next(lock);
    }
  }

  // The writer: slot k once it is encoded, encoding others itself while it waits.
  Result<Bytes> take(uint64_t k) {
    std::unique_lock lock(mutex_);
    Entry& entry = ring_[k % ring_.size()];
    while (!entry.ready) {
      if (next_ < total_ && room()) {
        encode_next(lock);
        continue;
      }
      // Only workers move now, and only toward this slot: the writer alone makes room.
      wanted_ = k;
      ready_.wait(lock, [&] { return entry.ready; });
      wanted_ = kNone;
    }
    Result<Bytes> out = std::move(entry.bytes);
    entry = Entry{};
    return out;
  }

  // Slots up to k are written. Waking a thread costs tens of microseconds on a virtual machine,
  // as long as writing a slot, so sleeping workers are woken together once a quarter of the window
  // is free again rather than one for every slot written; the writer encodes itself whenever
  // they are behind.
  void written(uint64_t k) {
    bool wake = false;
    {
      std::lock_guard lock(mutex_);
      written_ = k + 1;
      if (sleeping_ != 0 && written_ - woken_at_ >= ring_.size() / 4) {
        woken_at_ = written_;
        wake = true;
      }
    }
    if (wake) room_.notify_all();
  }

  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    room_.notify_all();
  }

 private:
  struct Entry {
    Result<Bytes> bytes = Bytes();
    bool ready = false;
  };

  bool room() const { return next_ < written_ + ring_.size(); }

  // Takes the next slot number and encodes it with the lock released. Only the writer waits for a
  // slot to be ready, and it is woken only for the one it waits for.
  void encode_next(std::unique_lock<std::mutex>& lock) {
    const uint64_t k = next_++;
    lock.unlock();
    const RegionSlotRef slot = slot_of_(k);
    Result<Bytes> bytes = encode_slot(project_, static_cast<size_t>(slot.plane), slot.rx, slot.rz);
    lock.lock();
    Entry& entry = ring_[k % ring_.size()];
    entry.bytes = std::move(bytes);
    entry.ready = true;
    if (k == wanted_) ready_.notify_one();
  }

  const core::TerrainProject& project_;
  const std::function<RegionSlotRef(uint64_t)>& slot_of_;
  const uint64_t total_;
  std::mutex mutex_;
  std::condition_variable room_;   // workers wait here for the window to move
  std::condition_variable ready_;  // the writer waits here for its next slot
  std::vector<Entry> ring_;
  static constexpr uint64_t kNone = UINT64_MAX;
  uint64_t next_ = 0;
  uint64_t written_ = 0;
  uint64_t woken_at_ = 0;      // written_ when sleeping workers were last woken
  uint64_t wanted_ = kNone;    // the slot the writer sleeps for
  uint32_t sleeping_ = 0;      // workers waiting for room
  bool stopped_ = false;
};

}  // namespace

uint64_t save_window() {
  return 16 * static_cast<uint64_t>(std::max(1, tbb::this_task_arena::max_concurrency()));
}

Status encode_slots_in_order(const core::TerrainProject& project, uint64_t total, uint64_t window,
                             const std::function<RegionSlotRef(uint64_t)>& slot_of,
                             const std::function<Status(uint64_t, Bytes&)>& write) {
  if (total == 0) return ok();
  const auto threads = static_cast<uint64_t>(std::max(1, tbb::this_task_arena::max_concurrency()));
  SlotQueue queue(project, slot_of, total, std::max<uint64_t>(window, 1));
  tbb::task_group workers;
  // Each worker stays in the queue until the save ends, so a quarter of the pool is left out of
  // it: the interface thread's own parallel work (a stroke, a page's uploads, an agent's count of
  // the map) would otherwise run on that one thread for as long as a big map's save takes.
  const uint64_t encoders = threads - threads / 4;
  for (uint64_t t = 1; t < encoders; ++t) workers.run([&queue] { queue.work(); });
  // However the loop below ends, the workers are stopped and gone before the queue is.
  struct Stop {
    SlotQueue& queue;
    tbb::task_group& workers;
    ~Stop() {
      queue.stop();
      workers.wait();
    }
  } stop{queue, workers};
  for (uint64_t k = 0; k < total; ++k) {
    Result<Bytes> slot = queue.take(k);
    if (!slot) return std::move(slot).error();
    QRN_CHECK(write(k, *slot));
    queue.written(k);
  }
  return ok();
}

}  // namespace quarrend::io
