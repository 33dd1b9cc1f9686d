// The array package and ranges. Positions may be negative (counting from the end); a position
// outside the array reads as `()` and writes nothing, as the book's functions behave.
// Functions taking a function pointer (`map`, `filter`, `sort`, ...) call it back through the
// call context, with the element and, when the function takes two parameters, its index.
#include <algorithm>
#include <cmath>

#include "scripting/rhai/engine.hpp"
#include "scripting/rhai/stdlib.hpp"
#include "scripting/rhai/stdlib_support.hpp"

namespace quarrend::scripting::rhai {
namespace {

using R = Expected<Dynamic, EvalError>;
using stdlib::error_of;
using stdlib::range_span;
using stdlib::span;

std::optional<size_t> at(INT pos, size_t n) { return stdlib::position_at(pos, n); }

// Calls a callback on an element: with (element) or (element, index) as the function takes; a
// function without parameters sees the element as `this`.
R call_each(NativeCallContext& ctx, const FnPtr& fp, const Dynamic& item, size_t index) {
  int arity = ctx.fn_ptr_arity(fp);
  if (arity == 2) return ctx.call_fn_ptr(fp, {item, Dynamic(static_cast<INT>(index))});
  if (arity == 0) {
    Dynamic self = item;
    return ctx.call_fn_ptr_with_this(fp, self, {});
  }
  return ctx.call_fn_ptr(fp, {item});
}

Expected<bool, EvalError> test_each(NativeCallContext& ctx, const FnPtr& fp, const Dynamic& item, size_t index) {
  R r = call_each(ctx, fp, item, index);
  if (!r) return std::move(r).error();
  Dynamic v = r.value().flatten();
  if (!v.is_bool()) return error_of(EvalErrorKind::MismatchDataType, "expecting bool, found " + v.type_name());
  return v.as_bool();
}

// The default order of `sort`: numbers by value (integers and floats together, NaN last),
// values of one type by their natural order, and values of unlike types by type name, so that
// arrays of mixed values still sort the same way every time.
int default_order(const Dynamic& a, const Dynamic& b) {
  bool an = a.is_int() || a.is_float();
  bool bn = b.is_int() || b.is_float();
  if (an && bn) {
    if (a.is_int() && b.is_int()) return a.as_int() < b.as_int() ? -1 : a.as_int() > b.as_int() ? 1 : 0;
    double x = a.is_int() ? static_cast<double>(a.as_int()) : a.as_float();
    double y = b.is_int() ? static_cast<double>(b.as_int()) : b.as_float();
    if (std::isnan(x) || std::isnan(y)) return std::isnan(x) == std::isnan(y) ? 0 : std::isnan(x) ? 1 : -1;
    return x < y ? -1 : x > y ? 1 : 0;
  }
  if (a.tag() == b.tag()) {
    switch (a.tag()) {
      case Tag::String: return a.as_str().compare(b.as_str()) < 0 ? -1 : a.as_str() == b.as_str() ? 0 : 1;
      case Tag::Char: return a.as_char() < b.as_char() ? -1 : a.as_char() > b.as_char() ? 1 : 0;
      case Tag::Bool: return static_cast<int>(a.as_bool()) - static_cast<int>(b.as_bool());
      default: return 0;
    }
  }
  std::string x = an ? "number" : a.type_name();
  std::string y = bn ? "number" : b.type_name();
  return x < y ? -1 : x > y ? 1 : 0;
}

// A stable merge sort that stays within the array whatever the comparison answers (a script's
// comparator need not be consistent) and stops at the comparison's first error.
template <class Cmp>
std::optional<EvalError> merge_sort(Array& a, Cmp cmp) {
  Array tmp(a.size());
  for (size_t width = 1; width < a.size(); width *= 2) {
    for (size_t lo = 0; lo < a.size(); lo += 2 * width) {
      size_t mid = std::min(lo + width, a.size());
      size_t hi = std::min(lo + 2 * width, a.size());
      size_t i = lo;
      size_t j = mid;
      size_t k = lo;
      while (i < mid && j < hi) {
        Expected<int, EvalError> c = cmp(a[j], a[i]);
        if (!c) return std::move(c).error();
        tmp[k++] = c.value() < 0 ? std::move(a[j++]) : std::move(a[i++]);
      }
      while (i < mid) tmp[k++] = std::move(a[i++]);
      while (j < hi) tmp[k++] = std::move(a[j++]);
      for (size_t m = lo; m < hi; ++m) a[m] = std::move(tmp[m]);
    }
  }
  return std::nullopt;
}

Expected<int, EvalError> script_order(NativeCallContext& ctx, const FnPtr& fp, const Dynamic& a, const Dynamic& b) {
  R r = ctx.call_fn_ptr(fp, {a, b});
  if (!r) return std::move(r).error();
  Dynamic v = r.value().flatten();
  if (!v.is_int()) return error_of(EvalErrorKind::MismatchDataType, "expecting i64, found " + v.type_name());
  return v.as_int() < 0 ? -1 : v.as_int() > 0 ? 1 : 0;
}

// Takes the items [from, to) out of the array and answers them.
Array take(Array& a, size_t from, size_t to) {
  Array out(std::make_move_iterator(a.begin() + static_cast<ptrdiff_t>(from)), std::make_move_iterator(a.begin() + static_cast<ptrdiff_t>(to)));
  a.erase(a.begin() + static_cast<ptrdiff_t>(from), a.begin() + static_cast<ptrdiff_t>(to));
  return out;
}

// Takes out the items whose test answers `want`; the others stay in order.
Expected<Array, EvalError> take_if(NativeCallContext& ctx, Array& a, const FnPtr& fp, bool want) {
  Array kept;
  Array taken;
  Array items = std::move(a);
  a.clear();
  for (size_t i = 0; i < items.size(); ++i) {
    auto t = test_each(ctx, fp, items[i], i);
    if (!t) {
      a = std::move(items);  // the array as it was
      return std::move(t).error();
    }
    (t.value() == want ? taken : kept).push_back(std::move(items[i]));
  }
  a = std::move(kept);
  return taken;
}

void register_basics(Engine& e) {
  e.register_get("len", [](const Array& a) { return static_cast<INT>(a.size()); });
  auto is_empty = [](const Array& a) { return a.empty(); };
  e.register_fn("is_empty", is_empty);
  e.register_get("is_empty", is_empty);
  e.register_fn("get", [](const Array& a, INT pos) {
    auto k = at(pos, a.size());
    return k ? a[*k] : Dynamic();
  });
  e.register_fn("set", [](Array& a, INT pos, Dynamic v) {
    if (auto k = at(pos, a.size())) a[*k] = std::move(v);
  });
  e.register_fn("append", [](Array& a, const Array& b) { a.insert(a.end(), b.begin(), b.end()); });
  e.register_fn("insert", [](Array& a, INT pos, Dynamic v) {
    INT n = static_cast<INT>(a.size());
    INT k = pos < 0 ? std::max<INT>(0, pos + n) : std::min(pos, n);
    a.insert(a.begin() + k, std::move(v));
  });
  e.register_fn("pop", [](Array& a) {
    if (a.empty()) return Dynamic();
    Dynamic v = std::move(a.back());
    a.pop_back();
    return v;
  });
  e.register_fn("shift", [](Array& a) {
    if (a.empty()) return Dynamic();
    Dynamic v = std::move(a.front());
    a.erase(a.begin());
    return v;
  });
  e.register_fn("remove", [](Array& a, INT pos) {
    auto k = at(pos, a.size());
    if (!k) return Dynamic();
    Dynamic v = std::move(a[*k]);
    a.erase(a.begin() + static_cast<ptrdiff_t>(*k));
    return v;
  });
  e.register_fn("reverse", [](Array& a) { std::reverse(a.begin(), a.end()); });
  e.register_fn("clear", [](Array& a) { a.clear(); });
  e.register_fn("truncate", [](Array& a, INT n) { a.resize(std::min(a.size(), static_cast<size_t>(std::max<INT>(0, n)))); });
  e.register_fn("chop", [](Array& a, INT n) {
    size_t keep = static_cast<size_t>(std::max<INT>(0, n));
    if (keep < a.size()) a.erase(a.begin(), a.end() - static_cast<ptrdiff_t>(keep));
  });
  e.register_fn("pad", [](NativeCallContext& ctx, Array& a, INT n, Dynamic v) -> Expected<Unit, EvalError> {
    // The engine's array limit, as every other way of growing an array meets it, or a sane
    // bound without one.
    const size_t limit = ctx.engine.limits().max_array_size;
    if (n > 0 && (limit != 0 ? static_cast<uint64_t>(n) > limit : n > (INT{1} << 28))) {
      return error_of(EvalErrorKind::DataTooLarge, "Size of array");
    }
    if (n > static_cast<INT>(a.size())) a.resize(static_cast<size_t>(n), v);
    return Unit{};
  });
  e.register_fn("extract", [](const Array& a, INT start, INT n) {
    auto [from, to] = span(start, n, a.size());
    return Array(a.begin() + static_cast<ptrdiff_t>(from), a.begin() + static_cast<ptrdiff_t>(to));
  });
  e.register_fn("extract", [](const Array& a, INT start) {
    auto [from, to] = span(start, static_cast<INT>(a.size()), a.size());
    return Array(a.begin() + static_cast<ptrdiff_t>(from), a.begin() + static_cast<ptrdiff_t>(to));
  });
  e.register_fn("extract", [](const Array& a, const Range& r) {
    auto [from, to] = range_span(r, a.size());
    return Array(a.begin() + static_cast<ptrdiff_t>(from), a.begin() + static_cast<ptrdiff_t>(to));
  });
  auto splice = [](Array& a, size_t from, size_t to, const Array& with) {
    a.erase(a.begin() + static_cast<ptrdiff_t>(from), a.begin() + static_cast<ptrdiff_t>(to));
    a.insert(a.begin() + static_cast<ptrdiff_t>(from), with.begin(), with.end());
  };
  e.register_fn("splice", [splice](Array& a, INT start, INT n, const Array& with) {
    // A start past the end appends; a negative one before the start inserts at the front.
    INT size = static_cast<INT>(a.size());
    INT s = start < 0 ? std::max<INT>(0, start + size) : std::min(start, size);
    INT end = n <= 0 ? s : (n >= size - s ? size : s + n);
    splice(a, static_cast<size_t>(s), static_cast<size_t>(end), with);
  });
  e.register_fn("splice", [splice](Array& a, const Range& r, const Array& with) {
    auto [from, to] = range_span(r, a.size());
    splice(a, from, std::max(from, to), with);
  });
  e.register_fn("split", [](Array& a, INT pos) {
    INT n = static_cast<INT>(a.size());
    INT k = pos < 0 ? std::max<INT>(0, pos + n) : std::min(pos, n);
    return take(a, static_cast<size_t>(k), a.size());
  });
  e.register_fn("contains", [](const Array& a, Dynamic v) {
    return std::any_of(a.begin(), a.end(), [&](const Dynamic& x) { return values_equal(x, v); });
  });
  auto index_of = [](const Array& a, const Dynamic& v, INT start) {
    auto [from, to] = span(start, static_cast<INT>(a.size()), a.size());
    for (size_t i = from; i < to; ++i)
      if (values_equal(a[i], v)) return static_cast<INT>(i);
    return INT{-1};
  };
  e.register_fn("index_of", [index_of](const Array& a, Dynamic v) { return index_of(a, v, 0); });
  e.register_fn("index_of", [index_of](const Array& a, Dynamic v, INT start) { return index_of(a, v, start); });
  e.register_fn("dedup", [](Array& a) {
    a.erase(std::unique(a.begin(), a.end(), [](const Dynamic& x, const Dynamic& y) { return values_equal(x, y); }), a.end());
  });
}

// Registers a method taking a function as `fp` (after the array) twice: with a function pointer,
// and with a function's name as a string, which names the same function as `Fn(name)` would.
// `A` is how the method takes the array, `Rest` what follows the function.
template <class A, class... Rest, class F>
void with_function(Engine& e, const char* name, F f) {
  e.register_fn(name, [f](NativeCallContext& ctx, A a, const FnPtr& fp, Rest... rest) { return f(ctx, a, fp, std::move(rest)...); });
  e.register_fn(name, [f](NativeCallContext& ctx, A a, ImmutableString fn_name, Rest... rest) {
    return f(ctx, a, FnPtr{std::move(fn_name), {}, nullptr}, std::move(rest)...);
  });
}

void register_callbacks(Engine& e) {
  auto find_index = [](NativeCallContext& ctx, const Array& a, const FnPtr& fp, INT start) -> Expected<INT, EvalError> {
    auto [from, to] = span(start, static_cast<INT>(a.size()), a.size());
    for (size_t i = from; i < to; ++i) {
      auto t = test_each(ctx, fp, a[i], i);
      if (!t) return std::move(t).error();
      if (t.value()) return static_cast<INT>(i);
    }
    return INT{-1};
  };
  e.register_fn("index_of", [find_index](NativeCallContext& ctx, const Array& a, const FnPtr& fp) { return find_index(ctx, a, fp, 0); });
  e.register_fn("index_of", [find_index](NativeCallContext& ctx, const Array& a, const FnPtr& fp, INT start) {
    return find_index(ctx, a, fp, start);
  });
  with_function<const Array&>(e, "find", [find_index](NativeCallContext& ctx, const Array& a, const FnPtr& fp) -> R {
    auto i = find_index(ctx, a, fp, 0);
    if (!i) return std::move(i).error();
    return i.value() < 0 ? Dynamic() : a[static_cast<size_t>(i.value())];
  });
  with_function<const Array&>(e, "find_map", [](NativeCallContext& ctx, const Array& a, const FnPtr& fp) -> R {
    for (size_t i = 0; i < a.size(); ++i) {
      R r = call_each(ctx, fp, a[i], i);
      if (!r || !r.value().is_unit()) return r;
    }
    return Dynamic();
  });
  with_function<const Array&>(e, "map", [](NativeCallContext& ctx, const Array& a, const FnPtr& fp) -> Expected<Array, EvalError> {
    Array out;
    out.reserve(a.size());
    for (size_t i = 0; i < a.size(); ++i) {
      R r = call_each(ctx, fp, a[i], i);
      if (!r) return std::move(r).error();
      out.push_back(std::move(r).value());
    }
    return out;
  });
  // Pairs the items of two arrays up to the shorter's length: (a, b), or (a, b, index).
  e.register_fn("zip", [](NativeCallContext& ctx, const Array& a, const Array& b, const FnPtr& fp) -> Expected<Array, EvalError> {
    Array out;
    size_t n = std::min(a.size(), b.size());
    out.reserve(n);
    bool with_index = ctx.fn_ptr_arity(fp) == 3;
    for (size_t i = 0; i < n; ++i) {
      R r = with_index ? ctx.call_fn_ptr(fp, {a[i], b[i], Dynamic(static_cast<INT>(i))}) : ctx.call_fn_ptr(fp, {a[i], b[i]});
      if (!r) return std::move(r).error();
      out.push_back(std::move(r).value());
    }
    return out;
  });
  with_function<const Array&>(e, "filter", [](NativeCallContext& ctx, const Array& a, const FnPtr& fp) -> Expected<Array, EvalError> {
    Array out;
    for (size_t i = 0; i < a.size(); ++i) {
      auto t = test_each(ctx, fp, a[i], i);
      if (!t) return std::move(t).error();
      if (t.value()) out.push_back(a[i]);
    }
    return out;
  });
  with_function<const Array&>(e, "some", [](NativeCallContext& ctx, const Array& a, const FnPtr& fp) -> Expected<bool, EvalError> {
    for (size_t i = 0; i < a.size(); ++i) {
      auto t = test_each(ctx, fp, a[i], i);
      if (!t || t.value()) return t;
    }
    return false;
  });
  with_function<const Array&>(e, "all", [](NativeCallContext& ctx, const Array& a, const FnPtr& fp) -> Expected<bool, EvalError> {
    for (size_t i = 0; i < a.size(); ++i) {
      auto t = test_each(ctx, fp, a[i], i);
      if (!t || !t.value()) return t;
    }
    return true;
  });
  // reduce: (accumulated, element) or (accumulated, element, index); a function of the
  // accumulated value alone sees the element as `this`. The first accumulated value is () unless
  // given.
  auto reduce = [](NativeCallContext& ctx, const Array& a, const FnPtr& fp, Dynamic acc, bool backwards) -> R {
    int arity = ctx.fn_ptr_arity(fp);
    for (size_t n = 0; n < a.size(); ++n) {
      size_t i = backwards ? a.size() - 1 - n : n;
      if (arity == 1) {
        Dynamic self = a[i];
        R r = ctx.call_fn_ptr_with_this(fp, self, {std::move(acc)});
        if (!r) return r;
        acc = std::move(r).value();
        continue;
      }
      std::vector<Dynamic> args{std::move(acc), a[i]};
      if (arity == 3) args.emplace_back(static_cast<INT>(i));
      R r = ctx.call_fn_ptr(fp, std::move(args));
      if (!r) return r;
      acc = std::move(r).value();
    }
    return acc;
  };
  with_function<const Array&>(e, "reduce", [reduce](NativeCallContext& ctx, const Array& a, const FnPtr& fp) { return reduce(ctx, a, fp, Dynamic(), false); });
  with_function<const Array&, Dynamic>(e, "reduce", [reduce](NativeCallContext& ctx, const Array& a, const FnPtr& fp, Dynamic init) {
    return reduce(ctx, a, fp, std::move(init), false);
  });
  with_function<const Array&>(e, "reduce_rev", [reduce](NativeCallContext& ctx, const Array& a, const FnPtr& fp) { return reduce(ctx, a, fp, Dynamic(), true); });
  with_function<const Array&, Dynamic>(e, "reduce_rev", [reduce](NativeCallContext& ctx, const Array& a, const FnPtr& fp, Dynamic init) {
    return reduce(ctx, a, fp, std::move(init), true);
  });
  // for_each binds each element to `this` (so the function may change it), with the index as
  // its argument when it takes one.
  with_function<Array&>(e, "for_each", [](NativeCallContext& ctx, Array& a, const FnPtr& fp) -> Expected<Unit, EvalError> {
    const int arity = ctx.fn_ptr_arity(fp);
    if (arity > 1) {
      return error_of(EvalErrorKind::FunctionNotFound,
                      "for_each gives its function the element as `this` and at most one argument, the index; " +
                          (fp.fn ? std::string("this closure") : "'" + fp.name.str() + "'") + " takes " + std::to_string(arity));
    }
    bool with_index = arity == 1;
    for (size_t i = 0; i < a.size(); ++i) {
      std::vector<Dynamic> args;
      if (with_index) args.emplace_back(static_cast<INT>(i));
      // The element is changed in a copy and put back: the function may grow or shrink the array.
      Dynamic item = a[i];
      R r = ctx.call_fn_ptr_with_this(fp, item, std::move(args));
      if (!r) return std::move(r).error();
      if (i < a.size()) a[i] = std::move(item);
    }
    return Unit{};
  });
  with_function<Array&>(e, "retain", [](NativeCallContext& ctx, Array& a, const FnPtr& fp) { return take_if(ctx, a, fp, false); });
  with_function<Array&>(e, "drain", [](NativeCallContext& ctx, Array& a, const FnPtr& fp) { return take_if(ctx, a, fp, true); });
  e.register_fn("drain", [](Array& a, INT start, INT n) {
    auto [from, to] = span(start, n, a.size());
    return take(a, from, to);
  });
  e.register_fn("drain", [](Array& a, const Range& r) {
    auto [from, to] = range_span(r, a.size());
    return take(a, from, std::max(from, to));
  });
  e.register_fn("retain", [](Array& a, INT start, INT n) {
    auto [from, to] = span(start, n, a.size());
    Array tail = take(a, to, a.size());
    Array head = take(a, 0, from);
    head.insert(head.end(), std::make_move_iterator(tail.begin()), std::make_move_iterator(tail.end()));
    return head;
  });
  e.register_fn("retain", [](Array& a, const Range& r) {
    auto [from, to] = range_span(r, a.size());
    to = std::max(from, to);
    Array tail = take(a, to, a.size());
    Array head = take(a, 0, from);
    head.insert(head.end(), std::make_move_iterator(tail.begin()), std::make_move_iterator(tail.end()));
    return head;
  });
  with_function<Array&>(e, "dedup", [](NativeCallContext& ctx, Array& a, const FnPtr& fp) -> Expected<Unit, EvalError> {
    Array out;
    for (Dynamic& v : a) {
      if (!out.empty()) {
        R same = ctx.call_fn_ptr(fp, {out.back(), v});
        if (!same) return std::move(same).error();
        if (same.value().is_bool() && same.value().as_bool()) continue;
      }
      out.push_back(std::move(v));
    }
    a = std::move(out);
    return Unit{};
  });
  e.register_fn("sort", [](Array& a) {
    (void)merge_sort(a, [](const Dynamic& x, const Dynamic& y) -> Expected<int, EvalError> { return default_order(x, y); });
  });
  e.register_fn("sort_desc", [](Array& a) {
    (void)merge_sort(a, [](const Dynamic& x, const Dynamic& y) -> Expected<int, EvalError> { return default_order(y, x); });
  });
  // Sorted by a comparer: the array is left as it was when the comparer fails.
  auto sorted_by = [](NativeCallContext& ctx, const Array& a, const FnPtr& fp) -> Expected<Array, EvalError> {
    Array work = a;
    auto err = merge_sort(work, [&](const Dynamic& x, const Dynamic& y) { return script_order(ctx, fp, x, y); });
    if (err) return std::move(*err);
    return work;
  };
  for (const char* name : {"sort", "sort_by"}) {
    with_function<Array&>(e, name, [sorted_by](NativeCallContext& ctx, Array& a, const FnPtr& fp) -> Expected<Unit, EvalError> {
      Expected<Array, EvalError> sorted = sorted_by(ctx, a, fp);
      if (!sorted) return std::move(sorted).error();
      a = std::move(sorted).value();
      return Unit{};
    });
  }
  // The ordering functions answer a sorted copy and leave the array as it is.
  e.register_fn("order", [](const Array& a) {
    Array copy = a;
    (void)merge_sort(copy, [](const Dynamic& x, const Dynamic& y) -> Expected<int, EvalError> { return default_order(x, y); });
    return copy;
  });
  e.register_fn("order_desc", [](const Array& a) {
    Array copy = a;
    (void)merge_sort(copy, [](const Dynamic& x, const Dynamic& y) -> Expected<int, EvalError> { return default_order(y, x); });
    return copy;
  });
  for (const char* name : {"order", "order_by"}) {
    with_function<const Array&>(e, name, [sorted_by](NativeCallContext& ctx, const Array& a, const FnPtr& fp) { return sorted_by(ctx, a, fp); });
  }
}

// Float ranges become arrays; this many items at most.
constexpr INT kMaxFloatRange = INT{1} << 24;

void register_ranges(Engine& e) {
  e.register_fn("range", [](INT from, INT to) { return Range{from, to, false, 1}; });
  e.register_fn("range", [](INT from, INT to, INT step) -> Expected<Range, EvalError> {
    if (step == 0) return error_of(EvalErrorKind::Arithmetic, "step value cannot be zero");
    return Range{from, to, false, step};
  });
  e.register_fn("range", [](const Range& r, INT step) -> Expected<Range, EvalError> {
    if (step == 0) return error_of(EvalErrorKind::Arithmetic, "step value cannot be zero");
    Range out = r;
    out.step = step;
    return out;
  });
  e.register_fn("range", [](NativeCallContext& ctx, FLOAT from, FLOAT to, FLOAT step) -> Expected<Array, EvalError> {
    if (step == 0.0 || std::isnan(step)) return error_of(EvalErrorKind::Arithmetic, "step value cannot be zero");
    double count = std::ceil((to - from) / step);
    size_t limit = ctx.engine.limits().max_array_size;
    double most = limit != 0 ? static_cast<double>(limit) : static_cast<double>(kMaxFloatRange);
    if (!(count > 0)) count = 0;  // a step away from `to`, NaN bounds
    if (count > most) return error_of(EvalErrorKind::DataTooLarge, "Size of array");
    Array out;
    for (INT i = 0; i < static_cast<INT>(count); ++i) out.emplace_back(from + static_cast<double>(i) * step);
    return out;
  });
  auto start = [](const Range& r) { return r.start; };
  auto end = [](const Range& r) { return r.end; };
  auto inclusive = [](const Range& r) { return r.inclusive; };
  auto exclusive = [](const Range& r) { return !r.inclusive; };
  auto is_empty = [](const Range& r) { return r.count() == 0; };
  for (auto [name, fn] : {std::pair{"start", +start}, std::pair{"end", +end}}) {
    e.register_fn(name, fn);
    e.register_get(name, fn);
  }
  for (auto [name, fn] : {std::pair{"is_inclusive", +inclusive}, std::pair{"is_exclusive", +exclusive}, std::pair{"is_empty", +is_empty}}) {
    e.register_fn(name, fn);
    e.register_get(name, fn);
  }
  e.register_fn("contains", [](const Range& r, INT v) { return r.contains(v); });
}

}  // namespace

void register_array_package(Engine& engine) {
  register_basics(engine);
  register_callbacks(engine);
  register_ranges(engine);
}

}  // namespace quarrend::scripting::rhai
