// Per-user settings files of the data folder (options.json, keybindings.json): what happens to a
// file the program could not use in full. Its bytes are kept beside it as "<name>.bad" before the
// next save replaces it, so a rejected or partly read file never silently costs the user their
// settings.
//
// Interface thread only (the settings files have one writer).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "core/bytes.hpp"
#include "core/result.hpp"

namespace quarrend::app::settings_file {

// Reads a whole settings file of at most `max_size` bytes. Only a regular file (links followed) is
// read: a FIFO, a device or a folder under a settings file's name is refused ("opening <path>:
// not a regular file") before it is opened, since opening a FIFO waits for a writer forever.
[[nodiscard]] Result<Bytes> read(const std::filesystem::path& path, uint64_t max_size);

// "<path>.bad": where a file that could not be used is kept.
std::filesystem::path bad_path(const std::filesystem::path& path);

// Keeps the file at `path` aside as bad_path(path): a copy of `bytes` when they could be read,
// else the file itself moved there (a folder in its place, a file without read permission).
// Logs "<what>; kept as <bad path>" (or the reason keeping it failed). Never fails.
void keep_aside(const std::filesystem::path& path, const Result<Bytes>& bytes, std::string_view what);

}  // namespace quarrend::app::settings_file
