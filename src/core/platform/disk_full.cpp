#include "core/platform/disk_full.hpp"

#include <algorithm>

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

}  // namespace quarrend::core
