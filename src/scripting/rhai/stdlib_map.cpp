// The object map and BLOB packages. Maps keep their keys in order; a missing key reads as `()`.
// BLOBs are byte arrays: positions as in arrays, values stored modulo 256.
#include <algorithm>
#include <cmath>

#include "core/codec/json_writer.hpp"
#include "core/text/utf8.hpp"
#include "scripting/rhai/engine.hpp"
#include "scripting/rhai/stdlib.hpp"
#include "scripting/rhai/stdlib_support.hpp"

namespace quarrend::scripting::rhai {
namespace {

using R = Expected<Dynamic, EvalError>;
using stdlib::error_of;

std::optional<size_t> at(INT pos, size_t n) { return stdlib::position_at(pos, n); }

// Calls a callback on an entry with (key, value); a callback of fewer parameters (the key, or
// none) sees the value as `this`. Answers its boolean.
Expected<bool, EvalError> test_entry(NativeCallContext& ctx, const FnPtr& fp, const std::string& key, const Dynamic& value) {
  const int arity = ctx.fn_ptr_arity(fp);
  Dynamic self = value;
  R r = arity == 1   ? ctx.call_fn_ptr_with_this(fp, self, {Dynamic(key)})
        : arity == 0 ? ctx.call_fn_ptr_with_this(fp, self, {})
                     : ctx.call_fn_ptr(fp, {Dynamic(key), value});
  if (!r) return std::move(r).error();
  Dynamic v = r.value().flatten();
  if (!v.is_bool()) return error_of(EvalErrorKind::MismatchDataType, "expecting bool, found " + v.type_name());
  return v.as_bool();
}

Expected<Map, EvalError> take_entries(NativeCallContext& ctx, Map& m, const FnPtr& fp, bool want) {
  Map taken;
  for (auto it = m.begin(); it != m.end();) {
    auto t = test_entry(ctx, fp, it->first, it->second);
    if (!t) return std::move(t).error();
    if (t.value() == want) {
      taken.insert(m.extract(it++));
    } else {
      ++it;
    }
  }
  return taken;
}

// JSON text of a value; values JSON has no form for (functions, timestamps) give their display
// text as a string. Nesting is bounded, as values may nest without end.
bool append_json(std::string& out, const Dynamic& v, int depth) {
  if (depth > 256) return false;
  switch (v.tag()) {
    case Tag::Unit: out += "null"; return true;
    case Tag::Bool: out += v.as_bool() ? "true" : "false"; return true;
    case Tag::Int: out += std::to_string(v.as_int()); return true;
    case Tag::Float: out += std::isfinite(v.as_float()) ? float_to_string(v.as_float()) : "null"; return true;
    case Tag::Array: {
      out += '[';
      bool first = true;
      for (const Dynamic& x : v.as_array()) {
        if (!first) out += ',';
        first = false;
        if (!append_json(out, x, depth + 1)) return false;
      }
      out += ']';
      return true;
    }
    case Tag::Map: {
      out += '{';
      bool first = true;
      for (const auto& [k, x] : v.as_map()) {
        if (!first) out += ',';
        first = false;
        core::json::append_escaped(out, k);
        out += ':';
        if (!append_json(out, x, depth + 1)) return false;
      }
      out += '}';
      return true;
    }
    case Tag::Shared: return append_json(out, v.flatten(), depth + 1);
    default: core::json::append_escaped(out, v.to_display()); return true;
  }
}

void register_maps(Engine& e) {
  e.register_get("len", [](const Map& m) { return static_cast<INT>(m.size()); });
  auto is_empty = [](const Map& m) { return m.empty(); };
  e.register_fn("is_empty", is_empty);
  e.register_get("is_empty", is_empty);
  e.register_fn("get", [](const Map& m, const std::string& k) {
    auto it = m.find(k);
    return it == m.end() ? Dynamic() : it->second;
  });
  e.register_fn("set", [](Map& m, const std::string& k, Dynamic v) { m[k] = std::move(v); });
  e.register_fn("contains", [](const Map& m, const std::string& k) { return m.count(k) != 0; });
  e.register_fn("remove", [](Map& m, const std::string& k) {
    auto it = m.find(k);
    if (it == m.end()) return Dynamic();
    Dynamic v = std::move(it->second);
    m.erase(it);
    return v;
  });
  e.register_fn("clear", [](Map& m) { m.clear(); });
  e.register_fn("mixin", [](Map& m, const Map& other) {
    for (const auto& [k, v] : other) m[k] = v;
  });
  e.register_fn("fill_with", [](Map& m, const Map& other) {
    for (const auto& [k, v] : other) m.emplace(k, v);
  });
  e.register_fn("keys", [](const Map& m) {
    Array out;
    for (const auto& entry : m) out.emplace_back(entry.first);
    return out;
  });
  e.register_fn("values", [](const Map& m) {
    Array out;
    for (const auto& entry : m) out.push_back(entry.second);
    return out;
  });
  e.register_fn("filter", [](NativeCallContext& ctx, const Map& m, const FnPtr& fp) -> Expected<Map, EvalError> {
    Map out;
    for (const auto& [k, v] : m) {
      auto t = test_entry(ctx, fp, k, v);
      if (!t) return std::move(t).error();
      if (t.value()) out.emplace(k, v);
    }
    return out;
  });
  e.register_fn("drain", [](NativeCallContext& ctx, Map& m, const FnPtr& fp) { return take_entries(ctx, m, fp, true); });
  e.register_fn("retain", [](NativeCallContext& ctx, Map& m, const FnPtr& fp) { return take_entries(ctx, m, fp, false); });
  e.register_fn("to_json", [](const Map& m) -> Expected<std::string, EvalError> {
    std::string out;
    if (!append_json(out, Dynamic(m), 0)) return error_of(EvalErrorKind::DataTooLarge, "Nesting of object map");
    return out;
  });
}

uint8_t byte_of(INT v) { return static_cast<uint8_t>(static_cast<uint64_t>(v) & 0xFF); }

// Whether a BLOB of `n` bytes passes the engine's array limit (or a sane bound without one).
bool blob_too_large(NativeCallContext& ctx, INT n) {
  const size_t limit = ctx.engine.limits().max_array_size;
  return n > 0 && (limit != 0 ? static_cast<uint64_t>(n) > limit : n > (INT{1} << 31));
}

// A BLOB of that many bytes, refused past the limit.
Expected<Blob, EvalError> new_blob(NativeCallContext& ctx, INT n, INT value) {
  if (blob_too_large(ctx, n)) return error_of(EvalErrorKind::DataTooLarge, "Size of BLOB");
  return Blob(static_cast<size_t>(std::max<INT>(0, n)), byte_of(value));
}

void register_blobs(Engine& e) {
  e.register_fn("blob", [] { return Blob(); });
  e.register_fn("blob", [](NativeCallContext& ctx, INT n) { return new_blob(ctx, n, 0); });
  e.register_fn("blob", [](NativeCallContext& ctx, INT n, INT value) { return new_blob(ctx, n, value); });
  e.register_get("len", [](const Blob& b) { return static_cast<INT>(b.size()); });
  auto is_empty = [](const Blob& b) { return b.empty(); };
  e.register_fn("is_empty", is_empty);
  e.register_get("is_empty", is_empty);
  e.register_fn("get", [](const Blob& b, INT pos) {
    auto k = at(pos, b.size());
    return k ? Dynamic(INT{b[*k]}) : Dynamic();
  });
  e.register_fn("set", [](Blob& b, INT pos, INT v) {
    if (auto k = at(pos, b.size())) b[*k] = byte_of(v);
  });
  e.register_fn("push", [](Blob& b, INT v) { b.push_back(byte_of(v)); });
  e.register_fn("pad", [](NativeCallContext& ctx, Blob& b, INT n, INT v) -> Expected<Unit, EvalError> {
    if (blob_too_large(ctx, n)) return error_of(EvalErrorKind::DataTooLarge, "Size of BLOB");
    if (n > static_cast<INT>(b.size())) b.resize(static_cast<size_t>(n), byte_of(v));
    return Unit{};
  });
  e.register_fn("append", [](Blob& b, INT v) { b.push_back(byte_of(v)); });
  e.register_fn("append", [](Blob& b, const Blob& other) { b.insert(b.end(), other.begin(), other.end()); });
  e.register_fn("append", [](Blob& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); });
  e.register_fn("insert", [](Blob& b, INT pos, INT v) {
    INT n = static_cast<INT>(b.size());
    INT k = pos < 0 ? std::max<INT>(0, pos + n) : std::min(pos, n);
    b.insert(b.begin() + k, byte_of(v));
  });
  e.register_fn("pop", [](Blob& b) {
    if (b.empty()) return Dynamic();
    INT v = b.back();
    b.pop_back();
    return Dynamic(v);
  });
  e.register_fn("shift", [](Blob& b) {
    if (b.empty()) return Dynamic();
    INT v = b.front();
    b.erase(b.begin());
    return Dynamic(v);
  });
  e.register_fn("remove", [](Blob& b, INT pos) {
    auto k = at(pos, b.size());
    if (!k) return Dynamic();
    INT v = b[*k];
    b.erase(b.begin() + static_cast<ptrdiff_t>(*k));
    return Dynamic(v);
  });
  e.register_fn("reverse", [](Blob& b) { std::reverse(b.begin(), b.end()); });
  e.register_fn("clear", [](Blob& b) { b.clear(); });
  e.register_fn("truncate", [](Blob& b, INT n) { b.resize(std::min(b.size(), static_cast<size_t>(std::max<INT>(0, n)))); });
  e.register_fn("contains", [](const Blob& b, INT v) { return v >= 0 && v < 256 && std::find(b.begin(), b.end(), byte_of(v)) != b.end(); });
  e.register_fn("extract", [](const Blob& b, INT start, INT n) {
    INT size = static_cast<INT>(b.size());
    if (start < 0) start = std::max<INT>(0, start + size);
    if (start >= size || n <= 0) return Blob();
    INT end = n >= size - start ? size : start + n;
    return Blob(b.begin() + start, b.begin() + end);
  });
  e.register_fn("to_array", [](const Blob& b) {
    Array out;
    for (uint8_t v : b) out.emplace_back(INT{v});
    return out;
  });
  // Invalid UTF-8 sequences read as U+FFFD, so the text is always valid.
  e.register_fn("as_string", [](const Blob& b) {
    std::string s;
    for (char32_t c : utf8_chars(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()))) utf8::append(s, c);
    return s;
  });
}

}  // namespace

void register_map_package(Engine& engine) {
  register_maps(engine);
  register_blobs(engine);
}

}  // namespace quarrend::scripting::rhai
