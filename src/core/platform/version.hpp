// The product's name and the running release's version text.
#pragma once

#include <string_view>

namespace quarrend::core {

inline constexpr std::string_view kProductName = "Quarrend";
inline constexpr std::string_view kVersion = "1.10.2";

}  // namespace quarrend::core
