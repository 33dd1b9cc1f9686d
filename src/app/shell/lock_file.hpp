// The advisory lock file beside an open project, and waiting for a running save.
// UI thread only.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "app/shell/app_context.hpp"

namespace quarrend::app::lock_file {

// The lock's path: the project's whole file name followed by ".lock".
std::filesystem::path lock_path(const std::filesystem::path& project_path);
// Writes the lock beside the open project (its text the current Unix time); none without a file.
void create(const AppContext& ctx);
// Removes the open project's lock; none without a file.
void clean(const AppContext& ctx);
// Waits for a running save; none, the error chain, or "worker panicked".
std::optional<std::string> join_save(AppContext& ctx);

}  // namespace quarrend::app::lock_file
