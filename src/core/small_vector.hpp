// A vector of trivially copyable values with inline room for N of them: up to N elements need no
// heap allocation. Used for per-cell layer stacks, which are almost always short.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <type_traits>

namespace quarrend {

template <class T, size_t N>
class SmallVector {
  // Elements are moved with memcpy and memmove and dropped without a destructor call, which is
  // valid only for such types.
  static_assert(std::is_trivially_copyable_v<T>, "SmallVector holds trivially copyable values");
  static_assert(N > 0);

 public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;

  SmallVector() = default;
  SmallVector(std::initializer_list<T> init) { assign(init.begin(), init.end()); }
  explicit SmallVector(std::span<const T> items) { assign(items.data(), items.data() + items.size()); }
  SmallVector(const SmallVector& other) { assign(other.begin(), other.end()); }
  SmallVector(SmallVector&& other) noexcept { steal(other); }
  SmallVector& operator=(const SmallVector& other) {
    if (this != &other) {
      // Emptying first keeps the current buffer for reuse and spares reserve from copying old
      // elements if it has to grow.
      clear();
      assign(other.begin(), other.end());
    }
    return *this;
  }
  SmallVector& operator=(SmallVector&& other) noexcept {
    if (this != &other) {
      // The old buffer must go before steal overwrites heap_, or it would leak. The self-check
      // above stops a vector from freeing the buffer it is about to take.
      release();
      steal(other);
    }
    return *this;
  }
  ~SmallVector() { release(); }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  size_t capacity() const { return heap_ ? cap_ : N; }
  // True once the elements live on the heap.
  bool spilled() const { return heap_ != nullptr; }

  T* data() { return heap_ ? heap_ : inline_; }
  const T* data() const { return heap_ ? heap_ : inline_; }
  T* begin() { return data(); }
  T* end() { return data() + size_; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size_; }
  T& operator[](size_t i) { assert(i < size_ && "SmallVector index past the end"); return data()[i]; }
  const T& operator[](size_t i) const { assert(i < size_ && "SmallVector index past the end"); return data()[i]; }
  T& back() { return (*this)[size_ - 1]; }
  const T& back() const { return (*this)[size_ - 1]; }
  std::span<const T> span() const { return {data(), size_}; }
  operator std::span<const T>() const { return span(); }

  // Makes room for n elements without aborting: false when n cannot be allocated.
  [[nodiscard]] bool try_reserve(size_t n) {
    if (n <= capacity()) return true;
    // Without this test the byte count could wrap and a too small block be allocated.
    if (n > std::numeric_limits<size_t>::max() / sizeof(T)) return false;
    T* fresh = static_cast<T*>(::operator new(n * sizeof(T), std::nothrow));
    if (!fresh) return false;
    // The old elements are copied before their buffer is freed, and a failed allocation returns
    // earlier with the vector unchanged.
    if (size_) std::memcpy(fresh, data(), size_ * sizeof(T));
    if (heap_) ::operator delete(heap_);
    heap_ = fresh;
    cap_ = n;
    return true;
  }
  void reserve(size_t n) {
    if (!try_reserve(n)) throw std::bad_alloc();
  }

  void push_back(const T& v) {
    // Capacity doubles: with N = 4 it goes 4, 8, 16, so repeated appends copy each element a
    // bounded number of times on average.
    if (size_ == capacity()) reserve(std::max<size_t>(capacity() * 2, N));
    data()[size_++] = v;
  }
  void pop_back() {
    assert(size_ > 0 && "pop_back of an empty SmallVector");
    --size_;
  }
  // The capacity stays, and a spilled vector remains on the heap.
  void clear() { size_ = 0; }
  void resize(size_t n, const T& fill = T{}) {
    reserve(n);
    // Shrinking skips this loop and only lowers the size.
    for (size_t i = size_; i < n; ++i) data()[i] = fill;
    size_ = n;
  }
  T* insert(const T* pos, const T& v) {
    // The position is kept as an index because push_back may move the elements and leave pos
    // dangling.
    const size_t at = static_cast<size_t>(pos - begin());
    assert(at <= size_ && "insert past the end");
    push_back(v);
    // Inserting v at 1 in a, b, c first gives a, b, c, v; the rotation then yields a, v, b, c.
    std::rotate(begin() + at, end() - 1, end());
    return begin() + at;
  }
  T* erase(const T* pos) {
    const size_t at = static_cast<size_t>(pos - begin());
    assert(at < size_ && "erase past the end");
    // Source and destination overlap, so memcpy would not do.
    std::memmove(begin() + at, begin() + at + 1, (size_ - at - 1) * sizeof(T));
    --size_;
    return begin() + at;
  }

  friend bool operator==(const SmallVector& a, const SmallVector& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  template <class It>
  void assign(It first, It last) {
    const size_t n = static_cast<size_t>(std::distance(first, last));
    reserve(n);
    std::copy(first, last, data());
    size_ = n;
  }
  void release() {
    if (heap_) ::operator delete(heap_);
    heap_ = nullptr;
    cap_ = 0;
    size_ = 0;
  }
  // The receiver must own no heap buffer, as after construction or release. A heap buffer changes
  // hands, while inline elements are copied, so pointers to those still refer to the source. The
  // source ends up empty and usable.
  void steal(SmallVector& other) {
    size_ = other.size_;
    if (other.heap_) {
      heap_ = other.heap_;
      cap_ = other.cap_;
      other.heap_ = nullptr;
      other.cap_ = 0;
    } else if (size_) {
      std::memcpy(inline_, other.inline_, size_ * sizeof(T));
    }
    other.size_ = 0;
  }

  size_t size_ = 0;
  size_t cap_ = 0;
  // Null means the elements are in inline_, and cap_ then plays no part.
  T* heap_ = nullptr;
  T inline_[N]{};
};

}  // namespace quarrend
