#include "core/nodes/kinds/option_enums.hpp"

namespace quarrend::core {

std::span<const OptionValueList> option_value_lists() {
  static constexpr std::array<OptionValueList, 5> kLists = {{
      {"op (Combine)", rec::UnitEnum<BoolOp>::names},
      {"op (Math)", rec::UnitEnum<MathOp>::names},
      {"noise_type", rec::UnitEnum<NoiseType>::names},
      {"mode (ApplyHeight)", rec::UnitEnum<HeightMode>::names},
      {"scope (Water)", rec::UnitEnum<WaterScope>::names},
  }};
  return kLists;
}

json::Value option_values_json(std::span<const std::string_view> names) {
  json::Array a;
  a.reserve(names.size());
  for (std::string_view n : names) a.emplace_back(n);
  return json::Value(std::move(a));
}

}  // namespace quarrend::core
