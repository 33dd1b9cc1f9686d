// The block entries of materials and ground covers: a weighted list of blocks (`BlockMix`), the
// block-state properties set on each (`BlockProperty`, typed by `PropType`), and the rule that
// spreads a list over block positions (`Disposition`). Plain values, described once for every
// stored form (core/codec/record.hpp); member initialisers are the JSON defaults.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/codec/record.hpp"

namespace quarrend::core {

// How a property's `value`, `random` and `height` are read.
enum class PropType : uint8_t { Boolean, String, Number };

template <>
struct rec::UnitEnum<PropType> {
  static constexpr std::array<std::string_view, 3> names = {"Boolean", "String", "Number"};
};

// One block-state property set on every block a mix entry places.
struct BlockProperty {
  std::string name;                 // the property in the block state, e.g. "layers"
  PropType kind = PropType::Boolean;
  bool random = false;              // value picked pseudo-randomly from the position
  bool height = false;              // Number only: value follows the terrain's fractional height
  std::string value;                // the fixed value, as text
  int64_t min = 0;                  // bounds of a random or height-driven number
  int64_t max = 0;

  static constexpr std::string_view kRecordName = "BlockProperty";
  template <class F>
  static void fields(F&& f) {
    f("name", &BlockProperty::name, rec::required);
    f("kind", &BlockProperty::kind, rec::required);
    f("random", &BlockProperty::random, rec::defaulted);
    f("height", &BlockProperty::height, rec::defaulted);
    f("value", &BlockProperty::value, rec::defaulted);
    f("min", &BlockProperty::min, rec::defaulted);
    f("max", &BlockProperty::max, rec::defaulted);
  }
  friend bool operator==(const BlockProperty&, const BlockProperty&) = default;
};

// One weighted entry of the block list of a material or ground cover.
struct BlockMix {
  std::string block;   // game block id, possibly with a bracketed block-state list
  float weight = 0.0f;  // relative pick weight within the list
  std::vector<BlockProperty> properties;

  static constexpr std::string_view kRecordName = "BlockMix";
  template <class F>
  static void fields(F&& f) {
    f("block", &BlockMix::block, rec::required);
    f("weight", &BlockMix::weight, rec::required);
    f("properties", &BlockMix::properties, rec::defaulted);
  }
  friend bool operator==(const BlockMix&, const BlockMix&) = default;
};

// Each block position picks an entry independently, in proportion to the weights.
struct WhiteNoise {
  static constexpr rec::VariantInfo kVariant{"Disposition", "WhiteNoise", rec::Shape::Unit};
  friend bool operator==(const WhiteNoise&, const WhiteNoise&) = default;
};

// The pick follows simplex noise over the horizontal position scaled by `scale`: patches.
struct Simplex {
  float scale = 0.0f;
  static constexpr rec::VariantInfo kVariant{"Disposition", "Simplex", rec::Shape::Struct};
  template <class F>
  static void fields(F&& f) {
    f("scale", &Simplex::scale, rec::required);
  }
  friend bool operator==(const Simplex&, const Simplex&) = default;
};

// The pick follows the height in the column: bands whose thicknesses follow the weights.
struct Layered {
  static constexpr rec::VariantInfo kVariant{"Disposition", "Layered", rec::Shape::Unit};
  friend bool operator==(const Layered&, const Layered&) = default;
};

// How the entries of a block list are spread over block positions; WhiteNoise by default.
using Disposition = std::variant<WhiteNoise, Simplex, Layered>;

// A one-line text of the value ("WhiteNoise", "Simplex(0.05)", "Layered"), a pure function of it:
// hash input for views that detect changed ground covers. Nothing parses it.
std::string disposition_text(const Disposition& d);

namespace layers {

// "layers": the smoothing block property of a material or cover without one.
std::string default_smooth_prop();

}  // namespace layers
}  // namespace quarrend::core
