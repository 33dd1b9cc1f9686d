/*
 * Reads JSON text by recursive descent in one forward pass and builds a Value tree. parse drives a
 * Parser through parse_value and then finish; value skips white space and picks a reader by the
 * next byte, and object and array call value again one level deeper. The readers share the offset
 * i_ and the line bookkeeping, from which syntax errors take their position. One position helper
 * serves a byte still unread, the other a byte just consumed, so the right one depends on whether
 * i_ has already moved.
 */
#include "core/codec/json_parser.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "core/codec/fixed.hpp"
#include "core/text/utf8.hpp"

namespace quarrend::core::json {
namespace {

// Just the four white space bytes JSON allows; std::isspace would also take vertical tab and form
// feed, and depends on the locale.
bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Decimal exponent of the leading digit of a float text ("0.00123e5" -> 2), saturated; used only
// to tell overflow from underflow when the text is outside the double range.
int64_t leading_exponent(std::string_view s) {
  size_t i = (s[0] == '-') ? 1 : 0;
  int64_t lead = 0;  // exponent of the first non-zero digit before the explicit exponent
  bool found = false;
  int64_t int_digits = 0;
  for (; i < s.size() && is_digit(s[i]); ++i) {
    if (!found && s[i] != '0') found = true;
    if (found) ++int_digits;
  }
  // "123.4" has three integer digits, so its lead is 2; "0.00123" has two zeros after the point,
  // so its lead is -3.
  if (found) {
    lead = int_digits - 1;
  } else if (i < s.size() && s[i] == '.') {
    int64_t zeros = 0;
    for (++i; i < s.size() && is_digit(s[i]); ++i) {
      if (s[i] != '0') {
        found = true;
        break;
      }
      ++zeros;
    }
    lead = -zeros - 1;
  }
  // Without a non-zero digit the text is zero whatever its exponent; the minimum keeps it on the
  // underflow side of the > 0 tests in number.
  if (!found) return std::numeric_limits<int64_t>::min();  // zero
  const size_t e = s.find_first_of("eE");
  int64_t exp = 0;
  if (e != std::string_view::npos) {
    size_t j = e + 1;
    bool neg = false;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) neg = s[j++] == '-';
    // The cap of 2^40 at each digit keeps exp * 10 inside int64_t however many exponent digits the
    // text has. The sign is applied afterwards, so the cap holds in both directions.
    for (; j < s.size(); ++j) exp = std::min<int64_t>(exp * 10 + (s[j] - '0'), int64_t{1} << 40);
    if (neg) exp = -exp;
  }
  return lead + exp;
}

}  // namespace

std::string with_position(std::string_view message, Pos pos) {
  std::string out(message);
  out += " at line ";
  out += std::to_string(pos.line);
  out += " column ";
  out += std::to_string(pos.column);
  return out;
}

// Calling finish after parse_value makes "1 2" fail at the 2 instead of yielding 1.
Result<Value> parse(std::string_view text, const ParseOptions& options) {
  Parser p(text, options);
  QRN_TRY(Value v, p.parse_value());
  QRN_CHECK(p.finish());
  return v;
}

// A constructor cannot return a Result, so an oversized text is only flagged here and parse_value
// reports it before reading. text_ is a view: the caller keeps the text alive while the parser is
// in use.
Parser::Parser(std::string_view text, const ParseOptions& options) : text_(text), options_(options) {
  too_large_ = text.size() > options.max_bytes;
}

Pos Parser::peek_pos() const {
  // The + 1 turns the 0-based offset into a 1-based column. At the end there is no next byte, so
  // the clamp falls back to the last one: for "[1" i_ is 2 and the column is 2, not 3.
  const size_t i = std::min(text_.size(), i_ + 1);
  return {line_, static_cast<uint32_t>(i - line_start_)};
}

// i_ stands one past the consumed byte, so the plain difference is already its 1-based column.
Pos Parser::last_pos() const { return {line_, static_cast<uint32_t>(i_ - line_start_)}; }

Error Parser::error_at_next(std::string_view message) const {
  return Error::invalid_data(with_position(message, peek_pos()));
}

Error Parser::error_here(std::string_view message) const {
  return Error::invalid_data(with_position(message, last_pos()));
}

// The one place where line_ and line_start_ advance. That suffices because a raw newline inside a
// string is refused as a control character. Only '\n' counts, so "\r\n" ends one line, not two.
void Parser::skip_ws() {
  while (i_ < text_.size() && is_ws(text_[i_])) {
    if (text_[i_] == '\n') {
      ++line_;
      line_start_ = i_ + 1;
    }
    ++i_;
  }
}

Result<Value> Parser::parse_value() {
  if (too_large_) {
    return Error::invalid_data("JSON text of " + std::to_string(text_.size()) + " bytes exceeds the limit of " +
                               std::to_string(options_.max_bytes) + " bytes");
  }
  return value(0);
}

Status Parser::finish() {
  skip_ws();
  if (!at_end()) return error_at_next("trailing characters");
  return ok();
}

