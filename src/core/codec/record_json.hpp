// The JSON forms of described records (record.hpp): text written in declaration order, the value
// tree (keys sorted, f32 widened to f64), and reading from a value tree with the reader messages of
// json_errors.hpp.
//
//   std::string text = rec::to_json_text(material);              // compact, declaration order
//   rec::write_json(writer, options);                             // into a (pretty) json::Writer
//   json::Value tree = rec::to_json_value(layer);                 // for the agent tools
//   Result<Material> m = rec::from_json_value<Material>(std::move(tree));
//   Result<std::vector<Material>> l = rec::from_json_text<std::vector<Material>>(text);
//
// Reading rules (one set for every record):
// - A record is an object or an array of its field values in declaration order; anything else
//   is "invalid type: <found>, expected struct X".
// - Object form: members are taken in ascending key order (the tree keeps them sorted), keys
//   matched exactly; an unknown key is skipped with its value; the first failing member ends the
//   read; then the first required field not seen, in declaration order, gives "missing field
//   `key`"; other unseen fields keep their defaults.
// - Array form: element i is field i. When the array runs out, defaulted fields keep their
//   defaults and the first required one gives "invalid length <its position>, expected struct X
//   with N elements"; more elements than fields give "invalid length <length>, expected fewer
//   elements in array".
// - Enumerations: a name string, or an object with exactly one member (else "invalid value: map,
//   expected map with a single key"); anything else "invalid type: <found>, expected string or
//   map"; an unknown name lists the names. Unit variants also accept a null member value.
// - Floats: any JSON number, rounded once to the field's width (an f32 from the number's text);
//   null reads as NaN (a non-finite float
//   is written as null, and must read back, or one NaN would make a saved file unreadable).
// - Integers: a JSON integer inside the type's range ("invalid value: integer `300`, expected u8");
//   a float is "invalid type: floating point `8.0`, expected u8".
// A failed read returns the first error and no part of the value. Errors carry positions only when
// the context asks for them (json::ReadContext).
//
// Pure functions; safe from any thread.
#pragma once

#include <bitset>
#include <cassert>
#include <cmath>
#include <concepts>
#include <limits>
#include <map>
#include <string>
#include <utility>

#include "core/codec/json_errors.hpp"
#include "core/codec/json_parser.hpp"
#include "core/codec/json_value.hpp"
#include "core/codec/json_writer.hpp"
#include "core/codec/record.hpp"
#include "core/result.hpp"

