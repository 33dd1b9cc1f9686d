// One visitor made of several lambdas, for std::visit over a variant:
//   std::visit(Overload{[](const A&) { ... }, [](const B&) { ... }}, value);
#pragma once

namespace quarrend {

template <class... F>
struct Overload : F... {
  using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

}  // namespace quarrend
