// Describing a record once. A record's field list, written once in the record's own header, drives
// every stored form it has: compact and pretty JSON text (record_json.hpp), the JSON value tree
// (record_json.hpp), the fixed-width form with its exact size pass (record_fixed.hpp) and a stable
// 64-bit hash of its value (record_fixed.hpp). Nobody writes those codecs per record.
//
// This header only holds the vocabulary of a description; include record_json.hpp or
// record_fixed.hpp where a form is read or written.
//
// ---- A record ---------------------------------------------------------------------------------
//
//   struct BlockMix {
//     std::string block;
//     float weight = 0.0f;
//     std::vector<BlockProperty> properties;   // member initialisers are the JSON defaults
//
//     static constexpr std::string_view kRecordName = "BlockMix";  // "struct BlockMix" in errors
//     template <class F>
//     static void fields(F&& f) {               // declaration order = stored order
//       f("block", &BlockMix::block, rec::required);
//       f("weight", &BlockMix::weight, rec::required);
//       f("properties", &BlockMix::properties, rec::defaulted);
//     }
//     friend bool operator==(const BlockMix&, const BlockMix&) = default;
//   };
//
// - The key is the JSON key; the member's type picks the encoding. Supported member types: bool,
//   the eight integer types (range-checked on reading), float, double, std::string, std::array<T, N>
//   (colours are std::array<uint8_t, 3>), std::vector<T>, std::optional<T>, other records, unit
//   enums and tagged unions (below), and any type given its own Json<T> / Fixed<T> specialisation.
// - rec::required: a JSON object without the key fails with "missing field `key`".
//   rec::defaulted: a missing key keeps the member's initialiser. That is why every member
//   initialiser of a described record must be the field's JSON default.
//   rec::omit_empty: like defaulted, and the JSON writers leave the key out when the value is
//   absent or empty (an empty text or list, an optional without value).
//   rec::omit_default: like defaulted, and the JSON writers leave the key out when the value
//   equals the member's initialiser (a `shade` that is true unless said otherwise).
// - An optional member (std::optional<T>) is written as null when absent; null and a missing key
//   both read as absent.
// - Members that are not declared are in neither stored form; a read leaves them
//   default-initialised (e.g. a loaded schematic held beside its stored fields).
//
// ---- A unit enum ------------------------------------------------------------------------------
//
//   enum class PropType : uint8_t { Boolean, String, Number };
//   template <> struct rec::UnitEnum<PropType> {
//     static constexpr std::array<std::string_view, 3> names = {"Boolean", "String", "Number"};
//   };
//
// Written as its name ("Number"); fixed-width as its u32 index. The enumerators must be 0..N-1 in
// the order of `names`.
//
// ---- A tagged union -----------------------------------------------------------------------------
//
// A std::variant of alternatives, each a struct that names itself and its shape:
//
//   struct WhiteNoise {
//     static constexpr rec::VariantInfo kVariant{"Disposition", "WhiteNoise", rec::Shape::Unit};
//   };
//   struct Simplex {                                  // variant with named fields
//     float scale = 0.0f;
//     static constexpr rec::VariantInfo kVariant{"Disposition", "Simplex", rec::Shape::Struct};
//     template <class F> static void fields(F&& f) { f("scale", &Simplex::scale, rec::required); }
//   };
//   using Disposition = std::variant<WhiteNoise, Simplex, Layered>;
//
// Shapes: Unit (no data: "WhiteNoise"), Newtype (exactly one field: {"Material": 3}), Tuple
// (several unnamed fields, keys unused: {"Stack": ["Object", 4]}), Struct (named fields:
// {"Simplex": {"scale": 0.05}}). Fixed-width: the u32 alternative index, then the fields. The
// union's default value is its first alternative.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace quarrend::core::rec {

enum class Presence : uint8_t { Required, Defaulted, OmitEmpty, OmitDefault };
inline constexpr Presence required = Presence::Required;
inline constexpr Presence defaulted = Presence::Defaulted;
inline constexpr Presence omit_empty = Presence::OmitEmpty;
inline constexpr Presence omit_default = Presence::OmitDefault;

// A record: a struct with kRecordName and a static fields(f).
template <class T>
concept Record = requires {
  { T::kRecordName } -> std::convertible_to<std::string_view>;
};

// Records whose JSON codec is compiled once, in one .cpp, instead of in every file that reads or
// writes them (the big nested records cost more compile time than the rest of such a file).
// Specialise as true right after the record:
//
//   template <> inline constexpr bool rec::kCompiledOnce<Material> = true;
//
// and in the record's .cpp, include record_json_define.hpp and instantiate:
//
//   template struct rec::Json<Material>;
template <class T>
inline constexpr bool kCompiledOnce = false;

// Unit enums: specialise with `static constexpr std::array<std::string_view, N> names`.
template <class E>
struct UnitEnum;

template <class E>
concept UnitEnumeration = std::is_enum_v<E> && requires { UnitEnum<E>::names; };

enum class Shape : uint8_t { Unit, Newtype, Tuple, Struct };

struct VariantInfo {
  std::string_view union_name;  // "CombinedRef"
  std::string_view name;        // "Stack"
  Shape shape;
};

template <class A>
concept Alternative = requires {
  { A::kVariant } -> std::convertible_to<VariantInfo>;
};

template <class V>
struct IsTaggedUnion : std::false_type {};
template <class... A>
struct IsTaggedUnion<std::variant<A...>> : std::bool_constant<(Alternative<A> && ...)> {};
template <class V>
concept TaggedUnion = IsTaggedUnion<V>::value;

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// The member type behind a pointer to member.
template <class P>
struct MemberOf;
template <class T, class M>
struct MemberOf<M T::*> {
  using type = M;
};
template <class P>
using member_t = typename MemberOf<P>::type;

// Number of declared fields (0 for a unit alternative).
template <class T>
size_t field_count() {
  if constexpr (requires { T::kVariant; }) {
    if constexpr (T::kVariant.shape == Shape::Unit) return 0;
  }
  size_t n = 0;
  T::fields([&](std::string_view, auto, Presence) { ++n; });
  return n;
}

// "struct BlockMix": the expectation of type errors on a record.
template <Record T>
std::string record_text() {
  return "struct " + std::string(T::kRecordName);
}

// "struct BlockMix with 3 elements" ("1 element"): the expectation of a short array.
std::string with_elements(std::string prefix, size_t count);
template <Record T>
std::string element_text() {
  return with_elements(record_text<T>(), field_count<T>());
}

}  // namespace quarrend::core::rec
