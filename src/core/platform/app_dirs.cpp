/*
 * Derives the per-user folders from the environment and cleans text for use as a file name.
 * schematics_dir builds on app_data_dir and has no result when that has none.
 */
#include "core/platform/app_dirs.hpp"

#include <cstdlib>
#include <system_error>

#include "core/text/unicode_space.hpp"

namespace quarrend::core::app_dirs {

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
  // Working byte by byte leaves UTF-8 intact, since the bytes of multi-byte characters never equal
  // these ASCII characters.
  for (char c : text) {
    switch (c) {
      case '\\': case '/': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
        continue;
      default:
        out.push_back(c);
    }
  }
  // Trimming comes after the removal, which can expose new outer spaces: "/ a:b" becomes " ab",
  // then "ab". The view points into out, hence the copy on return.
  const std::string_view rest = core::trim_unicode_space(out);
  if (rest.empty()) return std::nullopt;
  return std::string(rest);
}

}  // namespace quarrend::core::app_dirs
