#include "support/result_matchers.hpp"

namespace quarrend {

const char* kind_name(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Other: return "Other";
    case ErrorKind::Io: return "Io";
    case ErrorKind::NotFound: return "NotFound";
    case ErrorKind::DiskFull: return "DiskFull";
    case ErrorKind::InvalidData: return "InvalidData";
    case ErrorKind::OutOfMemory: return "OutOfMemory";
    case ErrorKind::Unsupported: return "Unsupported";
    case ErrorKind::Cancelled: return "Cancelled";
  }
  return "unknown kind";
}

}  // namespace quarrend
