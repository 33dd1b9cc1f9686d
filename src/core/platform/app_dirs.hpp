// The per-user data folder: where it is, where its schematic library is, and file-name-safe stems.
// Seeding the folder with the built-in files lives with the application's start-up.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quarrend::core::app_dirs {

// `Quarrend` under XDG_DATA_HOME when that variable is set (whatever its value), else
// HOME/.local/share/Quarrend, else nothing. Only computes the path; creates nothing.
std::optional<std::filesystem::path> app_data_dir();

// The schematic library folder (data folder / "schematics"); creates nothing.
std::optional<std::filesystem::path> schematics_dir();

// The text without the nine characters \ / : * ? " < > |, trimmed of Unicode white space at
// both ends; nothing when that leaves it empty. Every other character stays.
std::optional<std::string> safe_stem(std::string_view text);

}  // namespace quarrend::core::app_dirs
