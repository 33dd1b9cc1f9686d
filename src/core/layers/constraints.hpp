// Tool constraints: which cells an edit may touch. The user edits rows joined by AND or OR
// (`ConstraintRow`, `ConstraintLogic`) and saves whole lists as named sets (`ConstraintPreset`, one
// indented JSON file each); an edit evaluates the resolved form (`ConstraintSet`), in which every
// Near row already holds its near-layer mask and every Selection row its share of the selection.
//
//   {
//     "logic": "All",
//     "rows": [
//       { "Altitude": { "min": 60, "max": 90 } },
//       { "Near": { "target": { "Cover": 2 }, "dist": 4, "beyond": false, "exclude_target": false } }
//     ]
//   }
//
// Readers: members in any order, unknown keys skipped; the text reader also takes a row's fields
// (and the preset) as an array in table order and refuses a repeated key; a non-finite Slope bound
// is written as null and reads back as NaN, which passes no cell. The messages are those of the
// record mechanism (record_json.hpp).
//
// Plain values; the resolved sets share their masks read-only and may be read from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

#include "core/codec/record.hpp"
#include "core/selection/selection_mask.hpp"
#include "core/layers/layer_ref.hpp"
#include "core/result.hpp"

namespace quarrend::core::brush {

enum class ConstraintLogic : uint8_t { All = 0, Any };

inline constexpr std::array<std::string_view, 2> kConstraintLogicNames = {"All", "Any"};
// Locale keys of the logic choices ("AND", "OR") and of the row kinds, in ordinal order.
inline constexpr std::array<std::string_view, 2> kConstraintLogicLabelKeys = {"constraints.logic_all",
                                                                              "constraints.logic_any"};
inline constexpr std::array<std::string_view, 6> kConstraintRowLabelKeys = {
    "constraints.altitude", "constraints.slope",     "constraints.layer",
    "constraints.water",    "constraints.selection", "constraints.near"};

}  // namespace quarrend::core::brush

template <>
struct quarrend::core::rec::UnitEnum<quarrend::core::brush::ConstraintLogic> {
  static constexpr const auto& names = quarrend::core::brush::kConstraintLogicNames;
};

namespace quarrend::core::brush {

// The alternatives of `ConstraintRow`, fields in stored order.
namespace row {

struct Altitude {
  int16_t min = 0;  // blocks, inclusive
  int16_t max = 0;
  static constexpr rec::VariantInfo kVariant{"ConstraintRow", "Altitude", rec::Shape::Struct};
  template <class F>
  static void fields(F&& f) {
    f("min", &Altitude::min, rec::required);
    f("max", &Altitude::max, rec::required);
  }
  friend bool operator==(const Altitude&, const Altitude&) = default;
};

struct Slope {
  float min = 0.0f;  // degrees, inclusive
  float max = 0.0f;
  static constexpr rec::VariantInfo kVariant{"ConstraintRow", "Slope", rec::Shape::Struct};
  template <class F>
  static void fields(F&& f) {
    f("min", &Slope::min, rec::required);
    f("max", &Slope::max, rec::required);
  }
  friend bool operator==(const Slope&, const Slope&) = default;
};

struct Layer {
  LayerRef target;  // index 0 of a stack category: no layer of that category
  bool exclude = false;
  static constexpr rec::VariantInfo kVariant{"ConstraintRow", "Layer", rec::Shape::Struct};
  template <class F>
  static void fields(F&& f) {
    f("target", &Layer::target, rec::required);
    f("exclude", &Layer::exclude, rec::required);
  }
  friend bool operator==(const Layer&, const Layer&) = default;
};

struct Water {
  bool exclude = false;  // true: the cell must be dry
  static constexpr rec::VariantInfo kVariant{"ConstraintRow", "Water", rec::Shape::Struct};
  template <class F>
  static void fields(F&& f) {
    f("exclude", &Water::exclude, rec::required);
  }
  friend bool operator==(const Water&, const Water&) = default;
};

struct Selection {
  bool exclude = false;  // true: the cell must lie outside the selection
  static constexpr rec::VariantInfo kVariant{"ConstraintRow", "Selection", rec::Shape::Struct};
  template <class F>
  static void fields(F&& f) {
    f("exclude", &Selection::exclude, rec::required);
  }
  friend bool operator==(const Selection&, const Selection&) = default;
};

struct Near {
  LayerRef target;
  uint8_t dist = 0;     // cells
  bool beyond = false;  // false: within dist of target; true: farther
  bool exclude_target = false;  // true: cells carrying target never pass
  static constexpr rec::VariantInfo kVariant{"ConstraintRow", "Near", rec::Shape::Struct};
  template <class F>
  static void fields(F&& f) {
    f("target", &Near::target, rec::required);
    f("dist", &Near::dist, rec::required);
    f("beyond", &Near::beyond, rec::required);
    f("exclude_target", &Near::exclude_target, rec::defaulted);
  }
  friend bool operator==(const Near&, const Near&) = default;
};

}  // namespace row

// One editable row. Equality compares floats as numbers (a NaN equals nothing, 0 equals -0).
using ConstraintRow = std::variant<row::Altitude, row::Slope, row::Layer, row::Water, row::Selection, row::Near>;

// A saved set: the file stem (or map key) is its name.
struct ConstraintPreset {
  ConstraintLogic logic = ConstraintLogic::All;
  std::vector<ConstraintRow> rows;

