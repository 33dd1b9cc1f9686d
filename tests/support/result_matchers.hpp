// GoogleMock matchers over Result<T> and Status, which say the error's whole chain when they fail:
//
//   EXPECT_THAT(load_project(path, nullptr), IsOk());
//   EXPECT_THAT(decode_meta(bytes, 2), FailsWith(ErrorKind::InvalidData));
//   EXPECT_THAT(r, HasMessage("region (0, 0) slot 5"));  // anywhere in to_string()
//   EXPECT_THAT(r, AllOf(FailsWith(ErrorKind::NotFound), HasMessage("opening ")));
#pragma once

#include <gmock/gmock.h>

#include <ostream>
#include <string>

#include "core/result.hpp"

namespace quarrend {

// "DiskFull" for ErrorKind::DiskFull: how the matchers name a kind.
const char* kind_name(ErrorKind kind);

// So that GoogleTest prints kinds by name in its own messages.
inline void PrintTo(ErrorKind kind, std::ostream* os) { *os << kind_name(kind); }

// So that a failing matcher shows the result as a short line, not as raw bytes.
template <class T>
void PrintTo(const Result<T>& result, std::ostream* os) {
  if (result.has_value()) {
    *os << "a successful result";
  } else {
    *os << "an error (" << kind_name(result.error().kind()) << "): " << result.error().to_string();
  }
}

namespace test {

// Succeeds; a failed result is shown with its error chain.
MATCHER(IsOk, "succeeds") {
  if (arg.has_value()) return true;
  *result_listener << "fails with " << kind_name(arg.error().kind()) << ": " << arg.error().to_string();
  return false;
}

// Fails with an error of `kind`.
MATCHER_P(FailsWith, kind, std::string(negation ? "does not fail" : "fails") + " with " + kind_name(kind)) {
  if (arg.has_value()) {
    *result_listener << "succeeds";
    return false;
  }
  *result_listener << "fails with " << kind_name(arg.error().kind()) << ": " << arg.error().to_string();
  return arg.error().kind() == kind;
}

// Fails with an error whose whole chain (to_string) contains `part`.
MATCHER_P(HasMessage, part, std::string(negation ? "does not fail" : "fails") + " with a message containing \"" +
                                std::string(part) + "\"") {
  if (arg.has_value()) {
    *result_listener << "succeeds";
    return false;
  }
  const std::string text = arg.error().to_string();
  *result_listener << "fails with \"" << text << "\"";
  return text.find(part) != std::string::npos;
}

}  // namespace test
}  // namespace quarrend