namespace quarrend::core::rec {

using json::ReadContext;

// The JSON codec of one type: write (text), to_value (tree) and read (from a tree). Specialise
// it for a type with a form of its own.
template <class T>
struct Json;

// ---- public API ---------------------------------------------------------------------------------

template <class T>
void write_json(json::Writer& w, const T& v) {
  Json<T>::write(w, v);
}

template <class T>
std::string to_json_text(const T& v, json::Style style = json::Style::Compact) {
  std::string out;
  json::Writer w(out, style);
  Json<T>::write(w, v);
  return out;
}

template <class T>
json::Value to_json_value(const T& v) {
  return Json<T>::to_value(v);
}

template <class T>
[[nodiscard]] Result<T> from_json_value(json::Value&& v, const ReadContext& ctx = {}) {
  return Json<T>::read(std::move(v), ctx);
}

// Parses the text into a tree (a repeated key keeps its last value unless `parse` says otherwise)
// and reads it. Parse errors carry their position; read errors only when `ctx` asks.
template <class T>
[[nodiscard]] Result<T> from_json_text(std::string_view text, const json::ParseOptions& parse = {},
                                       const ReadContext& ctx = {}) {
  QRN_TRY(json::Value v, json::parse(text, parse));
  return Json<T>::read(std::move(v), ctx);
}

// ---- shared pieces (record_json.cpp) ---------------------------------------------------------------

namespace detail {

Error type_error(const ReadContext& ctx, const json::Value& found, std::string_view expected);
Error type_error(const ReadContext& ctx, std::string_view found, std::string_view expected, json::Pos pos);
Error value_error(const ReadContext& ctx, const json::Value& found, std::string_view expected);
Error length_error(const ReadContext& ctx, uint64_t count, std::string_view expected, json::Pos pos);
Error missing_error(const ReadContext& ctx, std::string_view key, json::Pos pos);

// An enumeration value split into its variant name and its data, if any.
struct Tagged {
  std::string name;
  std::optional<json::Value> data;
  json::Pos pos;  // of the whole value
};
[[nodiscard]] Result<Tagged> read_tagged(json::Value&& v, const ReadContext& ctx);
Error unknown_variant(const ReadContext& ctx, const Tagged& t, std::span<const std::string_view> names);
// A unit variant accepts no data or null.
Status check_unit_data(const Tagged& t, const ReadContext& ctx);

template <class M>
bool is_empty_value(const M& v) {
  if constexpr (IsOptional<M>::value) {
    return !v.has_value();
  } else if constexpr (requires { v.empty(); }) {
    return v.empty();
  } else {
    return false;
  }
}

// Whether the writers leave this member out: an empty value of an omit_empty field, the
// initialiser's value of an omit_default one.
template <class T, class P>
bool omitted(const T& v, P member, Presence p) {
  using M = member_t<P>;
  if (p == Presence::OmitEmpty) return is_empty_value(v.*member);
  if constexpr (std::equality_comparable<M>) {
    if (p == Presence::OmitDefault) {
      static const T kInitial{};
      return v.*member == kInitial.*member;
    }
  }
  return false;
}

template <class T>
void write_fields_object(json::Writer& w, const T& v) {
  w.begin_object();
  T::fields([&](std::string_view key, auto member, Presence p) {
    using M = member_t<decltype(member)>;
    if (omitted(v, member, p)) return;
    w.key(key);
    Json<M>::write(w, v.*member);
  });
  w.end_object();
}

template <class T>
void write_fields_array(json::Writer& w, const T& v) {
  w.begin_array();
  T::fields([&](std::string_view, auto member, Presence) {
    using M = member_t<decltype(member)>;
    Json<M>::write(w, v.*member);
  });
  w.end_array();
}

template <class T>
json::Value fields_object_value(const T& v) {
  json::Object o;
  T::fields([&](std::string_view key, auto member, Presence p) {
    using M = member_t<decltype(member)>;
    if (omitted(v, member, p)) return;
    o.insert(std::string(key), Json<M>::to_value(v.*member));
  });
  return json::Value(std::move(o));
}

template <class T>
json::Value fields_array_value(const T& v) {
  json::Array a;
  T::fields([&](std::string_view, auto member, Presence) {
    using M = member_t<decltype(member)>;
    a.push_back(Json<M>::to_value(v.*member));
  });
  return json::Value(std::move(a));
}

inline constexpr size_t kMaxFields = 256;

// Object form of a record or struct variant: members in key order, unknown keys skipped, then the
// first unseen required field in declaration order is missing.
template <class T>
Result<T> read_fields_object(json::Value&& v, const ReadContext& ctx) {
  assert(field_count<T>() <= kMaxFields && "record with too many fields");
  T out{};
  std::bitset<kMaxFields> seen;
  const json::Pos end = v.pos();
  if (ctx.refuse_repeated_keys && v.as_object().repeated_key()) {
    return json::read_error(ctx, json::duplicate_field_message(*v.as_object().repeated_key()), end);
  }
  std::optional<Error> err;
  for (json::Member& m : v.as_object().members()) {
    size_t i = 0;
    T::fields([&](std::string_view key, auto member, Presence) {
      using M = member_t<decltype(member)>;
      if (!err && !seen[i] && key == m.key) {
        seen[i] = true;
        Result<M> r = Json<M>::read(std::move(m.value), ctx);
        if (r) {
          out.*member = std::move(r).value();
        } else {
          err = std::move(r).error();
        }
      }
      ++i;
    });
    if (err) return std::move(*err);
  }
  size_t i = 0;
  T::fields([&](std::string_view key, auto member, Presence p) {
    using M = member_t<decltype(member)>;
    if (!err && !seen[i] && p == Presence::Required && !IsOptional<M>::value) err = missing_error(ctx, key, end);
    ++i;
  });
  if (err) return std::move(*err);
  return out;
}

// Array form: element i is field i; `short_text` is the expectation of a short array.
template <class T>
Result<T> read_fields_array(json::Value&& v, const ReadContext& ctx, std::string_view short_text) {
  const json::Pos end = v.pos();
  json::Array& a = v.as_array();
  T out{};
  std::optional<Error> err;
  size_t i = 0;
  T::fields([&](std::string_view, auto member, Presence p) {
    using M = member_t<decltype(member)>;
    if (!err && i < a.size()) {
      Result<M> r = Json<M>::read(std::move(a[i]), ctx);
      if (r) {
        out.*member = std::move(r).value();
      } else {
        err = std::move(r).error();
      }
    } else if (!err && p == Presence::Required) {
      err = length_error(ctx, i, short_text, end);
    }
    ++i;
  });
  if (err) return std::move(*err);
  if (a.size() > i) return length_error(ctx, a.size(), "fewer elements in array", end);
  return out;
}

// The one field of a newtype alternative, read from its data.
template <class A>
Result<A> read_newtype(json::Value&& data, const ReadContext& ctx) {
  A out{};
  std::optional<Error> err;
  A::fields([&](std::string_view, auto member, Presence) {
    using M = member_t<decltype(member)>;
    Result<M> r = Json<M>::read(std::move(data), ctx);
    if (r) {
      out.*member = std::move(r).value();
    } else {
      err = std::move(r).error();
    }
  });
  if (err) return std::move(*err);
  return out;
}

template <class A>
std::string variant_text(std::string_view kind) {
  std::string s(kind);
  s += ' ';
  s += A::kVariant.union_name;
  s += "::";
  s += A::kVariant.name;
  return s;
}

// One alternative of a tagged union from its name and data (the name already matched).
template <class A, class V>
Result<V> read_alternative(Tagged&& t, const ReadContext& ctx) {
  constexpr Shape shape = A::kVariant.shape;
  if constexpr (shape == Shape::Unit) {
    QRN_CHECK(check_unit_data(t, ctx));
    return V(A{});
  } else if constexpr (shape == Shape::Newtype) {
    if (!t.data) return type_error(ctx, "unit variant", "newtype variant", t.pos);
    QRN_TRY(A a, read_newtype<A>(std::move(*t.data), ctx));
    return V(std::move(a));
  } else if constexpr (shape == Shape::Tuple) {
    if (!t.data) return type_error(ctx, "unit variant", "tuple variant", t.pos);
    if (!t.data->is_array()) return type_error(ctx, *t.data, "tuple variant");
    if (t.data->as_array().empty()) return type_error(ctx, "null", variant_text<A>("tuple variant"), t.data->pos());
    const std::string short_text = with_elements(variant_text<A>("tuple variant"), field_count<A>());
    QRN_TRY(A a, read_fields_array<A>(std::move(*t.data), ctx, short_text));
    return V(std::move(a));
  } else {
    if (!t.data) return type_error(ctx, "unit variant", "struct variant", t.pos);
    if (t.data->is_object()) {
      QRN_TRY(A a, read_fields_object<A>(std::move(*t.data), ctx));
      return V(std::move(a));
    }
    if (ctx.text_forms && t.data->is_array()) {
      const std::string short_text = with_elements(variant_text<A>("struct variant"), field_count<A>());
      QRN_TRY(A a, read_fields_array<A>(std::move(*t.data), ctx, short_text));
      return V(std::move(a));
    }
    return type_error(ctx, *t.data, ctx.text_forms ? variant_text<A>("struct variant") : "struct variant");
  }
}

template <class A>
void write_alternative(json::Writer& w, const A& a) {
  constexpr Shape shape = A::kVariant.shape;
  if constexpr (shape == Shape::Unit) {
    w.string(A::kVariant.name);
  } else {
    w.begin_object();
    w.key(A::kVariant.name);
    if constexpr (shape == Shape::Newtype) {
      A::fields([&](std::string_view, auto member, Presence) {
        Json<member_t<decltype(member)>>::write(w, a.*member);
      });
    } else if constexpr (shape == Shape::Tuple) {
      write_fields_array(w, a);
    } else {
      write_fields_object(w, a);
    }
    w.end_object();
  }
}

template <class A>
json::Value alternative_value(const A& a) {
  constexpr Shape shape = A::kVariant.shape;
  if constexpr (shape == Shape::Unit) {
    return json::Value(A::kVariant.name);
  } else {
    json::Value data;
    if constexpr (shape == Shape::Newtype) {
      A::fields([&](std::string_view, auto member, Presence) {
        data = Json<member_t<decltype(member)>>::to_value(a.*member);
      });
    } else if constexpr (shape == Shape::Tuple) {
      data = fields_array_value(a);
    } else {
      data = fields_object_value(a);
    }
    json::Object o;
    o.insert(std::string(A::kVariant.name), std::move(data));
    return json::Value(std::move(o));
  }
}

template <class I>
constexpr std::string_view integer_name() {
  if constexpr (std::is_signed_v<I>) {
    switch (sizeof(I)) {
      case 1: return "i8";
      case 2: return "i16";
      case 4: return "i32";
      default: return "i64";
    }
  } else {
    switch (sizeof(I)) {
      case 1: return "u8";
      case 2: return "u16";
      case 4: return "u32";
      default: return "u64";
    }
  }
}

}  // namespace detail

// ---- primitives ---------------------------------------------------------------------------------

template <>
struct Json<bool> {
  static void write(json::Writer& w, bool v) { w.boolean(v); }
  static json::Value to_value(bool v) { return json::Value(v); }
  static Result<bool> read(json::Value&& v, const ReadContext& ctx) {
    if (!v.is_bool()) return detail::type_error(ctx, v, "a boolean");
    return v.as_bool();
  }
};

template <>
struct Json<std::string> {
  static void write(json::Writer& w, const std::string& v) { w.string(v); }
  static json::Value to_value(const std::string& v) { return json::Value(v); }
  static Result<std::string> read(json::Value&& v, const ReadContext& ctx) {
    if (!v.is_string()) return detail::type_error(ctx, v, "a string");
    return std::move(v.as_string());
  }
};

template <class I>
  requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char>)
