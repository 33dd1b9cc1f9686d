// The JSON value tree: what JSON text is parsed into and what records are read from.
//
// Its objects keep their keys sorted in ascending byte order and unique, integers and floats stay
// distinct (a number written with a fraction or an exponent is a float), and every value parsed
// from text remembers where it ended in that text, so a reader can point at it in an error
// (" at line L column C"). Values built in code carry no position.
//
// A Value is a plain value: copying copies the whole tree. Not thread-safe to mutate concurrently.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quarrend::core::json {

// A place in JSON text: 1-based line, and the 1-based column (in bytes) of a character on it;
// column 0 stands for the start of an empty line (an error at the very start of the text).
struct Pos {
  uint32_t line = 0;  // 0: no position (a value built in code)
  uint32_t column = 0;
  bool known() const { return line != 0; }
  friend bool operator==(const Pos&, const Pos&) = default;
};

enum class Type : uint8_t { Null, Bool, Integer, Float, String, Array, Object };

class Value;
struct Member;

// f64 -> f32 to the nearest value, infinities beyond the range (no undefined conversion).
float nearest_f32(double d);

// A number written with a fraction or an exponent: its double, and the 32-bit float that its text
// reads as. The second is not always the double narrowed, which would round twice.
struct FloatNumber {
  double value = 0.0;
  float f32 = 0.0f;
  friend bool operator==(const FloatNumber& a, const FloatNumber& b) { return a.value == b.value; }
};

using Array = std::vector<Value>;

// An object: members sorted by key (byte order), each key once.
class Object {
 public:
  Object() = default;
  // An object of these members: sorted by key (stable), and of several members with one key only
  // the last one kept; the first such key (in key order) is remembered as `repeated_key`.
  static Object from_members(std::vector<Member> members);

  // A key that the members this object was made from held more than once, the first in key
  // order: documents whose records refuse repeated keys while their maps keep the later value
  // decide per object. Not part of the object's value (equality ignores it).
  const std::optional<std::string>& repeated_key() const { return repeated_key_; }

  size_t size() const;
  bool empty() const;
  // Members in ascending key order.
  std::vector<Member>& members() { return members_; }
  const std::vector<Member>& members() const { return members_; }

  // The value under `key`, or null when there is none.
  Value* find(std::string_view key);
  const Value* find(std::string_view key) const;
  // Sets `key` to `value`, replacing an earlier value under the same key. Returns true when the
  // key was new.
  bool insert(std::string key, Value value);
  // Removes `key`; returns whether it was there.
  bool erase(std::string_view key);

  friend bool operator==(const Object&, const Object&);

 private:
  size_t lower_bound(std::string_view key) const;
  std::vector<Member> members_;
  std::optional<std::string> repeated_key_;
};

class Value {
 public:
  // (Defined below Member: some compilers need Member complete wherever the variant is built.)
  Value();  // null
  Value(std::nullptr_t);
  Value(bool b);
  Value(int v);
  Value(int64_t v);
  Value(uint64_t v);
  Value(unsigned v);
  Value(double v);
  // A float parsed from text, with the f32 read from the same text.
  static Value parsed_float(double v, float f32);
  Value(std::string s);
  Value(std::string_view s);
  Value(const char* s);
  Value(Array a);
  Value(Object o);

  Type type() const;
  bool is_null() const { return type() == Type::Null; }
  bool is_bool() const { return type() == Type::Bool; }
  bool is_integer() const { return type() == Type::Integer; }
  bool is_float() const { return type() == Type::Float; }
  bool is_number() const { return is_integer() || is_float(); }
  bool is_string() const { return type() == Type::String; }
  bool is_array() const { return type() == Type::Array; }
  bool is_object() const { return type() == Type::Object; }

  // Accessors of the held alternative; calling the wrong one is a bug (asserted).
  bool as_bool() const;
  // Integers: the value when it fits the asked type, nothing otherwise (also for non-integers).
  std::optional<int64_t> as_i64() const;
  std::optional<uint64_t> as_u64() const;
  bool is_negative_integer() const;
  // Any number as a double (integers converted to the nearest double).
  double as_double() const;
  double as_float() const;  // the held float (asserted)
  // Any number as the nearest 32-bit float: a parsed float as its text reads, an integer rounded
  // once, a float built in code narrowed (beyond the range: an infinity).
  float as_f32() const;
  const std::string& as_string() const;
  std::string& as_string();
  const Array& as_array() const;
  Array& as_array();
  const Object& as_object() const;
  Object& as_object();

  // Where the value ended in the text it was parsed from (its last character).
  Pos pos() const { return pos_; }
  void set_pos(Pos p) { pos_ = p; }

  // Structural equality (positions ignored; integers compare by value, 1 != 1.0).
  friend bool operator==(const Value& a, const Value& b);

 private:
  // Integers: int64_t for every value in its range, uint64_t only above INT64_MAX.
  std::variant<std::monostate, bool, int64_t, uint64_t, FloatNumber, std::string, Array, Object> v_;
  Pos pos_;
};

struct Member {
  std::string key;
  Value value;
  friend bool operator==(const Member&, const Member&) = default;
};

// Defined here, where Member is complete (some compilers instantiate vector<Member> eagerly).
inline size_t Object::size() const { return members_.size(); }
inline bool Object::empty() const { return members_.empty(); }
inline Value::Value() = default;
inline Value::Value(std::nullptr_t) {}
inline Value::Value(bool b) : v_(b) {}
inline Value::Value(int v) : v_(int64_t{v}) {}
inline Value::Value(int64_t v) : v_(v) {}
inline Value::Value(unsigned v) : Value(uint64_t{v}) {}
inline Value::Value(double v) : v_(FloatNumber{v, nearest_f32(v)}) {}
inline Value Value::parsed_float(double v, float f32) {
  Value out;
  out.v_ = FloatNumber{v, f32};
  return out;
}
inline Value::Value(std::string s) : v_(std::move(s)) {}
inline Value::Value(std::string_view s) : v_(std::string(s)) {}
inline Value::Value(const char* s) : v_(std::string(s)) {}
inline Value::Value(Array a) : v_(std::move(a)) {}
inline Value::Value(Object o) : v_(std::move(o)) {}

}  // namespace quarrend::core::json
