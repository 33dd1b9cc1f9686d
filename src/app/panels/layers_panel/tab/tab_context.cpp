#include "app/panels/layers_panel/tab/tab_context.hpp"

#include "core/text/case.hpp"

namespace quarrend::app::layers_panel {

std::optional<std::string> filter_value(std::string_view typed) {
  if (typed.empty()) return std::nullopt;
  return core::to_lower_unicode(typed);
}

bool passes_filter(std::string_view name, const std::optional<std::string>& filter) {
  if (!filter) return true;
  return core::to_lower_unicode(name).find(*filter) != std::string::npos;
}

}  // namespace quarrend::app::layers_panel