struct Json<I> {
  static constexpr std::string_view kName = detail::integer_name<I>();
  static void write(json::Writer& w, I v) {
    if constexpr (std::is_signed_v<I>) {
      w.i64(v);
    } else {
      w.u64(v);
    }
  }
  static json::Value to_value(I v) {
    if constexpr (std::is_signed_v<I>) {
      return json::Value(static_cast<int64_t>(v));
    } else {
      return json::Value(static_cast<uint64_t>(v));
    }
  }
  static Result<I> read(json::Value&& v, const ReadContext& ctx) {
    if (!v.is_integer()) return detail::type_error(ctx, v, kName);
    if (v.is_negative_integer()) {
      const int64_t n = *v.as_i64();
      if constexpr (std::is_signed_v<I>) {
        if (n >= static_cast<int64_t>(std::numeric_limits<I>::min())) return static_cast<I>(n);
      }
      return detail::value_error(ctx, v, kName);
    }
    const uint64_t n = *v.as_u64();
    if (n <= static_cast<uint64_t>(std::numeric_limits<I>::max())) return static_cast<I>(n);
    return detail::value_error(ctx, v, kName);
  }
};

template <>
struct Json<float> {
  static void write(json::Writer& w, float v) { w.f32(v); }
  // Widened exactly to double; non-finite values have no JSON number and become null.
  static json::Value to_value(float v) {
    if (!std::isfinite(v)) return json::Value();
    return json::Value(static_cast<double>(v));
  }
  static Result<float> read(json::Value&& v, const ReadContext& ctx) {
    if (v.is_null()) return std::numeric_limits<float>::quiet_NaN();
    if (!v.is_number()) return detail::type_error(ctx, v, "f32");
    return v.as_f32();
  }
};

