// SHA-256 of bytes, as 64 lower-case hexadecimal digits: the form update manifests carry, and the
// form tests pin generated files by.
#pragma once

#include <string>
#include <string_view>

namespace quarrend::core {

std::string sha256_hex(std::string_view bytes);

}  // namespace quarrend::core
