// The user's library of node groups: one indented JSON file per group ("<stem>.quarrendgrp") in
// the folder "node_groups" of the per-user data folder.
//
// Errors carry the library's own messages where it has them (quoted in node_library.cpp), else
// the system's or the JSON reader's text. All functions block on the file system; call them from
// the interface thread.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "core/bytes.hpp"
#include "core/nodes/node_group.hpp"
#include "core/result.hpp"

namespace quarrend::io::node_library {

inline constexpr std::string_view kExtension = "quarrendgrp";

// One group found in the library.
struct GroupEntry {
  std::filesystem::path path;
  core::NodeGroup group;
};

// How a rewritten group file reaches the disk (tests pass one that fails on demand).
using WriteFile = std::function<Status(const std::filesystem::path&, ByteSpan)>;

// The library folder; nothing without a per-user data folder.
std::optional<std::filesystem::path> library_dir();

// The file form of a group: indented JSON, keys in declaration order.
std::string group_text(const core::NodeGroup& group);

// Writes the group as a new file named after its title ("Rocks.quarrendgrp", then
// "Rocks (1).quarrendgrp", ...); never replaces a file, even one created at the same moment.
[[nodiscard]] Result<std::filesystem::path> save_group(const core::NodeGroup& group);
// A group file's bytes; a repeated key, trailing text or a version other than 1 is refused.
[[nodiscard]] Result<core::NodeGroup> parse_group(ByteSpan bytes);
// The groups of the library, sorted by lower-cased title; unreadable and foreign files are left
// out.
std::vector<GroupEntry> scan_groups();
// Gives the group a new title and the file the matching name. The file is replaced atomically, so
// a failed write leaves the old group whole.
[[nodiscard]] Result<std::filesystem::path> rename_group(const std::filesystem::path& path, std::string_view name,
                                                         const WriteFile& write = {});

}  // namespace quarrend::io::node_library