template <>
struct Json<double> {
  static void write(json::Writer& w, double v) { w.f64(v); }
  static json::Value to_value(double v) {
    if (!std::isfinite(v)) return json::Value();
    return json::Value(v);
  }
  static Result<double> read(json::Value&& v, const ReadContext& ctx) {
    if (v.is_null()) return std::numeric_limits<double>::quiet_NaN();
    if (!v.is_number()) return detail::type_error(ctx, v, "f64");
    return v.as_double();
  }
};

// ---- containers -----------------------------------------------------------------------------------

template <class T>
struct Json<std::vector<T>> {
  static void write(json::Writer& w, const std::vector<T>& v) {
    w.begin_array();
    for (const T& e : v) Json<T>::write(w, e);
    w.end_array();
  }
  static json::Value to_value(const std::vector<T>& v) {
    json::Array a;
    a.reserve(v.size());
    for (const T& e : v) a.push_back(Json<T>::to_value(e));
    return json::Value(std::move(a));
  }
  // The first element that fails fails the whole list.
  static Result<std::vector<T>> read(json::Value&& v, const ReadContext& ctx) {
    if (!v.is_array()) return detail::type_error(ctx, v, "a sequence");
    std::vector<T> out;
    out.reserve(v.as_array().size());
    for (json::Value& e : v.as_array()) {
      QRN_TRY(T item, Json<T>::read(std::move(e), ctx));
      out.push_back(std::move(item));
    }
    return out;
  }
};

