// UTF-8 checks for texts that come from outside (file names, environment, stored files).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quarrend::utf8 {

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF).
bool is_valid(std::string_view bytes);

// The bytes as UTF-8 text, each maximal ill-formed sequence replaced by U+FFFD.
std::string lossy(std::string_view bytes);

// Appends the UTF-8 form of a code point (the caller passes a scalar value: not a surrogate, at
// most U+10FFFF).
void append(std::string& out, uint32_t code_point);

}  // namespace quarrend::utf8
