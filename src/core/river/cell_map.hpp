// A hash map from a cell index (32-bit) to a 32-bit integer, open addressing with linear probing
// over one flat array: inserting a cell allocates nothing except when the table doubles, so the
// containment pass of the river carver pays per cell only a probe, never a node allocation.
//
// Single-threaded; iteration order is the slot order (callers whose result depends on order do
// not iterate it, or make the result order-independent).
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace quarrend::core::river {

class CellMap {
 public:
  std::optional<int32_t> find(uint32_t key) const {
    if (slots_.empty()) return std::nullopt;
    for (size_t i = home(key);; i = (i + 1) & mask()) {
      if (!slots_[i].used) return std::nullopt;
      if (slots_[i].key == key) return slots_[i].value;
    }
  }
  void set(uint32_t key, int32_t value) { *slot_for(key) = value; }
  // The larger of the stored value (if any) and `value`.
  void raise(uint32_t key, int32_t value) {
    const bool fresh = !find(key);
    int32_t* v = slot_for(key);
    if (fresh || *v < value) *v = value;
  }
  size_t size() const { return size_; }

  template <class F>
  void for_each(F&& f) const {
    for (const Slot& s : slots_) {
      if (s.used) f(s.key, s.value);
    }
  }

 private:
  struct Slot {
    uint32_t key = 0;
    int32_t value = 0;
    bool used = false;
  };

  size_t mask() const { return slots_.size() - 1; }
  // A multiplicative hash: neighbouring cells land far apart.
  size_t home(uint32_t key) const { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask(); }

  int32_t* slot_for(uint32_t key) {
    if ((size_ + 1) * 4 > slots_.size() * 3) grow();
    for (size_t i = home(key);; i = (i + 1) & mask()) {
      Slot& s = slots_[i];
      if (!s.used) {
        s = Slot{key, 0, true};
        ++size_;
        return &s.value;
      }
      if (s.key == key) return &s.value;
    }
  }

  void grow() {
    std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(slots_.empty() ? 64 : slots_.size() * 2));
    size_ = 0;
    for (const Slot& s : old) {
      if (s.used) *slot_for(s.key) = s.value;
    }
  }

  std::vector<Slot> slots_;
  size_t size_ = 0;
};

}  // namespace quarrend::core::river
