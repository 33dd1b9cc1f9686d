// The advisory lock file beside an open project, and waiting for a running save.
// UI thread only.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "app/kit/shell/app_context.hpp"

namespace quarrend::app::lock_file {

// The lock's path: the project's whole file name followed by ".lock".
std::filesystem::path lock_path(const std::filesystem::path& project_path);
// The lock's text: the current Unix time in decimal digits; empty before the epoch.
std::string lock_text(const AppContext& ctx);
// Writes `text` to the lock at `lock`, replacing any file there; failures are ignored. Any thread:
// a save's worker writes the lock of the file it saved once that file is on disk, which keeps the
// write and its sync off the interface.
void write_lock(const std::filesystem::path& lock, const std::string& text);
// Writes the lock beside the open project (its text the current Unix time); none without a file.
// The process remembers the lock it wrote (its file's identity), which makes it the lock's owner.
void create(const AppContext& ctx);
// Takes the lock beside the open project as this process's own, as `create` does after writing
// it; for a lock a save's worker wrote. Nothing when there is no file or no lock there.
void adopt(const AppContext& ctx);
// Removes the open project's lock when this process owns it: a lock another editor wrote, or
// one written over ours since, stays; none without a file.
void clean(const AppContext& ctx);
// Whether two lock paths name one lock: the same text, or another spelling of the same file (a
// relative path, a folder reached through a link, "..").
bool same_lock(const std::filesystem::path& a, const std::filesystem::path& b);
// When `project` is held by another editor (a lock beside it that is not the one of the project
// open here): a sentence naming the lock and when it was taken, for an answer that refuses.
std::optional<std::string> held_elsewhere(const AppContext& ctx, const std::filesystem::path& project);
// Waits for a running save; none, the error chain, or "worker panicked".
std::optional<std::string> join_save(AppContext& ctx);

}  // namespace quarrend::app::lock_file