// depth is the number of arrays and objects already open around this value. Scalars ignore it;
// object and array test it before they recurse, which bounds the call stack.
Result<Value> Parser::value(uint32_t depth) {
  skip_ws();
  if (at_end()) return error_at_next("EOF while parsing a value");
  switch (peek()) {
    case '{': return object(depth);
    case '[': return array(depth);
    case '"': {
      std::string s;
      QRN_CHECK(string(s));
      Value v(std::move(s));
      v.set_pos(last_pos());
      return v;
    }
    case 't': return literal("true", Value(true));
    case 'f': return literal("false", Value(false));
    case 'n': return literal("null", Value());
    default:
      if (peek() == '-' || is_digit(peek())) return number();
      return error_at_next("expected value");
  }
}

// A mismatch is reported at the first wrong byte: "trux" fails at column 4. What follows the word
// is not looked at, so "truex" returns true and leaves the x to the next read.
Result<Value> Parser::literal(std::string_view word, Value v) {
  ++i_;  // the first letter was checked by the caller
  for (size_t k = 1; k < word.size(); ++k) {
    if (at_end()) return error_at_next("EOF while parsing a value");
    if (peek() != word[k]) return error_at_next("expected ident");
    ++i_;
  }
  v.set_pos(last_pos());
  return v;
}

// Scans the JSON grammar first and converts afterwards, since from_chars alone is more lenient: it
// takes "01" and "1.", which the scan refuses.
Result<Value> Parser::number() {
  const size_t start = i_;
  if (peek() == '-') ++i_;
  if (at_end()) return error_at_next("EOF while parsing a value");
  if (peek() == '0') {
    ++i_;
    if (!at_end() && is_digit(peek())) return error_at_next("invalid number");
  } else if (is_digit(peek())) {
    while (!at_end() && is_digit(peek())) ++i_;
  } else {
    return error_at_next("invalid number");
  }
  bool is_float = false;
  if (!at_end() && peek() == '.') {
    is_float = true;
    ++i_;
    if (at_end()) return error_at_next("EOF while parsing a value");
    if (!is_digit(peek())) return error_at_next("invalid number");
    while (!at_end() && is_digit(peek())) ++i_;
  }
  if (!at_end() && (peek() == 'e' || peek() == 'E')) {
    is_float = true;
    ++i_;
    if (!at_end() && (peek() == '+' || peek() == '-')) ++i_;
    if (at_end()) return error_at_next("EOF while parsing a value");
    if (!is_digit(peek())) return error_at_next("invalid number");
    while (!at_end() && is_digit(peek())) ++i_;
  }
  const std::string_view s = text_.substr(start, i_ - start);
  const char* first = s.data();
  const char* last = s.data() + s.size();
  Value v;
  // Text without a minus goes through uint64_t to reach 2^64 - 1; the Value constructor then
  // stores it as int64_t if it fits.
  if (!is_float) {
    if (s[0] == '-') {
      int64_t n = 0;
      if (std::from_chars(first, last, n).ec == std::errc()) {
        v = Value(n);
        v.set_pos(last_pos());
        return v;
      }
    } else {
      uint64_t n = 0;
      if (std::from_chars(first, last, n).ec == std::errc()) {
        v = Value(n);
        v.set_pos(last_pos());
        return v;
      }
    }
    // An integer beyond 64 bits is read as a float, like any other number.
  }
  double d = 0.0;
  const auto res = std::from_chars(first, last, d);
  const bool negative = s[0] == '-';
  // from_chars gives the same code for overflow and underflow, so the decimal exponent tells them
  // apart: "1e400" gives 400 and fails, "1e-400" gives -400 and becomes a zero that keeps its
  // sign.
  if (res.ec == std::errc::result_out_of_range) {
    if (leading_exponent(s) > 0) return error_here("number out of range");
    d = negative ? -0.0 : 0.0;  // below the smallest double: zero
  } else if (res.ec != std::errc() || res.ptr != last) {
    return error_here("invalid number");
  }
  // The f32 is read from the text itself: narrowing the double would round twice.
  float f = 0.0f;
  // A text may fit the double and still miss the float range, which is no error: "1e39" keeps its
  // double and gets an infinite f32, "1e-60" gets a zero.
  if (std::from_chars(first, last, f).ec == std::errc::result_out_of_range) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    if (leading_exponent(s) > 0) {
      f = negative ? -kInf : kInf;
    } else {
      f = negative ? -0.0f : 0.0f;
    }
  }
  v = Value::parsed_float(d, f);
  v.set_pos(last_pos());
  return v;
}

// Reads exactly four hex digits, most significant first: "00e9" gives 0xE9. The result may be half
// of a surrogate pair, which is left to string to judge.
Result<uint32_t> Parser::hex4() {
  uint32_t cp = 0;
  for (int k = 0; k < 4; ++k) {
    if (at_end()) return error_at_next("EOF while parsing a string");
    const char c = peek();
    uint32_t d;
    if (c >= '0' && c <= '9') {
      d = static_cast<uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      d = static_cast<uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      d = static_cast<uint32_t>(c - 'A' + 10);
    } else {
      // Consume the bad byte first, so that error_here points at it and not at the one before.
      ++i_;
      return error_here("invalid escape");
    }
    cp = cp * 16 + d;
    ++i_;
  }
  return cp;
}

