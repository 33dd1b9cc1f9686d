// Failure injection for the file layer, for tests of the writers' promise that a failure leaves
// the old file whole: while a hook is installed on a thread, every write, seek, length change and
// sync of a `File` and every rename_file on that thread asks it first, and fails with EIO without
// touching the file when it answers true. Nothing else sees the hook; without one the check costs
// one thread-local load.
#pragma once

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

}  // namespace quarrend::core
