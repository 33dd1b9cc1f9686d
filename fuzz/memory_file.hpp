// One in-memory file per process, rewritten with each use and reached through /proc like any
// path, so that the file readers run unchanged on the fuzzer's bytes.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace quarrend::fuzz {

// The path of the memory file, now holding exactly the given bytes (and nothing it held before).
inline std::string memory_file_holding(const uint8_t* data, size_t size) {
  static const int fd = memfd_create("fuzz_input", 0);
  if (fd < 0) std::abort();
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
  return "/proc/self/fd/" + std::to_string(fd);
}

}  // namespace quarrend::fuzz
