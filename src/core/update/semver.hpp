// Semantic Versioning 2.0.0: the strict text form (major.minor.patch, an optional pre-release
// after "-", optional build metadata after "+"; no leading "v", no leading zeros in numbers) and
// the precedence of two versions, with one addition of ours: when everything the standard compares
// is equal, build metadata breaks the tie (none ranks below any), so a rebuilt release can be
// offered over the same version.
//
// Pure functions; safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace quarrend::core::update {

struct SemVer {
  uint64_t major = 0;
  uint64_t minor = 0;
  uint64_t patch = 0;
  std::vector<std::string> pre;    // dot-separated identifiers, in order
  std::vector<std::string> build;  // dot-separated identifiers, in order
};

// The whole text must be the version: no surrounding white space. The message says what was
// wrong and where ("unexpected character 'v' while parsing major version number").
[[nodiscard]] Result<SemVer> parse_semver(std::string_view text);

// Negative when a ranks below b, 0 when equal, positive when above.
int compare(const SemVer& a, const SemVer& b);

}  // namespace quarrend::core::update
