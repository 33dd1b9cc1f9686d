// Reading a schematic file of any supported format, the reader chosen by the file itself. No
// format reader is in this build yet: every file is refused, saying so.
#pragma once

#include <filesystem>

#include "core/result.hpp"
#include "core/schematic/schematic.hpp"

namespace quarrend::io::schems {

[[nodiscard]] Result<core::Schematic> load_schematic_any(const std::filesystem::path& path);

}  // namespace quarrend::io::schems
