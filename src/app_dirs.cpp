/*
 * Finds the data folder from the environment alone and turns free text into a usable name, with no
 * state shared between the two.
 */
#include "app_dirs.hpp"

#include <cstdlib>

namespace quarrend::app_dirs {

std::optional<std::filesystem::path> app_data_dir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME")) return std::filesystem::path(xdg) / "Quarrend";
  if (const char* home = std::getenv("HOME")) return std::filesystem::path(home) / ".local" / "share" / "Quarrend";
  return std::nullopt;
}

std::optional<std::string> safe_stem(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\\': case '/': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
        continue;
      default:
        out.push_back(c);
    }
  }
  auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  // Trimming comes after the removal, which can expose blanks: "/ a" becomes " a" and then "a".
  size_t b = 0, e = out.size();
  while (b < e && is_space(out[b])) ++b;
  while (e > b && is_space(out[e - 1])) --e;
  if (b == e) return std::nullopt;
  return out.substr(b, e - b);
}

}  // namespace quarrend::app_dirs
