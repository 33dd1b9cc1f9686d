// Recognising a full disk anywhere in an error's chain of causes, so that background writes (tiles
// written back to a scratch file, regions written back into a project file) can tell the user in
// words of their own.
#pragma once

#include "core/result.hpp"

namespace quarrend::io {

// The raw OS error number of "no space left on device".
inline constexpr int kNoSpaceErrno = 28;

// True when any link of the chain, outermost to root cause, carries the raw OS error number 28
// (ENOSPC). Other out-of-space conditions (a disk quota exceeded, 122) and links without a raw
// number do not count. Safe on any thread.
bool is_disk_full(const Error& error);

}  // namespace quarrend::io
