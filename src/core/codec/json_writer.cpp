/*
 * Appends JSON text to the caller's string as the calls arrive, working out commas, line breaks
 * and indentation from a stack of open containers. Scalars and opening brackets pass through
 * before_value(), which writes whatever separator is due. key() does that job itself for object
 * members and sets after_key_, so the value that follows adds none. value() walks a tree through
 * these same methods, so both routes share one layout.
 */
#include "core/codec/json_writer.hpp"

#include <cassert>
#include <charconv>
#include <cmath>

#include "core/codec/json_number.hpp"

namespace quarrend::core::json {

void append_escaped(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  size_t run = 0;  // start of the bytes not yet copied
  for (size_t i = 0; i < s.size(); ++i) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative, compare below 0x20 and be
    // escaped.
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    // Flushes the plain bytes before the special one. For a, newline, b this copies a at i = 1 and
    // moves run to 2; the append after the loop copies b.
    out.append(s.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // Only bytes below 0x20 get here, so two zeros are fixed and two digits vary: 0x1f gives 1
        // and f.
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
  }
  out.append(s.data() + run, s.size() - run);
  out += '"';
}

void Writer::newline_indent() {
  out_ += '\n';
  out_.append(2 * levels_.size(), ' ');
}

void Writer::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  // Outside a container no separator is written, so a second top-level value would directly follow
  // the first.
  if (levels_.empty()) return;
  Level& level = levels_.back();
  assert(!level.object && "an object member needs a key first");
  if (!level.empty) out_ += ',';
  level.empty = false;
  if (style_ == Style::Pretty) newline_indent();
}

void Writer::key(std::string_view k) {
  assert(!levels_.empty() && levels_.back().object && !after_key_ && "key outside an object");
  Level& level = levels_.back();
  if (!level.empty) out_ += ',';
  level.empty = false;
  if (style_ == Style::Pretty) newline_indent();
  append_escaped(out_, k);
  out_ += style_ == Style::Pretty ? ": " : ":";
  after_key_ = true;
}

void Writer::begin_object() {
  before_value();
  out_ += '{';
  levels_.push_back({true, true});
}

void Writer::end_object() {
  assert(!levels_.empty() && levels_.back().object && !after_key_ && "unbalanced end_object");
  const bool empty = levels_.back().empty;
  // Popped before indenting so the bracket lines up with its parent: closing the second of two
  // levels indents by two blanks.
  levels_.pop_back();
  if (style_ == Style::Pretty && !empty) newline_indent();
  out_ += '}';
}

void Writer::begin_array() {
  before_value();
  out_ += '[';
  levels_.push_back({false, true});
}

void Writer::end_array() {
  assert(!levels_.empty() && !levels_.back().object && "unbalanced end_array");
  const bool empty = levels_.back().empty;
  levels_.pop_back();
  if (style_ == Style::Pretty && !empty) newline_indent();
  out_ += ']';
}

void Writer::null() {
  before_value();
  out_ += "null";
}

void Writer::boolean(bool v) {
  before_value();
  out_ += v ? "true" : "false";
}

void Writer::i64(int64_t v) {
  before_value();
  // The longest value, -9223372036854775808, takes 20 characters, so the conversion fits and
  // res.ec needs no check.
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, res.ptr);
}

void Writer::u64(uint64_t v) {
  before_value();
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, res.ptr);
}

void Writer::f32(float v) {
  before_value();
  if (!std::isfinite(v)) {
    out_ += "null";
    return;
  }
  append_f32(out_, v);
}

void Writer::f64(double v) {
  before_value();
  if (!std::isfinite(v)) {
    out_ += "null";
    return;
  }
  append_f64(out_, v);
}

void Writer::string(std::string_view s) {
  before_value();
  append_escaped(out_, s);
}

void Writer::value(const Value& v) {
  switch (v.type()) {
    case Type::Null: null(); return;
    case Type::Bool: boolean(v.as_bool()); return;
    case Type::Integer:
      // Signed is tried first; 9223372036854775808 is one above the int64_t maximum and takes the
      // u64 branch.
      if (auto i = v.as_i64()) {
        i64(*i);
      } else {
        u64(*v.as_u64());
      }
      return;
    case Type::Float: f64(v.as_float()); return;
    case Type::String: string(v.as_string()); return;
    case Type::Array:
      begin_array();
      for (const Value& e : v.as_array()) value(e);
      end_array();
      return;
    case Type::Object:
      begin_object();
      for (const Member& m : v.as_object().members()) {
        key(m.key);
        value(m.value);
      }
      end_object();
      return;
  }
}

std::string to_text(const Value& v, Style style) {
  std::string out;
  Writer w(out, style);
  w.value(v);
  return out;
}

}  // namespace quarrend::core::json
