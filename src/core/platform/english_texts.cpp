#include "core/platform/english_texts.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace quarrend::core::localization {

const Locale& builtin_english() {
  static const Locale english = [] {
    const std::optional<std::string_view> table = builtin_table("en");
    return Locale{"en", table ? parse_toml_str(*table) : Entries{}, std::string(kAppName), std::string(kProjectExt)};
  }();
  return english;
}

}  // namespace quarrend::core::localization
