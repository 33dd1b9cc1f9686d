/*
 * Walks the error's links until one carries kNoSpaceErrno; an empty chain gives false.
 */
#include "io/disk_full.hpp"

#include <algorithm>

namespace quarrend::io {

bool is_disk_full(const Error& error) {
  return std::any_of(error.links().begin(), error.links().end(),
                     [](const Error::Link& link) { return link.os_error == kNoSpaceErrno; });
}

}  // namespace quarrend::io
