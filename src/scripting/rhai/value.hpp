// The interpreter's values: `Dynamic` (one tagged value of any script type) and the types it
// holds. Small values (unit, bool, integer, float, char, range, timestamp) live inside the
// Dynamic; strings are shared and immutable; arrays, maps and BLOBs are shared until the first
// write through a copy (copy-on-write), so scripts see them as independent values. A shared
// value (what closures capture) is one cell seen by every holder.
//
// Single threaded: a Dynamic and everything reachable from it belongs to one thread.
#pragma once

#include <cassert>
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
  // What `same_storage` compares, for a cache to keep.
  const void* storage() const { return s_.get(); }

  friend bool operator==(const ImmutableString& a, const ImmutableString& b) {
    return a.s_ == b.s_ || *a.s_ == *b.s_;
  }
  friend bool operator<(const ImmutableString& a, const ImmutableString& b) { return *a.s_ < *b.s_; }

 private:
  friend class Dynamic;
  explicit ImmutableString(std::shared_ptr<const std::string> s) : s_(std::move(s)) {}
  std::shared_ptr<const std::string> s_;
};

class Dynamic;
struct FnDef;

using Array = std::vector<Dynamic>;
using Map = std::map<std::string, Dynamic, std::less<>>;
using Blob = std::vector<uint8_t>;

struct Unit {};

// `a..b` (exclusive) or `a..=b` (inclusive), over integers; `range(a, b, step)` makes one with
// another step (negative steps count down from `start`).
struct Range {
  INT start = 0;
  INT end = 0;
  bool inclusive = false;
  INT step = 1;
  bool contains(INT v) const {
    if (step == 1) return v >= start && (inclusive ? v <= end : v < end);
    // A stepped range holds only the values it visits.
    if (step > 0 ? (v < start || v > end || (!inclusive && v == end)) : (v > start || v < end || (!inclusive && v == end))) return false;
    uint64_t off = step > 0 ? static_cast<uint64_t>(v) - static_cast<uint64_t>(start) : static_cast<uint64_t>(start) - static_cast<uint64_t>(v);
    uint64_t by = step > 0 ? static_cast<uint64_t>(step) : uint64_t{0} - static_cast<uint64_t>(step);
    return off % by == 0;
  }
  // How many values iterating visits (saturated at INT's maximum).
  INT count() const;
  INT at(INT i) const { return static_cast<INT>(static_cast<uint64_t>(start) + static_cast<uint64_t>(i) * static_cast<uint64_t>(step)); }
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
  // Which host type this is (see `custom_type_key`); null for types without one. Kept in the
  // value rather than answered virtually, since every call on a host value checks it.
  const void* type_key() const { return type_key_; }

 protected:
  explicit CustomValue(const void* type_key = nullptr) : type_key_(type_key) {}
  CustomValue(const CustomValue&) = default;
  CustomValue& operator=(const CustomValue&) = default;

 private:
  const void* type_key_;
};

// One address per C++ type, naming it in registrations and values without RTTI. Constant and
// never written, so engines on different threads may read it.
template <class T>
const void* custom_type_key() {
  static const char key = 0;
  return &key;
}

struct SharedCell;

// Containers of values (arrays, maps, function pointers, shared cells) are freed through this:
// freeing one that holds the last reference to another queues the inner one instead of
// recursing, so that a value nested a million deep is freed without exhausting the stack.
void free_deferred(void* p, void (*free_fn)(void*));
template <class T>
std::shared_ptr<T> make_container(T value) {
  return std::shared_ptr<T>(new T(std::move(value)), [](T* p) { free_deferred(p, [](void* q) { delete static_cast<T*>(q); }); });
}

enum class Tag : uint8_t {
  Unit, Bool, Int, Float, Char, String, Array, Map, Blob, Range, FnPtr, Timestamp, Shared, Custom
};

