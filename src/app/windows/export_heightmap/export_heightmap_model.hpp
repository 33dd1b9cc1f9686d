// The heightmap export window's plain rules: the file name written, what keeps Export disabled,
// the altitude range text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/windows/export_heightmap/state.hpp"

namespace quarrend::app {

// The name written: the sanitized name, with ".png" appended unless it already ends so (in any
// case, kept as typed).
std::string heightmap_file_name(std::string_view typed);
// The key of the message that keeps Export disabled: an empty (blank) name first, then a missing
// destination; none when the window can export.
std::optional<std::string_view> heightmap_dialog_problem(const ExportHeightmapDialog& dialog);
// "lo..hi" with the lower altitude rounded down and the upper one up, each saturated to 32 bits.
std::string altitude_text(float lo, float hi);

}  // namespace quarrend::app
