// The messages of the JSON readers, in one place so that every
// reader, generated or hand-written, says the same thing:
//
//   invalid type: {found}, expected {expectation}
//   invalid value: {found}, expected {expectation}
//   invalid length {count}, expected {expectation}
//   missing field `{key}`
//   duplicate field `{key}`
//   unknown variant `{name}`, expected {`a` | `a` or `b` | one of `a`, `b`, `c`}
//
// Descriptions of a value found: "null"; "boolean `true`"; "integer `-5`"; "floating point `1.5`"
// (the number printed shortest, 8.0 as `8.0`, 1e20 as `1e20`); "string \"text\"" (the text with
// quotes, backslashes and control characters escaped); "sequence" (array); "map" (object); and
// "unit variant" for a variant name given without data.
//
// Pure functions; safe from any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/codec/json_value.hpp"
#include "core/result.hpp"

namespace quarrend::core::json {

// How a value found in a document is described in messages.
std::string describe(const Value& v);

std::string invalid_type_message(std::string_view found, std::string_view expected);
std::string invalid_value_message(std::string_view found, std::string_view expected);
std::string invalid_length_message(uint64_t count, std::string_view expected);
std::string missing_field_message(std::string_view key);
std::string duplicate_field_message(std::string_view key);
std::string unknown_variant_message(std::string_view name, std::span<const std::string_view> expected);

// Where record readers get their values from, and what that changes in their errors.
struct ReadContext {
  // The values were parsed from text by a document reader that reports positions: each error
  // names the end of the offending value (" at line L column C"; for a missing field, the end of
  // its object). Values built in code have no position and get no suffix.
  bool positions = false;
  // Text forms that a value tree does not accept but the JSON text readers of node kinds do: a
  // struct variant may also be given as an array of its fields, and its type errors name the
  // variant ("struct variant FeatureKind::NoodleCave").
  bool text_forms = false;
  // A null found is described as "unit value" instead of "null": the wording of the node kinds,
  // their option enums and the declared ports of Script nodes.
  bool null_is_unit = false;
  // A record read from an object that held a key twice (Object::repeated_key) fails with
  // "duplicate field `key`"; maps and other objects keep the later value.
  bool refuse_repeated_keys = false;
};

// How a value found is described in the messages of a reader with this context.
std::string describe(const ReadContext& ctx, const Value& v);

// An invalid-data error with `message`, and the value's position when the context asks for it.
Error read_error(const ReadContext& ctx, std::string message, Pos pos);

}  // namespace quarrend::core::json
