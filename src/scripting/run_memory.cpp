// The growth of this process while a script runs, from its resident and allocated bytes.
#include "scripting/run_memory.hpp"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

namespace quarrend::scripting {
namespace {

std::optional<uint64_t> resident_of_this_process() {
  std::ifstream in("/proc/self/statm");
  if (!in) return std::nullopt;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const long page = sysconf(_SC_PAGESIZE);
  return resident_from_statm(text, page > 0 ? static_cast<uint64_t>(page) : 4096);
}

std::optional<uint64_t> allocated_by_this_process() {
  // The allocator's own count over all its arenas: the small blocks in use and the large ones it
  // mapped on their own. A replaced allocator leaves the system's untouched, whose count is then
  // nothing.
  const struct mallinfo2 info = mallinfo2();
  const uint64_t in_use = info.uordblks + info.hblkhd;
  if (in_use == 0) return std::nullopt;
  return in_use;
}

std::optional<uint64_t> read(const std::function<std::optional<uint64_t>()>& figure) {
  return figure ? figure() : std::nullopt;
}

uint64_t growth(uint64_t start, uint64_t now) { return now > start ? now - start : 0; }

}  // namespace

ProcessMeter ProcessMeter::of_this_process() { return ProcessMeter{resident_of_this_process, allocated_by_this_process}; }

std::optional<uint64_t> resident_from_statm(std::string_view statm, uint64_t page_bytes) {
  // The second field, after the total size.
  const size_t gap = statm.find(' ');
  if (gap == std::string_view::npos) return std::nullopt;
  const std::string_view rest = statm.substr(gap + 1);
  uint64_t pages = 0;
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), pages);
  if (ec != std::errc() || end == rest.data()) return std::nullopt;
  if (pages > UINT64_MAX / page_bytes) return UINT64_MAX;
  return pages * page_bytes;
}

RunMemory::RunMemory(ProcessMeter meter, uint64_t limit)
    : meter_(std::move(meter)), limit_(limit), resident_at_start_(read(meter_.resident)), allocated_at_start_(read(meter_.allocated)) {}

uint64_t RunMemory::now() const {
  auto allocated_growth = [this]() -> std::optional<uint64_t> {
    if (!allocated_at_start_) return std::nullopt;
    const std::optional<uint64_t> allocated = read(meter_.allocated);
    if (!allocated) return std::nullopt;
    return growth(*allocated_at_start_, *allocated);
  };
  if (resident_at_start_) {
    if (const std::optional<uint64_t> resident = read(meter_.resident)) {
      const uint64_t grown = growth(*resident_at_start_, *resident);
      if (grown <= limit_) return grown;
      const std::optional<uint64_t> allocated = allocated_growth();
      return allocated ? std::min(grown, *allocated) : grown;
    }
  }
  return allocated_growth().value_or(0);
}

}  // namespace quarrend::scripting
