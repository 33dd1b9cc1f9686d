// The product's web host.
#include "app/platform/web.hpp"

#include <cstdlib>

namespace quarrend::app::web {

std::string host() {
  const char* env = std::getenv("QUARREND_WEB_HOST");
  std::string h = env && *env ? env : "https://quarrend.app";
  while (!h.empty() && h.back() == '/') h.pop_back();
  return h;
}

// `path` has to start with its own slash: host() strips the trailing ones, and the two are joined
// as they stand.
std::string page(std::string_view path) { return host() + std::string(path); }

}  // namespace quarrend::app::web
