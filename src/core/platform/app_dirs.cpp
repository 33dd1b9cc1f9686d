#include "core/platform/app_dirs.hpp"

#include <cstdlib>
#include <system_error>

namespace quarrend::app_dirs {
namespace {

// Length of the Unicode white-space character that the UTF-8 text starts (or, with `back`,
// ends) with; 0 when it does not.
size_t white_space_at(std::string_view s, bool back) {
  static constexpr std::string_view kMultiByte[] = {
      "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
      "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87",
      "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9",
      "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
  if (s.empty()) return 0;
  const char c = back ? s.back() : s.front();
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  for (std::string_view w : kMultiByte) {
    if (back ? s.ends_with(w) : s.starts_with(w)) return w.size();
  }
  return 0;
}

}  // namespace

std::optional<std::filesystem::path> app_data_dir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME")) return std::filesystem::path(xdg) / "Quarrend";
  if (const char* home = std::getenv("HOME")) return std::filesystem::path(home) / ".local" / "share" / "Quarrend";
  return std::nullopt;
}

std::optional<std::filesystem::path> schematics_dir() {
  const auto dir = app_data_dir();
  if (!dir) return std::nullopt;
  return *dir / "schematics";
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
  std::string_view rest(out);
  while (size_t n = white_space_at(rest, false)) rest.remove_prefix(n);
  while (size_t n = white_space_at(rest, true)) rest.remove_suffix(n);
  if (rest.empty()) return std::nullopt;
  return std::string(rest);
}

}  // namespace quarrend::app_dirs
