// The product's web host.
#include "core/platform/web.hpp"

#include <cstdlib>

namespace quarrend::core::web {

std::string host() {
  const char* env = std::getenv("QUARREND_WEB_HOST");
  // A variable set to the empty string counts as unset. Every trailing slash is stripped because
  // page appends a path beginning with one.
  std::string h = env && *env ? env : "https://quarrend.app";
  while (!h.empty() && h.back() == '/') h.pop_back();
  return h;
}

std::string page(std::string_view path) { return host() + std::string(path); }

}  // namespace quarrend::core::web
