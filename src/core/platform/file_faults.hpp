// Failure injection for the file layer, for tests of the writers' promise that a failure leaves
// the old file whole: while a hook is installed on a thread, every write, seek, length change and
// sync of a `File` and every rename_file on that thread asks it first, and fails with EIO without
// touching the file when it answers true. Nothing else sees the hook; without one the check costs
// one thread-local load.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include "core/result.hpp"

namespace quarrend::core {

enum class FileOp { Write, Seek, Resize, Sync, Rename };
using FileFaultHook = std::function<bool(FileOp)>;  // true: fail this operation

// Installs a hook on the calling thread for its lifetime, then restores the one before it.
class ScopedFileFaults {
 public:
  explicit ScopedFileFaults(FileFaultHook hook);
  ~ScopedFileFaults();
  ScopedFileFaults(const ScopedFileFaults&) = delete;
  ScopedFileFaults& operator=(const ScopedFileFaults&) = delete;

 private:
  FileFaultHook hook_;
  const FileFaultHook* previous_;
};

// Whether the calling thread's hook fails `op`; sets errno to EIO when it does.
bool file_fault_injected(FileOp op);

// Renames `from` over `to` with one rename(2), so `to` is either its old file or the new one.
// The error is "rename <from> -> <to>" with the system's error as cause.
[[nodiscard]] Status rename_file(const std::filesystem::path& from, const std::filesystem::path& to);

// What `rename_file` does, without making the caller wait while the file `to` named before is
// freed: for a file of a gigabyte, dropping its cached pages and blocks takes half a second, as
// long as writing a third of it. When `to` is a regular file of at least `defer_from` bytes, it is
// first linked as "<to>.replaced", so `to` always names a whole file, and once `from` has taken its
// place that link is removed on a background thread. Anything else (a smaller or missing `to`, a
// folder without hard links) is a plain `rename_file`. A "<to>.replaced" left by a program that
// stopped before its removal is removed first.
inline constexpr uint64_t kDeferFreeingFrom = uint64_t{64} << 20;
[[nodiscard]] Status replace_file(const std::filesystem::path& from, const std::filesystem::path& to,
                                  uint64_t defer_from = kDeferFreeingFrom);

// The name an old file is kept under while `replace_file` hands its removal to the background.
std::filesystem::path replaced_path_for(const std::filesystem::path& path);

// Waits until every removal `replace_file` handed to the background is done. The program's exit
// waits for them too.
void finish_background_removals();

}  // namespace quarrend::core
