#include "core/node_eval/node_value.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace quarrend::core {
namespace {

// Element-wise map over the pool; each output entry depends only on its input entry. The loop
// runs over pointers held in locals: a byte store through the vectors would make every cell reload
// their data pointers and keep the loop from vectorizing.
template <class Out, class In, class F>
std::vector<Out> parallel_map(const std::vector<In>& in, F f) {
  std::vector<Out> out(in.size());
  const In* src = in.data();
  Out* dst = out.data();
  tbb::parallel_for(tbb::blocked_range<size_t>(0, in.size(), 16384), [=](const tbb::blocked_range<size_t>& r) {
    const In* a = src;
    Out* b = dst;
    for (size_t i = r.begin(); i != r.end(); ++i) b[i] = f(a[i]);
  });
  return out;
}

}  // namespace

NodeValue::Scalar NodeValue::to_scalar() const {
  if (const Mask* m = std::get_if<Mask>(&v)) return parallel_map<float>(*m, [](uint8_t b) { return b ? 1.0f : 0.0f; });
  if (const Scalar* s = std::get_if<Scalar>(&v)) return *s;
  return {};
}

NodeValue::Mask NodeValue::to_mask() const {
  // A whole-map copy on the pool: its pages are touched for the first time by many threads.
  if (const Mask* m = std::get_if<Mask>(&v)) return parallel_map<uint8_t>(*m, [](uint8_t b) { return b; });
  // `>=` is false for NaN, so a NaN entry is outside the mask.
  if (const Scalar* s = std::get_if<Scalar>(&v)) return parallel_map<uint8_t>(*s, [](float x) -> uint8_t { return x >= 0.5f; });
  return {};
}

MaterialValue NodeValue::as_material() const {
  if (const Material* m = std::get_if<Material>(&v)) return *m;
  return MaterialValue{};
}

}  // namespace quarrend::core