  static constexpr std::string_view kRecordName = "ConstraintPreset";
  template <class F>
  static void fields(F&& f) {
    f("logic", &ConstraintPreset::logic, rec::required);
    f("rows", &ConstraintPreset::rows, rec::required);
  }
  friend bool operator==(const ConstraintPreset&, const ConstraintPreset&) = default;
};

// ---- resolved form ---------------------------------------------------------------------------------

// The selected cells (flat index x + z * width), shared read-only.
using SelectionCells = std::shared_ptr<const SelectionMask>;
// One flag per cell in flat index order, 1 where the cell lies within the row's distance.
using NearMask = std::shared_ptr<const std::vector<uint8_t>>;

namespace resolved {
struct Altitude {
  int16_t min = 0;
  int16_t max = 0;
};
struct Slope {
  float min = 0.0f;
  float max = 0.0f;
};
struct Layer {
  LayerRef target;
  bool exclude = false;
};
struct Water {
  bool exclude = false;
};
struct Selection {
  bool exclude = false;
  SelectionCells cells;  // never null once resolved; an empty set contains nothing
};
struct Near {
  bool beyond = false;
  std::optional<LayerRef> exclude_layer;
  NearMask mask;  // a cell past its end counts as not near
};
}  // namespace resolved

// A row with what it needs resolved; keeps no reference to the project.
using Constraint = std::variant<resolved::Altitude, resolved::Slope, resolved::Layer, resolved::Water,
                                resolved::Selection, resolved::Near>;

// Built per use (stroke, evaluation, call) by `resolve` (core/edit/brushes/constraint_eval.hpp) and
// dropped afterwards.
struct ConstraintSet {
  std::vector<Constraint> constraints;  // one per row, in row order
  ConstraintLogic logic = ConstraintLogic::All;
};

// ---- stored form -------------------------------------------------------------------------------------

// The indented text of a constraint-set file.
std::string constraint_preset_to_text(const ConstraintPreset& preset);
// A constraint-set file's text: a repeated key is refused, rows may be arrays of their fields.
[[nodiscard]] Result<ConstraintPreset> constraint_preset_from_text(std::string_view text);
// An agent call's value tree: objects only for rows.
[[nodiscard]] Result<ConstraintPreset> constraint_preset_from_value(json::Value&& value);

}  // namespace quarrend::core::brush
