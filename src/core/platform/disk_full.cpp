#include "core/platform/disk_full.hpp"

#include <sys/statfs.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>

#include "core/platform/localization.hpp"

namespace quarrend::core {

bool is_disk_full(const Error& error) {
  return std::any_of(error.links().begin(), error.links().end(),
                     [](const Error::Link& link) { return link.os_error == kNoSpaceErrno; });
}

Error map_disk_full(Error error, const std::filesystem::path& path) {
  if (!is_disk_full(error)) return error;
  const localization::Locale locale = localization::crash_locale();
  const std::string shown = path.string();
  return Error(ErrorKind::DiskFull, locale.getf("error.disk_full", {shown, error.message()}));
}

namespace {

// statfs(2) magic numbers of the file systems that can store a file compressed.
constexpr std::array<uint64_t, 3> kCompressingFileSystems = {
    0x9123683EULL,  // btrfs
    0x2FC12FC1ULL,  // ZFS
    0xCA451A4EULL,  // bcachefs
};

}  // namespace

Result<DiskRoom> disk_room(const std::filesystem::path& folder) {
  std::filesystem::path at = folder.empty() ? std::filesystem::path(".") : folder;
  std::error_code ec;
  while (!std::filesystem::exists(at, ec)) {
    const std::filesystem::path parent = at.parent_path();
    if (parent.empty()) {
      at = ".";
      break;
    }
    if (parent == at) break;
    at = parent;
  }
  struct statvfs room{};
  if (::statvfs(at.c_str(), &room) != 0) return Error::from_errno(errno, "reading the free space of " + at.string());
  struct statfs kind{};
  if (::statfs(at.c_str(), &kind) != 0) return Error::from_errno(errno, "reading the file system of " + at.string());
  const auto type = static_cast<uint64_t>(static_cast<uint32_t>(kind.f_type));
  DiskRoom out;
  out.available = static_cast<uint64_t>(room.f_bavail) * static_cast<uint64_t>(room.f_frsize);
  out.compresses =
      std::find(kCompressingFileSystems.begin(), kCompressingFileSystems.end(), type) != kCompressingFileSystems.end();
  return out;
}

}  // namespace quarrend::core