template <class T>
struct Json<std::optional<T>> {
  static void write(json::Writer& w, const std::optional<T>& v) {
    if (v) {
      Json<T>::write(w, *v);
    } else {
      w.null();
    }
  }
  static json::Value to_value(const std::optional<T>& v) { return v ? Json<T>::to_value(*v) : json::Value(); }
  static Result<std::optional<T>> read(json::Value&& v, const ReadContext& ctx) {
    if (v.is_null()) return std::optional<T>();
    QRN_TRY(T item, Json<T>::read(std::move(v), ctx));
    return std::optional<T>(std::move(item));
  }
};

// Maps keyed by text: an object, keys in byte order. A key given twice keeps its later value,
// whatever the context says of records.
template <class T>
struct Json<std::map<std::string, T>> {
  static void write(json::Writer& w, const std::map<std::string, T>& v) {
    w.begin_object();
    for (const auto& [key, item] : v) {
      w.key(key);
      Json<T>::write(w, item);
    }
    w.end_object();
  }
  static json::Value to_value(const std::map<std::string, T>& v) {
    json::Object o;
    for (const auto& [key, item] : v) o.insert(key, Json<T>::to_value(item));
    return json::Value(std::move(o));
  }
  // The first member that fails fails the whole map.
  static Result<std::map<std::string, T>> read(json::Value&& v, const ReadContext& ctx) {
    if (!v.is_object()) return detail::type_error(ctx, v, "a map");
    std::map<std::string, T> out;
    for (json::Member& m : v.as_object().members()) {
      QRN_TRY(T item, Json<T>::read(std::move(m.value), ctx));
      out.emplace_hint(out.end(), std::move(m.key), std::move(item));
    }
    return out;
  }
};

// Fixed-size arrays (colours): exactly N elements.
template <class T, size_t N>
struct Json<std::array<T, N>> {
  static void write(json::Writer& w, const std::array<T, N>& v) {
    w.begin_array();
    for (const T& e : v) Json<T>::write(w, e);
    w.end_array();
  }
  static json::Value to_value(const std::array<T, N>& v) {
    json::Array a;
    for (const T& e : v) a.push_back(Json<T>::to_value(e));
    return json::Value(std::move(a));
  }
  static Result<std::array<T, N>> read(json::Value&& v, const ReadContext& ctx) {
    const std::string expected = "an array of length " + std::to_string(N);
    if (!v.is_array()) return detail::type_error(ctx, v, expected);
    json::Array& a = v.as_array();
    std::array<T, N> out{};
    for (size_t i = 0; i < N && i < a.size(); ++i) {
      QRN_TRY(out[i], Json<T>::read(std::move(a[i]), ctx));
    }
    if (a.size() < N) return detail::length_error(ctx, a.size(), expected, v.pos());
    if (a.size() > N) return detail::length_error(ctx, a.size(), "fewer elements in array", v.pos());
    return out;
  }
};

