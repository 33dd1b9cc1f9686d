// The update check: fetch the release manifest from the product's web host and compare its
// version with the program's own. It runs on a worker thread and hands one CheckResult back
// through a channel; it never logs and never touches the interface (the update state does both).
//
// Concurrency: check_blocking runs on the calling thread and blocks for the whole exchange;
// spawn_check starts a detached thread of its own per call, so several checks may run at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "core/update/channel.hpp"
#include "core/update/manifest.hpp"

namespace quarrend::core::update {

// Where the manifest lives on the web host.
inline constexpr std::string_view kManifestPath = "/releases/latest-linux.json";
// A manifest is a few short texts and a signature: one that announces or sends more is refused
// before more memory is taken.
inline constexpr uint64_t kMaxManifest = uint64_t{256} << 10;

struct UpToDate {};
struct Available {
  Manifest manifest;
};
struct CheckError {
  std::string text;  // the failure's own message, shown and logged as it stands
  // The manifest never arrived (no network, no answer, an error status): the check found out
  // nothing about releases, which the window says instead of a failed update.
  bool unreachable = false;
};
using CheckResult = std::variant<UpToDate, Available, CheckError>;

// Compares the offered version text (trimmed of Unicode white space) with `own`.
CheckResult judge(const Manifest& manifest, std::string_view own);
// The whole check against the web host, with the built-in version.
CheckResult check_blocking();
// Starts check_blocking on a detached thread; its one result arrives on the returned receiver
// (dropped silently when the receiver is gone first).
Receiver<CheckResult> spawn_check();

}  // namespace quarrend::core::update
