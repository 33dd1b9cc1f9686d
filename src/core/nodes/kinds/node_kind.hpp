// The node kind catalogue: `NodeKind`, one of 54 kinds in a fixed order, each with its parameter
// record, and what every caller asks of a kind: its index and name, its title key, its ports
// (counts, types, labels) and the constant of an unwired Math input.
//
// Sections:
//   1. the records, one per kind (namespace kinds), in index order
//   2. NodeKind: the tagged union and its port table
//   3. the JSON forms (node_kind_json.cpp)
//
// A record's field list is its single description (core/codec/record.hpp): the key, the type and
// width (the member's type), whether a missing key fails (rec::required) or takes the member's
// initialiser (rec::defaulted). The JSON text and value-tree writers and readers, equality, and the
// fixed-width form all follow from it. Reading stores what it reads: `ports`, `n_colors`,
// `thresholds` and `points` are limited or sorted where they are used, not here.
//
// Plain values: copies share nothing; every function is pure and may run on any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "core/codec/json_parser.hpp"
#include "core/codec/json_value.hpp"
#include "core/codec/json_writer.hpp"
#include "core/codec/record.hpp"
#include "core/codec/record_fixed.hpp"
#include "core/codec/record_json.hpp"
#include "core/layers/layer_ref.hpp"
#include "core/nodes/kinds/option_enums.hpp"
#include "core/nodes/kinds/script_ports.hpp"
#include "core/result.hpp"

