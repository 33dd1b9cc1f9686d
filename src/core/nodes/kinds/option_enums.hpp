// The six option enumerations that node parameters choose from: how ApplyHeight writes
// (`HeightMode`), what Remove removes (`RemoveTarget`), how Combine folds masks (`BoolOp`), which
// water the Water test counts (`WaterScope`), which noise the noise kinds draw (`NoiseType`) and
// what Math computes (`MathOp`).
//
// Their order and names are part of every stored form, so they are fixed here once and the record
// mechanism (core/codec/record.hpp) derives the forms:
//
//   JSON        "Union"                    a value without data ({"Union": null} also reads)
//               {"Category": "Cover"}      RemoveTarget with a LayerCat
//               {"Layer": {"Object": 4}}   RemoveTarget with a LayerRef
//   fixed-width u32 index (then the LayerCat index, or the LayerRef's index and byte)
//
// The agent tools publish the values of the five enumerations without data through
// `option_value_lists`.
//
// Plain values; safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <variant>

#include "core/codec/json_value.hpp"
#include "core/codec/record.hpp"
#include "core/layers/layer_ref.hpp"

namespace quarrend::core {

enum class HeightMode : uint8_t { Replace, Add };
enum class BoolOp : uint8_t { Intersect, Union, Subtract };
enum class WaterScope : uint8_t { Any, Sea, Local };
enum class NoiseType : uint8_t { White, Simplex, Voronoi, Ridged };
enum class MathOp : uint8_t { Add, Subtract, Multiply, Divide, Min, Max, Average };

template <>
struct rec::UnitEnum<HeightMode> {
  static constexpr std::array<std::string_view, 2> names = {"Replace", "Add"};
};
template <>
struct rec::UnitEnum<BoolOp> {
  static constexpr std::array<std::string_view, 3> names = {"Intersect", "Union", "Subtract"};
};
template <>
struct rec::UnitEnum<WaterScope> {
  static constexpr std::array<std::string_view, 3> names = {"Any", "Sea", "Local"};
};
template <>
struct rec::UnitEnum<NoiseType> {
  static constexpr std::array<std::string_view, 4> names = {"White", "Simplex", "Voronoi", "Ridged"};
};
template <>
struct rec::UnitEnum<MathOp> {
  static constexpr std::array<std::string_view, 7> names = {"Add", "Subtract", "Multiply", "Divide",
                                                            "Min", "Max",      "Average"};
};

// The name of a value, as every stored form spells it.
template <rec::UnitEnumeration E>
constexpr std::string_view option_name(E v) {
  return rec::UnitEnum<E>::names[static_cast<size_t>(v)];
}

// What a Remove node takes out of the cells of its mask.
namespace remove_target {
struct All {
  static constexpr rec::VariantInfo kVariant{"RemoveTarget", "All", rec::Shape::Unit};
  friend bool operator==(const All&, const All&) = default;
};
struct Category {
  LayerCat cat = LayerCat::Material;
  static constexpr rec::VariantInfo kVariant{"RemoveTarget", "Category", rec::Shape::Newtype};
  template <class F>
  static void fields(F&& f) {
    f("0", &Category::cat, rec::required);
  }
  friend bool operator==(const Category&, const Category&) = default;
};
struct Layer {
  LayerRef ref;
  static constexpr rec::VariantInfo kVariant{"RemoveTarget", "Layer", rec::Shape::Newtype};
  template <class F>
  static void fields(F&& f) {
    f("0", &Layer::ref, rec::required);
  }
  friend bool operator==(const Layer&, const Layer&) = default;
};
}  // namespace remove_target

using RemoveTarget = std::variant<remove_target::All, remove_target::Category, remove_target::Layer>;

// One published list: the key the agent tools describe it under and its names in value order.
struct OptionValueList {
  std::string_view key;
  std::span<const std::string_view> names;
};

// The five lists of the enumerations without data, in the order the agent tools publish them:
// "op (Combine)", "op (Math)", "noise_type", "mode (ApplyHeight)", "scope (Water)".
std::span<const OptionValueList> option_value_lists();

// A list as the JSON array of its name strings.
json::Value option_values_json(std::span<const std::string_view> names);

}  // namespace quarrend::core
