// The numeric packages: arithmetic helpers on integers and floats, bit fields, the math
// functions and constants, number parsing and conversion, and timestamps.
//
// Float functions take floats only and integer functions integers only: scripts convert with
// `to_float` and `to_int`, as the dispatch is exact.
#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>

#include "scripting/rhai/engine.hpp"
#include "scripting/rhai/stdlib.hpp"
#include "scripting/rhai/stdlib_support.hpp"

namespace quarrend::scripting::rhai {
namespace {

using R = Expected<Dynamic, EvalError>;
using stdlib::error_of;

EvalError arithmetic(std::string message) { return error_of(EvalErrorKind::Arithmetic, std::move(message)); }

// The float as an integer when it has one in range (NaN and values past i64 have none).
Expected<INT, EvalError> float_to_int(FLOAT f) {
  // 2^63 is exactly representable; every float below it in magnitude truncates into range.
  if (!(f >= -9223372036854775808.0 && f < 9223372036854775808.0)) {
    return arithmetic("Integer overflow: to_int(" + float_to_string(f) + ")");
  }
  return static_cast<INT>(f);
}

std::string_view trim_space(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

Expected<INT, EvalError> parse_int_text(const std::string& text, INT radix) {
  if (radix < 2 || radix > 36) return arithmetic("Invalid radix: '" + std::to_string(radix) + "'");
  std::string_view s = trim_space(text);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // Parsed as the magnitude, so that the most negative integer reads too.
  uint64_t magnitude = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude, static_cast<int>(radix));
  uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  if (s.empty() || ec != std::errc() || end != s.data() + s.size() || magnitude > limit) {
    return arithmetic("Error parsing integer number '" + text + "'");
  }
  return negative ? static_cast<INT>(uint64_t{0} - magnitude) : static_cast<INT>(magnitude);
}

Expected<FLOAT, EvalError> parse_float_text(const std::string& text) {
  std::string_view s = trim_space(text);
  std::string_view digits = s;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  FLOAT value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  bool whole = !digits.empty() && end == digits.data() + digits.size();
  // Too large a magnitude reads as an infinity, too small as zero, as float parsing does.
  if (ec == std::errc::result_out_of_range && whole) {
    bool neg = digits.front() == '-';
    bool tiny = digits.find("e-") != std::string_view::npos || digits.find("E-") != std::string_view::npos;
    value = tiny ? (neg ? -0.0 : 0.0) : (neg ? -INFINITY : INFINITY);
    return value;
  }
  if (ec != std::errc() || !whole) return arithmetic("Error parsing floating-point number '" + text + "'");
  return value;
}

// Bit positions count from the lowest bit; negative ones from the highest.
Expected<unsigned, EvalError> bit_index(INT i) {
  INT k = i < 0 ? i + 64 : i;
  if (k < 0 || k >= 64) return error_of(EvalErrorKind::BitFieldBounds, std::to_string(i));
  return static_cast<unsigned>(k);
}

Expected<uint64_t, EvalError> bit_mask(INT start, INT len, unsigned& shift) {
  auto first = bit_index(start);
  if (!first) return std::move(first).error();
  shift = first.value();
  if (len <= 0) return uint64_t{0};
  INT avail = 64 - static_cast<INT>(shift);
  INT n = len < avail ? len : avail;
  return n == 64 ? ~uint64_t{0} : ((uint64_t{1} << n) - 1) << shift;
}

std::string in_radix(INT v, int radix) {
  uint64_t u = static_cast<uint64_t>(v);  // negative numbers show their two's complement bits
  if (u == 0) return "0";
  std::string s;
  while (u != 0) {
    s.insert(s.begin(), "0123456789abcdef"[u % static_cast<uint64_t>(radix)]);
    u /= static_cast<uint64_t>(radix);
  }
  return s;
}

void register_arithmetic(Engine& e) {
  e.register_fn("abs", [](INT x) -> Expected<INT, EvalError> {
    if (x == std::numeric_limits<INT>::min()) return arithmetic("Negation overflow: -" + std::to_string(x));
    return x < 0 ? -x : x;
  });
  e.register_fn("abs", [](FLOAT x) { return std::fabs(x); });
  e.register_fn("sign", [](INT x) { return INT{x > 0 ? 1 : x < 0 ? -1 : 0}; });
  e.register_fn("sign", [](FLOAT x) -> Expected<INT, EvalError> {
    if (std::isnan(x)) return arithmetic("Cannot get sign of NaN");
    return INT{x > 0 ? 1 : x < 0 ? -1 : 0};
  });
  // These read as methods and as properties (`n.is_odd`).
  auto int_zero = [](INT x) { return x == 0; };
  auto float_zero = [](FLOAT x) { return x == 0.0; };
  auto odd = [](INT x) { return (x & 1) != 0; };
  auto even = [](INT x) { return (x & 1) == 0; };
  e.register_fn("is_zero", int_zero);
  e.register_get("is_zero", int_zero);
  e.register_fn("is_zero", float_zero);
  e.register_get("is_zero", float_zero);
  e.register_fn("is_odd", odd);
  e.register_get("is_odd", odd);
  e.register_fn("is_even", even);
  e.register_get("is_even", even);
  e.register_fn("min", [](INT a, INT b) { return a < b ? a : b; });
  e.register_fn("max", [](INT a, INT b) { return a > b ? a : b; });
  // Mixed integer and float comparisons answer a float, as the arithmetic operators do.
  e.register_fn("min", [](FLOAT a, FLOAT b) { return std::fmin(a, b); });
  e.register_fn("max", [](FLOAT a, FLOAT b) { return std::fmax(a, b); });
  e.register_fn("min", [](INT a, FLOAT b) { return std::fmin(static_cast<FLOAT>(a), b); });
  e.register_fn("max", [](INT a, FLOAT b) { return std::fmax(static_cast<FLOAT>(a), b); });
  e.register_fn("min", [](FLOAT a, INT b) { return std::fmin(a, static_cast<FLOAT>(b)); });
  e.register_fn("max", [](FLOAT a, INT b) { return std::fmax(a, static_cast<FLOAT>(b)); });
  e.register_fn("to_float", [](INT x) { return static_cast<FLOAT>(x); });
  e.register_fn("to_float", [](FLOAT x) { return x; });
  e.register_fn("to_int", [](INT x) { return x; });
  e.register_fn("to_int", [](FLOAT x) { return float_to_int(x); });
  e.register_fn("to_binary", [](INT x) { return in_radix(x, 2); });
  e.register_fn("to_octal", [](INT x) { return in_radix(x, 8); });
  e.register_fn("to_hex", [](INT x) { return in_radix(x, 16); });
  e.register_fn("parse_int", [](const std::string& s) { return parse_int_text(s, 10); });
  e.register_fn("parse_int", [](const std::string& s, INT radix) { return parse_int_text(s, radix); });
  e.register_fn("parse_float", [](const std::string& s) { return parse_float_text(s); });
}

void register_bit_fields(Engine& e) {
  e.register_fn("get_bit", [](INT x, INT i) -> Expected<bool, EvalError> {
    auto at = bit_index(i);
    if (!at) return std::move(at).error();
    return ((static_cast<uint64_t>(x) >> at.value()) & 1) != 0;
  });
  e.register_fn("set_bit", {Tag::Int, Tag::Int, Tag::Bool}, [](NativeCallContext&, Dynamic** a, size_t) -> R {
    auto at = bit_index(a[1]->as_int());
    if (!at) return std::move(at).error();
    uint64_t bits = static_cast<uint64_t>(a[0]->as_int());
    uint64_t bit = uint64_t{1} << at.value();
    *a[0] = Dynamic(static_cast<INT>(a[2]->as_bool() ? bits | bit : bits & ~bit));
    return Dynamic();
  });
  e.register_fn("get_bits", [](INT x, INT start, INT len) -> Expected<INT, EvalError> {
    unsigned shift = 0;
    auto mask = bit_mask(start, len, shift);
    if (!mask) return std::move(mask).error();
    return static_cast<INT>((static_cast<uint64_t>(x) & mask.value()) >> shift);
  });
  e.register_fn("set_bits", {Tag::Int, Tag::Int, Tag::Int, Tag::Int}, [](NativeCallContext&, Dynamic** a, size_t) -> R {
    unsigned shift = 0;
    auto mask = bit_mask(a[1]->as_int(), a[2]->as_int(), shift);
    if (!mask) return std::move(mask).error();
    uint64_t bits = static_cast<uint64_t>(a[0]->as_int());
    uint64_t value = (static_cast<uint64_t>(a[3]->as_int()) << shift) & mask.value();
    *a[0] = Dynamic(static_cast<INT>((bits & ~mask.value()) | value));
    return Dynamic();
  });
  // The bits a mask selects from the lowest up, as booleans to iterate over.
  auto bits_of = [](INT x, Expected<uint64_t, EvalError> mask, unsigned shift) -> Expected<Array, EvalError> {
    if (!mask) return std::move(mask).error();
    Array out;
    for (unsigned i = shift; i < 64 && ((mask.value() >> i) & 1) != 0; ++i) out.emplace_back(((static_cast<uint64_t>(x) >> i) & 1) != 0);
    return out;
  };
  auto bits_from = [bits_of](INT x, INT start, INT len) {
    unsigned shift = 0;
    auto mask = bit_mask(start, len, shift);
    return bits_of(x, std::move(mask), shift);
  };
  // `x[a..b]` and `x[a..=b]` read and write the bit field from bit a (negative: from the top)
  // up to b, as an integer shifted down to bit 0; `get_bits`, `set_bits` and `bits` take the
  // same ranges.
  auto field = [](const Range& r, unsigned& shift) -> Expected<uint64_t, EvalError> {
    auto first = bit_index(r.start);
    if (!first) return std::move(first).error();
    INT end = r.end < 0 ? r.end + 64 : r.end;
    if (r.inclusive) ++end;
    return bit_mask(r.start, end - static_cast<INT>(first.value()), shift);
  };
  auto field_get = [field](INT x, const Range& r) -> Expected<INT, EvalError> {
    unsigned shift = 0;
    auto mask = field(r, shift);
    if (!mask) return std::move(mask).error();
    return static_cast<INT>((static_cast<uint64_t>(x) & mask.value()) >> shift);
  };
  auto field_set = [field](NativeCallContext&, Dynamic** a, size_t) -> R {
    unsigned shift = 0;
    auto mask = field(a[1]->as_range(), shift);
    if (!mask) return std::move(mask).error();
    uint64_t bits = static_cast<uint64_t>(a[0]->as_int());
    uint64_t value = (static_cast<uint64_t>(a[2]->as_int()) << shift) & mask.value();
    *a[0] = Dynamic(static_cast<INT>((bits & ~mask.value()) | value));
    return Dynamic();
  };
  e.register_fn("index$get$", field_get);
  e.register_fn("get_bits", field_get);
  e.register_fn("index$set$", {Tag::Int, Tag::Range, Tag::Int}, field_set);
  e.register_fn("set_bits", {Tag::Int, Tag::Range, Tag::Int}, field_set);
  e.register_fn("bits", [bits_from](INT x) { return bits_from(x, 0, 64); });
  e.register_fn("bits", [bits_from](INT x, INT start) { return bits_from(x, start, 64); });
  e.register_fn("bits", [bits_from](INT x, INT start, INT len) { return bits_from(x, start, len); });
  e.register_fn("bits", [field, bits_of](INT x, const Range& r) {
    unsigned shift = 0;
    auto mask = field(r, shift);
    return bits_of(x, std::move(mask), shift);
  });
}

void register_float_math(Engine& e) {
  using Fn1 = FLOAT (*)(FLOAT);
  struct Named {
    const char* name;
    Fn1 fn;
  };
  static constexpr Named kOneArg[] = {
      {"sin", [](FLOAT x) { return std::sin(x); }},     {"cos", [](FLOAT x) { return std::cos(x); }},
      {"tan", [](FLOAT x) { return std::tan(x); }},     {"sinh", [](FLOAT x) { return std::sinh(x); }},
      {"cosh", [](FLOAT x) { return std::cosh(x); }},   {"tanh", [](FLOAT x) { return std::tanh(x); }},
      {"asin", [](FLOAT x) { return std::asin(x); }},   {"acos", [](FLOAT x) { return std::acos(x); }},
      {"atan", [](FLOAT x) { return std::atan(x); }},   {"asinh", [](FLOAT x) { return std::asinh(x); }},
      {"acosh", [](FLOAT x) { return std::acosh(x); }}, {"atanh", [](FLOAT x) { return std::atanh(x); }},
      {"sqrt", [](FLOAT x) { return std::sqrt(x); }},   {"exp", [](FLOAT x) { return std::exp(x); }},
      {"ln", [](FLOAT x) { return std::log(x); }},      {"log", [](FLOAT x) { return std::log10(x); }},
      {"to_degrees", [](FLOAT x) { return x * 180.0 / std::numbers::pi; }},
      {"to_radians", [](FLOAT x) { return x * std::numbers::pi / 180.0; }},
  };
  for (const Named& n : kOneArg) e.register_fn(n.name, n.fn);
  e.register_fn("atan", [](FLOAT y, FLOAT x) { return std::atan2(y, x); });
  e.register_fn("hypot", [](FLOAT x, FLOAT y) { return std::hypot(x, y); });
  e.register_fn("log", [](FLOAT x, FLOAT base) { return std::log(x) / std::log(base); });
  e.register_fn("PI", [] { return std::numbers::pi; });
  e.register_fn("E", [] { return std::numbers::e; });
  // Rounding keeps the float; these read as methods and as properties (`x.floor`).
  static constexpr Named kRounding[] = {
      {"floor", [](FLOAT x) { return std::floor(x); }},
      {"ceiling", [](FLOAT x) { return std::ceil(x); }},
      {"round", [](FLOAT x) { return std::round(x); }},
      {"int", [](FLOAT x) { return std::trunc(x); }},
      {"fraction", [](FLOAT x) { return x - std::trunc(x); }},
  };
  for (const Named& n : kRounding) {
    e.register_fn(n.name, n.fn);
    e.register_get(n.name, n.fn);
  }
  using Test = bool (*)(FLOAT);
  struct NamedTest {
    const char* name;
    Test fn;
  };
  static constexpr NamedTest kTests[] = {
      {"is_nan", [](FLOAT x) { return std::isnan(x); }},
      {"is_finite", [](FLOAT x) { return std::isfinite(x); }},
      {"is_infinite", [](FLOAT x) { return std::isinf(x); }},
  };
  for (const NamedTest& n : kTests) {
    e.register_fn(n.name, n.fn);
    e.register_get(n.name, n.fn);
  }
}

using Clock = std::chrono::steady_clock;

FLOAT seconds_between(Timestamp from, Timestamp to) { return std::chrono::duration<FLOAT>(to.at - from.at).count(); }

Expected<Timestamp, EvalError> shifted(Timestamp t, FLOAT seconds) {
  // Beyond a few centuries the clock's count would overflow.
  if (!(std::fabs(seconds) < 1e10)) return arithmetic("Timestamp overflow: " + float_to_string(seconds) + " seconds");
  return Timestamp{t.at + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<FLOAT>(seconds))};
}

void register_fn_ptrs(Engine& e) {
  auto name = [](const FnPtr& f) { return f.name; };
  e.register_fn("name", name);
  e.register_get("name", name);
  auto anonymous = [](const FnPtr& f) { return f.fn != nullptr; };
  e.register_fn("is_anonymous", anonymous);
  e.register_get("is_anonymous", anonymous);
}

// Every value's tag, as a property (`x.tag`, `x.tag = 7`, `x.tag[3..5] = 2`), a method and a
// function (`tag(x)`, `set_tag(x, 7)`). A tag holds 32 bits; a larger number is refused rather
// than cut.
void register_value_tags(Engine& e) {
  auto read = [](const Dynamic& v) { return INT{v.user_tag()}; };
  auto write = [](Dynamic& v, INT t) -> R {
    if (t < std::numeric_limits<int32_t>::min() || t > std::numeric_limits<int32_t>::max()) {
      return arithmetic("Tag out of range: " + std::to_string(t) + " does not fit in i32");
    }
    v.set_user_tag(static_cast<int32_t>(t));
    return Dynamic();
  };
  e.register_fn("tag", read);
  e.register_get("tag", read);
  e.register_fn("set_tag", write);
  e.register_set("tag", write);
}

void register_time(Engine& e) {
  auto elapsed = [](Timestamp t) { return seconds_between(t, Timestamp{Clock::now()}); };
  e.register_fn("elapsed", elapsed);
  e.register_get("elapsed", elapsed);
  e.register_fn("-", [](Timestamp a, Timestamp b) { return seconds_between(b, a); });
  e.register_fn("+", [](Timestamp t, FLOAT s) { return shifted(t, s); });
  e.register_fn("-", [](Timestamp t, FLOAT s) { return shifted(t, -s); });
  e.register_fn("+", [](Timestamp t, INT s) { return shifted(t, static_cast<FLOAT>(s)); });
  e.register_fn("-", [](Timestamp t, INT s) { return shifted(t, -static_cast<FLOAT>(s)); });
  e.register_fn("<", [](Timestamp a, Timestamp b) { return a.at < b.at; });
  e.register_fn("<=", [](Timestamp a, Timestamp b) { return a.at <= b.at; });
  e.register_fn(">", [](Timestamp a, Timestamp b) { return a.at > b.at; });
  e.register_fn(">=", [](Timestamp a, Timestamp b) { return a.at >= b.at; });
}

}  // namespace

void register_math_package(Engine& engine) {
  register_arithmetic(engine);
  register_bit_fields(engine);
  register_float_math(engine);
  register_time(engine);
  register_fn_ptrs(engine);
  register_value_tags(engine);
}

void register_standard_library(Engine& engine) {
  register_math_package(engine);
  register_string_package(engine);
  register_array_package(engine);
  register_map_package(engine);
  register_blob_bytes(engine);
}

}  // namespace quarrend::scripting::rhai
