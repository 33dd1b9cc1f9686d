// The advisory lock file beside an open project, and waiting for a running save.
#include "app/kit/shell/lock_file.hpp"

#include <sys/stat.h>

#include <chrono>
#include <map>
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

namespace {

// A file's identity: a lock replaced by another editor's has another one. The inode alone is not
// enough, since a file made just after ours was removed may get its number again.
struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  int64_t mtime_ns = 0;
  off_t size = 0;
  bool operator==(const FileId&) const = default;
};

std::optional<FileId> file_id(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino, int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec, st.st_size};
}

// The locks this process wrote, by path. UI thread only, like every caller here.
std::map<std::filesystem::path, FileId>& owned_locks() {
  static std::map<std::filesystem::path, FileId> owned;
  return owned;
}

}  // namespace

std::string lock_text(const AppContext& ctx) {
  const std::optional<uint64_t> now = ctx.services->unix_seconds();
  return now ? std::to_string(*now) : std::string();
}

void write_lock(const std::filesystem::path& lock, const std::string& text) {
  (void)core::write_file_atomic(lock, as_bytes(text));
}

void create(const AppContext& ctx) {
  if (!ctx.project_path) return;
  const std::filesystem::path lock = lock_path(*ctx.project_path);
  if (!core::write_file_atomic(lock, as_bytes(lock_text(ctx)))) return;
  adopt(ctx);
}

void adopt(const AppContext& ctx) {
  if (!ctx.project_path) return;
  const std::filesystem::path lock = lock_path(*ctx.project_path);
  if (std::optional<FileId> id = file_id(lock)) owned_locks()[lock] = *id;
}

void clean(const AppContext& ctx) {
  if (!ctx.project_path) return;
  const std::filesystem::path lock = lock_path(*ctx.project_path);
  auto& owned = owned_locks();
  const auto mine = owned.find(lock);
  if (mine == owned.end()) return;
  const bool still_mine = file_id(lock) == mine->second;
  owned.erase(mine);
  std::error_code ignored;
  if (still_mine) std::filesystem::remove(lock, ignored);
}

bool same_lock(const std::filesystem::path& a, const std::filesystem::path& b) {
  if (a == b) return true;
  // The file picker names a file by its absolute, resolved path, where the window may have opened
  // it by another spelling; only an existing file can be compared this way, which is all a lock
  // check needs.
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec) && !ec;
}

std::optional<std::string> held_elsewhere(const AppContext& ctx, const std::filesystem::path& project) {
  const std::filesystem::path lock = lock_path(project);
  if (ctx.project_path && same_lock(lock_path(*ctx.project_path), lock)) return std::nullopt;
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(lock, ec))) return std::nullopt;
  std::string since;
  if (Result<Bytes> text = core::read_whole_file(lock, 64)) {
    const std::string seconds(text->begin(), text->end());
    if (!seconds.empty() && seconds.find_first_not_of("0123456789") == std::string::npos) {
      since = " since Unix time " + seconds;
    }
  }
  return "The project is open in another editor, which holds its lock " + lock.string() + since +
         ". Close it there first.";
}

std::optional<std::string> join_save(AppContext& ctx) {
  if (!ctx.jobs.save) return std::nullopt;
  SaveJob job = std::move(*ctx.jobs.save);
  ctx.jobs.save.reset();
  // The restart path alone waits here: the frame loop stops anyway.
  while (!job.job.finished()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  JobOutcome<io::QuarrendIndex> outcome = job.job.join();
  if (std::holds_alternative<io::QuarrendIndex>(outcome)) {
    // The worker wrote the saved file's lock: it is this process's, and goes with the restart.
    if (ctx.project_path && ctx.project_path->lexically_normal() == job.path.lexically_normal()) adopt(ctx);
    if (job.waiter) job.waiter->outcome.emplace();
    return std::nullopt;
  }
  std::string failed = outcome_error_text(outcome);
  // A caller waiting for this save is answered too, else its call would wait for ever.
  if (job.waiter) job.waiter->outcome.emplace(failed);
  return failed;
}

}  // namespace quarrend::app::lock_file