// A tag, the one-word values inline, and one shared pointer for whatever lives on the heap:
// copying a Dynamic copies two words and, for heap values, bumps a reference count.
class Dynamic {
 public:
  Dynamic() = default;
  Dynamic(Unit) {}
  // Booleans and chars fill the whole word: a copy reads it in one piece right after, and a
  // narrower store before a wider load stalls the processor's store forwarding.
  Dynamic(bool b) : tag_(Tag::Bool) { s_.i = b ? 1 : 0; }
  Dynamic(INT i) : tag_(Tag::Int) { s_.i = i; }
  Dynamic(int i) : tag_(Tag::Int) { s_.i = i; }
  Dynamic(FLOAT f) : tag_(Tag::Float) { s_.f = f; }
  Dynamic(char32_t c) : tag_(Tag::Char) { s_.i = static_cast<INT>(c); }
  Dynamic(ImmutableString s) : tag_(Tag::String), p_(std::const_pointer_cast<std::string>(std::move(s.s_))) {}
  Dynamic(std::string s) : Dynamic(ImmutableString(std::move(s))) {}
  Dynamic(const char* s) : Dynamic(ImmutableString(s)) {}
  Dynamic(Array a) : tag_(Tag::Array), p_(make_container(std::move(a))) {}
  Dynamic(Map m) : tag_(Tag::Map), p_(make_container(std::move(m))) {}
  Dynamic(Blob b) : tag_(Tag::Blob), p_(std::make_shared<Blob>(std::move(b))) {}
  Dynamic(Range r) : tag_(Tag::Range), p_(std::make_shared<Range>(r)) {}
  Dynamic(FnPtr f) : tag_(Tag::FnPtr), p_(make_container(std::move(f))) {}
  Dynamic(Timestamp t) : tag_(Tag::Timestamp) { s_.i = t.at.time_since_epoch().count(); }
  Dynamic(std::shared_ptr<CustomValue> c) : tag_(Tag::Custom), p_(std::move(c)) {}
  static Dynamic shared(std::shared_ptr<SharedCell> cell);

  Dynamic(const Dynamic&) = default;
  Dynamic(Dynamic&& o) noexcept : tag_(o.tag_), user_tag_(o.user_tag_), s_(o.s_), p_(std::move(o.p_)) {
    o.tag_ = Tag::Unit;
  }
  // Small values copy without touching the shared pointer; only heap values leave the inline
  // path (the interpreter assigns small values on every step).
  [[gnu::always_inline]] Dynamic& operator=(const Dynamic& o) {
    tag_ = o.tag_;
    user_tag_ = o.user_tag_;
    s_ = o.s_;
    if (p_ || o.p_) [[unlikely]] copy_pointer(o);
    return *this;
  }
  [[gnu::always_inline]] Dynamic& operator=(Dynamic&& o) noexcept {
    if (&o == this) return *this;
    tag_ = o.tag_;
    user_tag_ = o.user_tag_;
    s_ = o.s_;
    if (p_ || o.p_) [[unlikely]] move_pointer(o);
    o.tag_ = Tag::Unit;
    return *this;
  }

  // Replace the value by a small one in place, without a temporary (the interpreter's integer
  // operators write their results through these).
  [[gnu::always_inline]] void set_int(INT i) {
    if (p_) [[unlikely]] release_pointer();
    tag_ = Tag::Int;
    user_tag_ = 0;
    s_.i = i;
  }
  [[gnu::always_inline]] void set_bool(bool b) {
    if (p_) [[unlikely]] release_pointer();
    tag_ = Tag::Bool;
    user_tag_ = 0;
    s_.i = b ? 1 : 0;
  }
  // Back to unit, releasing what it held.
  [[gnu::always_inline]] void clear() {
    if (p_) [[unlikely]] release_pointer();
    tag_ = Tag::Unit;
    user_tag_ = 0;
  }

  Tag tag() const { return tag_; }
  // A number a script may attach to any value (`x.tag = 7`): copied with the value, zero on
  // every value an operation makes. Not part of the value: equality and type ignore it.
  int32_t user_tag() const { return user_tag_; }
  void set_user_tag(int32_t t) { user_tag_ = t; }
  bool is_unit() const { return tag_ == Tag::Unit; }
  bool is_bool() const { return tag_ == Tag::Bool; }
  bool is_int() const { return tag_ == Tag::Int; }
  bool is_float() const { return tag_ == Tag::Float; }
  bool is_char() const { return tag_ == Tag::Char; }
  bool is_string() const { return tag_ == Tag::String; }
  bool is_array() const { return tag_ == Tag::Array; }
  bool is_map() const { return tag_ == Tag::Map; }
  bool is_blob() const { return tag_ == Tag::Blob; }
  bool is_range() const { return tag_ == Tag::Range; }
  bool is_fn_ptr() const { return tag_ == Tag::FnPtr; }
  bool is_timestamp() const { return tag_ == Tag::Timestamp; }
  bool is_shared() const { return tag_ == Tag::Shared; }
  bool is_custom() const { return tag_ == Tag::Custom; }

