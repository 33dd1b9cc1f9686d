// One kind of each of the 54 indexes with finite, non-default parameters, for the round-trip tests
// and the fuzz seeds.
#pragma once

#include <cmath>
#include <limits>
#include <vector>

#include "core/nodes/kinds/node_kind.hpp"

namespace quarrend::test {

using namespace quarrend::core;

// Gives the Script sample one input for each parameter shape listed. The text has a letter outside
// ASCII, written as its two UTF-8 bytes, and quotation marks, so a text form has to escape and
// restore both.
inline std::vector<ScriptInput> sample_script_inputs() {
  namespace si = script_input;
  return {
      {"n", "Count", si::Int{-5, 10, true, 3}},
      {"f", "Factor", si::Float{0.0, 1.0, true, 0.25}},
      {"m", "Map", si::Map2d{}},
      {"c", "Tint", si::Color{{10, 20, 30}}},
      {"mat", "Material", si::Material{7}},
      {"b", "Flag", si::Bool{true}},
      {"t", "Name", si::Text{"h\xC3\xA9llo \"q\""}},
      {"ch", "Mode", si::Choice{{"a", "b", "c"}, 2}},
      {"l", "Layer", si::Layer{LayerPick::Any, LayerPick::Cover, 3}},
  };
}

// The list stands in index order, because the fixed-record test compares entry i with record i of
// the generated file. A changed value or a moved entry therefore needs the matching change there.
inline std::vector<NodeKind> sample_kinds() {
  using namespace kinds;
  // Several values sit at the edge of their type, such as 255, 2147483647, 4294967295 and the
  // largest 64-bit seed, so a narrower field would lose them. Others are out of order, like the
  // curve points and a Clip with its minimum above its maximum: a round trip must hand them back
  // without tidying. The -0.0f compares equal to 0.0f, so its sign shows up in the bytes alone.
  return {
      Everywhere{},
      Altitude{-64, 320},
      Slope{0.2f, 45.5f},
      Water{true, WaterScope::Local},
      Point{-5, 2147483647},
      MaterialZone{3},
      CoverZone{255},
      BiomeZone{7},
      ObjectZone{2},
      AnnotationZone{16},
      Selection{true},
      NearLayer{LayerRef::Biome(3), 10, true, true, true},
      LayerInput{LayerRef::Cover(2)},
      ConstraintSet{"Beach \u00e9"},
      NoiseZone{NoiseType::Voronoi, 0.1f, {0.7f, 0.2f}, 0.5f, 3, 4000000000u},
      HeightInput{},
      SlopeField{},
      MaskDistance{true},
      NoiseField{NoiseType::Ridged, 0.01f, 6, 0.75f, 9},
      Constant{-1.5e-7f},
      Combine{BoolOp::Subtract, 5},
      Invert{},
      Math{MathOp::Average, 1.0f, -2.0f, 5, {3.0f, 4096.0f, -0.0f}},
      Preview{},
      Curve{{{1.0f, 1.0f}, {0.0f, 0.25f}, {0.5f, 0.5f}}},
      Warp{0.02f, 20.0f},
      Blur{4294967295u},
      Erosion{0.5f, 0.1f, 0.2f, 0.3f},
      ApplyMaterial{1},
      ApplyCover{2},
      ApplyBiome{3},
      ApplyObject{4},
      ApplyResource{5},
      ApplyFeature{6},
      ApplyCombined{7},
      ApplyAnnotation{40},
      ApplyHeight{HeightMode::Add},
      ApplyWater{-1.5f},
      ConstantColor{{90, 140, 60}},
      NearestBlockColor{"minecraft:stone"},
      ExportHeightmap{false},
      ImageInput{"/maps/island.png"},
      Posterize{40, std::numeric_limits<uint64_t>::max()},
      Remap{0.0f, 1.0f, 100.0f, -100.0f},
      Portal{"river", 3},
      Reroute{0},
      Clamp{1.0f, 0.0f},
      Clip{100.0f, 50.0f},
      SplitRGB{},
      Binarize{0.5f},
      MergeRGB{},
      Script{"cyclic.rhai", "Cyclic", sample_script_inputs(),
             {{"h", "Height", ScriptOutputKind::Map2d}, {"c", "Colour", ScriptOutputKind::Color}}, 0},
      ConstantMaterial{9},
      Remove{remove_target::Layer{LayerRef::Object(4)}},
  };
}

// Every 32-bit and 64-bit float of a kind (Script inputs included) set to NaN.
inline void set_floats_to_nan(NodeKind& k) {
  constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
  std::visit(
      [&](auto& rec) {
        using A = std::remove_cvref_t<decltype(rec)>;
        // The test is made at compile time, so the `fields` call is not instantiated for kinds
        // without fields.
        if constexpr (A::kVariant.shape != rec::Shape::Unit) {
          A::fields([&](std::string_view, auto member, rec::Presence) {
            auto& v = rec.*member;
            using M = std::remove_cvref_t<decltype(v)>;
            // The member's type picks the branch; integers, flags, texts and other types match
            // none and keep their values.
            if constexpr (std::is_same_v<M, float>) {
              v = kNan;
            } else if constexpr (std::is_same_v<M, std::vector<float>>) {
              // Elements are overwritten in place, so the list keeps its length and an empty list
              // gains no NaN.
              for (float& f : v) f = kNan;
            } else if constexpr (std::is_same_v<M, std::vector<std::array<float, 2>>>) {
              for (auto& p : v) p = {kNan, kNan};
            } else if constexpr (std::is_same_v<M, std::vector<ScriptInput>>) {
              for (ScriptInput& in : v) {
                // Inputs of other kinds are passed over. The record is assigned as a whole, which
                // also sets its flag to true whatever it held before.
                if (auto* f = std::get_if<script_input::Float>(&in.kind)) *f = {NAN, NAN, true, NAN};
              }
            }
          });
        }
      },
      k.params);
}

}  // namespace quarrend::test
