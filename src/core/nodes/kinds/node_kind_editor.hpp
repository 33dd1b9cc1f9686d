// What the node editor needs of the kind catalogue besides the stored forms: the parameters a new
// node starts with, and for every edited field its control, label key and limits, as data the
// editor draws from. Also the small rules some editors apply to the record (the Math operation
// switch, the curve editor's point limits, the distance buttons of NearLayer).
//
// The editor's widgets themselves live in the application layer; nothing here draws.
//
// Pure functions and constant tables; safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>
#include <vector>

#include "core/nodes/kinds/node_kind.hpp"

namespace quarrend::core {

// The kind as the Add-node menu creates it.
NodeKind new_node_kind(NodeKindIndex kind);

enum class FieldControl : uint8_t {
  Slider,    // a slider over [min, max]
  Drag,      // a drag field moving `speed` per pixel, kept within [min, max]
  Checkbox,
  Toggle,    // two buttons, one per value
  Combo,     // a drop-down list (`options` holds the entries' label keys when they are fixed)
  Text,      // a one-line text field without length limit
  Color,     // a colour button
  Curve,     // the graphical curve editor
};

// Where a control's bounds come from.
enum class FieldRange : uint8_t {
  Fixed,          // min and max below
  ProjectHeights, // the project's lowest to highest height
  Unbounded,      // only the field type's own range
};

struct EditorField {
  std::string_view key;    // the record's JSON key
  std::string_view label;  // a localisation key, or a plain text ("X"); empty: no label
  FieldControl control;
  FieldRange range = FieldRange::Fixed;
  double min = 0.0;
  double max = 0.0;
  double speed = 0.0;                        // Drag only
  std::span<const std::string_view> options;  // fixed Combo and Toggle entries, in value order

  constexpr EditorField(std::string_view key_, std::string_view label_, FieldControl control_,
                        FieldRange range_ = FieldRange::Fixed, double min_ = 0.0, double max_ = 0.0,
                        double speed_ = 0.0, std::span<const std::string_view> options_ = {})
      : key(key_), label(label_), control(control_), range(range_), min(min_), max(max_), speed(speed_),
        options(options_) {}
};

// The controls of a kind's node body, top to bottom; empty for kinds without a body.
std::span<const EditorField> editor_fields(NodeKindIndex kind);

// Math: the value `rest` entries take when an input is added under `op`.
float math_fill_value(MathOp op);
// Math: switching the operation replaces each `rest` entry equal to the old operation's fill value
// by the new one's; nothing changes when either is Average. `a` and `b` are never touched.
void change_math_op(kinds::Math& m, MathOp op);

// The curve editor keeps 2 to 8 points, both coordinates within 0..1, sorted by x.
inline constexpr size_t kCurveMaxPoints = 8;
inline constexpr size_t kCurveMinPointsToRemove = 3;
bool curve_can_add_point(const kinds::Curve& c);
bool curve_can_remove_point(const kinds::Curve& c);
// After an edit: coordinates limited to 0..1, points sorted stably by x.
void normalize_curve_points(kinds::Curve& c);

// NearLayer's minus and plus buttons: `dist` moved by one, kept within 0..255.
uint8_t step_near_layer_dist(uint8_t dist, int delta);

}  // namespace quarrend::core
