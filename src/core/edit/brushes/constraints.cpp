/*
 * Resolves a saved constraint preset into the set the cell test reads, and converts presets to and
 * from JSON. Resolving keeps the rows' order and logic and computes the near-layer masks on the
 * spot, so its cost grows with the map for each Near row. The JSON functions touch no project:
 * they hand the preset to the record codec and pass its Result on.
 */
#include "core/edit/brushes/constraints.hpp"

#include <unordered_set>

#include "core/codec/record_json.hpp"
#include "core/edit/brushes/constraint_eval.hpp"

namespace quarrend::core::brush {

ConstraintSet resolve(const ConstraintPreset& preset, const TerrainProject& project, const SelectionCells& selection) {
  ConstraintSet set;
  set.logic = preset.logic;
  set.constraints.reserve(preset.rows.size());
  for (const ConstraintRow& r : preset.rows) {
    set.constraints.push_back(std::visit(
        [&](const auto& k) -> Constraint {
          using K = std::decay_t<decltype(k)>;
          if constexpr (std::is_same_v<K, row::Altitude>) {
            return resolved::Altitude{k.min, k.max};
          } else if constexpr (std::is_same_v<K, row::Slope>) {
            return resolved::Slope{k.min, k.max};
          } else if constexpr (std::is_same_v<K, row::Layer>) {
            return resolved::Layer{k.target, k.exclude};
          } else if constexpr (std::is_same_v<K, row::Water>) {
            return resolved::Water{k.exclude};
          } else if constexpr (std::is_same_v<K, row::Selection>) {
            SelectionCells cells = selection ? selection : std::make_shared<const std::unordered_set<uint32_t>>();
            return resolved::Selection{k.exclude, std::move(cells)};
          } else {
            // The finished mask is held by shared pointer, so copies of the set share one flag
            // array instead of copying a byte per map cell.
            auto mask = std::make_shared<const std::vector<uint8_t>>(near_layer_mask(project, k.target, k.dist));
            std::optional<LayerRef> exclude;
            if (k.exclude_target) exclude = k.target;
            return resolved::Near{k.beyond, exclude, std::move(mask)};
          }
        },
        r));
  }
  return set;
}

std::string constraint_preset_to_text(const ConstraintPreset& preset) {
  return rec::to_json_text(preset, json::Style::Pretty);
}

Result<ConstraintPreset> constraint_preset_from_text(std::string_view text) {
  json::ParseOptions parse;
  // A key given twice is refused, so neither of two conflicting values wins silently.
  parse.duplicates = json::Duplicates::Refuse;
  json::ReadContext ctx;
  ctx.positions = true;
  ctx.text_forms = true;
  return rec::from_json_text<ConstraintPreset>(text, parse, ctx);
}

// Consumes `value`. It takes none of the parse and read options set for text, so the codec's
// defaults apply.
Result<ConstraintPreset> constraint_preset_from_value(json::Value&& value) {
  return rec::from_json_value<ConstraintPreset>(std::move(value));
}

}  // namespace quarrend::core::brush
