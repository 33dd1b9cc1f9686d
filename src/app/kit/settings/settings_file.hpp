// Per-user settings files of the data folder (options.json, keybindings.json): what happens to a
// file the program could not use in full. Its bytes are kept beside it as "<name>.bad" before the
// next save replaces it, so a rejected or partly read file never silently costs the user their
// settings. Their writes go to a thread of their own, so that the interface never waits on a
// disk's flush.
//
// `read`, `keep_aside` and `write_later`: interface thread (the settings files have one writer).
// `flush`: any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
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

// Writes `text` over the file at `path` on the settings thread, as core::write_file_atomic does
// (a temporary file flushed to the disk, then renamed over it), after every write asked before it.
// A write of the same path that has not begun yet is dropped for this one: the newest text of a
// file is always the last written, never overtaken by an older one. A failure is logged as
// "<what> not saved: <error>".
void write_later(std::filesystem::path path, std::string text, std::string what);

// Waits until every write asked so far is on the disk (or has failed and been logged). The
// program waits here before it reads a settings file and before it exits.
void flush();

}  // namespace quarrend::app::settings_file