  // Accessors of the value's own type; asking for another type is a bug of the caller.
  bool as_bool() const { assert(is_bool() && "not a bool"); return s_.i != 0; }
  INT as_int() const { assert(is_int() && "not an integer"); return s_.i; }
  FLOAT as_float() const { assert(is_float() && "not a float"); return s_.f; }
  char32_t as_char() const { assert(is_char() && "not a char"); return static_cast<char32_t>(s_.i); }
  ImmutableString as_string() const {
    assert(is_string() && "not a string");
    return ImmutableString(std::static_pointer_cast<const std::string>(p_));
  }
  // The text of a string value, valid while this value holds it.
  const std::string& as_str() const { assert(is_string() && "not a string"); return *static_cast<const std::string*>(p_.get()); }
  const Array& as_array() const { assert(is_array() && "not an array"); return *static_cast<const Array*>(p_.get()); }
  const Map& as_map() const { assert(is_map() && "not a map"); return *static_cast<const Map*>(p_.get()); }
  const Blob& as_blob() const { assert(is_blob() && "not a BLOB"); return *static_cast<const Blob*>(p_.get()); }
  const Range& as_range() const { assert(is_range() && "not a range"); return *static_cast<const Range*>(p_.get()); }
  const FnPtr& as_fn_ptr() const { assert(is_fn_ptr() && "not a function pointer"); return *static_cast<const FnPtr*>(p_.get()); }
  Timestamp as_timestamp() const {
    assert(is_timestamp() && "not a timestamp");
    return Timestamp{std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(s_.i))};
  }
  std::shared_ptr<SharedCell> as_shared() const { assert(is_shared() && "not shared"); return std::static_pointer_cast<SharedCell>(p_); }
  SharedCell& shared_cell() const { assert(is_shared() && "not shared"); return *static_cast<SharedCell*>(p_.get()); }
  std::shared_ptr<CustomValue> as_custom() const { assert(is_custom() && "not a custom value"); return std::static_pointer_cast<CustomValue>(p_); }
  // The host value without touching its reference count.
  const CustomValue& custom_ref() const { assert(is_custom() && "not a custom value"); return *static_cast<const CustomValue*>(p_.get()); }
  // Writable access; the storage is copied first when another value shares it.
  // The text of a string nothing else holds, to grow in place; null when the storage is shared
  // (another value, a constant of the program or a name sees it), since strings are immutable.
  std::string* unique_string() {
    return is_string() && p_.use_count() == 1 ? static_cast<std::string*>(p_.get()) : nullptr;
  }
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
  // Whether both hold the same heap storage, or are the same small value.
  bool same_storage(const Dynamic& o) const { return tag_ == o.tag_ && p_ == o.p_ && (p_ || s_.i == o.s_.i); }

 private:
  std::string debug_text(int depth) const;
  [[gnu::noinline]] void copy_pointer(const Dynamic& o) { p_ = o.p_; }
  [[gnu::noinline]] void move_pointer(Dynamic& o) noexcept { p_ = std::move(o.p_); }
  [[gnu::noinline]] void release_pointer() noexcept { p_.reset(); }
  // One word, so that copies move it in one piece.
  union Small {
    INT i;  // integers; booleans and chars too, widened
    FLOAT f;
  };
  Tag tag_ = Tag::Unit;
  int32_t user_tag_ = 0;  // in the word the tag would otherwise pad
  Small s_{};
  std::shared_ptr<void> p_;
};

struct SharedCell {
  Dynamic value;
};

// The type name values of a tag show ("i64", "map", ...); "range" for both kinds of range,
// "custom" for host types, whose names their values give.
std::string tag_type_name(Tag tag);

// `==` as scripts see it: values of unlike types are unequal, except integers and floats,
// which compare as numbers.
bool values_equal(const Dynamic& a, const Dynamic& b);

// UTF-8 reading shared by the lexer and the evaluator (writing is core/text/utf8).
// Decodes the code point at `i` and advances `i`; invalid bytes read as U+FFFD.
char32_t next_utf8(std::string_view s, size_t& i);
std::vector<char32_t> utf8_chars(std::string_view s);

std::string float_to_string(FLOAT f);

}  // namespace quarrend::scripting::rhai
