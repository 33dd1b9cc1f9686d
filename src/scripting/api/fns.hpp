// What the map API's source files share: the guarded registration every function goes through,
// and one registration function per group. Internal to scripting/api.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "core/color/lab.hpp"
#include "scripting/api/map_types.hpp"
#include "scripting/rhai/engine.hpp"

namespace quarrend::scripting::api {

using rhai::FLOAT;
using rhai::INT;

namespace detail {
// Records the fault and answers the termination that ends the run.
rhai::EvalError panic_error(std::optional<std::string> text);
// The same for the exception being handled, called from inside its handler: out of line, so
// that a map function's own frame stays small.
[[gnu::noinline]] rhai::EvalError caught_panic();
}  // namespace detail

// `engine.register_fn(name, f)`, with an exception escaping `f` turned into a run-ending fault.
template <class F>
void add_fn(rhai::Engine& engine, std::string name, F f) {
  using Fn = std::decay_t<F>;
  using Sig = rhai::reg_detail::Signature<Fn>;
  using W = rhai::reg_detail::Wrap<Fn, typename Sig::Ret, typename Sig::Args>;
  rhai::NativeEntry guarded = [](void* state, rhai::NativeCallContext& ctx, rhai::Dynamic** args, rhai::Dynamic& out,
                                 rhai::EvalError& error) -> bool {
    try {
      return W::call(ctx, *static_cast<Fn*>(state), args, out, error);
    } catch (...) {
      error = detail::caught_panic();
    }
    return false;
  };
  engine.register_entry(std::move(name), W::params(), guarded, std::make_shared<Fn>(std::move(f)), W::kReadsLaterArgs);
}

// Cell (x, z) of a width × depth map, or none outside it.
inline std::optional<uint64_t> cell_index(const core::TerrainProject& p, INT x, INT z) {
  if (x < 0 || z < 0 || static_cast<uint64_t>(x) >= p.width || static_cast<uint64_t>(z) >= p.depth) return std::nullopt;
  return static_cast<uint64_t>(x) + static_cast<uint64_t>(z) * p.width;
}

inline INT clamp_int(INT v, INT lo, INT hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The CIELAB colour a material is matched by: the weight-averaged colour of its blocks found in
// `table`, else its own colour.
core::color::Lab material_lab(const core::Material& material, const std::vector<core::BlockColor>* table);

void register_map2d_fns(rhai::Engine& engine, MemoryFigures memory);
void register_lookup_fns(rhai::Engine& engine);
void register_cell_fns(rhai::Engine& engine);
void register_stack_fns(rhai::Engine& engine);
void register_mask_fns(rhai::Engine& engine);

}  // namespace quarrend::scripting::api
