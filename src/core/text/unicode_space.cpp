#include "core/text/unicode_space.hpp"

#include <cstddef>

namespace quarrend::core {
namespace {

// Length of the Unicode white-space character that the UTF-8 text starts (or, with `back`, ends)
// with; 0 when it does not. Only the shortest (valid) encodings count: an overlong form of a
// space is not white space but invalid text.
size_t white_space_at(std::string_view s, bool back) {
  // Every character with the White_Space property beyond ASCII: U+0085, U+00A0, U+1680,
  // U+2000..U+200A, U+2028, U+2029, U+202F, U+205F and U+3000.
  static constexpr std::string_view kMultiByte[] = {
      "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83",
      "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",
      "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
  if (s.empty()) return 0;
  const char c = back ? s.back() : s.front();
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  for (std::string_view w : kMultiByte) {
    if (back ? s.ends_with(w) : s.starts_with(w)) return w.size();
  }
  return 0;
}

}  // namespace

std::string_view trim_unicode_space(std::string_view text) {
  while (size_t n = white_space_at(text, false)) text.remove_prefix(n);
  while (size_t n = white_space_at(text, true)) text.remove_suffix(n);
  return text;
}

}  // namespace quarrend::core
