// What a script run holds: how much this process has grown since the run began, read from the
// process's own figures, never from the machine's free memory (which other programs take and give
// back as they please).
//
//   RunMemory held(ProcessMeter::of_this_process(), limit);   // at the run's start
//   engine.set_max_memory(limit, [&held] { return held.now(); });
//
// The resident bytes (/proc/self/statm) are read at every measure: cheap, and never below what
// the run's live values take once they are written. Past the limit, the allocator's count of the
// bytes it has handed out decides, since memory the run let go of may stay resident with the
// allocator for reuse; that count walks the allocator's lists, so it is read only then.
//
// Concurrency: a RunMemory belongs to the run's thread; the meter's functions may be called from
// any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace quarrend::scripting {

struct ProcessMeter {
  // The process's resident bytes; none where the system does not say.
  std::function<std::optional<uint64_t>()> resident;
  // The bytes the allocator has handed out and not had back; none where it does not say (a
  // replaced allocator, as a sanitizer's).
  std::function<std::optional<uint64_t>()> allocated;

  static ProcessMeter of_this_process();
};

// The resident bytes of the statm text of a process ("size resident shared ..." in pages).
std::optional<uint64_t> resident_from_statm(std::string_view statm, uint64_t page_bytes);

class RunMemory {
 public:
  // Takes the process's figures at the run's start.
  RunMemory(ProcessMeter meter, uint64_t limit);
  // The bytes the process has grown by since the start: the resident growth, or the allocated
  // growth when that is smaller and the resident growth has passed the limit. Zero when neither
  // figure can be read.
  uint64_t now() const;

 private:
  ProcessMeter meter_;
  uint64_t limit_;
  std::optional<uint64_t> resident_at_start_;
  std::optional<uint64_t> allocated_at_start_;
};

}  // namespace quarrend::scripting