namespace quarrend::core {

// ---- 1. the records -------------------------------------------------------------------------------
// Member initialisers are the values a missing key reads as (for required fields they are only
// placeholders). The values a new node starts with are new_node_kind's (node_kind_editor.hpp).

namespace kinds {

struct Everywhere {  // 0
  static constexpr rec::VariantInfo kVariant{"NodeKind", "Everywhere", rec::Shape::Unit};
  friend bool operator==(const Everywhere&, const Everywhere&) = default;
};
struct Altitude {  // 1
  int16_t min = 0;
  int16_t max = 0;
  static constexpr rec::VariantInfo kVariant{"NodeKind", "Altitude", rec::Shape::Struct};
  template <class F>
  static void fields(F&& f) {
    f("min", &Altitude::min, rec::required);
    f("max", &Altitude::max, rec::required);
  }
  friend bool operator==(const Altitude&, const Altitude&) = default;
};
struct Slope {  // 2
  float min = 0.0f;
  float max = 0.0f;
  static constexpr rec::VariantInfo kVariant{"NodeKind", "Slope", rec::Shape::Struct};
  template <class F>
  static void fields(F&& f) {
    f("min", &Slope::min, rec::required);
    f("max", &Slope::max, rec::required);
  }
  friend bool operator==(const Slope&, const Slope&) = default;
};
struct Water {  // 3
  bool exclude = false;
  WaterScope scope = WaterScope::Any;
  static constexpr rec::VariantInfo kVariant{"NodeKind", "Water", rec::Shape::Struct};
  template <class F>
  static void fields(F&& f) {
    f("exclude", &Water::exclude, rec::required);
    f("scope", &Water::scope, rec::defaulted);
  }
  friend bool operator==(const Water&, const Water&) = default;
};
struct Point {  // 4
  int32_t x = 0;
  int32_t z = 0;
  static constexpr rec::VariantInfo kVariant{"NodeKind", "Point", rec::Shape::Struct};
  template <class F>
  static void fields(F&& f) {
    f("x", &Point::x, rec::required);
    f("z", &Point::z, rec::required);
  }
  friend bool operator==(const Point&, const Point&) = default;
};
struct MaterialZone {  // 5
  uint8_t id = 0;
  static constexpr rec::VariantInfo kVariant{"NodeKind", "MaterialZone", rec::Shape::Struct};
  template <class F>
  static void fields(F&& f) {
    f("id", &MaterialZone::id, rec::required);
  }
  friend bool operator==(const MaterialZone&, const MaterialZone&) = default;
};
struct CoverZone {  // 6
  uint8_t id = 0;
  static constexpr rec::VariantInfo kVariant{"NodeKind", "CoverZone", rec::Shape::Struct};
  template <class F>
  static void fields(F&& f) {
    f("id", &CoverZone::id, rec::required);
  }
  friend bool operator==(const CoverZone&, const CoverZone&) = default;
};
struct BiomeZone {  // 7
  uint8_t id = 0;
  static constexpr rec::VariantInfo kVariant{"NodeKind", "BiomeZone", rec::Shape::Struct};
  template <class F>
  static void fields(F&& f) {
    f("id", &BiomeZone::id, rec::required);
  }
  friend bool operator==(const BiomeZone&, const BiomeZone&) = default;
};
struct ObjectZone {  // 8
  uint8_t id = 0;
  static constexpr rec::VariantInfo kVariant{"NodeKind", "ObjectZone", rec::Shape::Struct};
  template <class F>
  static void fields(F&& f) {
    f("id", &ObjectZone::id, rec::required);
  }
  friend bool operator==(const ObjectZone&, const ObjectZone&) = default;
};
struct AnnotationZone {  // 9
  uint8_t id = 0;
  static constexpr rec::VariantInfo kVariant{"NodeKind", "AnnotationZone", rec::Shape::Struct};
  template <class F>
  static void fields(F&& f) {
    f("id", &AnnotationZone::id, rec::required);
  }
  friend bool operator==(const AnnotationZone&, const AnnotationZone&) = default;
};
struct Selection {  // 10
  bool exclude = false;
  static constexpr rec::VariantInfo kVariant{"NodeKind", "Selection", rec::Shape::Struct};
  template <class F>
  static void fields(F&& f) {
    f("exclude", &Selection::exclude, rec::required);
  }
  friend bool operator==(const Selection&, const Selection&) = default;
};
struct NearLayer {  // 11
  LayerRef target;
  uint8_t dist = 0;
  bool beyond = false;
  bool water = false;
  bool exclude_target = false;
  static constexpr rec::VariantInfo kVariant{"NodeKind", "NearLayer", rec::Shape::Struct};
  template <class F>
  static void fields(F&& f) {
    f("target", &NearLayer::target, rec::required);
    f("dist", &NearLayer::dist, rec::required);
    f("beyond", &NearLayer::beyond, rec::required);
    f("water", &NearLayer::water, rec::defaulted);
    f("exclude_target", &NearLayer::exclude_target, rec::defaulted);
  }
  friend bool operator==(const NearLayer&, const NearLayer&) = default;
};
struct LayerInput {  // 12
  LayerRef target;
  static constexpr rec::VariantInfo kVariant{"NodeKind", "LayerInput", rec::Shape::Struct};
  template <class F>
  static void fields(F&& f) {
    f("target", &LayerInput::target, rec::required);
  }
  friend bool operator==(const LayerInput&, const LayerInput&) = default;
};
struct ConstraintSet {  // 13
  std::string name;
  static constexpr rec::VariantInfo kVariant{"NodeKind", "ConstraintSet", rec::Shape::Struct};
  template <class F>
  static void fields(F&& f) {
    f("name", &ConstraintSet::name, rec::required);
  }
  friend bool operator==(const ConstraintSet&, const ConstraintSet&) = default;
};
struct NoiseZone {  // 14
  NoiseType noise_type{};
  float scale = 0.0f;
  std::vector<float> thresholds;
  float jitter = 0.0f;
  uint32_t octaves = 1;
  uint32_t seed = 0;
  static constexpr rec::VariantInfo kVariant{"NodeKind", "NoiseZone", rec::Shape::Struct};
  template <class F>
  static void fields(F&& f) {
    f("noise_type", &NoiseZone::noise_type, rec::required);
    f("scale", &NoiseZone::scale, rec::required);
    f("thresholds", &NoiseZone::thresholds, rec::required);
    f("jitter", &NoiseZone::jitter, rec::required);
    f("octaves", &NoiseZone::octaves, rec::defaulted);
    f("seed", &NoiseZone::seed, rec::defaulted);
  }
  friend bool operator==(const NoiseZone&, const NoiseZone&) = default;
};
struct HeightInput {  // 15
  static constexpr rec::VariantInfo kVariant{"NodeKind", "HeightInput", rec::Shape::Unit};
  friend bool operator==(const HeightInput&, const HeightInput&) = default;
};
struct SlopeField {  // 16
  static constexpr rec::VariantInfo kVariant{"NodeKind", "SlopeField", rec::Shape::Unit};
  friend bool operator==(const SlopeField&, const SlopeField&) = default;
};
struct MaskDistance {  // 17
  bool signed_ = false;
  static constexpr rec::VariantInfo kVariant{"NodeKind", "MaskDistance", rec::Shape::Struct};
  template <class F>
  static void fields(F&& f) {
    f("signed", &MaskDistance::signed_, rec::defaulted);
  }
  friend bool operator==(const MaskDistance&, const MaskDistance&) = default;
};
struct NoiseField {  // 18
  NoiseType noise_type{};
  float scale = 0.0f;
  uint32_t octaves = 0;
  float jitter = 0.0f;
  uint32_t seed = 0;
  static constexpr rec::VariantInfo kVariant{"NodeKind", "NoiseField", rec::Shape::Struct};
  template <class F>
  static void fields(F&& f) {
    f("noise_type", &NoiseField::noise_type, rec::required);
    f("scale", &NoiseField::scale, rec::required);
    f("octaves", &NoiseField::octaves, rec::required);
    f("jitter", &NoiseField::jitter, rec::required);
    f("seed", &NoiseField::seed, rec::defaulted);
  }
  friend bool operator==(const NoiseField&, const NoiseField&) = default;
};
struct Constant {  // 19
  float value = 0.0f;
  static constexpr rec::VariantInfo kVariant{"NodeKind", "Constant", rec::Shape::Struct};
  template <class F>
  static void fields(F&& f) {
    f("value", &Constant::value, rec::required);
  }
  friend bool operator==(const Constant&, const Constant&) = default;
};
struct Combine {  // 20
  BoolOp op{};
  uint8_t ports = 2;
  static constexpr rec::VariantInfo kVariant{"NodeKind", "Combine", rec::Shape::Struct};
  template <class F>
  static void fields(F&& f) {
    f("op", &Combine::op, rec::required);
    f("ports", &Combine::ports, rec::defaulted);
  }
  friend bool operator==(const Combine&, const Combine&) = default;
};
struct Invert {  // 21
  static constexpr rec::VariantInfo kVariant{"NodeKind", "Invert", rec::Shape::Unit};
  friend bool operator==(const Invert&, const Invert&) = default;
};
struct Math {  // 22
  MathOp op{};
  float a = 0.0f;
  float b = 0.0f;
  uint8_t ports = 2;
  std::vector<float> rest;
  static constexpr rec::VariantInfo kVariant{"NodeKind", "Math", rec::Shape::Struct};
  template <class F>
  static void fields(F&& f) {
    f("op", &Math::op, rec::required);
    f("a", &Math::a, rec::defaulted);
    f("b", &Math::b, rec::defaulted);
    f("ports", &Math::ports, rec::defaulted);
    f("rest", &Math::rest, rec::defaulted);
  }
  friend bool operator==(const Math&, const Math&) = default;
};
struct Preview {  // 23
  static constexpr rec::VariantInfo kVariant{"NodeKind", "Preview", rec::Shape::Unit};
  friend bool operator==(const Preview&, const Preview&) = default;
};
struct Curve {  // 24
  std::vector<std::array<float, 2>> points;
  static constexpr rec::VariantInfo kVariant{"NodeKind", "Curve", rec::Shape::Struct};
  template <class F>
  static void fields(F&& f) {
    f("points", &Curve::points, rec::required);
  }
  friend bool operator==(const Curve&, const Curve&) = default;
};
struct Warp {  // 25
  float scale = 0.0f;
  float amount = 0.0f;
  static constexpr rec::VariantInfo kVariant{"NodeKind", "Warp", rec::Shape::Struct};
  template <class F>
  static void fields(F&& f) {
    f("scale", &Warp::scale, rec::required);
    f("amount", &Warp::amount, rec::required);
  }
  friend bool operator==(const Warp&, const Warp&) = default;
};
struct Blur {  // 26
  uint32_t radius = 0;
  static constexpr rec::VariantInfo kVariant{"NodeKind", "Blur", rec::Shape::Struct};
  template <class F>
  static void fields(F&& f) {
    f("radius", &Blur::radius, rec::required);
  }
  friend bool operator==(const Blur&, const Blur&) = default;
};
struct Erosion {  // 27
  float strength = 0.0f;
  float smoothing = 0.0f;
  float concavity = 0.0f;
  float deposition = 0.0f;
  static constexpr rec::VariantInfo kVariant{"NodeKind", "Erosion", rec::Shape::Struct};
  template <class F>
  static void fields(F&& f) {
    f("strength", &Erosion::strength, rec::required);
    f("smoothing", &Erosion::smoothing, rec::required);
    f("concavity", &Erosion::concavity, rec::required);
    f("deposition", &Erosion::deposition, rec::required);
  }
  friend bool operator==(const Erosion&, const Erosion&) = default;
};
struct ApplyMaterial {  // 28
  uint8_t id = 0;
  static constexpr rec::VariantInfo kVariant{"NodeKind", "ApplyMaterial", rec::Shape::Struct};
  template <class F>
  static void fields(F&& f) {
    f("id", &ApplyMaterial::id, rec::required);
  }
  friend bool operator==(const ApplyMaterial&, const ApplyMaterial&) = default;
};
struct ApplyCover {  // 29
  uint8_t id = 0;
  static constexpr rec::VariantInfo kVariant{"NodeKind", "ApplyCover", rec::Shape::Struct};
  template <class F>
  static void fields(F&& f) {
    f("id", &ApplyCover::id, rec::required);
  }
  friend bool operator==(const ApplyCover&, const ApplyCover&) = default;
};
struct ApplyBiome {  // 30
  uint8_t id = 0;
  static constexpr rec::VariantInfo kVariant{"NodeKind", "ApplyBiome", rec::Shape::Struct};
  template <class F>
  static void fields(F&& f) {
    f("id", &ApplyBiome::id, rec::required);
  }
  friend bool operator==(const ApplyBiome&, const ApplyBiome&) = default;
};
struct ApplyObject {  // 31
  uint8_t id = 0;
  static constexpr rec::VariantInfo kVariant{"NodeKind", "ApplyObject", rec::Shape::Struct};
  template <class F>
  static void fields(F&& f) {
    f("id", &ApplyObject::id, rec::required);
  }
  friend bool operator==(const ApplyObject&, const ApplyObject&) = default;
};
struct ApplyResource {  // 32
  uint8_t id = 0;
  static constexpr rec::VariantInfo kVariant{"NodeKind", "ApplyResource", rec::Shape::Struct};
  template <class F>
  static void fields(F&& f) {
    f("id", &ApplyResource::id, rec::required);
  }
  friend bool operator==(const ApplyResource&, const ApplyResource&) = default;
};
struct ApplyFeature {  // 33
  uint8_t id = 0;
  static constexpr rec::VariantInfo kVariant{"NodeKind", "ApplyFeature", rec::Shape::Struct};
  template <class F>
  static void fields(F&& f) {
    f("id", &ApplyFeature::id, rec::required);
  }
  friend bool operator==(const ApplyFeature&, const ApplyFeature&) = default;
};
struct ApplyCombined {  // 34
  uint8_t id = 0;
  static constexpr rec::VariantInfo kVariant{"NodeKind", "ApplyCombined", rec::Shape::Struct};
  template <class F>
  static void fields(F&& f) {
    f("id", &ApplyCombined::id, rec::required);
  }
  friend bool operator==(const ApplyCombined&, const ApplyCombined&) = default;
};
struct ApplyAnnotation {  // 35
  uint8_t id = 0;
  static constexpr rec::VariantInfo kVariant{"NodeKind", "ApplyAnnotation", rec::Shape::Struct};
  template <class F>
  static void fields(F&& f) {
    f("id", &ApplyAnnotation::id, rec::required);
  }
  friend bool operator==(const ApplyAnnotation&, const ApplyAnnotation&) = default;
};
struct ApplyHeight {  // 36
  HeightMode mode{};
  static constexpr rec::VariantInfo kVariant{"NodeKind", "ApplyHeight", rec::Shape::Struct};
  template <class F>
  static void fields(F&& f) {
    f("mode", &ApplyHeight::mode, rec::required);
  }
  friend bool operator==(const ApplyHeight&, const ApplyHeight&) = default;
};
struct ApplyWater {  // 37
  float depth = 2.0f;
  static constexpr rec::VariantInfo kVariant{"NodeKind", "ApplyWater", rec::Shape::Struct};
  template <class F>
  static void fields(F&& f) {
    f("depth", &ApplyWater::depth, rec::defaulted);
  }
  friend bool operator==(const ApplyWater&, const ApplyWater&) = default;
};
struct ConstantColor {  // 38
  std::array<uint8_t, 3> rgb{};
  static constexpr rec::VariantInfo kVariant{"NodeKind", "ConstantColor", rec::Shape::Struct};
  template <class F>
  static void fields(F&& f) {
    f("rgb", &ConstantColor::rgb, rec::required);
  }
  friend bool operator==(const ConstantColor&, const ConstantColor&) = default;
};
struct NearestBlockColor {  // 39
  std::optional<std::string> pick;
  static constexpr rec::VariantInfo kVariant{"NodeKind", "NearestBlockColor", rec::Shape::Struct};
  template <class F>
  static void fields(F&& f) {
    f("pick", &NearestBlockColor::pick, rec::defaulted);
  }
  friend bool operator==(const NearestBlockColor&, const NearestBlockColor&) = default;
};
struct ExportHeightmap {  // 40
  bool normalize = true;
  static constexpr rec::VariantInfo kVariant{"NodeKind", "ExportHeightmap", rec::Shape::Struct};
  template <class F>
  static void fields(F&& f) {
    f("normalize", &ExportHeightmap::normalize, rec::defaulted);
  }
  friend bool operator==(const ExportHeightmap&, const ExportHeightmap&) = default;
};
struct ImageInput {  // 41
  std::string path;
  static constexpr rec::VariantInfo kVariant{"NodeKind", "ImageInput", rec::Shape::Struct};
  template <class F>
  static void fields(F&& f) {
    f("path", &ImageInput::path, rec::required);
  }
  friend bool operator==(const ImageInput&, const ImageInput&) = default;
};
struct Posterize {  // 42
  uint8_t n_colors = 0;
  uint64_t seed = 0;
  static constexpr rec::VariantInfo kVariant{"NodeKind", "Posterize", rec::Shape::Struct};
  template <class F>
  static void fields(F&& f) {
    f("n_colors", &Posterize::n_colors, rec::required);
    f("seed", &Posterize::seed, rec::required);
  }
  friend bool operator==(const Posterize&, const Posterize&) = default;
};
struct Remap {  // 43
  float in_min = 0.0f;
  float in_max = 0.0f;
  float out_min = 0.0f;
  float out_max = 0.0f;
  static constexpr rec::VariantInfo kVariant{"NodeKind", "Remap", rec::Shape::Struct};
  template <class F>
  static void fields(F&& f) {
    f("in_min", &Remap::in_min, rec::required);
    f("in_max", &Remap::in_max, rec::required);
    f("out_min", &Remap::out_min, rec::required);
    f("out_max", &Remap::out_max, rec::required);
  }
  friend bool operator==(const Remap&, const Remap&) = default;
};
struct Portal {  // 44
  std::string channel;
  uint8_t ports = 1;
  static constexpr rec::VariantInfo kVariant{"NodeKind", "Portal", rec::Shape::Struct};
  template <class F>
  static void fields(F&& f) {
    f("channel", &Portal::channel, rec::defaulted);
    f("ports", &Portal::ports, rec::defaulted);
  }
  friend bool operator==(const Portal&, const Portal&) = default;
};
struct Reroute {  // 45
  uint8_t ports = 1;
  static constexpr rec::VariantInfo kVariant{"NodeKind", "Reroute", rec::Shape::Struct};
  template <class F>
  static void fields(F&& f) {
    f("ports", &Reroute::ports, rec::defaulted);
  }
  friend bool operator==(const Reroute&, const Reroute&) = default;
};
struct Clamp {  // 46
  float min = 0.0f;
  float max = 0.0f;
  static constexpr rec::VariantInfo kVariant{"NodeKind", "Clamp", rec::Shape::Struct};
  template <class F>
  static void fields(F&& f) {
    f("min", &Clamp::min, rec::required);
    f("max", &Clamp::max, rec::required);
  }
  friend bool operator==(const Clamp&, const Clamp&) = default;
};
struct Clip {  // 47
  float min = 0.0f;
  float max = 0.0f;
  static constexpr rec::VariantInfo kVariant{"NodeKind", "Clip", rec::Shape::Struct};
  template <class F>
  static void fields(F&& f) {
    f("min", &Clip::min, rec::required);
    f("max", &Clip::max, rec::required);
  }
  friend bool operator==(const Clip&, const Clip&) = default;
};
struct SplitRGB {  // 48
  static constexpr rec::VariantInfo kVariant{"NodeKind", "SplitRGB", rec::Shape::Unit};
  friend bool operator==(const SplitRGB&, const SplitRGB&) = default;
};
struct Binarize {  // 49
  float threshold = 0.0f;
  static constexpr rec::VariantInfo kVariant{"NodeKind", "Binarize", rec::Shape::Struct};
  template <class F>
  static void fields(F&& f) {
    f("threshold", &Binarize::threshold, rec::required);
  }
  friend bool operator==(const Binarize&, const Binarize&) = default;
};
struct MergeRGB {  // 50
  static constexpr rec::VariantInfo kVariant{"NodeKind", "MergeRGB", rec::Shape::Unit};
  friend bool operator==(const MergeRGB&, const MergeRGB&) = default;
};
struct Script {  // 51
  std::string file;
  std::string name;
  std::vector<ScriptInput> inputs;
  std::vector<ScriptOutput> outputs;
  uint32_t iterations = 1;
  static constexpr rec::VariantInfo kVariant{"NodeKind", "Script", rec::Shape::Struct};
  template <class F>
  static void fields(F&& f) {
    f("file", &Script::file, rec::required);
    f("name", &Script::name, rec::required);
    f("inputs", &Script::inputs, rec::required);
    f("outputs", &Script::outputs, rec::defaulted);
    f("iterations", &Script::iterations, rec::defaulted);
  }
  friend bool operator==(const Script&, const Script&) = default;
};
struct ConstantMaterial {  // 52
  uint8_t id = 0;
  static constexpr rec::VariantInfo kVariant{"NodeKind", "ConstantMaterial", rec::Shape::Struct};
  template <class F>
  static void fields(F&& f) {
    f("id", &ConstantMaterial::id, rec::required);
  }
  friend bool operator==(const ConstantMaterial&, const ConstantMaterial&) = default;
};
struct Remove {  // 53
  RemoveTarget target;
  static constexpr rec::VariantInfo kVariant{"NodeKind", "Remove", rec::Shape::Struct};
  template <class F>
  static void fields(F&& f) {
    f("target", &Remove::target, rec::required);
  }
  friend bool operator==(const Remove&, const Remove&) = default;
};

}  // namespace kinds

// ---- 2. NodeKind -----------------------------------------------------------------------------------

// The kind index, the order of every form and table.
enum class NodeKindIndex : uint8_t {
  Everywhere,
  Altitude,
  Slope,
  Water,
  Point,
  MaterialZone,
  CoverZone,
  BiomeZone,
  ObjectZone,
  AnnotationZone,
  Selection,
  NearLayer,
  LayerInput,
  ConstraintSet,
  NoiseZone,
  HeightInput,
  SlopeField,
  MaskDistance,
  NoiseField,
  Constant,
  Combine,
  Invert,
  Math,
  Preview,
  Curve,
  Warp,
  Blur,
  Erosion,
  ApplyMaterial,
  ApplyCover,
  ApplyBiome,
  ApplyObject,
  ApplyResource,
  ApplyFeature,
  ApplyCombined,
  ApplyAnnotation,
  ApplyHeight,
  ApplyWater,
  ConstantColor,
  NearestBlockColor,
  ExportHeightmap,
  ImageInput,
  Posterize,
  Remap,
  Portal,
  Reroute,
  Clamp,
  Clip,
  SplitRGB,
  Binarize,
  MergeRGB,
  Script,
  ConstantMaterial,
  Remove
};
inline constexpr size_t kNodeKindCount = 54;

// A sink writes the graph's result into the project or out of it: the Apply kinds, ExportHeightmap
// and Remove. A bake and the evaluator start from the sinks, and the editor marks them.
bool is_sink_kind(NodeKindIndex kind);

// What flows on a wire.
enum class PortType : uint8_t { Mask, Scalar, Color, Material, Image };

// The localisation key of a port type's name ("nodes.type_scalar").
std::string_view port_type_key(PortType t);

struct NodeKind {
  using Params = std::variant<
    kinds::Everywhere,
    kinds::Altitude,
    kinds::Slope,
    kinds::Water,
    kinds::Point,
    kinds::MaterialZone,
    kinds::CoverZone,
    kinds::BiomeZone,
    kinds::ObjectZone,
    kinds::AnnotationZone,
    kinds::Selection,
    kinds::NearLayer,
    kinds::LayerInput,
    kinds::ConstraintSet,
    kinds::NoiseZone,
    kinds::HeightInput,
    kinds::SlopeField,
    kinds::MaskDistance,
    kinds::NoiseField,
    kinds::Constant,
    kinds::Combine,
    kinds::Invert,
    kinds::Math,
    kinds::Preview,
    kinds::Curve,
    kinds::Warp,
    kinds::Blur,
    kinds::Erosion,
    kinds::ApplyMaterial,
    kinds::ApplyCover,
    kinds::ApplyBiome,
    kinds::ApplyObject,
    kinds::ApplyResource,
    kinds::ApplyFeature,
    kinds::ApplyCombined,
    kinds::ApplyAnnotation,
    kinds::ApplyHeight,
    kinds::ApplyWater,
    kinds::ConstantColor,
    kinds::NearestBlockColor,
    kinds::ExportHeightmap,
    kinds::ImageInput,
    kinds::Posterize,
    kinds::Remap,
    kinds::Portal,
    kinds::Reroute,
    kinds::Clamp,
    kinds::Clip,
    kinds::SplitRGB,
    kinds::Binarize,
    kinds::MergeRGB,
    kinds::Script,
    kinds::ConstantMaterial,
    kinds::Remove
      >;
  Params params;

