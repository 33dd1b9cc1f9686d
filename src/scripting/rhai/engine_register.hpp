// The typed registration forms of `Engine` (declared in engine.hpp, which includes this file
// at its end): they read each parameter's script type off the C++ signature, convert the
// arguments, and turn the result back into a `Dynamic`.
//
// A parameter of type `T&` (non-const) is passed by reference: the function sees the caller's
// value and its changes stay. Only containers, `Dynamic` and host types can be taken that way;
// strings and numbers are values (a string method that changes its receiver is registered with
// the untyped form and assigns the new string).
#pragma once

#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

namespace quarrend::scripting::rhai {

// A host value inside a Dynamic.
template <class T>
class CustomBox final : public CustomValue {
 public:
  CustomBox(T v, std::shared_ptr<const std::string> name)
      : CustomValue(custom_type_key<T>()), value(std::move(v)), name_(std::move(name)) {}
  std::string type_name() const override { return *name_; }
  std::shared_ptr<CustomValue> clone() const override { return std::make_shared<CustomBox>(value, name_); }
  T value;

 private:
  std::shared_ptr<const std::string> name_;
};

namespace reg_detail {

// How a parameter of (decayed) type P is typed, read and, by reference, reached.
template <class P, class = void>
struct Arg {  // a host type
  static ParamType type() { return ParamType::custom(custom_type_key<P>()); }
  static const P& read(Dynamic& d) { return static_cast<const CustomBox<P>&>(d.custom_ref()).value; }
  static P& ref(Dynamic& d) { return static_cast<CustomBox<P>&>(d.custom_mut()).value; }
};
template <>
struct Arg<Dynamic> {
  static ParamType type() { return std::nullopt; }
  static Dynamic& read(Dynamic& d) { return d; }
  static Dynamic& ref(Dynamic& d) { return d; }
};
template <>
struct Arg<INT> {
  static ParamType type() { return Tag::Int; }
  static INT read(Dynamic& d) { return d.as_int(); }
};
template <>
struct Arg<FLOAT> {
  static ParamType type() { return Tag::Float; }
  static FLOAT read(Dynamic& d) { return d.as_float(); }
};
template <>
struct Arg<bool> {
  static ParamType type() { return Tag::Bool; }
  static bool read(Dynamic& d) { return d.as_bool(); }
};
template <>
struct Arg<char32_t> {
  static ParamType type() { return Tag::Char; }
  static char32_t read(Dynamic& d) { return d.as_char(); }
};
template <>
struct Arg<ImmutableString> {
  static ParamType type() { return Tag::String; }
  static ImmutableString read(Dynamic& d) { return d.as_string(); }
};
template <>
struct Arg<std::string> {
  static ParamType type() { return Tag::String; }
  static const std::string& read(Dynamic& d) { return d.as_str(); }
};
template <>
struct Arg<Array> {
  static ParamType type() { return Tag::Array; }
  static const Array& read(Dynamic& d) { return d.as_array(); }
  static Array& ref(Dynamic& d) { return d.array_mut(); }
};
template <>
struct Arg<Map> {
  static ParamType type() { return Tag::Map; }
  static const Map& read(Dynamic& d) { return d.as_map(); }
  static Map& ref(Dynamic& d) { return d.map_mut(); }
};
template <>
struct Arg<Blob> {
  static ParamType type() { return Tag::Blob; }
  static const Blob& read(Dynamic& d) { return d.as_blob(); }
  static Blob& ref(Dynamic& d) { return d.blob_mut(); }
};
template <>
struct Arg<FnPtr> {
  static ParamType type() { return Tag::FnPtr; }
  static const FnPtr& read(Dynamic& d) { return d.as_fn_ptr(); }
};
template <>
struct Arg<Timestamp> {
  static ParamType type() { return Tag::Timestamp; }
  static Timestamp read(Dynamic& d) { return d.as_timestamp(); }
};
template <>
struct Arg<Range> {
  static ParamType type() { return Tag::Range; }
  static const Range& read(Dynamic& d) { return d.as_range(); }
};

// The argument for a declared parameter type A: a reference for `T&`, else a read value.
template <class A>
decltype(auto) get_arg(Dynamic& d) {
  using P = std::remove_cvref_t<A>;
  if constexpr (std::is_lvalue_reference_v<A> && !std::is_const_v<std::remove_reference_t<A>>) {
    return Arg<P>::ref(d);
  } else {
    return Arg<P>::read(d);
  }
}

// `make` answers a function's result as a value or an error; `put` writes the value into `out`,
// or the error into `error` and answers false.
template <class R>
struct Result {  // plain values, and host types
  static Expected<Dynamic, EvalError> make(const Engine& engine, R&& r) {
    if constexpr (std::is_constructible_v<Dynamic, R>) {
      return Dynamic(std::forward<R>(r));
    } else {
      return engine.make_value(std::forward<R>(r));
    }
  }
  static bool put(const Engine& engine, R&& r, Dynamic& out, EvalError&) {
    if constexpr (std::is_constructible_v<Dynamic, R>) {
      out = Dynamic(std::forward<R>(r));
    } else {
      out = engine.make_value(std::forward<R>(r));
    }
    return true;
  }
};
template <class R>
struct Result<Expected<R, EvalError>> {
  static Expected<Dynamic, EvalError> make(const Engine& engine, Expected<R, EvalError>&& r) {
    if (!r) return std::move(r).error();
    return Result<R>::make(engine, std::move(r).value());
  }
  static bool put(const Engine& engine, Expected<R, EvalError>&& r, Dynamic& out, EvalError& error) {
    if (!r) {
      error = std::move(r).error();
      return false;
    }
    return Result<R>::put(engine, std::move(r).value(), out, error);
  }
};
template <>
struct Result<Expected<Dynamic, EvalError>> {
  static Expected<Dynamic, EvalError> make(const Engine&, Expected<Dynamic, EvalError>&& r) { return std::move(r); }
  static bool put(const Engine&, Expected<Dynamic, EvalError>&& r, Dynamic& out, EvalError& error) {
    if (!r) {
      error = std::move(r).error();
      return false;
    }
    out = std::move(r).value();
    return true;
  }
};

// The signature of a function pointer or a lambda.
template <class F>
struct Signature : Signature<decltype(&F::operator())> {};
template <class R, class... A>
struct Signature<R (*)(A...)> {
  using Ret = R;
  using Args = std::tuple<A...>;
};
template <class R, class... A>
struct Signature<R(A...)> : Signature<R (*)(A...)> {};
template <class C, class R, class... A>
struct Signature<R (C::*)(A...) const> : Signature<R (*)(A...)> {};
template <class C, class R, class... A>
struct Signature<R (C::*)(A...)> : Signature<R (*)(A...)> {};

template <class Tuple>
struct TakesContext : std::false_type {};
template <class First, class... Rest>
struct TakesContext<std::tuple<First, Rest...>> : std::is_same<First, NativeCallContext&> {};

template <class F, class R, class... A, size_t... I>
bool invoke(NativeCallContext& ctx, F& f, Dynamic** args, Dynamic& out, EvalError& error, std::index_sequence<I...>) {
  if constexpr (std::is_void_v<R>) {
    f(get_arg<A>(*args[I])...);
    out.clear();
    return true;
  } else {
    return Result<std::remove_cvref_t<R>>::put(ctx.engine, f(get_arg<A>(*args[I])...), out, error);
  }
}

template <class F, class R, class... A, size_t... I>
bool invoke_with_context(NativeCallContext& ctx, F& f, Dynamic** args, Dynamic& out, EvalError& error, std::index_sequence<I...>) {
  if constexpr (std::is_void_v<R>) {
    f(ctx, get_arg<A>(*args[I])...);
    out.clear();
    return true;
  } else {
    return Result<std::remove_cvref_t<R>>::put(ctx.engine, f(ctx, get_arg<A>(*args[I])...), out, error);
  }
}

// Whether a parameter declared as A only reads its argument: anything but a non-const `T&`.
template <class A>
inline constexpr bool kReads = !(std::is_lvalue_reference_v<A> && !std::is_const_v<std::remove_reference_t<A>>);
// Whether a function of these parameters only reads its arguments after the first.
template <class... A>
struct ReadsLater : std::true_type {};
template <class First, class... Rest>
struct ReadsLater<First, Rest...> : std::bool_constant<(kReads<Rest> && ...)> {};

template <class F, class R, class Tuple>
struct Wrap;
// `call` converts the arguments, calls `f` and writes its result as a `NativeEntry` does;
// `entry` is that entry over an `F` as its state. A host wrapping the call (to guard it, say)
// calls `call` inside its own entry, saving a second indirect call per call.
template <class F, class R, class... A>
struct Wrap<F, R, std::tuple<A...>> {
  static std::vector<ParamType> params() { return {Arg<std::remove_cvref_t<A>>::type()...}; }
  static constexpr bool kReadsLaterArgs = ReadsLater<A...>::value;
  static bool call(NativeCallContext& ctx, F& f, Dynamic** args, Dynamic& out, EvalError& error) {
    return invoke<F, R, A...>(ctx, f, args, out, error, std::index_sequence_for<A...>{});
  }
  static bool entry(void* state, NativeCallContext& ctx, Dynamic** args, Dynamic& out, EvalError& error) {
    return call(ctx, *static_cast<F*>(state), args, out, error);
  }
};
template <class F, class R, class... A>
struct Wrap<F, R, std::tuple<NativeCallContext&, A...>> {
  static std::vector<ParamType> params() { return {Arg<std::remove_cvref_t<A>>::type()...}; }
  // The context may reach the evaluator, never the arguments.
  static constexpr bool kReadsLaterArgs = ReadsLater<A...>::value;
  static bool call(NativeCallContext& ctx, F& f, Dynamic** args, Dynamic& out, EvalError& error) {
    return invoke_with_context<F, R, A...>(ctx, f, args, out, error, std::index_sequence_for<A...>{});
  }
  static bool entry(void* state, NativeCallContext& ctx, Dynamic** args, Dynamic& out, EvalError& error) {
    return call(ctx, *static_cast<F*>(state), args, out, error);
  }
};

}  // namespace reg_detail

template <class F>
void Engine::register_fn(std::string name, F f) {
  using Fn = std::decay_t<F>;
  using Sig = reg_detail::Signature<Fn>;
  using W = reg_detail::Wrap<Fn, typename Sig::Ret, typename Sig::Args>;
  register_entry(std::move(name), W::params(), &W::entry, std::make_shared<Fn>(std::move(f)), W::kReadsLaterArgs);
}

template <class T>
void Engine::register_type_with_name(std::string name) {
  custom_names_[custom_type_key<T>()] = std::make_shared<const std::string>(std::move(name));
  generation_ = next_generation();
}

template <class F>
void Engine::register_get(std::string_view prop, F getter) {
  register_fn("get$" + std::string(prop), std::move(getter));
}

template <class F>
void Engine::register_set(std::string_view prop, F setter) {
  register_fn("set$" + std::string(prop), std::move(setter));
}

template <class F>
void Engine::register_indexer_get(F getter) {
  register_fn("index$get$", std::move(getter));
}

template <class F>
void Engine::register_indexer_set(F setter) {
  register_fn("index$set$", std::move(setter));
}

template <class T>
void Engine::register_iterator() {
  register_iterator(custom_type_key<T>(), [](const Engine& engine, const Dynamic& v) -> HostIterator {
    const T& items = static_cast<const CustomBox<T>&>(v.custom_ref()).value;
    return [&engine, it = std::begin(items), end = std::end(items)]() mutable -> std::optional<Dynamic> {
      if (it == end) return std::nullopt;
      using Item = std::remove_cvref_t<decltype(*it)>;
      Item item = *it;
      ++it;
      return std::move(reg_detail::Result<Item>::make(engine, std::move(item))).value();
    };
  });
}

template <class T, class F>
void Engine::register_iterator(F make) {
  register_iterator(custom_type_key<T>(), [make = std::move(make)](const Engine& engine, const Dynamic& v) -> HostIterator {
    const T& value = static_cast<const CustomBox<T>&>(v.custom_ref()).value;
    if constexpr (std::is_invocable_v<F&, const Engine&, const T&>) {
      return make(engine, value);
    } else {
      return make(value);
    }
  });
}

template <class T>
Dynamic Engine::make_value(T value) const {
  return Dynamic(std::shared_ptr<CustomValue>(
      std::make_shared<CustomBox<T>>(std::move(value), custom_name_storage(custom_type_key<T>()))));
}

}  // namespace quarrend::scripting::rhai
