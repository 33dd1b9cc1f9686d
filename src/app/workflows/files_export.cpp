#include "app/workflows/files_export.hpp"

namespace quarrend::app::files_export {

std::filesystem::path project_root() {
  const std::filesystem::path parent = std::filesystem::path("/src").parent_path();
  return parent.empty() ? std::filesystem::path(".") : parent;
}

}  // namespace quarrend::app::files_export