  // Copying, moving, destroying and comparing a kind visit every alternative: defined once in
  // node_kind.cpp, so that the many files holding nodes do not each instantiate them.
  NodeKind();
  NodeKind(const NodeKind&);
  NodeKind(NodeKind&&) noexcept;
  NodeKind& operator=(const NodeKind&);
  NodeKind& operator=(NodeKind&&) noexcept;
  ~NodeKind();
  template <class K>
    requires std::is_constructible_v<Params, K&&> && (!std::is_same_v<std::remove_cvref_t<K>, NodeKind>)
  NodeKind(K&& k) : params(std::forward<K>(k)) {}  // NOLINT: a record converts to its kind

  NodeKindIndex kind() const { return static_cast<NodeKindIndex>(params.index()); }
  size_t index() const { return params.index(); }
  // The record of kind K, or null when the kind is another.
  template <class K>
  const K* get() const {
    return std::get_if<K>(&params);
  }
  template <class K>
  K* get() {
    return std::get_if<K>(&params);
  }

  // The kind's name in every JSON form ("NoiseZone").
  std::string_view name() const;
  // The localisation key of its title ("node.noise_zone").
  std::string_view loc_key() const;
  bool is_unit() const;
  bool is_sink() const { return is_sink_kind(kind()); }

  uint32_t input_count() const;
  uint32_t output_count() const;
  // Declared types; defined for every port index, also beyond the counts.
  PortType input_type(uint8_t port) const;
  PortType output_type(uint8_t port) const;
  // A localisation key of the "nodes" section, a single capital letter, or nothing (the caller
  // shows no label of its own).
  std::optional<std::string_view> input_label(uint8_t port) const;
  // The constant that stands for a Math input while no wire feeds it; 0.0 for other kinds.
  float math_const(uint8_t port) const;

