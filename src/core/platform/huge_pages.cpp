#include "core/platform/huge_pages.hpp"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace quarrend::core::huge_pages {

std::optional<std::string> tunables_to_start_with(std::string_view enabled, const char* given) {
  if (enabled.find("[madvise]") == std::string_view::npos) return std::nullopt;
  const std::string_view name = kTunable.substr(0, kTunable.find('='));
  const std::string_view before = given != nullptr ? std::string_view(given) : std::string_view();
  if (before.find(name) != std::string_view::npos) return std::nullopt;
  if (before.empty()) return std::string(kTunable);
  return std::string(before) + ":" + std::string(kTunable);
}

void start_with_huge_pages(char** argv) {
  std::ifstream setting(kKernelSetting);
  if (!setting) return;
  const std::string enabled((std::istreambuf_iterator<char>(setting)), std::istreambuf_iterator<char>());
  const std::optional<std::string> tunables = tunables_to_start_with(enabled, std::getenv(kTunablesVariable));
  if (!tunables || setenv(kTunablesVariable, tunables->c_str(), 1) != 0) return;
  // The running executable itself, even when its file has been replaced since (an update).
  execv("/proc/self/exe", argv);
  // Not started again (no /proc): the variable stays, so that the program's own children do not try.
}

}  // namespace quarrend::core::huge_pages
