// Recognising a full disk anywhere in an error's chain of causes, and telling the user so in
// their own language, so that background writes (tiles written back to a scratch file, regions
// written back into a project file) report it in words of their own whatever thread they ran on.
#pragma once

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

}  // namespace quarrend::core
