// Cutting short, reading and restoring a paging scratch file through the
// descriptor this process holds on it rather than by its name. A program that
// another test starts meanwhile deletes every other process's scratch files
// from the temporary folder as it starts; the store goes on through its open
// descriptor, so a test that damaged or read its file by name would fail for
// nothing.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "core/project/terrain_project.hpp"

namespace quarrend::test {

// The descriptor open on `path` (by name, or on the same file since deleted),
// or -1.
inline int open_descriptor_of(const std::filesystem::path &path) {
  std::error_code ec;
  const std::string deleted = path.string() + " (deleted)";
  for (const auto &entry :
       std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    std::error_code link_ec;
    const std::string target =
        std::filesystem::read_symlink(entry.path(), link_ec).string();
    if (link_ec || (target != path.string() && target != deleted))
      continue;
    return std::stoi(entry.path().filename().string());
  }
  return -1;
}

inline int scratch_descriptor(const core::TerrainProject &p) {
  const int fd =
      open_descriptor_of(p.planes.store()->backing().scratch_file()->path());
  EXPECT_GE(fd, 0) << "the project's scratch file is not open";
  return fd;
}

// Empties the scratch file behind a paged store, as a disk that lost it would.
inline void cut_scratch(const core::TerrainProject &p) {
  const int fd = scratch_descriptor(p);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, 0), 0);
}

// The whole scratch file's bytes.
inline std::string scratch_contents(const core::TerrainProject &p) {
  const int fd = scratch_descriptor(p);
  std::string bytes;
  if (fd < 0)
    return bytes;
  char buffer[1 << 16];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
    if (n <= 0)
      break;
    bytes.append(buffer, static_cast<size_t>(n));
    at += n;
  }
  return bytes;
}

// The scratch file back to `bytes`.
inline void restore_scratch(const core::TerrainProject &p,
                            const std::string &bytes) {
  const int fd = scratch_descriptor(p);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, 0), 0);
  ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0),
            static_cast<ssize_t>(bytes.size()));
}

} // namespace quarrend::test
