// Helpers the standard library's packages share: positions that count from the end when
// negative, spans clamped to a sequence, and errors by kind.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "scripting/rhai/error.hpp"
#include "scripting/rhai/value.hpp"

namespace quarrend::scripting::rhai::stdlib {

inline EvalError error_of(EvalErrorKind kind, std::string message) {
  EvalError e;
  e.kind = kind;
  e.message = std::move(message);
  return e;
}

// The item a (possibly negative) position names in a sequence of n items, or nothing outside it.
inline std::optional<size_t> position_at(INT pos, size_t n) {
  INT size = static_cast<INT>(n);
  INT k = pos < 0 ? pos + size : pos;
  if (k < 0 || k >= size) return std::nullopt;
  return static_cast<size_t>(k);
}

// The items [start, start + len) of a sequence of n items, clamped to it; a negative start
// counts from the end. An empty span is (n, n).
inline std::pair<size_t, size_t> span(INT start, INT len, size_t n) {
  INT size = static_cast<INT>(n);
  if (start < 0) start = std::max<INT>(0, start + size);
  if (start >= size || len <= 0) return {n, n};
  INT end = len >= size - start ? size : start + len;
  return {static_cast<size_t>(start), static_cast<size_t>(end)};
}

// The items a range names in a sequence of n items (exclusive or inclusive, clamped).
inline std::pair<size_t, size_t> range_span(const Range& r, size_t n) {
  INT start = std::max<INT>(0, r.start);
  INT end = r.inclusive ? (r.end == INT64_MAX ? r.end : r.end + 1) : r.end;
  if (end <= start) return {n, n};
  return span(start, end - start, n);
}

}  // namespace quarrend::scripting::rhai::stdlib
