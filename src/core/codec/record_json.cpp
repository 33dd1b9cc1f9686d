/*
 * Holds the non-template part of the record JSON reader: building its errors and splitting an
 * enumeration value into variant name and data. Errors are built through json::read_error with the
 * caller's context. read_tagged() runs first; its result then goes to unknown_variant() or
 * check_unit_data(), depending on whether the name matched.
 */
#include "core/codec/record_json.hpp"

namespace quarrend::core::rec {

std::string with_elements(std::string prefix, size_t count) {
  prefix += " with ";
  prefix += std::to_string(count);
  prefix += count == 1 ? " element" : " elements";
  return prefix;
}

namespace detail {

Error type_error(const ReadContext& ctx, const json::Value& found, std::string_view expected) {
  return json::read_error(ctx, json::invalid_type_message(json::describe(ctx, found), expected), found.pos());
}

// Takes the found text ready-made, for cases with no value to describe, such as "unit variant"
// when data is absent.
Error type_error(const ReadContext& ctx, std::string_view found, std::string_view expected, json::Pos pos) {
  return json::read_error(ctx, json::invalid_type_message(found, expected), pos);
}

Error value_error(const ReadContext& ctx, const json::Value& found, std::string_view expected) {
  return json::read_error(ctx, json::invalid_value_message(json::describe(ctx, found), expected), found.pos());
}

Error length_error(const ReadContext& ctx, uint64_t count, std::string_view expected, json::Pos pos) {
  return json::read_error(ctx, json::invalid_length_message(count, expected), pos);
}

Error missing_error(const ReadContext& ctx, std::string_view key, json::Pos pos) {
  return json::read_error(ctx, json::missing_field_message(key), pos);
}

Result<Tagged> read_tagged(json::Value&& v, const ReadContext& ctx) {
  const json::Pos pos = v.pos();
  // A bare string leaves data as nullopt, whereas {"A": null} yields data holding a null; newtype
  // variants reject the first but pass the second on to their field.
  if (v.is_string()) return Tagged{std::move(v.as_string()), std::nullopt, pos};
  // A text reader of a tagged union looks at the first character: only a quote or a brace can
  // start one.
  if (!v.is_object()) return ctx.text_forms ? json::read_error(ctx, "expected value", pos) : type_error(ctx, v, "string or map");
  json::Object& o = v.as_object();
  if (o.size() != 1) {
    if (ctx.text_forms) return json::read_error(ctx, "expected value", pos);
    return json::read_error(ctx, json::invalid_value_message("map", "map with a single key"), pos);
  }
  // The size check above makes front() valid; key and value are moved out, so the tree is spent
  // afterwards.
  json::Member& m = o.members().front();
  return Tagged{std::move(m.key), std::move(m.value), pos};
}

Error unknown_variant(const ReadContext& ctx, const Tagged& t, std::span<const std::string_view> names) {
  return json::read_error(ctx, json::unknown_variant_message(t.name, names), t.pos);
}

Status check_unit_data(const Tagged& t, const ReadContext& ctx) {
  // Accepts "A" and {"A": null}; {"A": 3} is a type error expecting unit.
  if (t.data && !t.data->is_null()) return type_error(ctx, *t.data, "unit");
  return ok();
}

}  // namespace detail
}  // namespace quarrend::core::rec