// ---- records, enumerations, tagged unions ------------------------------------------------------------

namespace detail {

template <Record T>
struct RecordJson {
  static void write(json::Writer& w, const T& v) { write_fields_object(w, v); }
  static json::Value to_value(const T& v) { return fields_object_value(v); }
  static Result<T> read(json::Value&& v, const ReadContext& ctx) {
    if (v.is_object()) return read_fields_object<T>(std::move(v), ctx);
    if (v.is_array()) return read_fields_array<T>(std::move(v), ctx, element_text<T>());
    return type_error(ctx, v, record_text<T>());
  }
};

}  // namespace detail

template <Record T>
  requires(!kCompiledOnce<T>)
struct Json<T> : detail::RecordJson<T> {};

namespace detail {

// Declared only: defined by record_json_define.hpp and instantiated once, in the record's .cpp.
template <Record T>
void write_compiled_once(json::Writer& w, const T& v);
template <Record T>
json::Value value_compiled_once(const T& v);
template <Record T>
Result<T> read_compiled_once(json::Value&& v, const ReadContext& ctx);

}  // namespace detail

template <Record T>
  requires kCompiledOnce<T>
struct Json<T> {
  static void write(json::Writer& w, const T& v) { detail::write_compiled_once(w, v); }
  static json::Value to_value(const T& v) { return detail::value_compiled_once(v); }
  static Result<T> read(json::Value&& v, const ReadContext& ctx) { return detail::read_compiled_once<T>(std::move(v), ctx); }
};

template <UnitEnumeration E>
struct Json<E> {
  static constexpr auto& kNames = UnitEnum<E>::names;
  static void write(json::Writer& w, E v) { w.string(kNames[static_cast<size_t>(v)]); }
  static json::Value to_value(E v) { return json::Value(kNames[static_cast<size_t>(v)]); }
  static Result<E> read(json::Value&& v, const ReadContext& ctx) {
    QRN_TRY(detail::Tagged t, detail::read_tagged(std::move(v), ctx));
    for (size_t i = 0; i < kNames.size(); ++i) {
      if (kNames[i] != t.name) continue;
      QRN_CHECK(detail::check_unit_data(t, ctx));
      return static_cast<E>(i);
    }
    return detail::unknown_variant(ctx, t, kNames);
  }
};

template <TaggedUnion V>
struct Json<V> {
  static void write(json::Writer& w, const V& v) {
    std::visit([&](const auto& a) { detail::write_alternative(w, a); }, v);
  }
  static json::Value to_value(const V& v) {
    return std::visit([](const auto& a) { return detail::alternative_value(a); }, v);
  }
  static Result<V> read(json::Value&& v, const ReadContext& ctx) {
    QRN_TRY(detail::Tagged t, detail::read_tagged(std::move(v), ctx));
    return read_named(std::move(t), ctx, std::make_index_sequence<std::variant_size_v<V>>());
  }

 private:
  template <size_t... I>
  static Result<V> read_named(detail::Tagged&& t, const ReadContext& ctx, std::index_sequence<I...>) {
    static constexpr std::array<std::string_view, sizeof...(I)> kNames = {
        std::variant_alternative_t<I, V>::kVariant.name...};
    Result<V> out = Error::other("no variant");
    bool found = false;
    (void)((kNames[I] == t.name &&
            (out = detail::read_alternative<std::variant_alternative_t<I, V>, V>(std::move(t), ctx), found = true)) ||
           ...);
    if (!found) return detail::unknown_variant(ctx, t, kNames);
    return out;
  }
};

}  // namespace quarrend::core::rec
