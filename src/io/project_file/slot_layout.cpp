#include "io/project_file/slot_layout.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace quarrend::io {
namespace {

uint64_t saturating_add(uint64_t a, uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

}  // namespace

bool slot_layout_sound(const FileIndex& index, SlotEntry preview, uint64_t index_offset, uint64_t index_len,
                       uint64_t file_size) {
  struct Span {
    uint64_t begin;
    uint64_t end;
  };
  std::vector<Span> spans;
  spans.reserve(index.regions.size() + index.objects.size() + 3);
  spans.push_back({0, kHeaderSize});
  spans.push_back({index_offset, saturating_add(index_offset, index_len)});
  bool fits = true;
  auto add = [&](const SlotEntry& e) {
    if (e.len > e.capacity) fits = false;
    if (e.capacity == 0) return;
    const uint64_t end = saturating_add(e.offset, e.capacity);
    if (end > file_size) fits = false;
    spans.push_back({e.offset, end});
  };
  add(index.meta);
  for (const SlotEntry& e : index.regions) add(e);
  for (const SlotEntry& e : index.objects) add(e);
  add(preview);
  if (!fits) return false;
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.begin < b.begin; });
  for (size_t i = 1; i < spans.size(); ++i) {
    if (spans[i].begin < spans[i - 1].end) return false;
  }
  return true;
}

}  // namespace quarrend::io