  friend bool operator==(const NodeKind&, const NodeKind&);
};

static_assert(std::variant_size_v<NodeKind::Params> == kNodeKindCount);

// The 54 names and title keys in index order.
std::span<const std::string_view> node_kind_names();
std::span<const std::string_view> node_kind_loc_keys();
// The index of a name, compared byte for byte.
std::optional<NodeKindIndex> node_kind_from_name(std::string_view name);

// ---- 3. JSON forms ----------------------------------------------------------------------------------
// A unit kind is its name ("Invert"); a record kind a one-member object, its name over its fields
// ({"Slope":{"min":0.2,"max":0.8}}). Text lists the fields in declaration order, a value tree in
// byte order of the keys. Non-finite floats are written as null and read back as NaN.
//
// The text readers take a record's fields also as an array in declaration order, refuse a
// repeated key ("duplicate field `min`") and put " at line L column C" after every message; the
// value-tree readers refuse the array form and name no position. A null found is described as
// "unit value".

inline constexpr json::ReadContext kNodeKindTextContext{.positions = true, .text_forms = true, .null_is_unit = true};
inline constexpr json::ReadContext kNodeKindValueContext{.positions = false, .text_forms = false, .null_is_unit = true};

// Appends the kind to a document being written (compact or pretty).
void write_node_kind(json::Writer& w, const NodeKind& k);
std::string node_kind_to_text(const NodeKind& k, json::Style style = json::Style::Compact);
json::Value node_kind_to_value(const NodeKind& k);

// Reads one kind at the parser's position and leaves it just after the kind's last character.
// The parser's own options decide the nesting and size limits and the duplicate-key policy.
[[nodiscard]] Result<NodeKind> read_node_kind(json::Parser& p);
// A whole text holding one kind (white space around it allowed), repeated keys refused.
[[nodiscard]] Result<NodeKind> node_kind_from_text(std::string_view text);
[[nodiscard]] Result<NodeKind> node_kind_from_value(json::Value&& v);

template <>
struct rec::Json<NodeKind> {
  static void write(json::Writer& w, const NodeKind& k);
  static json::Value to_value(const NodeKind& k);
  // Reads with the caller's context (positions, text forms), a null found always being a
  // "unit value".
  [[nodiscard]] static Result<NodeKind> read(json::Value&& v, const ReadContext& ctx);
};

// The fixed-width form: the u32 kind index, then the record's fields in declaration order (a
// Script's declared ports in their own fixed-width form). Legacy metadata only, and the parameter
// hash.
template <>
struct rec::Fixed<NodeKind> {
  template <class S>
  static void encode(S& s, const NodeKind& k) {
    rec::Fixed<NodeKind::Params>::encode(s, k.params);
  }
  // Fails on a kind index of 54 or more and wherever a field fails.
  [[nodiscard]] static Result<NodeKind> decode(fixed::Reader& r);
};

}  // namespace quarrend::core
