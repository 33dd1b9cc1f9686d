// Built-in operators and indexing: checked integer arithmetic, mixed integer and float
// arithmetic, string and character concatenation, comparisons, containment, and reading and
// writing by index. Pairs of types with no built-in meaning go to the registered native
// functions of the operator's name, then fail with function-not-found.
#include <cmath>
#include <limits>
#include <optional>

#include "core/text/utf8.hpp"
#include "scripting/rhai/evaluator.hpp"

namespace quarrend::scripting::rhai {
namespace {

std::string arith(const char* what, const Dynamic& a, const char* op, const Dynamic& b) {
  return std::string(what) + ": " + a.to_display() + " " + op + " " + b.to_display();
}

bool is_number(const Dynamic& v) { return v.is_int() || v.is_float(); }
FLOAT to_float(const Dynamic& v) { return v.is_int() ? static_cast<FLOAT>(v.as_int()) : v.as_float(); }

// Negative shift amounts shift the other way.
bool shift(INT x, INT by, bool left, INT& out) {
  if (by < 0) {
    if (by == std::numeric_limits<INT>::min()) return false;
    by = -by;
    left = !left;
  }
  if (by >= 64) return false;
  out = left ? static_cast<INT>(static_cast<uint64_t>(x) << by) : (x >> by);
  if (left && (out >> by) != x) return false;
  return true;
}

// The comparison operators on one ordered type; nothing for other operators.
template <class T>
std::optional<bool> compare(Op op, T x, T y) {
  switch (op) {
    case Op::Eq: return x == y;
    case Op::Ne: return x != y;
    case Op::Lt: return x < y;
    case Op::Le: return x <= y;
    case Op::Gt: return x > y;
    case Op::Ge: return x >= y;
    default: return std::nullopt;
  }
}

// The position an index names in a sequence of `len` items: negative indices count from the end.
bool position_of(INT i, size_t len, size_t& at) {
  INT n = static_cast<INT>(len);
  INT k = i < 0 ? i + n : i;
  if (k < 0 || k >= n) return false;
  at = static_cast<size_t>(k);
  return true;
}

std::string bounds(INT index, size_t len) { return std::to_string(index) + " (length " + std::to_string(len) + ")"; }

}  // namespace

uint64_t Evaluator::storage_bytes(const Dynamic& v) {
  // A map entry: its tree node, the key's string and the value, before the key's own text.
  constexpr uint64_t kMapEntryBytes = 32 + sizeof(std::string) + sizeof(Dynamic);
  switch (v.tag()) {
    case Tag::String: return v.as_str().size();
    case Tag::Array: return v.as_array().size() * sizeof(Dynamic);
    case Tag::Map: return v.as_map().size() * kMapEntryBytes;
    case Tag::Blob: return v.as_blob().size();
    default: return 0;
  }
}

Flow Evaluator::check_sized(const Dynamic& v, Position pos, uint64_t before) {
  if (v.is_string() && limits_.max_string_size != 0 && v.as_string().size() > limits_.max_string_size) {
    return fail(EvalErrorKind::DataTooLarge, "Length of string", pos);
  }
  if (v.is_array() && limits_.max_array_size != 0 && v.as_array().size() > limits_.max_array_size) {
    return fail(EvalErrorKind::DataTooLarge, "Size of array", pos);
  }
  if (v.is_map() && limits_.max_map_size != 0 && v.as_map().size() > limits_.max_map_size) {
    return fail(EvalErrorKind::DataTooLarge, "Size of object map", pos);
  }
  if (v.is_blob() && limits_.max_array_size != 0 && v.as_blob().size() > limits_.max_array_size) {
    return fail(EvalErrorKind::DataTooLarge, "Size of BLOB", pos);
  }
  if (limits_.max_memory != 0) {
    const uint64_t now = storage_bytes(v);
    if (now > before && (grown_bytes_ += now - before) >= Engine::kMemoryMeasureBytes) return measure_memory(pos);
  }
  return Flow::Normal;
}

Flow Evaluator::binary_op(Op op, const Dynamic& a, const Dynamic& b, Position pos, Dynamic& out) {
  if (a.is_int() && b.is_int()) {
    INT x = a.as_int();
    INT y = b.as_int();
    INT r = 0;
    switch (op) {
      case Op::Add:
        if (__builtin_add_overflow(x, y, &r)) return fail(EvalErrorKind::Arithmetic, arith("Addition overflow", a, op_text(op), b), pos);
        out = Dynamic(r);
        return Flow::Normal;
      case Op::Sub:
        if (__builtin_sub_overflow(x, y, &r)) return fail(EvalErrorKind::Arithmetic, arith("Subtraction overflow", a, op_text(op), b), pos);
        out = Dynamic(r);
        return Flow::Normal;
      case Op::Mul:
        if (__builtin_mul_overflow(x, y, &r)) return fail(EvalErrorKind::Arithmetic, arith("Multiplication overflow", a, op_text(op), b), pos);
        out = Dynamic(r);
        return Flow::Normal;
      case Op::Div:
      case Op::Mod:
        if (y == 0) return fail(EvalErrorKind::Arithmetic, arith("Division by zero", a, op_text(op), b), pos);
        if (x == std::numeric_limits<INT>::min() && y == -1) {
          return fail(EvalErrorKind::Arithmetic, arith(op == Op::Div ? "Division overflow" : "Modulo overflow", a, op_text(op), b), pos);
        }
        out = Dynamic(op == Op::Div ? x / y : x % y);
        return Flow::Normal;
      case Op::Pow: {
        if (y < 0) return fail(EvalErrorKind::Arithmetic, arith("Integer raised to a negative power", a, op_text(op), b), pos);
        INT result = 1;
        INT base = x;
        INT e = y;
        while (e > 0) {
          if ((e & 1) != 0 && __builtin_mul_overflow(result, base, &result)) {
            return fail(EvalErrorKind::Arithmetic, arith("Exponential overflow", a, op_text(op), b), pos);
          }
          e >>= 1;
          if (e > 0 && __builtin_mul_overflow(base, base, &base)) {
            return fail(EvalErrorKind::Arithmetic, arith("Exponential overflow", a, op_text(op), b), pos);
          }
        }
        out = Dynamic(result);
        return Flow::Normal;
      }
      case Op::Shl:
      case Op::Shr:
        if (!shift(x, y, op == Op::Shl, r)) return fail(EvalErrorKind::Arithmetic, arith("Shift overflow", a, op_text(op), b), pos);
        out = Dynamic(r);
        return Flow::Normal;
      case Op::BitAnd: out = Dynamic(x & y); return Flow::Normal;
      case Op::BitOr: out = Dynamic(x | y); return Flow::Normal;
      case Op::BitXor: out = Dynamic(x ^ y); return Flow::Normal;
      default: break;
    }
    if (std::optional<bool> c = compare(op, x, y)) {
      out = Dynamic(*c);
      return Flow::Normal;
    }
  }
  const char* text = op_text(op);
  if (is_number(a) && is_number(b)) {
    FLOAT x = to_float(a);
    FLOAT y = to_float(b);
    switch (op) {
      case Op::Add: out = Dynamic(x + y); return Flow::Normal;
      case Op::Sub: out = Dynamic(x - y); return Flow::Normal;
      case Op::Mul: out = Dynamic(x * y); return Flow::Normal;
      case Op::Div: out = Dynamic(x / y); return Flow::Normal;
      case Op::Mod: out = Dynamic(std::fmod(x, y)); return Flow::Normal;
      case Op::Pow: out = Dynamic(std::pow(x, y)); return Flow::Normal;
      default: break;
    }
    if (std::optional<bool> c = compare(op, x, y)) {
      out = Dynamic(*c);
      return Flow::Normal;
    }
  }
  if (a.is_custom() || b.is_custom()) {
    // A host type's own operators come before the built-in identity comparison.
    Dynamic x = a;
    Dynamic y = b;
    Dynamic* args[2] = {&x, &y};
    bool found = false;
    Flow f = call_native(text, args, 2, pos, out, found);
    if (found) return f;
    if (op == Op::Ne) {
      // A type that defines only `==` gets `!=` as its negation.
      f = call_native("==", args, 2, pos, out, found);
      if (found && f == Flow::Normal && out.is_bool()) out = Dynamic(!out.as_bool());
      if (found) return f;
    }
  }
  // A char compares with a string as the one-character string it is.
  bool text_and_char = (a.is_string() && b.is_char()) || (a.is_char() && b.is_string());
  switch (op) {
    case Op::Eq: out = Dynamic(text_and_char ? a.to_display() == b.to_display() : values_equal(a, b)); return Flow::Normal;
    case Op::Ne: out = Dynamic(text_and_char ? a.to_display() != b.to_display() : !values_equal(a, b)); return Flow::Normal;
    case Op::In:
    case Op::NotIn: {
      bool found = false;
      bool known = true;
      if (b.is_array()) {
        for (const Dynamic& v : b.as_array())
          if (values_equal(v, a)) found = true;
      } else if (b.is_map() && (a.is_string() || a.is_char())) {
        found = b.as_map().count(a.to_display()) != 0;
      } else if (b.is_string() && (a.is_string() || a.is_char())) {
        found = b.as_str().find(a.to_display()) != std::string::npos;
      } else if (b.is_range() && a.is_int()) {
        found = b.as_range().contains(a.as_int());
      } else if (b.is_blob() && a.is_int()) {
        for (uint8_t v : b.as_blob())
          if (v == a.as_int()) found = true;
      } else {
        known = false;
      }
      if (known) {
        out = Dynamic(found == (op == Op::In));
        return Flow::Normal;
      }
      break;
    }
    case Op::Add:
      if (a.is_string() || b.is_string() || (a.is_char() && b.is_char())) {
        std::string s = a.to_display();
        const std::string t = b.to_display();
        // Refused before the joined text is allocated: two texts near the limit make one twice it.
        if (limits_.max_string_size != 0 && s.size() + t.size() > limits_.max_string_size) {
          return fail(EvalErrorKind::DataTooLarge, "Length of string", pos);
        }
        s += t;
        out = Dynamic(ImmutableString(std::move(s)));
        return check_size(out, pos);
      }
      if (a.is_array() && b.is_array()) {
        if (limits_.max_array_size != 0 && a.as_array().size() + b.as_array().size() > limits_.max_array_size) {
          return fail(EvalErrorKind::DataTooLarge, "Size of array", pos);
        }
        Array r = a.as_array();
        r.insert(r.end(), b.as_array().begin(), b.as_array().end());
        out = Dynamic(std::move(r));
        return check_size(out, pos);
      }
      if (a.is_map() && b.is_map()) {
        Map r = a.as_map();
        for (const auto& [k, v] : b.as_map()) r[k] = v;
        out = Dynamic(std::move(r));
        return check_size(out, pos);
      }
      if (a.is_blob() && b.is_blob()) {
        Blob r = a.as_blob();
        r.insert(r.end(), b.as_blob().begin(), b.as_blob().end());
        out = Dynamic(std::move(r));
        return check_size(out, pos);
      }
      break;
    case Op::Lt: case Op::Le: case Op::Gt: case Op::Ge: {
      int c = 0;
      if (a.is_string() && b.is_string()) c = a.as_str().compare(b.as_str());
      else if (a.is_char() && b.is_char()) c = a.as_char() < b.as_char() ? -1 : a.as_char() > b.as_char() ? 1 : 0;
      else if (text_and_char) c = a.to_display().compare(b.to_display());
      else break;
      out = Dynamic(*compare(op, c, 0));
      return Flow::Normal;
    }
    case Op::BitAnd: case Op::BitOr: case Op::BitXor:
      if (a.is_bool() && b.is_bool()) {
        bool x = a.as_bool();
        bool y = b.as_bool();
        out = Dynamic(op == Op::BitAnd ? (x && y) : op == Op::BitOr ? (x || y) : (x != y));
        return Flow::Normal;
      }
      break;
    default: break;
  }
  Dynamic x = a;
  Dynamic y = b;
  Dynamic* args[2] = {&x, &y};
  bool found = false;
  Flow f = call_native(text, args, 2, pos, out, found);
  if (found) return f;
  // Values of different types are never less, greater or equal: the comparison is false.
  bool ordering = op == Op::Lt || op == Op::Le || op == Op::Gt || op == Op::Ge;
  if (ordering && a.type_name() != b.type_name() && !(is_number(a) && is_number(b))) {
    out = Dynamic(false);
    return Flow::Normal;
  }
  return fail(EvalErrorKind::FunctionNotFound, signature(text, args, 2), pos);
}

Flow Evaluator::unary_op(Op op, const Dynamic& a, Position pos, Dynamic& out) {
  if (op == Op::Neg && a.is_int()) {
    if (a.as_int() == std::numeric_limits<INT>::min()) {
      return fail(EvalErrorKind::Arithmetic, "Negation overflow: -" + a.to_display(), pos);
    }
    out = Dynamic(-a.as_int());
    return Flow::Normal;
  }
  if (op == Op::Neg && a.is_float()) {
    out = Dynamic(-a.as_float());
    return Flow::Normal;
  }
  if (op == Op::Plus && is_number(a)) {
    out = a;
    return Flow::Normal;
  }
  if (op == Op::Not && a.is_bool()) {
    out = Dynamic(!a.as_bool());
    return Flow::Normal;
  }
  Dynamic x = a;
  Dynamic* args[1] = {&x};
  bool found = false;
  Flow f = call_native(op_text(op), args, 1, pos, out, found);
  if (found) return f;
  return fail(EvalErrorKind::FunctionNotFound, signature(op_text(op), args, 1), pos);
}

Flow Evaluator::index_get(const Dynamic& obj, const Dynamic& key, Position pos, Dynamic& out) {
  size_t at = 0;
  if (obj.is_array() && key.is_int()) {
    if (!position_of(key.as_int(), obj.as_array().size(), at)) {
      return fail(EvalErrorKind::ArrayBounds, bounds(key.as_int(), obj.as_array().size()), pos);
    }
    out = obj.as_array()[at];
    return Flow::Normal;
  }
  if (obj.is_map()) {
    if (!key.is_string() && !key.is_char()) return fail(EvalErrorKind::IndexingType, "map indexed by " + key.type_name(), pos);
    auto it = obj.as_map().find(key.to_display());
    out = it == obj.as_map().end() ? Dynamic() : it->second;
    return Flow::Normal;
  }
  if (obj.is_string() && key.is_int()) {
    std::vector<char32_t> chars = utf8_chars(obj.as_str());
    if (!position_of(key.as_int(), chars.size(), at)) {
      return fail(EvalErrorKind::StringBounds, bounds(key.as_int(), chars.size()), pos);
    }
    out = Dynamic(chars[at]);
    return Flow::Normal;
  }
  if (obj.is_blob() && key.is_int()) {
    if (!position_of(key.as_int(), obj.as_blob().size(), at)) {
      return fail(EvalErrorKind::ArrayBounds, bounds(key.as_int(), obj.as_blob().size()), pos);
    }
    out = Dynamic(INT{obj.as_blob()[at]});
    return Flow::Normal;
  }
  if (obj.is_int() && key.is_int()) {
    if (!position_of(key.as_int(), 64, at)) return fail(EvalErrorKind::BitFieldBounds, std::to_string(key.as_int()), pos);
    out = Dynamic(((static_cast<uint64_t>(obj.as_int()) >> at) & 1) != 0);
    return Flow::Normal;
  }
  Dynamic x = obj;
  Dynamic y = key;
  Dynamic* args[2] = {&x, &y};
  bool found = false;
  Flow f = call_native("index$get$", args, 2, pos, out, found);
  if (found) return f;
  if (obj.is_array() || obj.is_string() || obj.is_blob() || obj.is_int()) {
    return fail(EvalErrorKind::IndexingType, obj.type_name() + " indexed by " + key.type_name(), pos);
  }
  return fail(EvalErrorKind::IndexingType, obj.type_name(), pos);
}

Flow Evaluator::index_set(Dynamic& obj, const Dynamic& key, Dynamic value, Position pos) {
  size_t at = 0;
  if (obj.is_array() && key.is_int()) {
    if (!position_of(key.as_int(), obj.as_array().size(), at)) {
      return fail(EvalErrorKind::ArrayBounds, bounds(key.as_int(), obj.as_array().size()), pos);
    }
    obj.array_mut()[at] = std::move(value);
    return Flow::Normal;
  }
  if (obj.is_map()) {
    if (!key.is_string() && !key.is_char()) return fail(EvalErrorKind::IndexingType, "map indexed by " + key.type_name(), pos);
    // Only what the insert adds counts towards the next memory measure, so that a map grown one
    // key at a time costs in proportion to its size.
    const uint64_t before = byte_size(obj);
    obj.map_mut()[key.to_display()] = std::move(value);
    return check_size(obj, pos, before);
  }
  if (obj.is_string() && key.is_int()) {
    std::vector<char32_t> chars = utf8_chars(obj.as_str());
    if (!position_of(key.as_int(), chars.size(), at)) {
      return fail(EvalErrorKind::StringBounds, bounds(key.as_int(), chars.size()), pos);
    }
    if (!value.is_char()) return fail(EvalErrorKind::MismatchDataType, "expecting char, found " + value.type_name(), pos);
    chars[at] = value.as_char();
    std::string s;
    for (char32_t c : chars) utf8::append(s, c);
    // A character of more bytes than the one it replaces grows the text.
    const uint64_t before = byte_size(obj);
    obj = Dynamic(ImmutableString(std::move(s)));
    return check_size(obj, pos, before);
  }
  if (obj.is_blob() && key.is_int()) {
    if (!position_of(key.as_int(), obj.as_blob().size(), at)) {
      return fail(EvalErrorKind::ArrayBounds, bounds(key.as_int(), obj.as_blob().size()), pos);
    }
    if (!value.is_int()) return fail(EvalErrorKind::MismatchDataType, "expecting i64, found " + value.type_name(), pos);
    obj.blob_mut()[at] = static_cast<uint8_t>(value.as_int() & 0xFF);
    return Flow::Normal;
  }
  if (obj.is_int() && key.is_int()) {
    if (!position_of(key.as_int(), 64, at)) return fail(EvalErrorKind::BitFieldBounds, std::to_string(key.as_int()), pos);
    if (!value.is_bool()) return fail(EvalErrorKind::MismatchDataType, "expecting bool, found " + value.type_name(), pos);
    uint64_t bits = static_cast<uint64_t>(obj.as_int());
    bits = value.as_bool() ? (bits | (uint64_t{1} << at)) : (bits & ~(uint64_t{1} << at));
    obj = Dynamic(static_cast<INT>(bits));
    return Flow::Normal;
  }
  Dynamic k = key;
  Dynamic* args[3] = {&obj, &k, &value};
  bool found = false;
  Dynamic ignored;
  // A setter may grow the value (a text's slice replaced by a longer one).
  const uint64_t before = byte_size(obj);
  Flow f = call_native("index$set$", args, 3, pos, ignored, found);
  if (found) return f == Flow::Normal ? check_size(obj, pos, before) : f;
  return fail(EvalErrorKind::IndexingType, obj.type_name() + " indexed by " + key.type_name(), pos);
}

}  // namespace quarrend::scripting::rhai
