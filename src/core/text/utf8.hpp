// UTF-8 checks for texts that come from outside (file names, environment, stored files).
#pragma once

#include <string>
#include <string_view>

namespace quarrend::utf8 {

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF).
bool is_valid(std::string_view bytes);

// The bytes as UTF-8 text, each maximal ill-formed sequence replaced by U+FFFD.
std::string lossy(std::string_view bytes);

}  // namespace quarrend::utf8
