// The fixed-width form of described records (record.hpp) and the stable hash of their values.
//
//   rec::encode(writer_or_sizer, layer);                 // append, or count with a fixed::Sizer
//   Bytes b = rec::encode_to_bytes(layer);               // size pass first, one allocation
//   uint64_t n = rec::encoded_size(layer);
//   Result<ObjectLayer> l = rec::decode<ObjectLayer>(reader);   // slice or bounded reader
//   uint64_t h = rec::hash(material);                    // FNV-1a 64 of the fixed-width bytes
//
// Layout (fixed.hpp): the declared fields in order, no names, no padding; bool one byte 0/1;
// integers and floats little-endian at full width; text u64 byte count + UTF-8; list u64 count +
// elements; std::array its elements only; optional a tag byte 0/1 (+ value); unit enum and tagged
// union a u32 index (+ the alternative's fields). Undeclared members are not stored.
//
// The hash is a pure function of the value's fixed-width bytes, so it is the same on every run and
// every platform; floats hash by their bits (0.0 and -0.0 differ, a NaN equals itself).
//
// Pure functions; safe from any thread.
#pragma once

#include <bit>

#include "core/bytes.hpp"
#include "core/codec/fixed.hpp"
#include "core/codec/record.hpp"
#include "core/result.hpp"

namespace quarrend::core::rec {

// The fixed-width codec of one type: encode(sink, v) with a fixed::Writer, fixed::Sizer or
// Fnv1a sink, and decode(reader). Specialise it for a type with a form of its own.
template <class T>
struct Fixed;

// A sink with the method set of fixed::Writer that folds the bytes into a 64-bit FNV-1a hash.
class Fnv1a : public fixed::SinkMethods<Fnv1a> {
 public:
  template <class U>
  void put(U v) {
    for (uint8_t b : fixed::le_bytes(v)) byte(b);
  }
  void raw(ByteSpan bytes) {
    for (uint8_t b : bytes) byte(b);
  }

  uint64_t value() const { return h_; }

 private:
  void byte(uint8_t b) {
    h_ ^= b;
    h_ *= 0x100000001b3ull;
  }
  uint64_t h_ = 0xcbf29ce484222325ull;
};

// ---- public API ---------------------------------------------------------------------------------

template <class T, class Sink>
void encode(Sink& sink, const T& v) {
  Fixed<T>::encode(sink, v);
}

template <class T>
uint64_t encoded_size(const T& v) {
  fixed::Sizer s;
  Fixed<T>::encode(s, v);
  return s.size();
}

// The value's bytes in a buffer allocated once at their exact size.
template <class T>
Bytes encode_to_bytes(const T& v) {
  return fixed::encode_exact([&](auto& sink) { Fixed<T>::encode(sink, v); });
}

// Reads one value; the reader is left after it. On failure nothing is returned and the reader's
// position is unspecified.
template <class T>
[[nodiscard]] Result<T> decode(fixed::Reader& r) {
  return Fixed<T>::decode(r);
}

// Reads one value from the start of the bytes (slice reader); bytes after it are ignored.
template <class T>
[[nodiscard]] Result<T> decode_bytes(ByteSpan bytes) {
  fixed::Reader r = fixed::Reader::slice(bytes);
  return Fixed<T>::decode(r);
}

template <class T>
uint64_t hash(const T& v) {
  Fnv1a h;
  Fixed<T>::encode(h, v);
  return h.value();
}

// ---- primitives ---------------------------------------------------------------------------------

template <>
struct Fixed<bool> {
  template <class S>
  static void encode(S& s, bool v) {
    s.boolean(v);
  }
  static Result<bool> decode(fixed::Reader& r) { return r.boolean(); }
};

template <class I>
  requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char>)
struct Fixed<I> {
  template <class S>
  static void encode(S& s, I v) {
    if constexpr (sizeof(I) == 1) {
      s.u8(static_cast<uint8_t>(v));
    } else if constexpr (sizeof(I) == 2) {
      s.u16(static_cast<uint16_t>(v));
    } else if constexpr (sizeof(I) == 4) {
      s.u32(static_cast<uint32_t>(v));
    } else {
      s.u64(static_cast<uint64_t>(v));
    }
  }
  static Result<I> decode(fixed::Reader& r) {
    if constexpr (sizeof(I) == 1) {
      QRN_TRY(uint8_t v, r.u8());
      return static_cast<I>(v);
    } else if constexpr (sizeof(I) == 2) {
      QRN_TRY(uint16_t v, r.u16());
      return static_cast<I>(v);
    } else if constexpr (sizeof(I) == 4) {
      QRN_TRY(uint32_t v, r.u32());
      return static_cast<I>(v);
    } else {
      QRN_TRY(uint64_t v, r.u64());
      return static_cast<I>(v);
    }
  }
};

