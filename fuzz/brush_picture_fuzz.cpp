// Feeds arbitrary bytes to the brush picture path: decoded under the brush bound, made a 128 × 128
// mask whose weights lie in 0..1, sampled and measured. Nothing may crash, leak or allocate
// beyond the bound.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "core/edit/brushes/brush.hpp"
#include "io/brushes/brush_loader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quarrend;
  auto grey = io::image::decode_grey16(ByteSpan(data, size), io::brushes::brush_decode_limits());
  if (!grey) return 0;
  const core::brush::Brush b = core::brush::brush_from_grey16("fuzz", *grey);
  if (b.size != core::brush::kMaskSide || b.mask.size() != b.size * b.size) std::abort();
  for (float w : b.mask) {
    if (!(w >= 0.0f && w <= 1.0f)) std::abort();
  }
  const float w = b.weight(0.3f, -0.7f);
  if (!(w >= 0.0f && w <= 1.0f)) std::abort();
  const float reach = b.reach_factor(0.5f);
  if (!(reach >= 1.0f && reach <= 1.4142136f)) std::abort();
  return 0;
}
