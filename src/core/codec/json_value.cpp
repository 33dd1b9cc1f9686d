/*
 * Implements objects as vectors sorted by key and searched by bisection, and values as a variant
 * with typed accessors. from_members and insert establish the sorted, unique order that
 * lower_bound needs, and find, insert and erase locate keys through it. Code that changes keys
 * through the mutable members() has to keep that order itself. Value keeps one representation per
 * integer, which lets equality compare the variants directly.
 */
#include "core/codec/json_value.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

namespace quarrend::core::json {

// ---- Object ---------------------------------------------------------------------------------

Object Object::from_members(std::vector<Member> members) {
  // The sort must be stable: equal keys stay in their given order, so the last one is the latest.
  // Members b:1, a:2, b:3 become a:2, b:1, b:3, then a:2, b:3 with "b" as the repeated key.
  std::stable_sort(members.begin(), members.end(),
                   [](const Member& a, const Member& b) { return a.key < b.key; });
  Object out;
  out.members_.reserve(members.size());
  for (Member& m : members) {
    if (!out.members_.empty() && out.members_.back().key == m.key) {
      if (!out.repeated_key_) out.repeated_key_ = m.key;
      out.members_.back().value = std::move(m.value);  // a later duplicate wins
    } else {
      out.members_.push_back(std::move(m));
    }
  }
  return out;
}

// Index of the first member whose key is not below `key`, or size() when there is none. Callers
// therefore check the bound before comparing the key; insert uses the index as the insertion
// point.
size_t Object::lower_bound(std::string_view key) const {
  size_t lo = 0;
  size_t hi = members_.size();
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (std::string_view(members_[mid].key) < key) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

// The pointer goes into the members vector, so a later insert or erase can invalidate it.
Value* Object::find(std::string_view key) {
  const size_t i = lower_bound(key);
  if (i < members_.size() && members_[i].key == key) return &members_[i].value;
  return nullptr;
}

const Value* Object::find(std::string_view key) const {
  const size_t i = lower_bound(key);
  if (i < members_.size() && members_[i].key == key) return &members_[i].value;
  return nullptr;
}

bool Object::insert(std::string key, Value value) {
  // Appending in order is the common case (parsed objects are often sorted, writers insert in
  // declaration order): check the end first.
  if (members_.empty() || std::string_view(members_.back().key) < std::string_view(key)) {
    members_.push_back({std::move(key), std::move(value)});
    return true;
  }
  const size_t i = lower_bound(key);
  if (i < members_.size() && members_[i].key == key) {
    members_[i].value = std::move(value);
    return false;
  }
  members_.insert(members_.begin() + static_cast<ptrdiff_t>(i), Member{std::move(key), std::move(value)});
  return true;
}

bool Object::erase(std::string_view key) {
  const size_t i = lower_bound(key);
  if (i >= members_.size() || members_[i].key != key) return false;
  members_.erase(members_.begin() + static_cast<ptrdiff_t>(i));
  return true;
}

bool operator==(const Object& a, const Object& b) { return a.members_ == b.members_; }

// ---- Value ----------------------------------------------------------------------------------

Value::Value(uint64_t v) {
  if (v <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    v_ = static_cast<int64_t>(v);
  } else {
    v_ = v;
  }
}

// The case numbers follow the order of the alternatives in v_; reordering the variant means
// changing this switch too.
Type Value::type() const {
  switch (v_.index()) {
    case 0: return Type::Null;
    case 1: return Type::Bool;
    case 2:
    case 3: return Type::Integer;
    case 4: return Type::Float;
    case 5: return Type::String;
    case 6: return Type::Array;
    default: return Type::Object;
  }
}

// With asserts compiled out, std::get still throws std::bad_variant_access on the wrong type; the
// same holds for the other accessors built on it.
bool Value::as_bool() const {
  assert(is_bool() && "as_bool of a non-boolean");
  return std::get<bool>(v_);
}

// A held uint64_t is above INT64_MAX by construction, so it yields nothing without a range test.
std::optional<int64_t> Value::as_i64() const {
  if (const auto* i = std::get_if<int64_t>(&v_)) return *i;
  return std::nullopt;
}

std::optional<uint64_t> Value::as_u64() const {
  if (const auto* u = std::get_if<uint64_t>(&v_)) return *u;
  if (const auto* i = std::get_if<int64_t>(&v_); i && *i >= 0) return static_cast<uint64_t>(*i);
  return std::nullopt;
}

bool Value::is_negative_integer() const {
  const auto* i = std::get_if<int64_t>(&v_);
  return i && *i < 0;
}

double Value::as_double() const {
  if (const auto* d = std::get_if<FloatNumber>(&v_)) return d->value;
  if (const auto* i = std::get_if<int64_t>(&v_)) return static_cast<double>(*i);
  if (const auto* u = std::get_if<uint64_t>(&v_)) return static_cast<double>(*u);
  assert(false && "as_double of a non-number");
  return 0.0;
}

// Handles out-of-range input before the cast, whose result the language leaves undefined there.
// 1e39 becomes infinity, while 3.4028235e38, just above the largest float but below the halfway
// point, becomes that largest float.
float nearest_f32(double d) {
  constexpr double kMax = std::numeric_limits<float>::max();
  // Halfway between the largest float and 2^128 rounds to infinity (ties to even).
  constexpr double kOverflow = 340282356779733661637539395458142568448.0;  // 2^128 - 2^103
  if (std::isnan(d)) return std::numeric_limits<float>::quiet_NaN();
  if (d >= kOverflow) return std::numeric_limits<float>::infinity();
  if (d <= -kOverflow) return -std::numeric_limits<float>::infinity();
  if (d > kMax) return std::numeric_limits<float>::max();
  if (d < -kMax) return -std::numeric_limits<float>::max();
  return static_cast<float>(d);
}

// Integers are cast straight to float; going through as_double could round twice.
float Value::as_f32() const {
  if (const auto* d = std::get_if<FloatNumber>(&v_)) return d->f32;
  if (const auto* i = std::get_if<int64_t>(&v_)) return static_cast<float>(*i);
  if (const auto* u = std::get_if<uint64_t>(&v_)) return static_cast<float>(*u);
  assert(false && "as_f32 of a non-number");
  return 0.0f;
}

// Unlike as_double, this does not convert integers: the value must hold a FloatNumber.
double Value::as_float() const {
  assert(is_float() && "as_float of a non-float");
  return std::get<FloatNumber>(v_).value;
}

const std::string& Value::as_string() const {
  assert(is_string() && "as_string of a non-string");
  return std::get<std::string>(v_);
}
std::string& Value::as_string() {
  assert(is_string() && "as_string of a non-string");
  return std::get<std::string>(v_);
}
const Array& Value::as_array() const {
  assert(is_array() && "as_array of a non-array");
  return std::get<Array>(v_);
}
Array& Value::as_array() {
  assert(is_array() && "as_array of a non-array");
  return std::get<Array>(v_);
}
const Object& Value::as_object() const {
  assert(is_object() && "as_object of a non-object");
  return std::get<Object>(v_);
}
Object& Value::as_object() {
  assert(is_object() && "as_object of a non-object");
  return std::get<Object>(v_);
}

// Floats compare by their double alone, so a tree holding a NaN is unequal even to its own copy.
bool operator==(const Value& a, const Value& b) { return a.v_ == b.v_; }

}  // namespace quarrend::core::json