template <>
struct Fixed<float> {
  template <class S>
  static void encode(S& s, float v) {
    s.f32(v);
  }
  static Result<float> decode(fixed::Reader& r) { return r.f32(); }
};

template <>
struct Fixed<double> {
  template <class S>
  static void encode(S& s, double v) {
    s.f64(v);
  }
  static Result<double> decode(fixed::Reader& r) { return r.f64(); }
};

template <>
struct Fixed<std::string> {
  template <class S>
  static void encode(S& s, const std::string& v) {
    s.string(v);
  }
  static Result<std::string> decode(fixed::Reader& r) { return r.string(); }
};

// ---- containers -----------------------------------------------------------------------------------

template <class T>
struct Fixed<std::vector<T>> {
  template <class S>
  static void encode(S& s, const std::vector<T>& v) {
    s.count(v.size());
    for (const T& e : v) Fixed<T>::encode(s, e);
  }
  // Reserves at most 1 MiB of elements ahead, whatever the count claims.
  static Result<std::vector<T>> decode(fixed::Reader& r) {
    return fixed::read_list<T>(r, [](fixed::Reader& rr) { return Fixed<T>::decode(rr); });
  }
};

template <class T>
struct Fixed<std::optional<T>> {
  template <class S>
  static void encode(S& s, const std::optional<T>& v) {
    s.option_tag(v.has_value());
    if (v) Fixed<T>::encode(s, *v);
  }
  static Result<std::optional<T>> decode(fixed::Reader& r) {
    QRN_TRY(bool present, r.option_tag());
    if (!present) return std::optional<T>();
    QRN_TRY(T v, Fixed<T>::decode(r));
    return std::optional<T>(std::move(v));
  }
};

template <class T, size_t N>
struct Fixed<std::array<T, N>> {
  template <class S>
  static void encode(S& s, const std::array<T, N>& v) {
    for (const T& e : v) Fixed<T>::encode(s, e);
  }
  static Result<std::array<T, N>> decode(fixed::Reader& r) {
    std::array<T, N> out{};
    for (T& e : out) {
      QRN_TRY(e, Fixed<T>::decode(r));
    }
    return out;
  }
};

// ---- records, enumerations, tagged unions ------------------------------------------------------------

namespace detail {

template <class T, class S>
void encode_fields(S& s, const T& v) {
  T::fields([&](std::string_view, auto member, Presence) {
    Fixed<member_t<decltype(member)>>::encode(s, v.*member);
  });
}

template <class T>
Result<T> decode_fields(fixed::Reader& r) {
  T out{};
  std::optional<Error> err;
  T::fields([&](std::string_view, auto member, Presence) {
    using M = member_t<decltype(member)>;
    if (err) return;
    Result<M> f = Fixed<M>::decode(r);
    if (f) {
      out.*member = std::move(f).value();
    } else {
      err = std::move(f).error();
    }
  });
  if (err) return std::move(*err);
  return out;
}

}  // namespace detail

template <Record T>
struct Fixed<T> {
  template <class S>
  static void encode(S& s, const T& v) {
    detail::encode_fields(s, v);
  }
  static Result<T> decode(fixed::Reader& r) { return detail::decode_fields<T>(r); }
};

template <UnitEnumeration E>
struct Fixed<E> {
  template <class S>
  static void encode(S& s, E v) {
    s.variant_index(static_cast<uint32_t>(v));
  }
  static Result<E> decode(fixed::Reader& r) {
    QRN_TRY(uint32_t i, r.variant_index(static_cast<uint32_t>(UnitEnum<E>::names.size())));
    return static_cast<E>(i);
  }
};

template <TaggedUnion V>
struct Fixed<V> {
  template <class S>
  static void encode(S& s, const V& v) {
    s.variant_index(static_cast<uint32_t>(v.index()));
    std::visit(
        [&](const auto& a) {
          using A = std::decay_t<decltype(a)>;
          if constexpr (A::kVariant.shape != Shape::Unit) detail::encode_fields(s, a);
        },
        v);
  }
  static Result<V> decode(fixed::Reader& r) {
    QRN_TRY(uint32_t i, r.variant_index(static_cast<uint32_t>(std::variant_size_v<V>)));
    return decode_alternative(r, i, std::make_index_sequence<std::variant_size_v<V>>());
  }

 private:
  template <size_t... I>
  static Result<V> decode_alternative(fixed::Reader& r, uint32_t index, std::index_sequence<I...>) {
    Result<V> out = Error::other("no variant");
    (void)((index == I && (out = decode_one<std::variant_alternative_t<I, V>>(r), true)) || ...);
    return out;
  }
  template <class A>
  static Result<V> decode_one(fixed::Reader& r) {
    if constexpr (A::kVariant.shape == Shape::Unit) {
      return V(A{});
    } else {
      QRN_TRY(A a, detail::decode_fields<A>(r));
      return V(std::move(a));
    }
  }
};

}  // namespace quarrend::core::rec
