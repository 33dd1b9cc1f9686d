// The JSON codecs of records marked kCompiledOnce (record.hpp). Included only by the one .cpp of
// each such record, which instantiates it with QRN_JSON_COMPILED_ONCE(quarrend::core::Material).
#pragma once

#include "core/codec/record_json.hpp"

namespace quarrend::core::rec::detail {

template <Record T>
void write_compiled_once(json::Writer& w, const T& v) {
  RecordJson<T>::write(w, v);
}

template <Record T>
json::Value value_compiled_once(const T& v) {
  return RecordJson<T>::to_value(v);
}

template <Record T>
Result<T> read_compiled_once(json::Value&& v, const ReadContext& ctx) {
  return RecordJson<T>::read(std::move(v), ctx);
}

}  // namespace quarrend::core::rec::detail

// The three codec functions of record T (fully qualified), at global scope.
#define QRN_JSON_COMPILED_ONCE(T)                                                                              \
  template void quarrend::core::rec::detail::write_compiled_once<T>(quarrend::core::json::Writer&, const T&); \
  template quarrend::core::json::Value quarrend::core::rec::detail::value_compiled_once<T>(const T&);         \
  template quarrend::Result<T> quarrend::core::rec::detail::read_compiled_once<T>(                            \
      quarrend::core::json::Value&&, const quarrend::core::json::ReadContext&)
