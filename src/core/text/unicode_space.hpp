// Trimming of Unicode white space (the White_Space property) at the ends of UTF-8 text, for
// version texts, block-state property parts and file names typed by users.
#pragma once

#include <string_view>

namespace quarrend::core {

// The text without the Unicode white-space characters at its start and end.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace quarrend::core
