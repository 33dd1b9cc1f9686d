/*
 * Builds the wording of JSON read errors and wraps it as an invalid-data error. A reader typically
 * describes the value it found, passes that text to one of the message builders, and hands the
 * result to read_error, which decides whether a position is added.
 */
#include "core/codec/json_errors.hpp"

#include "core/codec/json_number.hpp"
#include "core/codec/json_parser.hpp"
#include "core/text/quote.hpp"

namespace quarrend::core::json {

std::string describe(const Value& v) {
  switch (v.type()) {
    case Type::Null: return "null";
    case Type::Bool: return v.as_bool() ? "boolean `true`" : "boolean `false`";
    case Type::Integer:
      // Signed is tried first; the unsigned form serves integers above the signed maximum, such as
      // 9223372036854775808.
      if (auto i = v.as_i64()) return "integer `" + std::to_string(*i) + "`";
      return "integer `" + std::to_string(*v.as_u64()) + "`";
    case Type::Float: return "floating point `" + format_f64(v.as_float()) + "`";
    case Type::String: return "string " + debug_quoted(v.as_string());
    case Type::Array: return "sequence";
    case Type::Object: return "map";
  }
  return "value";
}

// Only the wording for null depends on the context.
std::string describe(const ReadContext& ctx, const Value& v) {
  if (ctx.null_is_unit && v.is_null()) return "unit value";
  return describe(v);
}

// Both parts are inserted verbatim, so `found` must already carry its own quoting, as describe
// returns it.
std::string invalid_type_message(std::string_view found, std::string_view expected) {
  std::string out = "invalid type: ";
  out += found;
  out += ", expected ";
  out += expected;
  return out;
}

std::string invalid_value_message(std::string_view found, std::string_view expected) {
  std::string out = "invalid value: ";
  out += found;
  out += ", expected ";
  out += expected;
  return out;
}

std::string invalid_length_message(uint64_t count, std::string_view expected) {
  std::string out = "invalid length " + std::to_string(count) + ", expected ";
  out += expected;
  return out;
}

std::string missing_field_message(std::string_view key) {
  std::string out = "missing field `";
  out += key;
  out += '`';
  return out;
}

std::string duplicate_field_message(std::string_view key) {
  std::string out = "duplicate field `";
  out += key;
  out += '`';
  return out;
}

std::string unknown_variant_message(std::string_view name, std::span<const std::string_view> expected) {
  std::string out = "unknown variant `";
  out += name;
  // Returns early with its own closing backtick, because the list wording below needs at least one
  // name.
  if (expected.empty()) return out + "`, there are no variants";
  out += "`, expected ";
  if (expected.size() > 2) out += "one of ";
  for (size_t i = 0; i < expected.size(); ++i) {
    // Two names give "`a` or `b`"; three give "one of `a`, `b`, `c`", with no "or" before the
    // last.
    if (i > 0) out += expected.size() == 2 ? " or " : ", ";
    out += '`';
    out += expected[i];
    out += '`';
  }
  return out;
}

Error read_error(const ReadContext& ctx, std::string message, Pos pos) {
  // Both conditions matter: a context may ask for positions while the value, built in code, has
  // none.
  if (ctx.positions && pos.known()) return Error::invalid_data(with_position(message, pos));
  return Error::invalid_data(std::move(message));
}

}  // namespace quarrend::core::json
