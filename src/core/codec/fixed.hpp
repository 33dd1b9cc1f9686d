// The fixed-width little-endian record form: writers (`Writer` appends, `Sizer` only counts, so
// encoders can size their output exactly in a first pass over the same fields) and one `Reader`
// with two modes, the slice reader and the bounded (byte-budget) reader, whose error texts differ.
//
// Layout rules: integers and floats little-endian at full width; bool one byte 0/1; text = u64 byte
// count + UTF-8 bytes; list = u64 count + elements; optional = tag byte 0/1 (+ value);
// enumeration = u32 variant index + the variant's fields. No names, padding or alignment.
//
// The codec keeps no state between calls: any number of threads may encode and decode at once.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "core/bytes.hpp"
#include "core/result.hpp"

namespace quarrend::core::fixed {

// The method set every sink of the fixed-width form shares (Writer, Sizer, and the hashing sinks
// of record_fixed.hpp and hash_writer.hpp): each typed write is one little-endian value handed to
// the sink's `put(U)`, a text its u64 length then its bytes through `raw`. A sink supplies `put`
// and `raw` only, so the layout is written down once.
template <class Derived>
class SinkMethods {
 public:
  void u8(uint8_t v) { self().put(v); }
  void i8(int8_t v) { self().put(static_cast<uint8_t>(v)); }
  void u16(uint16_t v) { self().put(v); }
  void i16(int16_t v) { self().put(static_cast<uint16_t>(v)); }
  void u32(uint32_t v) { self().put(v); }
  void i32(int32_t v) { self().put(static_cast<uint32_t>(v)); }
  void u64(uint64_t v) { self().put(v); }
  void i64(int64_t v) { self().put(static_cast<uint64_t>(v)); }
  void f32(float v) { self().put(std::bit_cast<uint32_t>(v)); }
  void f64(double v) { self().put(std::bit_cast<uint64_t>(v)); }
  void boolean(bool v) { self().put(static_cast<uint8_t>(v ? 1 : 0)); }
  void string(std::string_view s) {
    u64(s.size());
    self().raw(as_bytes(s));
  }
  void count(uint64_t n) { u64(n); }
  void option_tag(bool present) { boolean(present); }
  void variant_index(uint32_t i) { u32(i); }

