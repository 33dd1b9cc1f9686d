// Trimming of ASCII white space (space, tab, line feed, carriage return, form feed, vertical tab)
// at the ends of text, for block names, property keys and values typed into the project. Unicode
// white space has its own trim (unicode_space.hpp).
#pragma once

#include <string_view>

namespace quarrend::core {

constexpr bool is_ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The text without the ASCII white space at its start and end.
constexpr std::string_view trim_ascii(std::string_view s) {
  while (!s.empty() && is_ascii_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_ascii_space(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace quarrend::core