// Each turn copies one run of plain bytes, then handles the byte that stopped it: a quote, a
// control character or a backslash. After an error, out may hold the part decoded so far.
Status Parser::string(std::string& out) {
  ++i_;  // opening quote
  while (true) {
    const size_t run = i_;
    while (!at_end()) {
      const auto c = static_cast<unsigned char>(peek());
      if (c == '"' || c == '\\' || c < 0x20) break;
      ++i_;
    }
    const std::string_view chunk = text_.substr(run, i_ - run);
    // Checking run by run is enough: a run stops at an ASCII byte or the end of the text, and no
    // ASCII byte occurs inside a valid multi-byte sequence, so none is cut in two.
    if (!fixed::is_valid_utf8(chunk)) return error_here("invalid unicode code point");
    out += chunk;
    if (at_end()) return error_at_next("EOF while parsing a string");
    const char c = peek();
    ++i_;
    if (c == '"') return ok();
    if (c != '\\') return error_here("control character (\\u0000-\\u001F) found while parsing a string");
    if (at_end()) return error_at_next("EOF while parsing a string");
    const char e = peek();
    ++i_;
    switch (e) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '/': out += '/'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        QRN_TRY(uint32_t cp, hex4());
        // A trailing surrogate seen here has no leading one, because a proper pair is consumed
        // whole in one turn.
        if (cp >= 0xDC00 && cp <= 0xDFFF) return error_here("invalid unicode code point");
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          // A leading surrogate must be followed by an escaped trailing one.
          if (text_.size() - i_ < 2 || text_[i_] != '\\' || text_[i_ + 1] != 'u') {
            if (at_end()) return error_at_next("EOF while parsing a string");
            return error_here("unexpected end of hex escape");
          }
          i_ += 2;
          QRN_TRY(uint32_t low, hex4());
          if (low < 0xDC00 || low > 0xDFFF) return error_here("lone leading surrogate in hex escape");
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        utf8::append(out, cp);
        break;
      }
      default: return error_here("invalid escape");
    }
  }
}

Result<Value> Parser::array(uint32_t depth) {
  // The outermost container has depth 0, so a max_depth of 2 accepts [[1]] and refuses [[[1]]] at
  // the third bracket.
  if (depth >= options_.max_depth) return error_at_next("recursion limit exceeded");
  ++i_;  // '['
  Array items;
  skip_ws();
  if (!at_end() && peek() == ']') {
    ++i_;
    Value v(std::move(items));
    v.set_pos(last_pos());
    return v;
  }
  while (true) {
    QRN_TRY(Value item, value(depth + 1));
    items.push_back(std::move(item));
    skip_ws();
    if (at_end()) return error_at_next("EOF while parsing a list");
    const char c = peek();
    if (c == ']') {
      ++i_;
      break;
    }
    if (c != ',') return error_at_next("expected `,` or `]`");
    ++i_;
    skip_ws();
    // Caught here because value would meet the bracket and report "expected value" instead.
    if (!at_end() && peek() == ']') return error_at_next("trailing comma");
  }
  Value v(std::move(items));
  v.set_pos(last_pos());
  return v;
}

Result<Value> Parser::object(uint32_t depth) {
  if (depth >= options_.max_depth) return error_at_next("recursion limit exceeded");
  ++i_;  // '{'
  std::vector<Member> members;
  std::unordered_set<std::string> seen;  // Duplicates::Refuse only
  skip_ws();
  if (!at_end() && peek() == '}') {
    ++i_;
    // The braces matter: Value v(Object()) would declare a function.
    Value v{Object()};
    v.set_pos(last_pos());
    return v;
  }
  while (true) {
    skip_ws();
    if (at_end()) return error_at_next("EOF while parsing an object");
    if (peek() != '"') return error_at_next("key must be a string");
    std::string key;
    QRN_CHECK(string(key));
    // The set takes a copy, since key is moved into members below.
    if (options_.duplicates == Duplicates::Refuse && !seen.insert(key).second) {
      return error_here("duplicate field `" + key + "`");
    }
    skip_ws();
    if (at_end()) return error_at_next("EOF while parsing an object");
    if (peek() != ':') return error_at_next("expected `:`");
    ++i_;
    QRN_TRY(Value item, value(depth + 1));
    members.push_back({std::move(key), std::move(item)});
    skip_ws();
    if (at_end()) return error_at_next("EOF while parsing an object");
    const char c = peek();
    if (c == '}') {
      ++i_;
      break;
    }
    if (c != ',') return error_at_next("expected `,` or `}`");
    ++i_;
    skip_ws();
    if (!at_end() && peek() == '}') return error_at_next("trailing comma");
  }
  // members is still in text order, which from_members relies on to let the later of two equal
  // keys win.
  Value v(Object::from_members(std::move(members)));
  v.set_pos(last_pos());
  return v;
}

}  // namespace quarrend::core::json
