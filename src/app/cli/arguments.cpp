#include "app/cli/arguments.hpp"

#include <algorithm>

#include "core/text/quote.hpp"

namespace quarrend::app::cli {

bool has_flag(const Args& args, std::string_view flag) {
  return std::any_of(args.begin(), args.end(), [&](const std::string& a) { return a == flag; });
}

std::optional<std::string> flag_value(const Args& args, std::string_view flag) {
  const auto it = std::find(args.begin(), args.end(), flag);
  if (it == args.end() || it + 1 == args.end()) return std::nullopt;
  return *(it + 1);
}

std::string debug_quoted(std::string_view text) { return core::debug_quoted(text); }

}  // namespace quarrend::app::cli
