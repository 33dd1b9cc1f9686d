// Small text helpers shared by messages that quote outside input.
#pragma once

#include <string>
#include <string_view>

namespace quarrend::core {

// The text as a double-quoted literal for messages: quotes, backslashes and control characters are
// escaped (\n, \r, \t, \0, \u{1b}), everything else passes unchanged, UTF-8 included.
std::string debug_quoted(std::string_view text);

// Decimal text of an unsigned 128-bit value (millisecond totals and products of 64-bit sizes).
std::string decimal_text(unsigned __int128 value);

}  // namespace quarrend::core
