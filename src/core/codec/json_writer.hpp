// Writing JSON text straight into a byte buffer, in the order the caller emits it (declaration
// order for records), without building a value tree first.
//
// Two layouts:
// - Compact: no white space at all (the project meta, records, layer-file headers).
// - Pretty: one entry per line, two blanks of indent per level, `"key": value`, the closing
//   bracket on its own line; empty arrays and objects stay "[]" and "{}"; no line break after the
//   last bracket (options.json, layout.json).
//
// Strings are escaped as JSON requires (quote, backslash, control characters; \b \f \n \r \t by
// name, others as \u00xx); all other bytes, UTF-8 included, pass through unchanged. Floats are
// printed shortest-round-trip for their width (json_number.hpp); a non-finite float is `null`.
//
// Usage:
//   std::string out;
//   json::Writer w(out);
//   w.begin_object(); w.key("name"); w.string("Snow"); w.key("steps"); w.u64(8); w.end_object();
//   // out == R"({"name":"Snow","steps":8})"
//
// The caller keeps begin/end calls balanced and calls key() exactly before each object member;
// misuse is a bug (asserted). A Writer is used by one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/codec/json_value.hpp"

namespace quarrend::core::json {

enum class Style : uint8_t { Compact, Pretty };

class Writer {
 public:
  explicit Writer(std::string& out, Style style = Style::Compact) : out_(out), style_(style) {}

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  // The key of the next object member.
  void key(std::string_view k);

  void null();
  void boolean(bool v);
  void i64(int64_t v);
  void u64(uint64_t v);
  void f32(float v);   // shortest text of the f32; null when not finite
  void f64(double v);  // shortest text of the f64; null when not finite
  void string(std::string_view s);
  // A whole value tree (objects in their sorted key order; floats printed as f64).
  void value(const Value& v);

  Style style() const { return style_; }

 private:
  struct Level {
    bool object;
    bool empty;
  };
  void before_value();
  void newline_indent();

  std::string& out_;
  Style style_;
  std::vector<Level> levels_;
  bool after_key_ = false;
};

// Appends `s` as a JSON string literal (with quotes).
void append_escaped(std::string& out, std::string_view s);

// The text of a value tree.
std::string to_text(const Value& v, Style style = Style::Compact);

}  // namespace quarrend::core::json
