#include "core/result.hpp"

#include <cerrno>
#include <cstring>

namespace quarrend {

Error::Error(ErrorKind kind, std::string message) : kind_(kind) {
  links_.push_back({std::move(message), std::nullopt});
}

Error Error::from_errno(int errno_value, const std::string& what) {
  ErrorKind kind = ErrorKind::Io;
  if (errno_value == ENOSPC) kind = ErrorKind::DiskFull;
  if (errno_value == ENOENT) kind = ErrorKind::NotFound;
  if (errno_value == ENOMEM) kind = ErrorKind::OutOfMemory;
  Error e(kind, what.empty() ? std::string(std::strerror(errno_value))
                             : what + ": " + std::strerror(errno_value));
  e.links_.front().os_error = errno_value;
  return e;
}

std::string Error::to_string() const {
  std::string out;
  for (const Link& link : links_) {
    if (!out.empty()) out += ": ";
    out += link.message;
  }
  return out;
}

Error& Error::context(std::string message) & {
  links_.insert(links_.begin(), Link{std::move(message), std::nullopt});
  return *this;
}

Error&& Error::context(std::string message) && {
  context(std::move(message));
  return std::move(*this);
}

}  // namespace quarrend
