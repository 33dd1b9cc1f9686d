// The per-user data folder and the names of what lives in it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quarrend::app_dirs {

// `Quarrend` under XDG_DATA_HOME when that variable is set (whatever its value), else
// HOME/.local/share/Quarrend, else nothing. Only computes the path; creates nothing.
std::optional<std::filesystem::path> app_data_dir();

// The text without the nine characters \ / : * ? " < > |, trimmed of white space at both ends;
// nothing when that leaves it empty.
std::optional<std::string> safe_stem(std::string_view text);

}  // namespace quarrend::app_dirs
