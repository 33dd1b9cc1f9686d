// The user's named tool-constraint sets: one indented JSON file per set ("<stem>.json") in the
// folder "constraints" of the per-user data folder; a set's name is its file's stem.
//
// All functions block on the file system; call them from the interface thread.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/bytes.hpp"
#include "core/layers/constraints.hpp"
#include "core/result.hpp"

namespace quarrend::io::constraint_sets {

using SetMap = std::unordered_map<std::string, core::brush::ConstraintPreset>;

// How a set file reaches the disk (tests pass one that fails on demand); by default
// `core::write_file_atomic`, so a failed write leaves the file it would replace whole.
using WriteFile = std::function<Status(const std::filesystem::path&, ByteSpan)>;

// The sets folder; nothing without a per-user data folder. Creates nothing.
std::optional<std::filesystem::path> sets_dir();

// The file of the set named `name`: its safe stem (app_dirs::safe_stem) plus ".json" in the sets
// folder; nothing when the stem is empty or there is no data folder.
std::optional<std::filesystem::path> set_path(std::string_view name);

// Every readable set of `dir` by stem. Only files whose extension is exactly "json" count; a file
// that cannot be read, is larger than the JSON reader accepts or is not a valid set is left out.
// Stems that are not UTF-8 have their bad bytes replaced by U+FFFD. A missing or unreadable
// folder gives an empty map.
SetMap scan_sets(const std::filesystem::path& dir);

// Writes the set to `path` as indented JSON, creating the parent folders first (a failure there
// surfaces as the write's). An existing file is replaced only by a complete new one.
[[nodiscard]] Status write_set(const std::filesystem::path& path, const core::brush::ConstraintPreset& preset,
                               const WriteFile& write = {});

}  // namespace quarrend::io::constraint_sets
