// The advisory lock file beside an open project, and waiting for a running save.
#include "app/shell/lock_file.hpp"

#include <chrono>
#include <system_error>
#include <thread>

#include "core/platform/file.hpp"

namespace quarrend::app::lock_file {

std::filesystem::path lock_path(const std::filesystem::path& project_path) {
  std::filesystem::path lock = project_path;
  // Names are bytes here: invalid sequences are kept as they are, so the lock sits beside exactly
  // this file.
  const std::string ext = project_path.has_extension() ? project_path.extension().string() : std::string();
  lock.replace_filename(project_path.stem().string() + ext + ".lock");
  return lock;
}

void create(const AppContext& ctx) {
  if (!ctx.project_path) return;
  const std::optional<uint64_t> now = ctx.services->unix_seconds();
  const std::string text = now ? std::to_string(*now) : std::string();
  (void)core::write_file_atomic(lock_path(*ctx.project_path), as_bytes(text));
}

void clean(const AppContext& ctx) {
  if (!ctx.project_path) return;
  std::error_code ignored;
  std::filesystem::remove(lock_path(*ctx.project_path), ignored);
}

std::optional<std::string> join_save(AppContext& ctx) {
  if (!ctx.jobs.save) return std::nullopt;
  SaveJob job = std::move(*ctx.jobs.save);
  ctx.jobs.save.reset();
  // The restart path alone waits here: the frame loop stops anyway.
  while (!job.job.finished()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  JobOutcome<io::QuarrendIndex> outcome = job.job.join();
  if (std::holds_alternative<io::QuarrendIndex>(outcome)) return std::nullopt;
  return outcome_error_text(outcome);
}

}  // namespace quarrend::app::lock_file
