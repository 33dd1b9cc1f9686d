// Recognising a full disk anywhere in an error's chain of causes, and telling the user so in
// their own language, so that background writes (tiles written back to a scratch file, regions
// written back into a project file) report it in words of their own whatever thread they ran on;
// and the room left on a disk, so that a writer of many gigabytes can refuse before it starts.
#pragma once

#include <cstdint>
#include <filesystem>

#include "core/result.hpp"

namespace quarrend::core {

// The raw OS error number of "no space left on device".
inline constexpr int kNoSpaceErrno = 28;

// True when any link of the chain, outermost to root cause, carries the raw OS error number 28
// (ENOSPC). Other out-of-space conditions (a disk quota exceeded, 122) and links without a raw
// number do not count. Safe on any thread.
bool is_disk_full(const Error& error);

// A disk-full error becomes one localized message ("error.disk_full") naming the file that was
// being written and the error's outermost message; its causes are dropped and its kind is
// DiskFull. Any other error comes back unchanged. The locale is built fresh, in the language the
// interface last chose (else the system's), only when the error really is a full disk; safe on
// any thread.
Error map_disk_full(Error error, const std::filesystem::path& path);

// The room on the file system that holds a folder.
struct DiskRoom {
  uint64_t available = 0;  // bytes a writer without privileges may still take (what `df` shows)
  // The file system may compress what it stores (btrfs, ZFS, bcachefs): a file can take less room
  // than its size, so a size cannot be compared with `available`.
  bool compresses = false;
};

// The room where `folder` is, or where it would be created: its nearest existing folder (the
// working folder for a relative path without one). Fails with the system's error. Safe on any
// thread.
[[nodiscard]] Result<DiskRoom> disk_room(const std::filesystem::path& folder);

}  // namespace quarrend::core
