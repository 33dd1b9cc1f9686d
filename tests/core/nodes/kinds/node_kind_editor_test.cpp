/*
 * Pins what the node editor takes from the catalogue of kinds: the parameters a new node starts
 * with, the controls and limits for editing them, the rules applied on an edit, and the text keys
 * shown. The expected values are tables written out by hand, matched to the catalogue by kind
 * index or by field key, so a deliberate change there needs the same change here. New nodes made
 * by `new_node_kind` supply the JSON text and the labels that several tests walk through. Each
 * test builds its own values, so their order does not matter.
 */
#include "core/nodes/kinds/node_kind_editor.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/platform/localization.hpp"

namespace quarrend::core {
namespace {

// The starting parameters of every kind, as its compact JSON text, in index order.
constexpr const char* kNewNodes[kNodeKindCount] = {
    R"("Everywhere")",
    R"({"Altitude":{"min":64,"max":128}})",
    R"({"Slope":{"min":0.0,"max":30.0}})",
    R"({"Water":{"exclude":false,"scope":"Any"}})",
    R"({"Point":{"x":0,"z":0}})",
    R"({"MaterialZone":{"id":0}})",
    R"({"CoverZone":{"id":1}})",
    R"({"BiomeZone":{"id":0}})",
    R"({"ObjectZone":{"id":1}})",
    R"({"AnnotationZone":{"id":1}})",
    R"({"Selection":{"exclude":false}})",
    R"({"NearLayer":{"target":{"Material":0},"dist":4,"beyond":false,"water":false,"exclude_target":false}})",
    R"({"LayerInput":{"target":{"Material":0}}})",
    R"({"ConstraintSet":{"name":""}})",
    R"({"NoiseZone":{"noise_type":"White","scale":0.05,"thresholds":[0.5],"jitter":1.0,"octaves":1,"seed":0}})",
    R"("HeightInput")",
    R"("SlopeField")",
    R"({"MaskDistance":{"signed":false}})",
    R"({"NoiseField":{"noise_type":"Simplex","scale":0.01,"octaves":4,"jitter":1.0,"seed":0}})",
    R"({"Constant":{"value":64.0}})",
    R"({"Combine":{"op":"Intersect","ports":2}})",
    R"("Invert")",
    R"({"Math":{"op":"Add","a":0.0,"b":0.0,"ports":2,"rest":[]}})",
    R"("Preview")",
    R"({"Curve":{"points":[[0.0,0.0],[1.0,1.0]]}})",
    R"({"Warp":{"scale":0.02,"amount":20.0}})",
    R"({"Blur":{"radius":4}})",
    R"({"Erosion":{"strength":0.5,"smoothing":0.0,"concavity":0.0,"deposition":0.0}})",
    R"({"ApplyMaterial":{"id":0}})",
    R"({"ApplyCover":{"id":1}})",
    R"({"ApplyBiome":{"id":0}})",
    R"({"ApplyObject":{"id":1}})",
    R"({"ApplyResource":{"id":1}})",
    R"({"ApplyFeature":{"id":1}})",
    R"({"ApplyCombined":{"id":1}})",
    R"({"ApplyAnnotation":{"id":1}})",
    R"({"ApplyHeight":{"mode":"Replace"}})",
    R"({"ApplyWater":{"depth":2.0}})",
    R"({"ConstantColor":{"rgb":[90,140,60]}})",
    R"({"NearestBlockColor":{"pick":null}})",
    R"({"ExportHeightmap":{"normalize":true}})",
    R"({"ImageInput":{"path":""}})",
    R"({"Posterize":{"n_colors":4,"seed":0}})",
    R"({"Remap":{"in_min":0.0,"in_max":1.0,"out_min":0.0,"out_max":1.0}})",
    R"({"Portal":{"channel":"","ports":1}})",
    R"({"Reroute":{"ports":1}})",
    R"({"Clamp":{"min":0.0,"max":1.0}})",
    R"({"Clip":{"min":0.0,"max":320.0}})",
    R"("SplitRGB")",
    R"({"Binarize":{"threshold":0.5}})",
    R"("MergeRGB")",
    R"({"Script":{"file":"","name":"","inputs":[],"outputs":[],"iterations":1}})",
    R"({"ConstantMaterial":{"id":0}})",
    R"({"Remove":{"target":"All"}})",
};

TEST(NodeKindEditor, NewNodesStartWithTheirCatalogueValues) {
  for (size_t i = 0; i < kNodeKindCount; ++i) {
    const NodeKind k = new_node_kind(static_cast<NodeKindIndex>(i));
    EXPECT_EQ(k.index(), i);
    // Row i is compared with kind i, so a new kind needs its row at the same position. Comparing
    // whole texts also pins the order of the fields and the way numbers are written, such as 64.0
    // for a float and 64 for an integer.
    EXPECT_EQ(node_kind_to_text(k), kNewNodes[i]);
  }
}

// One row per limited control: kind, key, label, control, range, min, max, speed.
struct Limit {
  NodeKindIndex kind;
  const char* key;
  const char* label;
  FieldControl control;
  FieldRange range;
  // The limits are compared exactly and as doubles: 0.001 has to be the double, since a value that
  // had passed through a float would differ, and both ends of the 32-bit range fit without
  // rounding. Where a control has no limits of its own, as with a checkbox, the row holds zeros.
  double min, max, speed;
};

TEST(NodeKindEditor, EditorControlsAndTheirLimits) {
  using K = NodeKindIndex;
  using C = FieldControl;
  using R = FieldRange;
  // The rows are a selection. Altitude has zeros because its range is ProjectHeights, and the two
  // Unbounded rows differ: Point carries the ends of its integer type, Remap carries zeros.
  const Limit limits[] = {
      {K::Altitude, "min", "nodes.min", C::Slider, R::ProjectHeights, 0, 0, 0},
      {K::Slope, "max", "nodes.max", C::Slider, R::Fixed, 0, 90, 0},
      {K::Water, "exclude", "nodes.water_exclude", C::Checkbox, R::Fixed, 0, 0, 0},
      {K::Point, "z", "Z", C::Drag, R::Unbounded, -2147483648.0, 2147483647.0, 1},
      {K::Selection, "exclude", "nodes.selection_exclude", C::Checkbox, R::Fixed, 0, 0, 0},
      {K::NearLayer, "dist", "nodes.distance", C::Drag, R::Fixed, 0, 255, 0.25},
      {K::NearLayer, "exclude_target", "constraints.exclude_target", C::Checkbox, R::Fixed, 0, 0, 0},
      {K::NoiseZone, "scale", "nodes.scale", C::Slider, R::Fixed, 0.001, 1, 0},
      {K::NoiseField, "octaves", "nodes.octaves", C::Slider, R::Fixed, 1, 8, 0},
      {K::NoiseField, "jitter", "nodes.jitter", C::Slider, R::Fixed, 0, 1, 0},
      {K::MaskDistance, "signed", "nodes.distance_signed", C::Checkbox, R::Fixed, 0, 0, 0},
      {K::Constant, "value", "nodes.value", C::Drag, R::Fixed, -4096, 4096, 0.5},
      {K::Math, "rest", "", C::Drag, R::Fixed, -4096, 4096, 0.5},
      {K::Warp, "scale", "nodes.scale", C::Slider, R::Fixed, 0.001, 1, 0},
      {K::Warp, "amount", "nodes.amount", C::Slider, R::Fixed, 0, 200, 0},
      {K::Blur, "radius", "nodes.radius", C::Slider, R::Fixed, 1, 64, 0},
      {K::Erosion, "deposition", "dialog_erosion.deposition", C::Slider, R::Fixed, 0, 1, 0},
      {K::Posterize, "n_colors", "nodes.colors", C::Slider, R::Fixed, 2, 16, 0},
      {K::Remap, "out_max", "nodes.remap_to", C::Drag, R::Unbounded, 0, 0, 0.1},
      {K::Portal, "channel", "nodes.portal_channel", C::Text, R::Fixed, 0, 0, 0},
      {K::Clamp, "min", "nodes.min", C::Drag, R::Fixed, -4096, 4096, 0.5},
      {K::Clip, "max", "nodes.max", C::Drag, R::Fixed, -4096, 4096, 0.5},
      {K::Binarize, "threshold", "nodes.threshold", C::Drag, R::Fixed, -4096, 4096, 0.01},
      {K::ApplyWater, "depth", "nodes.water_depth", C::Drag, R::Fixed, 0, 256, 0.1},
      {K::ExportHeightmap, "normalize", "nodes.normalize", C::Checkbox, R::Fixed, 0, 0, 0},
      {K::Script, "iterations", "scripts.iterations", C::Drag, R::Fixed, 1, 100000, 1},
  };
  for (const Limit& l : limits) {
    // The trace adds the kind and the key to a failure; without it, rows that share a key such as
    // "min" could not be told apart.
    SCOPED_TRACE(std::string(node_kind_names()[static_cast<size_t>(l.kind)]) + "." + l.key);
    const EditorField* found = nullptr;
    for (const EditorField& f : editor_fields(l.kind)) {
      if (f.key == l.key) found = &f;
    }
    // Stops the test when no field has the key, since the checks below read through the pointer.
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->label, l.label);
    EXPECT_EQ(found->control, l.control);
    EXPECT_EQ(found->range, l.range);
    EXPECT_EQ(found->min, l.min);
    EXPECT_EQ(found->max, l.max);
    EXPECT_EQ(found->speed, l.speed);
  }
  // Every edited key is a field of its kind; unit kinds, Reroute and Preview have no body.
  for (size_t i = 0; i < kNodeKindCount; ++i) {
    const NodeKind k = new_node_kind(static_cast<NodeKindIndex>(i));
    const std::string text = node_kind_to_text(k);
    for (const EditorField& f : editor_fields(k.kind())) {
      // The search includes the quotation marks, so the key min is not found inside "in_min" and a
      // one-letter key such as a does not match any stray letter.
      EXPECT_NE(text.find("\"" + std::string(f.key) + "\""), std::string::npos) << text << " " << f.key;
    }
    // Reroute is named apart because it does have a field, `ports`, and so is not a unit kind, yet
    // the editor shows no control for it. Preview is covered by the unit test.
    if (k.is_unit() || k.kind() == NodeKindIndex::Reroute) {
      EXPECT_TRUE(editor_fields(k.kind()).empty()) << text;
    }
  }
  const auto combine = editor_fields(NodeKindIndex::Combine);
  ASSERT_EQ(combine.size(), 1u);
  // Options are read by position here and in the lines below, so a list in another order fails
  // even if it holds the same names.
  EXPECT_EQ(combine[0].options[2], "node.op.subtract");
  EXPECT_EQ(editor_fields(NodeKindIndex::Math)[0].options[6], "node.math_op.average");
  EXPECT_EQ(editor_fields(NodeKindIndex::Water)[1].options[2], "nodes.water_scope_local");
  EXPECT_EQ(editor_fields(NodeKindIndex::ApplyHeight)[0].options[1], "node.height_mode.add");
}

// Switching the operation rewrites the entries of `rest` that equal the old operation's fill value
// and leaves the others. From Multiply to Add the fill goes from 1 to 0, so 1, 2, 1 becomes 0, 2,
// 0.
TEST(NodeKindEditor, MathOperationSwitchReplacesFillValues) {
  kinds::Math m{MathOp::Multiply, 1.0f, 1.0f, 5, {1.0f, 2.0f, 1.0f}};
  change_math_op(m, MathOp::Add);
  EXPECT_EQ(m.rest, (std::vector<float>{0.0f, 2.0f, 0.0f}));
  // `a` also held the old fill value 1, but the switch touches `rest` alone.
  EXPECT_EQ(m.a, 1.0f);
  change_math_op(m, MathOp::Min);
  EXPECT_EQ(m.rest, (std::vector<float>{4096.0f, 2.0f, 4096.0f}));
  change_math_op(m, MathOp::Average);
  // Average puts no fill value in, so the 4096 left by Min stays. On the next switch, to Max,
  // these entries are kept as if typed by hand, although the fill value of Max is -4096.
  EXPECT_EQ(m.rest, (std::vector<float>{4096.0f, 2.0f, 4096.0f}));
  change_math_op(m, MathOp::Max);
  EXPECT_EQ(m.rest, (std::vector<float>{4096.0f, 2.0f, 4096.0f}));
  EXPECT_EQ(m.op, MathOp::Max);
  // A fill value has no effect on the result: -4096 is the lowest value the Math control allows
  // and so cannot win a maximum, dividing by 1 changes nothing, and neither does subtracting 0.
  EXPECT_EQ(math_fill_value(MathOp::Max), -4096.0f);
  EXPECT_EQ(math_fill_value(MathOp::Divide), 1.0f);
  EXPECT_EQ(math_fill_value(MathOp::Subtract), 0.0f);
}

TEST(NodeKindEditor, CurveAndDistanceEditorRules) {
  kinds::Curve c{{{1.5f, 0.5f}, {0.2f, -1.0f}}};
  EXPECT_TRUE(curve_can_add_point(c));
  // Two points are the fewest a curve may have, so with two in place one can be added but none
  // removed.
  EXPECT_FALSE(curve_can_remove_point(c));
  normalize_curve_points(c);
  // Each coordinate is cut to 0..1 and the points are sorted by x: (1.5, 0.5) becomes (1, 0.5) and
  // moves behind (0.2, -1), which becomes (0.2, 0).
  EXPECT_EQ(c.points, (std::vector<std::array<float, 2>>{{0.2f, 0.0f}, {1.0f, 0.5f}}));
  // Eight points are the most a curve may have; the points added by the resize are zeros, which
  // does not matter because the two questions below concern the count.
  c.points.resize(8);
  EXPECT_FALSE(curve_can_add_point(c));
  EXPECT_TRUE(curve_can_remove_point(c));
  // The distance stays within 0..255. A step past either end leaves it there and does not wrap
  // round to the other.
  EXPECT_EQ(step_near_layer_dist(0, -1), 0);
  EXPECT_EQ(step_near_layer_dist(255, 1), 255);
  EXPECT_EQ(step_near_layer_dist(4, 1), 5);
}

TEST(NodeKindEditor, EveryKeyTheCatalogueNamesHasAnEnglishText) {
  const localization::Entries& en = localization::en_data();
  // A missing text is reported without ending the test, so one run lists all the missing keys.
  auto check = [&](std::string_view key) {
    if (key.find('.') == std::string_view::npos) return;  // a letter or a plain text
    EXPECT_TRUE(en.contains(std::string(key))) << key;
  };
  for (size_t i = 0; i < kNodeKindCount; ++i) {
    const NodeKind k = new_node_kind(static_cast<NodeKindIndex>(i));
    check(k.loc_key());
    for (uint8_t p = 0; p < 5; ++p) {
      // Ports without a label are skipped, so one fixed bound of five can serve kinds with fewer
      // inputs.
      if (auto l = k.input_label(p)) check(*l);
    }
    for (const EditorField& f : editor_fields(k.kind())) {
      check(f.label);
      for (std::string_view o : f.options) check(o);
    }
  }
  // A new NoiseField starts as Simplex, so the loop above does not reach the labels of Ridged.
  // Ports 0 to 3 must have a label for both types, because the result is read directly.
  for (NoiseType t : {NoiseType::Simplex, NoiseType::Ridged}) {
    const NodeKind k = kinds::NoiseField{t, 1, 1, 1, 0};
    for (uint8_t p = 0; p < 4; ++p) check(*k.input_label(p));
  }
  for (PortType t : {PortType::Mask, PortType::Scalar, PortType::Color, PortType::Material, PortType::Image}) {
    check(port_type_key(t));
  }
  // The checks above ask whether a text exists; these three pin the wording. The key
  // `nodes.port_water_depth` is shown as "Height".
  EXPECT_EQ(en.at("node.near_layer"), "Near a layer");
  EXPECT_EQ(en.at("node.math_op.divide"), "Division (A / B)");
  EXPECT_EQ(en.at("nodes.port_water_depth"), "Height");
}

}  // namespace
}  // namespace quarrend::core
