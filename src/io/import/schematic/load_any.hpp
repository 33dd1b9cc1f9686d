// Reading a schematic file of any supported format, the reader chosen by the file itself. No
// format reader is in this build yet: every file is refused, saying so.
#pragma once

#include <array>
#include <filesystem>
#include <string_view>

#include "core/result.hpp"
#include "core/schematic/schematic.hpp"

namespace quarrend::io::schems {

[[nodiscard]] Result<core::Schematic> load_schematic_any(const std::filesystem::path& path);

// The file extensions of the schematic formats, one per format, lower case, without the dot:
// Sponge, Litematica, Axiom blueprint.
constexpr std::array<std::string_view, 3> supported_extensions() { return {"schem", "litematic", "bp"}; }

}  // namespace quarrend::io::schems
