// The string and character package. Positions and lengths count characters, not bytes; a
// negative position counts from the end. Functions that change a string in place (`trim`,
// `replace`, `pad`, ...) assign the new text to their receiver, since the text itself is shared
// and immutable; the others answer a new value.
#include <algorithm>

#include "core/text/case.hpp"
#include "core/text/unicode_space.hpp"
#include "core/text/utf8.hpp"
#include "scripting/rhai/engine.hpp"
#include "scripting/rhai/stdlib.hpp"
#include "scripting/rhai/stdlib_support.hpp"

namespace quarrend::scripting::rhai {
namespace {

using Chars = std::vector<char32_t>;
using R = Expected<Dynamic, EvalError>;
using stdlib::range_span;
using stdlib::span;

constexpr INT kMaxPadding = INT{1} << 24;

// The bytes of `count` characters taken from `fill` in turn, as `pad` adds them.
uint64_t padding_bytes(const Chars& fill, uint64_t count) {
  std::vector<uint64_t> prefix(fill.size() + 1, 0);  // bytes of the first i characters of `fill`
  for (size_t i = 0; i < fill.size(); ++i) {
    std::string one;
    utf8::append(one, fill[i]);
    prefix[i + 1] = prefix[i] + one.size();
  }
  return count / fill.size() * prefix.back() + prefix[count % fill.size()];
}

std::string join(const Chars& chars, size_t from = 0, size_t to = SIZE_MAX) {
  std::string s;
  to = std::min(to, chars.size());
  for (size_t i = from; i < to; ++i) utf8::append(s, chars[i]);
  return s;
}

std::string char_text(char32_t c) {
  std::string s;
  utf8::append(s, c);
  return s;
}

// The character index of `needle` in `s` at or after character `start`, or -1.
INT index_of(const std::string& s, const std::string& needle, INT start) {
  Chars chars = utf8_chars(s);
  auto [from, to] = span(start, static_cast<INT>(chars.size()) + 1, chars.size());
  if (from > chars.size()) return -1;
  std::string tail = join(chars, from);
  size_t byte = tail.find(needle);
  if (byte == std::string::npos) return -1;
  return static_cast<INT>(from + utf8_chars(std::string_view(tail).substr(0, byte)).size());
}

Array split_by(const std::string& s, const std::string& delim, INT segments) {
  Array out;
  if (segments < 1) segments = 1;
  size_t at = 0;
  while (static_cast<INT>(out.size()) + 1 < segments) {
    // An empty delimiter splits between every character, as splitting on "" does.
    size_t next = delim.empty() ? (at < s.size() ? at + 1 : std::string::npos) : s.find(delim, at);
    if (delim.empty() && next != std::string::npos) {
      while (next < s.size() && (static_cast<unsigned char>(s[next]) & 0xC0) == 0x80) ++next;
    }
    if (next == std::string::npos) break;
    out.emplace_back(s.substr(at, next - at));
    at = next + delim.size();
  }
  out.emplace_back(s.substr(at));
  return out;
}

Array split_rev_by(const std::string& s, const std::string& delim, INT segments) {
  Array out;
  if (segments < 1) segments = 1;
  size_t end = s.size();
  while (!delim.empty() && static_cast<INT>(out.size()) + 1 < segments) {
    if (end < delim.size()) break;
    size_t at = s.rfind(delim, end - delim.size());
    if (at == std::string::npos) break;
    out.emplace_back(s.substr(at + delim.size(), end - at - delim.size()));
    end = at;
  }
  out.emplace_back(s.substr(0, end));
  return out;
}

std::string replace_all(const std::string& s, const std::string& from, const std::string& to) {
  if (from.empty()) return s;
  std::string out;
  size_t at = 0;
  for (size_t next; (next = s.find(from, at)) != std::string::npos; at = next + from.size()) {
    out.append(s, at, next - at);
    out += to;
  }
  out.append(s, at, std::string::npos);
  return out;
}

char32_t char_case(char32_t c, bool upper) {
  std::string t = upper ? core::to_upper_unicode(char_text(c)) : core::to_lower_unicode(char_text(c));
  Chars chars = utf8_chars(t);
  return chars.empty() ? c : chars[0];
}

Array chars_of(const Chars& chars, size_t from, size_t to) {
  Array out;
  for (size_t i = from; i < to; ++i) out.emplace_back(chars[i]);
  return out;
}

// Registers `name` for a string receiver changed in place: `f` gets the text and answers the
// new text, plus the call's result through `result`.
template <class F>
void in_place(Engine& e, const char* name, std::vector<ParamType> params, F f) {
  params.insert(params.begin(), Tag::String);
  e.register_fn(name, std::move(params), [f](NativeCallContext&, Dynamic** a, size_t) -> R {
    Dynamic result;
    std::string text = f(a[0]->as_str(), a + 1, result);
    *a[0] = Dynamic(std::move(text));
    return result;
  });
}

void register_reading(Engine& e) {
  auto len = [](const std::string& s) { return static_cast<INT>(utf8_chars(s).size()); };
  e.register_get("len", len);
  auto bytes = [](const std::string& s) { return static_cast<INT>(s.size()); };
  e.register_fn("bytes", bytes);
  e.register_get("bytes", bytes);
  auto is_empty = [](const std::string& s) { return s.empty(); };
  e.register_fn("is_empty", is_empty);
  e.register_get("is_empty", is_empty);
  e.register_fn("to_blob", [](const std::string& s) { return Blob(s.begin(), s.end()); });
  e.register_fn("to_chars", [](const std::string& s) {
    Chars c = utf8_chars(s);
    return chars_of(c, 0, c.size());
  });
  e.register_fn("chars", [](const std::string& s) {
    Chars c = utf8_chars(s);
    return chars_of(c, 0, c.size());
  });
  e.register_fn("chars", [](const std::string& s, INT start) {
    Chars c = utf8_chars(s);
    auto [from, to] = span(start, static_cast<INT>(c.size()), c.size());
    return chars_of(c, from, to);
  });
  e.register_fn("chars", [](const std::string& s, INT start, INT n) {
    Chars c = utf8_chars(s);
    auto [from, to] = span(start, n, c.size());
    return chars_of(c, from, to);
  });
  e.register_fn("chars", [](const std::string& s, const Range& r) {
    Chars c = utf8_chars(s);
    auto [from, to] = range_span(r, c.size());
    return chars_of(c, from, to);
  });
  e.register_fn("get", [](const std::string& s, INT pos) -> Dynamic {
    Chars c = utf8_chars(s);
    INT n = static_cast<INT>(c.size());
    INT k = pos < 0 ? pos + n : pos;
    if (k < 0 || k >= n) return Dynamic();
    return Dynamic(c[static_cast<size_t>(k)]);
  });
  e.register_fn("contains", [](const std::string& s, const std::string& t) { return s.find(t) != std::string::npos; });
  e.register_fn("contains", [](const std::string& s, char32_t c) { return s.find(char_text(c)) != std::string::npos; });
  e.register_fn("starts_with", [](const std::string& s, const std::string& t) { return s.rfind(t, 0) == 0; });
  e.register_fn("ends_with", [](const std::string& s, const std::string& t) {
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
  });
  e.register_fn("index_of", [](const std::string& s, const std::string& t) { return index_of(s, t, 0); });
  e.register_fn("index_of", [](const std::string& s, const std::string& t, INT start) { return index_of(s, t, start); });
  e.register_fn("index_of", [](const std::string& s, char32_t c) { return index_of(s, char_text(c), 0); });
  e.register_fn("index_of", [](const std::string& s, char32_t c, INT start) { return index_of(s, char_text(c), start); });
  e.register_fn("sub_string", [](const std::string& s, INT start, INT n) {
    Chars c = utf8_chars(s);
    auto [from, to] = span(start, n, c.size());
    return join(c, from, to);
  });
  e.register_fn("sub_string", [](const std::string& s, INT start) {
    Chars c = utf8_chars(s);
    auto [from, to] = span(start, static_cast<INT>(c.size()), c.size());
    return join(c, from, to);
  });
  e.register_fn("sub_string", [](const std::string& s, const Range& r) {
    Chars c = utf8_chars(s);
    auto [from, to] = range_span(r, c.size());
    return join(c, from, to);
  });
  // `s[a..b]` and `s[a..=b]`: the characters from a up to b, either counting from the end
  // when negative, clamped to the string.
  e.register_fn("index$get$", [](const std::string& s, const Range& r) {
    Chars c = utf8_chars(s);
    INT n = static_cast<INT>(c.size());
    Range from_start = r;
    if (from_start.start < 0) from_start.start += n;
    if (from_start.end < 0) from_start.end += n;
    auto [from, to] = range_span(from_start, c.size());
    return join(c, from, to);
  });
  // `s[a..b] = text` and `s[a..=b] = text`: the characters the range names, counted as `s[a..b]`
  // counts them, replaced by the text (of any length); a range that names none inserts the text
  // at its start. The caller checks the result against the string limit.
  for (Tag text : {Tag::String, Tag::Char}) {
    e.register_fn("index$set$", {Tag::String, Tag::Range, text}, [](NativeCallContext&, Dynamic** a, size_t) -> R {
      const Chars c = utf8_chars(a[0]->as_str());
      const Range& r = a[1]->as_range();
      const INT n = static_cast<INT>(c.size());
      const INT start = std::clamp<INT>(r.start < 0 ? r.start + n : r.start, 0, n);
      INT end = r.end < 0 ? r.end + n : r.end;
      if (r.inclusive && end < n) ++end;
      end = std::clamp<INT>(end, start, n);
      std::string out = join(c, 0, static_cast<size_t>(start));
      out += a[2]->to_display();
      out += join(c, static_cast<size_t>(end));
      *a[0] = Dynamic(std::move(out));
      return Dynamic();
    });
  }
  e.register_fn("split", [](const std::string& s) {
    Array out;
    size_t at = 0;
    while (true) {
      while (at < s.size() && std::isspace(static_cast<unsigned char>(s[at]))) ++at;
      if (at >= s.size()) break;
      size_t end = at;
      while (end < s.size() && !std::isspace(static_cast<unsigned char>(s[end]))) ++end;
      out.emplace_back(s.substr(at, end - at));
      at = end;
    }
    return out;
  });
  e.register_fn("split", [](const std::string& s, const std::string& d) { return split_by(s, d, INT64_MAX); });
  e.register_fn("split", [](const std::string& s, char32_t d) { return split_by(s, char_text(d), INT64_MAX); });
  e.register_fn("split", [](const std::string& s, const std::string& d, INT n) { return split_by(s, d, n); });
  e.register_fn("split", [](const std::string& s, char32_t d, INT n) { return split_by(s, char_text(d), n); });
  e.register_fn("split", [](const std::string& s, INT pos) {
    Chars c = utf8_chars(s);
    INT n = static_cast<INT>(c.size());
    INT k = std::clamp<INT>(pos < 0 ? std::max<INT>(0, pos + n) : pos, 0, n);
    return Array{Dynamic(join(c, 0, static_cast<size_t>(k))), Dynamic(join(c, static_cast<size_t>(k)))};
  });
  e.register_fn("split_rev", [](const std::string& s, const std::string& d) { return split_rev_by(s, d, INT64_MAX); });
  e.register_fn("split_rev", [](const std::string& s, const std::string& d, INT n) { return split_rev_by(s, d, n); });
  e.register_fn("split_rev", [](const std::string& s, char32_t d) { return split_rev_by(s, char_text(d), INT64_MAX); });
  e.register_fn("to_upper", [](const std::string& s) { return core::to_upper_unicode(s); });
  e.register_fn("to_lower", [](const std::string& s) { return core::to_lower_unicode(s); });
  e.register_fn("min", [](const std::string& a, const std::string& b) { return std::min(a, b); });
  e.register_fn("max", [](const std::string& a, const std::string& b) { return std::max(a, b); });
}

void register_changing(Engine& e) {
  using Args = Dynamic**;
  in_place(e, "trim", {}, [](const std::string& s, Args, Dynamic&) { return std::string(core::trim_unicode_space(s)); });
  in_place(e, "make_upper", {}, [](const std::string& s, Args, Dynamic&) { return core::to_upper_unicode(s); });
  in_place(e, "make_lower", {}, [](const std::string& s, Args, Dynamic&) { return core::to_lower_unicode(s); });
  in_place(e, "clear", {}, [](const std::string&, Args, Dynamic&) { return std::string(); });
  // Appended where the text is the receiver's alone, so that building a text by appends takes
  // time in proportion to its length; the caller checks the grown text against the limit.
  e.register_fn("append", {Tag::String, std::nullopt}, [](NativeCallContext&, Dynamic** a, size_t) -> R {
    const std::string more = a[1]->to_display();
    if (std::string* own = a[0]->unique_string(); own != nullptr) own->append(more);
    else *a[0] = Dynamic(a[0]->as_str() + more);
    return Dynamic();
  });
  in_place(e, "truncate", {Tag::Int}, [](const std::string& s, Args a, Dynamic&) {
    Chars c = utf8_chars(s);
    return join(c, 0, static_cast<size_t>(std::max<INT>(0, a[0]->as_int())));
  });
  in_place(e, "pop", {}, [](const std::string& s, Args, Dynamic& result) {
    Chars c = utf8_chars(s);
    if (c.empty()) return s;
    result = Dynamic(c.back());
    return join(c, 0, c.size() - 1);
  });
  in_place(e, "pop", {Tag::Int}, [](const std::string& s, Args a, Dynamic& result) {
    Chars c = utf8_chars(s);
    size_t n = static_cast<size_t>(std::clamp<INT>(a[0]->as_int(), 0, static_cast<INT>(c.size())));
    result = Dynamic(join(c, c.size() - n));
    return join(c, 0, c.size() - n);
  });
  // `text - part` drops every occurrence of the part, as `remove` does in place; `-=` goes
  // through this operator.
  e.register_fn("-", [](const std::string& s, const std::string& part) { return replace_all(s, part, ""); });
  e.register_fn("-", [](const std::string& s, char32_t c) { return replace_all(s, char_text(c), ""); });
  in_place(e, "remove", {Tag::String}, [](const std::string& s, Args a, Dynamic&) { return replace_all(s, a[0]->as_str(), ""); });
  in_place(e, "remove", {Tag::Char}, [](const std::string& s, Args a, Dynamic&) { return replace_all(s, char_text(a[0]->as_char()), ""); });
  auto text_of = [](const Dynamic& d) { return d.is_char() ? char_text(d.as_char()) : d.as_str(); };
  for (Tag from : {Tag::String, Tag::Char}) {
    for (Tag to : {Tag::String, Tag::Char}) {
      in_place(e, "replace", {from, to}, [text_of](const std::string& s, Args a, Dynamic&) {
        return replace_all(s, text_of(*a[0]), text_of(*a[1]));
      });
    }
  }
  in_place(e, "crop", {Tag::Int, Tag::Int}, [](const std::string& s, Args a, Dynamic&) {
    Chars c = utf8_chars(s);
    auto [from, to] = span(a[0]->as_int(), a[1]->as_int(), c.size());
    return join(c, from, to);
  });
  in_place(e, "crop", {Tag::Int}, [](const std::string& s, Args a, Dynamic&) {
    Chars c = utf8_chars(s);
    auto [from, to] = span(a[0]->as_int(), static_cast<INT>(c.size()), c.size());
    return join(c, from, to);
  });
  in_place(e, "crop", {Tag::Range}, [](const std::string& s, Args a, Dynamic&) {
    Chars c = utf8_chars(s);
    auto [from, to] = range_span(a[0]->as_range(), c.size());
    return join(c, from, to);
  });
  in_place(e, "set", {Tag::Int, Tag::Char}, [](const std::string& s, Args a, Dynamic&) {
    Chars c = utf8_chars(s);
    INT n = static_cast<INT>(c.size());
    INT k = a[0]->as_int() < 0 ? a[0]->as_int() + n : a[0]->as_int();
    if (k < 0 || k >= n) return s;  // no change outside the string
    c[static_cast<size_t>(k)] = a[1]->as_char();
    return join(c);
  });
  for (Tag filler : {Tag::Char, Tag::String}) {
    e.register_fn("pad", {Tag::String, Tag::Int, filler}, [text_of](NativeCallContext& ctx, Dynamic** a, size_t) -> R {
      const std::string& text = a[0]->as_str();
      const std::string filler = text_of(*a[2]);
      const Chars fill = utf8_chars(filler);
      const INT target = a[1]->as_int();
      const INT have = static_cast<INT>(utf8_chars(text).size());
      if (fill.empty() || target <= have) return Dynamic();
      // Refused before the work when the padded text's bytes would pass the engine's string
      // limit (the limit every other way of growing a text meets), or a sane bound without one.
      // (Every character takes a byte at least, so a count past the limit is refused before its
      // bytes are counted.)
      const uint64_t added = static_cast<uint64_t>(target - have);
      const size_t limit = ctx.engine.limits().max_string_size;
      const bool too_large = limit != 0 ? added > limit || text.size() + padding_bytes(fill, added) > limit : target > kMaxPadding;
      if (too_large) return stdlib::error_of(EvalErrorKind::DataTooLarge, "Length of string");
      const uint64_t bytes = text.size() + padding_bytes(fill, added);
      std::string padded = text;
      padded.reserve(static_cast<size_t>(bytes));
      for (uint64_t i = 0; i < added; ++i) utf8::append(padded, fill[i % fill.size()]);
      *a[0] = Dynamic(std::move(padded));
      return Dynamic();
    });
  }
}

void register_chars(Engine& e) {
  e.register_fn("to_upper", [](char32_t c) { return char_case(c, true); });
  e.register_fn("to_lower", [](char32_t c) { return char_case(c, false); });
  e.register_fn("to_int", [](char32_t c) { return static_cast<INT>(c); });
  e.register_fn("to_char", [](INT v) -> R {
    if (v < 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) {
      EvalError err;
      err.kind = EvalErrorKind::Arithmetic;
      err.message = "Invalid character code: " + std::to_string(v);
      return err;
    }
    return Dynamic(static_cast<char32_t>(v));
  });
  e.register_fn("min", [](char32_t a, char32_t b) { return std::min(a, b); });
  e.register_fn("max", [](char32_t a, char32_t b) { return std::max(a, b); });
}

}  // namespace

void register_string_package(Engine& engine) {
  register_reading(engine);
  register_changing(engine);
  register_chars(engine);
}

}  // namespace quarrend::scripting::rhai
