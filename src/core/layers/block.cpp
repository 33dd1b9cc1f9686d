/*
 * Supplies the text form of a disposition and the default smoothing property.
 */
#include "core/layers/block.hpp"

#include "core/codec/json_number.hpp"

namespace quarrend::core {

std::string disposition_text(const Disposition& d) {
  if (const auto* s = std::get_if<Simplex>(&d)) return "Simplex(" + json::format_f32(s->scale) + ")";
  if (std::holds_alternative<Layered>(d)) return "Layered";
  // Reached only by WhiteNoise; an alternative added to the variant needs its own branch above.
  return "WhiteNoise";
}

namespace layers {

std::string default_smooth_prop() { return "layers"; }

}  // namespace layers
}  // namespace quarrend::core
