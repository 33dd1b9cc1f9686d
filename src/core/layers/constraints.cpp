/*
 * Binds constraint presets to the shared record codec, with stricter key checks for file text than
 * for value trees.
 */
#include "core/layers/constraints.hpp"

#include "core/codec/record_json.hpp"

namespace quarrend::core::brush {

std::string constraint_preset_to_text(const ConstraintPreset& preset) {
  return rec::to_json_text(preset, json::Style::Pretty);
}

Result<ConstraintPreset> constraint_preset_from_text(std::string_view text) {
  json::ParseOptions parse;
  parse.duplicates = json::Duplicates::Refuse;
  json::ReadContext ctx;
  ctx.positions = true;
  // Lets a row's fields come as an array, so {"Altitude": [60, 90]} reads as min 60, max 90.
  ctx.text_forms = true;
  return rec::from_json_text<ConstraintPreset>(text, parse, ctx);
}

Result<ConstraintPreset> constraint_preset_from_value(json::Value&& value) {
  return rec::from_json_value<ConstraintPreset>(std::move(value));
}

}  // namespace quarrend::core::brush
