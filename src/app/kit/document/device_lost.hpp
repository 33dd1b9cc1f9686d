// The GPU device is lost: nothing drawn can be shown any more, so the user is asked through native
// message boxes whether to save, and the program starts itself again on the project and ends.
// Every path ends in the restart; without any message box the sequence saves once and restarts,
// so it can never loop on answers that nobody can give.
// UI thread only.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/kit/shell/app_context.hpp"

namespace quarrend::app::document {

// The application's save and end of the process, which the sequence drives.
struct Recovery {
  // Starts a save to the path (the application's save_to_path).
  std::function<void(const std::filesystem::path&)> save_to_path;
  // Waits for a running save; none, the error chain, or "worker panicked".
  std::function<std::optional<std::string>()> join_save;
  // Ends the process, starting the new instance with these arguments when given (does not
  // return, except in tests).
  std::function<void(const std::optional<std::vector<std::string>>&)> quit;
};

void handle_device_lost(AppContext& ctx, const Recovery& recovery);

}  // namespace quarrend::app::document
