// NBT, the tag format of Minecraft's data files: each tag is an id byte, a big-endian
// length-prefixed name and a big-endian payload. This file holds the value tree (`NbtValue`, for
// level.dat, world-generation settings and for reading files back) and the low-level writer
// (`NbtWriter`) that the chunk and entity encoders use to write NBT bytes without a tree.
//
// Strings are written in Java's modified UTF-8, which is what the game's reader expects: a NUL
// becomes C0 80 and a character beyond U+FFFF becomes its two surrogates of three bytes each.
// Every other byte is written as stored. An NBT string holds at most 65,535 encoded bytes; a
// longer one is a write error, never a silently cut text.
//
// Nothing here keeps state between calls; any number of threads may write at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/bytes.hpp"
#include "core/result.hpp"

namespace quarrend::io::anvil {

// The NBT tag id of a value, and of a list's elements.
enum class TagType : uint8_t {
  End = 0,
  Byte = 1,
  Short = 2,
  Int = 3,
  Long = 4,
  Float = 5,
  Double = 6,
  ByteArray = 7,
  String = 8,
  List = 9,
  Compound = 10,
  IntArray = 11,
  LongArray = 12,
};

// Deepest nesting of compounds and lists written or read (the game refuses deeper data).
inline constexpr size_t kMaxNbtDepth = 512;
// Most bytes an NBT string can hold once encoded.
inline constexpr size_t kMaxNbtStringBytes = 0xFFFF;

// One tagged value. The variant order follows the tag ids: alternative i is tag i + 1.
struct NbtValue {
  // A list has one element type; an empty list is written with element type End.
  struct List {
    TagType type = TagType::End;
    std::vector<NbtValue> items;
  };
  // Entries keep their insertion order; equal names are not merged.
  struct Compound {
    std::vector<std::pair<std::string, NbtValue>> entries;
  };
  using ByteArray = std::vector<int8_t>;
  using IntArray = std::vector<int32_t>;
  using LongArray = std::vector<int64_t>;

  std::variant<int8_t, int16_t, int32_t, int64_t, float, double, ByteArray, std::string, List, Compound,
               IntArray, LongArray>
      v;

  static NbtValue make_byte(int8_t x) { return {x}; }
  static NbtValue make_short(int16_t x) { return {x}; }
  static NbtValue make_int(int32_t x) { return {x}; }
  static NbtValue make_long(int64_t x) { return {x}; }
  static NbtValue make_float(float x) { return {x}; }
  static NbtValue make_double(double x) { return {x}; }
  static NbtValue make_string(std::string x) { return {std::move(x)}; }
  static NbtValue make_byte_array(ByteArray x) { return {std::move(x)}; }
  static NbtValue make_int_array(IntArray x) { return {std::move(x)}; }
  static NbtValue make_long_array(LongArray x) { return {std::move(x)}; }
  static NbtValue make_compound() { return {Compound{}}; }
  // A list of `type` holding `items`; every item must be of that type (checked when written).
  static NbtValue make_list(TagType type, std::vector<NbtValue> items = {}) {
    return {List{type, std::move(items)}};
  }

  TagType tag() const { return static_cast<TagType>(v.index() + 1); }

  // The alternative of type T, or null: get<int32_t>(), get<NbtValue::Compound>(), ...
  template <class T>
  const T* get() const {
    return std::get_if<T>(&v);
  }
  template <class T>
  T* get() {
    return std::get_if<T>(&v);
  }

  // Appends (name, value) to a compound; on any other kind of value the value is dropped and
  // nothing changes.
  void add(std::string_view name, NbtValue value);
  // Appends an item to a list; on any other kind of value nothing changes.
  void push(NbtValue item);
  // The first entry of a compound with that name; null when absent or not a compound.
  const NbtValue* find(std::string_view name) const;
  // An integer tag (Byte, Short, Int, Long) widened; none for any other tag.
  std::optional<int64_t> as_integer() const;
  // A Byte, Short or Int as a 32-bit integer; none for any other tag (a Long included).
  std::optional<int32_t> as_int() const;

  // Structural equality; floats compare by bit pattern, so a NaN equals itself.
  bool operator==(const NbtValue& other) const;
};

// Appends the payload of `value`. Fails on a string or name past 65,535 encoded bytes, a list
// element whose tag differs from the list's type, a list of End elements that is not empty, a
// count past 2^31 - 1, or nesting deeper than kMaxNbtDepth. The buffer may hold a partial
// payload after a failure.
[[nodiscard]] Status write_tag_content(Bytes& out, const NbtValue& value);

// Appends a whole named tag: its id, its name, its payload (the root of a file: for level.dat the
// name is empty and the value a compound).
[[nodiscard]] Status write_named_tag(Bytes& out, std::string_view name, const NbtValue& value);

// Appends big-endian NBT pieces to a byte buffer. A string that cannot be written records the
// first such error (see status()) and writes an empty string in its place, so that encoders can
// write straight through and check once at the end.
class NbtWriter {
 public:
  explicit NbtWriter(Bytes& out) : out_(out) {}

  void u8(uint8_t v) { out_.push_back(v); }
  void i8(int8_t v) { u8(static_cast<uint8_t>(v)); }
  void i16(int16_t v) { be(static_cast<uint16_t>(v)); }
  void u16(uint16_t v) { be(v); }
  void i32(int32_t v) { be(static_cast<uint32_t>(v)); }
  void i64(int64_t v) { be(static_cast<uint64_t>(v)); }
  void f32(float v);
  void f64(double v);
  void raw(ByteSpan bytes) { out_.insert(out_.end(), bytes.begin(), bytes.end()); }
  // A string payload: u16 byte length, then the modified UTF-8 bytes.
  void string(std::string_view s);
  // A tag's id and name (what precedes a payload inside a compound).
  void tag(TagType type, std::string_view name) {
    u8(static_cast<uint8_t>(type));
    string(name);
  }
  void end() { u8(0); }
  // Appends n 64-bit values big-endian (a long array's elements, without its count).
  void longs(const uint64_t* values, size_t n);

  Bytes& buffer() { return out_; }
  // Success, or the first string that could not be written.
  Status status() const;

 private:
  template <class U>
  void be(U v) {
    uint8_t b[sizeof(U)];
    for (size_t i = 0; i < sizeof(U); ++i) b[i] = static_cast<uint8_t>(v >> (8 * (sizeof(U) - 1 - i)));
    out_.insert(out_.end(), b, b + sizeof(U));
  }

  Bytes& out_;
  std::optional<Error> error_;
};

// Java's modified UTF-8 of a text (see the top of this file), and its length in bytes.
size_t modified_utf8_size(std::string_view s);
void append_modified_utf8(Bytes& out, std::string_view s);
// The text of modified UTF-8 bytes: C0 80 becomes NUL and a surrogate pair becomes its four-byte
// UTF-8 character; every other byte is kept as it is.
std::string from_modified_utf8(ByteSpan bytes);

}  // namespace quarrend::io::anvil
