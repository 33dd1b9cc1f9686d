#include "core/nodes/kinds/node_kind_editor.hpp"

#include <algorithm>

namespace quarrend::core {
namespace {

using K = NodeKindIndex;
using C = FieldControl;
using R = FieldRange;
constexpr double kI32Min = std::numeric_limits<int32_t>::min();
constexpr double kI32Max = std::numeric_limits<int32_t>::max();

constexpr std::array<std::string_view, 3> kScopeLabels = {"nodes.water_scope_any", "nodes.water_scope_sea",
                                                          "nodes.water_scope_local"};
constexpr std::array<std::string_view, 2> kBeyondLabels = {"constraints.within", "constraints.beyond"};
constexpr std::array<std::string_view, 3> kBoolOpLabels = {"node.op.intersect", "node.op.union", "node.op.subtract"};
constexpr std::array<std::string_view, 7> kMathOpLabels = {
    "node.math_op.add", "node.math_op.subtract", "node.math_op.multiply", "node.math_op.divide",
    "node.math_op.min", "node.math_op.max",      "node.math_op.average"};
constexpr std::array<std::string_view, 2> kHeightModeLabels = {"node.height_mode.replace", "node.height_mode.add"};

constexpr std::array<EditorField, 2> kAltitude = {{
    {"min", "nodes.min", C::Slider, R::ProjectHeights},
    {"max", "nodes.max", C::Slider, R::ProjectHeights},
}};
constexpr std::array<EditorField, 2> kSlope = {{
    {"min", "nodes.min", C::Slider, R::Fixed, 0.0, 90.0},
    {"max", "nodes.max", C::Slider, R::Fixed, 0.0, 90.0},
}};
constexpr std::array<EditorField, 2> kWater = {{
    {"exclude", "nodes.water_exclude", C::Checkbox},
    {"scope", "", C::Combo, R::Fixed, 0, 0, 0, kScopeLabels},
}};
constexpr std::array<EditorField, 2> kPoint = {{
    {"x", "X", C::Drag, R::Unbounded, kI32Min, kI32Max, 1.0},
    {"z", "Z", C::Drag, R::Unbounded, kI32Min, kI32Max, 1.0},
}};
// The zone kinds and the layer sinks: one list of the project's entries (or annotation colours).
constexpr std::array<EditorField, 1> kIdList = {{{"id", "", C::Combo}}};
constexpr std::array<EditorField, 1> kSelection = {{{"exclude", "nodes.selection_exclude", C::Checkbox}}};
constexpr std::array<EditorField, 4> kNearLayer = {{
    {"target", "", C::Combo},  // first entry "nodes.near_water" sets `water`
    {"dist", "nodes.distance", C::Drag, R::Fixed, 0.0, 255.0, 0.25},
    {"beyond", "", C::Toggle, R::Fixed, 0, 0, 0, kBeyondLabels},
    {"exclude_target", "constraints.exclude_target", C::Checkbox},
}};
constexpr std::array<EditorField, 1> kLayerInput = {{{"target", "", C::Combo}}};
constexpr std::array<EditorField, 1> kConstraintSet = {{{"name", "", C::Combo}}};  // "constraints.set_none" when empty
constexpr std::array<EditorField, 5> kNoise = {{
    {"noise_type", "", C::Combo, R::Fixed, 0, 0, 0, rec::UnitEnum<NoiseType>::names},
    {"scale", "nodes.scale", C::Slider, R::Fixed, 0.001, 1.0},
    {"octaves", "nodes.octaves", C::Slider, R::Fixed, 1.0, 8.0},
    {"jitter", "nodes.jitter", C::Slider, R::Fixed, 0.0, 1.0},  // "nodes.sharpness" for Ridged
    {"seed", "nodes.seed", C::Drag, R::Unbounded, 0.0, 4294967295.0, 1.0},
}};
constexpr std::array<EditorField, 1> kMaskDistance = {{{"signed", "nodes.distance_signed", C::Checkbox}}};
constexpr std::array<EditorField, 1> kConstant = {
    {{"value", "nodes.value", C::Drag, R::Fixed, -4096.0, 4096.0, 0.5}}};
constexpr std::array<EditorField, 1> kCombine = {{{"op", "", C::Combo, R::Fixed, 0, 0, 0, kBoolOpLabels}}};
// Math: the constants of unwired inputs, one row per input, labelled by its letter.
constexpr std::array<EditorField, 4> kMath = {{
    {"op", "", C::Combo, R::Fixed, 0, 0, 0, kMathOpLabels},
    {"a", "A", C::Drag, R::Fixed, -4096.0, 4096.0, 0.5},
    {"b", "B", C::Drag, R::Fixed, -4096.0, 4096.0, 0.5},
    {"rest", "", C::Drag, R::Fixed, -4096.0, 4096.0, 0.5},
}};
constexpr std::array<EditorField, 1> kCurve = {{{"points", "", C::Curve, R::Fixed, 0.0, 1.0}}};
constexpr std::array<EditorField, 2> kWarp = {{
    {"scale", "nodes.scale", C::Slider, R::Fixed, 0.001, 1.0},
    {"amount", "nodes.amount", C::Slider, R::Fixed, 0.0, 200.0},
}};
constexpr std::array<EditorField, 1> kBlur = {{{"radius", "nodes.radius", C::Slider, R::Fixed, 1.0, 64.0}}};
constexpr std::array<EditorField, 4> kErosion = {{
    {"strength", "dialog_erosion.strength", C::Slider, R::Fixed, 0.0, 1.0},
    {"smoothing", "dialog_erosion.smoothing", C::Slider, R::Fixed, 0.0, 1.0},
    {"concavity", "dialog_erosion.concavity", C::Slider, R::Fixed, 0.0, 1.0},
    {"deposition", "dialog_erosion.deposition", C::Slider, R::Fixed, 0.0, 1.0},
}};
constexpr std::array<EditorField, 1> kApplyHeight = {{{"mode", "", C::Combo, R::Fixed, 0, 0, 0, kHeightModeLabels}}};
constexpr std::array<EditorField, 1> kApplyWater = {
    {{"depth", "nodes.water_depth", C::Drag, R::Fixed, 0.0, 256.0, 0.1}}};
constexpr std::array<EditorField, 1> kConstantColor = {{{"rgb", "", C::Color}}};
constexpr std::array<EditorField, 1> kNearestBlock = {{{"pick", "", C::Combo}}};  // a grid of block swatches
constexpr std::array<EditorField, 1> kExport = {{{"normalize", "nodes.normalize", C::Checkbox}}};
constexpr std::array<EditorField, 1> kImageInput = {{{"path", "", C::Text}}};  // chosen in a file dialog
constexpr std::array<EditorField, 1> kPosterize = {{{"n_colors", "nodes.colors", C::Slider, R::Fixed, 2.0, 16.0}}};
// Remap: the "From" row holds in_min and in_max, the "To" row out_min and out_max.
constexpr std::array<EditorField, 4> kRemap = {{
    {"in_min", "nodes.remap_from", C::Drag, R::Unbounded, 0, 0, 0.1},
    {"in_max", "nodes.remap_from", C::Drag, R::Unbounded, 0, 0, 0.1},
    {"out_min", "nodes.remap_to", C::Drag, R::Unbounded, 0, 0, 0.1},
    {"out_max", "nodes.remap_to", C::Drag, R::Unbounded, 0, 0, 0.1},
}};
constexpr std::array<EditorField, 1> kPortal = {{{"channel", "nodes.portal_channel", C::Text}}};
constexpr std::array<EditorField, 2> kClampClip = {{
    {"min", "nodes.min", C::Drag, R::Fixed, -4096.0, 4096.0, 0.5},
    {"max", "nodes.max", C::Drag, R::Fixed, -4096.0, 4096.0, 0.5},
}};
constexpr std::array<EditorField, 1> kBinarize = {
    {{"threshold", "nodes.threshold", C::Drag, R::Fixed, -4096.0, 4096.0, 0.01}}};
constexpr std::array<EditorField, 2> kScript = {{
    {"file", "", C::Combo},  // "nodes.script_pick" while empty
    {"iterations", "scripts.iterations", C::Drag, R::Fixed, 1.0, 100000.0, 1.0},  // iterative scripts only
}};
constexpr std::array<EditorField, 1> kRemove = {{{"target", "", C::Combo}}};  // "nodes.remove_all" for All

}  // namespace

NodeKind new_node_kind(NodeKindIndex kind) {
  using namespace kinds;
  switch (kind) {
    case K::Everywhere: return Everywhere{};
    case K::Altitude: return Altitude{64, 128};
    case K::Slope: return Slope{0.0f, 30.0f};
    case K::Water: return Water{false, WaterScope::Any};
    case K::Point: return Point{0, 0};
    case K::MaterialZone: return MaterialZone{0};
    case K::CoverZone: return CoverZone{1};
    case K::BiomeZone: return BiomeZone{0};
    case K::ObjectZone: return ObjectZone{1};
    case K::AnnotationZone: return AnnotationZone{1};
    case K::Selection: return Selection{false};
    case K::NearLayer: return NearLayer{LayerRef::Material(0), 4, false, false, false};
    case K::LayerInput: return LayerInput{LayerRef::Material(0)};
    case K::ConstraintSet: return ConstraintSet{""};
    case K::NoiseZone: return NoiseZone{NoiseType::White, 0.05f, {0.5f}, 1.0f, 1, 0};
    case K::HeightInput: return HeightInput{};
    case K::SlopeField: return SlopeField{};
    case K::MaskDistance: return MaskDistance{false};
    case K::NoiseField: return NoiseField{NoiseType::Simplex, 0.01f, 4, 1.0f, 0};
    case K::Constant: return Constant{64.0f};
    case K::Combine: return Combine{BoolOp::Intersect, 2};
    case K::Invert: return Invert{};
    case K::Math: return Math{MathOp::Add, 0.0f, 0.0f, 2, {}};
    case K::Preview: return Preview{};
    case K::Curve: return Curve{{{0.0f, 0.0f}, {1.0f, 1.0f}}};
    case K::Warp: return Warp{0.02f, 20.0f};
    case K::Blur: return Blur{4};
    case K::Erosion: return Erosion{0.5f, 0.0f, 0.0f, 0.0f};
    case K::ApplyMaterial: return ApplyMaterial{0};
    case K::ApplyCover: return ApplyCover{1};
    case K::ApplyBiome: return ApplyBiome{0};
    case K::ApplyObject: return ApplyObject{1};
    case K::ApplyResource: return ApplyResource{1};
    case K::ApplyFeature: return ApplyFeature{1};
    case K::ApplyCombined: return ApplyCombined{1};
    case K::ApplyAnnotation: return ApplyAnnotation{1};
    case K::ApplyHeight: return ApplyHeight{HeightMode::Replace};
    case K::ApplyWater: return ApplyWater{2.0f};
    case K::ConstantColor: return ConstantColor{{90, 140, 60}};
    case K::NearestBlockColor: return NearestBlockColor{std::nullopt};
    case K::ExportHeightmap: return ExportHeightmap{true};
    case K::ImageInput: return ImageInput{""};
    case K::Posterize: return Posterize{4, 0};
    case K::Remap: return Remap{0.0f, 1.0f, 0.0f, 1.0f};
    case K::Portal: return Portal{"", 1};
    case K::Reroute: return Reroute{1};
    case K::Clamp: return Clamp{0.0f, 1.0f};
    case K::Clip: return Clip{0.0f, 320.0f};
    case K::SplitRGB: return SplitRGB{};
    case K::Binarize: return Binarize{0.5f};
    case K::MergeRGB: return MergeRGB{};
    case K::Script: return Script{"", "", {}, {}, 1};
    case K::ConstantMaterial: return ConstantMaterial{0};
    case K::Remove: return Remove{remove_target::All{}};
  }
  return Everywhere{};
}

std::span<const EditorField> editor_fields(NodeKindIndex kind) {
  switch (kind) {
    case K::Altitude: return kAltitude;
    case K::Slope: return kSlope;
    case K::Water: return kWater;
    case K::Point: return kPoint;
    case K::MaterialZone:
    case K::CoverZone:
    case K::BiomeZone:
    case K::ObjectZone:
    case K::AnnotationZone:
    case K::ApplyMaterial:
    case K::ApplyCover:
    case K::ApplyBiome:
    case K::ApplyObject:
    case K::ApplyResource:
    case K::ApplyFeature:
    case K::ApplyCombined:
    case K::ApplyAnnotation:
    case K::ConstantMaterial: return kIdList;
    case K::Selection: return kSelection;
    case K::NearLayer: return kNearLayer;
    case K::LayerInput: return kLayerInput;
    case K::ConstraintSet: return kConstraintSet;
    case K::NoiseZone:
    case K::NoiseField: return kNoise;
    case K::MaskDistance: return kMaskDistance;
    case K::Constant: return kConstant;
    case K::Combine: return kCombine;
    case K::Math: return kMath;
    case K::Curve: return kCurve;
    case K::Warp: return kWarp;
    case K::Blur: return kBlur;
    case K::Erosion: return kErosion;
    case K::ApplyHeight: return kApplyHeight;
    case K::ApplyWater: return kApplyWater;
    case K::ConstantColor: return kConstantColor;
    case K::NearestBlockColor: return kNearestBlock;
    case K::ExportHeightmap: return kExport;
    case K::ImageInput: return kImageInput;
    case K::Posterize: return kPosterize;
    case K::Remap: return kRemap;
    case K::Portal: return kPortal;
    case K::Clamp:
    case K::Clip: return kClampClip;
    case K::Binarize: return kBinarize;
    case K::Script: return kScript;
    case K::Remove: return kRemove;
    default: return {};
  }
}

float math_fill_value(MathOp op) {
  switch (op) {
    case MathOp::Multiply:
    case MathOp::Divide: return 1.0f;
    case MathOp::Min: return 4096.0f;
    case MathOp::Max: return -4096.0f;
    default: return 0.0f;
  }
}

void change_math_op(kinds::Math& m, MathOp op) {
  const MathOp old = m.op;
  m.op = op;
  if (old == op || old == MathOp::Average || op == MathOp::Average) return;
  const float from = math_fill_value(old);
  const float to = math_fill_value(op);
  for (float& v : m.rest) {
    if (v == from) v = to;
  }
}

bool curve_can_add_point(const kinds::Curve& c) { return c.points.size() < kCurveMaxPoints; }
bool curve_can_remove_point(const kinds::Curve& c) { return c.points.size() >= kCurveMinPointsToRemove; }

void normalize_curve_points(kinds::Curve& c) {
  for (auto& p : c.points) {
    for (float& v : p) v = std::clamp(v, 0.0f, 1.0f);
  }
  std::stable_sort(c.points.begin(), c.points.end(), [](const auto& a, const auto& b) { return a[0] < b[0]; });
}

uint8_t step_near_layer_dist(uint8_t dist, int delta) {
  return static_cast<uint8_t>(std::clamp(static_cast<int>(dist) + delta, 0, 255));
}

}  // namespace quarrend::core
