#include "core/text/unicode_space.hpp"

#include <cstdint>

namespace quarrend::core {
namespace {

bool is_white(uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

// The code point of the one- to three-byte UTF-8 character that spans all of s, or none (every
// white-space character is in the Basic Multilingual Plane).
bool decode_whole(std::string_view s, uint32_t& cp) {
  const auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(s[i])); };
  const auto cont = [&](size_t i) { return (b(i) & 0xC0) == 0x80; };
  if (s.size() == 1 && b(0) < 0x80) {
    cp = b(0);
    return true;
  }
  if (s.size() == 2 && (b(0) & 0xE0) == 0xC0 && cont(1)) {
    cp = ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    return true;
  }
  if (s.size() == 3 && (b(0) & 0xF0) == 0xE0 && cont(1) && cont(2)) {
    cp = ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    return true;
  }
  return false;
}

size_t lead_length(uint8_t b) {
  if (b < 0x80) return 1;
  if ((b & 0xE0) == 0xC0) return 2;
  if ((b & 0xF0) == 0xE0) return 3;
  return 0;
}

// Byte length of the white-space character at the front of s, or 0.
size_t white_at_front(std::string_view s) {
  if (s.empty()) return 0;
  const size_t n = lead_length(static_cast<uint8_t>(s[0]));
  uint32_t cp = 0;
  if (n == 0 || n > s.size() || !decode_whole(s.substr(0, n), cp)) return 0;
  return is_white(cp) ? n : 0;
}

// Byte length of the white-space character at the end of s, or 0.
size_t white_at_back(std::string_view s) {
  for (size_t n = 1; n <= 3 && n <= s.size(); ++n) {
    const auto b = static_cast<uint8_t>(s[s.size() - n]);
    if ((b & 0xC0) == 0x80) continue;
    uint32_t cp = 0;
    if (!decode_whole(s.substr(s.size() - n), cp)) return 0;
    return is_white(cp) ? n : 0;
  }
  return 0;
}

}  // namespace

std::string_view trim_unicode_space(std::string_view text) {
  while (size_t n = white_at_front(text)) text.remove_prefix(n);
  while (size_t n = white_at_back(text)) text.remove_suffix(n);
  return text;
}

}  // namespace quarrend::core
