// The interpreter's values: `Dynamic` (one tagged value of any script type) and the types it
// holds. Small values (unit, bool, integer, float, char, range, timestamp) live inside the
// Dynamic; strings are shared and immutable; arrays, maps and BLOBs are shared until the first
// write through a copy (copy-on-write), so scripts see them as independent values. A shared
// value (what closures capture) is one cell seen by every holder.
//
// Single threaded: a Dynamic and everything reachable from it belongs to one thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarrend::scripting::rhai {

using INT = int64_t;
using FLOAT = double;

// An immutable, shared UTF-8 string: copying it copies a pointer.
class ImmutableString {
 public:
  ImmutableString();
  ImmutableString(std::string s);
  ImmutableString(std::string_view s) : ImmutableString(std::string(s)) {}
  ImmutableString(const char* s) : ImmutableString(std::string(s)) {}

  const std::string& str() const { return *s_; }
  operator std::string_view() const { return *s_; }
  const char* data() const { return s_->data(); }
  size_t size() const { return s_->size(); }
  bool empty() const { return s_->empty(); }
  // True when both name the same storage: a cheap equality test for interned names.
  bool same_storage(const ImmutableString& o) const { return s_ == o.s_; }

  friend bool operator==(const ImmutableString& a, const ImmutableString& b) {
    return a.s_ == b.s_ || *a.s_ == *b.s_;
  }
  friend bool operator<(const ImmutableString& a, const ImmutableString& b) { return *a.s_ < *b.s_; }

 private:
  std::shared_ptr<const std::string> s_;
};

class Dynamic;
struct FnDef;

using Array = std::vector<Dynamic>;
using Map = std::map<std::string, Dynamic, std::less<>>;
using Blob = std::vector<uint8_t>;

struct Unit {};

// `a..b` (exclusive) or `a..=b` (inclusive), over integers.
struct Range {
  INT start = 0;
  INT end = 0;
  bool inclusive = false;
  bool contains(INT v) const { return v >= start && (inclusive ? v <= end : v < end); }
};

// A function named by text, with curried arguments; an anonymous function (a closure) also
// carries its definition, since no name finds it.
struct FnPtr {
  ImmutableString name;
  std::vector<Dynamic> curry;
  std::shared_ptr<const FnDef> fn;
};

struct Timestamp {
  std::chrono::steady_clock::time_point at;
};

// A value of a host type. The host derives from it (see the engine's registration).
class CustomValue {
 public:
  virtual ~CustomValue() = default;
  virtual std::string type_name() const = 0;
  virtual std::shared_ptr<CustomValue> clone() const = 0;
  virtual std::string to_string() const { return type_name(); }
};

struct SharedCell;

enum class Tag : uint8_t {
  Unit, Bool, Int, Float, Char, String, Array, Map, Blob, Range, FnPtr, Timestamp, Shared, Custom
};

class Dynamic {
 public:
  Dynamic() = default;
  Dynamic(Unit) {}
  Dynamic(bool b) : v_(b) {}
  Dynamic(INT i) : v_(i) {}
  Dynamic(int i) : v_(INT{i}) {}
  Dynamic(FLOAT f) : v_(f) {}
  Dynamic(char32_t c) : v_(c) {}
  Dynamic(ImmutableString s) : v_(std::move(s)) {}
  Dynamic(std::string s) : v_(ImmutableString(std::move(s))) {}
  Dynamic(const char* s) : v_(ImmutableString(s)) {}
  Dynamic(Array a) : v_(std::make_shared<Array>(std::move(a))) {}
  Dynamic(Map m) : v_(std::make_shared<Map>(std::move(m))) {}
  Dynamic(Blob b) : v_(std::make_shared<Blob>(std::move(b))) {}
  Dynamic(Range r) : v_(r) {}
  Dynamic(FnPtr f) : v_(std::make_shared<FnPtr>(std::move(f))) {}
  Dynamic(Timestamp t) : v_(t) {}
  Dynamic(std::shared_ptr<CustomValue> c) : v_(std::move(c)) {}
  static Dynamic shared(std::shared_ptr<SharedCell> cell);

  Tag tag() const { return static_cast<Tag>(v_.index()); }
  bool is_unit() const { return tag() == Tag::Unit; }
  bool is_bool() const { return tag() == Tag::Bool; }
  bool is_int() const { return tag() == Tag::Int; }
  bool is_float() const { return tag() == Tag::Float; }
  bool is_char() const { return tag() == Tag::Char; }
  bool is_string() const { return tag() == Tag::String; }
  bool is_array() const { return tag() == Tag::Array; }
  bool is_map() const { return tag() == Tag::Map; }
  bool is_blob() const { return tag() == Tag::Blob; }
  bool is_range() const { return tag() == Tag::Range; }
  bool is_fn_ptr() const { return tag() == Tag::FnPtr; }
  bool is_timestamp() const { return tag() == Tag::Timestamp; }
  bool is_shared() const { return tag() == Tag::Shared; }
  bool is_custom() const { return tag() == Tag::Custom; }

  bool as_bool() const { return std::get<bool>(v_); }
  INT as_int() const { return std::get<INT>(v_); }
  FLOAT as_float() const { return std::get<FLOAT>(v_); }
  char32_t as_char() const { return std::get<char32_t>(v_); }
  const ImmutableString& as_string() const { return std::get<ImmutableString>(v_); }
  const Array& as_array() const { return *std::get<std::shared_ptr<Array>>(v_); }
  const Map& as_map() const { return *std::get<std::shared_ptr<Map>>(v_); }
  const Blob& as_blob() const { return *std::get<std::shared_ptr<Blob>>(v_); }
  const Range& as_range() const { return std::get<Range>(v_); }
  const FnPtr& as_fn_ptr() const { return *std::get<std::shared_ptr<FnPtr>>(v_); }
  const Timestamp& as_timestamp() const { return std::get<Timestamp>(v_); }
  const std::shared_ptr<SharedCell>& as_shared() const { return std::get<std::shared_ptr<SharedCell>>(v_); }
  const std::shared_ptr<CustomValue>& as_custom() const { return std::get<std::shared_ptr<CustomValue>>(v_); }
  // Writable access; the storage is copied first when another value shares it.
  Array& array_mut();
  Map& map_mut();
  Blob& blob_mut();
  CustomValue& custom_mut();

  // The value itself, or a copy of what a shared cell holds.
  Dynamic flatten() const;
  // The book's type name: "i64", "f64", "string", "array", "map", "()", "Fn", ...
  std::string type_name() const;
  // The text `print` and string concatenation show.
  std::string to_display() const;
  // The text `debug` shows: strings and chars quoted.
  std::string to_debug() const;

 private:
  std::variant<Unit, bool, INT, FLOAT, char32_t, ImmutableString, std::shared_ptr<Array>,
               std::shared_ptr<Map>, std::shared_ptr<Blob>, Range, std::shared_ptr<FnPtr>, Timestamp,
               std::shared_ptr<SharedCell>, std::shared_ptr<CustomValue>>
      v_;
};

struct SharedCell {
  Dynamic value;
};

// `==` as scripts see it: values of unlike types are unequal, except integers and floats,
// which compare as numbers.
bool values_equal(const Dynamic& a, const Dynamic& b);

// UTF-8 helpers shared by the lexer and the evaluator.
void append_utf8(std::string& out, char32_t c);
// Decodes the code point at `i` and advances `i`; invalid bytes read as U+FFFD.
char32_t next_utf8(std::string_view s, size_t& i);
std::vector<char32_t> utf8_chars(std::string_view s);

std::string float_to_string(FLOAT f);

}  // namespace quarrend::scripting::rhai