 private:
  Derived& self() { return static_cast<Derived&>(*this); }
};

// The little-endian bytes of an integer.
template <class U>
std::array<uint8_t, sizeof(U)> le_bytes(U v) {
  std::array<uint8_t, sizeof(U)> b;
  for (size_t i = 0; i < sizeof(U); ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
  return b;
}

// Appends encoded values to a byte buffer.
class Writer : public SinkMethods<Writer> {
 public:
  explicit Writer(Bytes& out) : out_(out) {}

  template <class U>
  void put(U v) {
    const auto b = le_bytes(v);
    out_.insert(out_.end(), b.begin(), b.end());
  }
  void raw(ByteSpan bytes) { out_.insert(out_.end(), bytes.begin(), bytes.end()); }

  size_t size() const { return out_.size(); }

 private:
  Bytes& out_;
};

// Counts the bytes the same calls on a Writer would append.
class Sizer : public SinkMethods<Sizer> {
 public:
  template <class U>
  void put(U) {
    n_ += sizeof(U);
  }
  void raw(ByteSpan bytes) { n_ += bytes.size(); }

  uint64_t size() const { return n_; }

 private:
  uint64_t n_ = 0;
};

// Encodes a value into a fresh buffer allocated once at its exact size. `encode` is called twice,
// first with a Sizer, then with a Writer: `encode(sink)` must take either (a generic lambda).
template <class Encode>
Bytes encode_exact(Encode&& encode) {
  Sizer sizer;
  encode(sizer);
  Bytes out;
  out.reserve(sizer.size());
  Writer writer(out);
  encode(writer);
  assert(out.size() == sizer.size() && "size pass and write pass disagree");
  return out;
}

// Reads encoded values from a byte slice.
//
// Slice mode knows how many bytes remain: a fixed-size field that runs past the end fails with
// "unexpected end of file", a text that claims more bytes than remain fails with an empty message.
// Bounded mode also carries a byte budget charged before every read: exceeding it fails with
// "the size limit has been reached", running out of input with "failed to fill whole buffer".
class Reader {
 public:
  // Largest number of list elements' worth of memory reserved ahead of reading them.
  static constexpr size_t kMaxReserveBytes = 1 << 20;

  static Reader slice(ByteSpan data) { return Reader(data, 0, std::nullopt); }
  // A bounded reader over `data` starting at `position`, with `budget` bytes to spend.
  static Reader bounded(ByteSpan data, size_t position, uint64_t budget) {
    return Reader(data, position, budget);
  }

  size_t position() const { return pos_; }
  size_t remaining() const { return data_.size() - pos_; }
  bool is_bounded() const { return budget_.has_value(); }

  [[nodiscard]] Result<uint8_t> u8();
  [[nodiscard]] Result<int8_t> i8();
  [[nodiscard]] Result<uint16_t> u16();
  [[nodiscard]] Result<int16_t> i16();
  [[nodiscard]] Result<uint32_t> u32();
  [[nodiscard]] Result<int32_t> i32();
  [[nodiscard]] Result<uint64_t> u64();
  [[nodiscard]] Result<int64_t> i64();
  [[nodiscard]] Result<float> f32();
  [[nodiscard]] Result<double> f64();
  // One byte 0 or 1; any other byte is an error.
  [[nodiscard]] Result<bool> boolean();
  // u64 byte count then UTF-8 bytes; the count is checked before anything is allocated.
  [[nodiscard]] Result<std::string> string();
  // Exactly n raw bytes.
  [[nodiscard]] Result<Bytes> raw(size_t n);
  // The u64 element count of a list (not checked here: see reserve_hint).
  [[nodiscard]] Result<uint64_t> count() { return u64(); }
  // An optional's tag byte: false for 0, true for 1, an error otherwise.
  [[nodiscard]] Result<bool> option_tag();
  // A u32 variant index that must be below `variants`.
  [[nodiscard]] Result<uint32_t> variant_index(uint32_t variants);

  // How many elements of `element_size` bytes a list of `count` may reserve ahead: the count
  // itself when small, never more than 1 MiB worth of elements.
  static size_t reserve_hint(uint64_t count, size_t element_size) {
    const uint64_t cap = kMaxReserveBytes / std::max<size_t>(element_size, 1);
    return static_cast<size_t>(std::min<uint64_t>(count, cap));
  }

  // Bytes of input that can be read from here: checked for the budget (bounded) and the input.
  // Fails with this mode's message when fewer than n bytes are available.
  [[nodiscard]] Status require(uint64_t n);

 private:
  Reader(ByteSpan data, size_t position, std::optional<uint64_t> budget)
      : data_(data), pos_(std::min(position, data.size())), budget_(budget) {}

  template <class U>
  Result<U> read_le();

  ByteSpan data_;
  size_t pos_;
  std::optional<uint64_t> budget_;
};

// Error texts shared by the fixed-width decoders.
Error end_of_input_error(const Reader& r);
Error invalid_variant_error(uint32_t found, uint32_t variants);

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF).
bool is_valid_utf8(std::string_view s);

// Reads a list: its u64 count, then `read_one(reader)` per element (returning Result<T>).
// Reserves at most 1 MiB of elements ahead, whatever the count says, and never more elements than
// bytes remain (no element of a stored list is encoded in zero bytes, so more could never be read).
template <class T, class ReadOne>
Result<std::vector<T>> read_list(Reader& r, ReadOne&& read_one) {
  QRN_TRY(uint64_t n, r.count());
  std::vector<T> out;
  out.reserve(std::min<size_t>(Reader::reserve_hint(n, sizeof(T)), r.remaining()));
  for (uint64_t i = 0; i < n; ++i) {
    QRN_TRY(T item, read_one(r));
    out.push_back(std::move(item));
  }
  return out;
}

}  // namespace quarrend::core::fixed
