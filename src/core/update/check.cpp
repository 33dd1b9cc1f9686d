// The update check of check.hpp.
#include "core/update/check.hpp"

#include <thread>

#include "core/net/https.hpp"
#include "core/platform/thread_start.hpp"
#include "core/platform/version.hpp"
#include "core/platform/web.hpp"
#include "core/text/unicode_space.hpp"
#include "core/update/semver.hpp"

namespace quarrend::core::update {

CheckResult judge(const Manifest& manifest, std::string_view own) {
  Result<SemVer> local = parse_semver(own);
  if (!local) return CheckError{"version locale invalide: " + local.error().message()};
  Result<SemVer> remote = parse_semver(trim_unicode_space(manifest.version));
  if (!remote) return CheckError{"version distante invalide: " + remote.error().message()};
  if (compare(*remote, *local) > 0) return Available{manifest};
  return UpToDate{};
}

namespace {

Error manifest_too_large(uint64_t size) {
  return Error::other("manifeste trop volumineux: " + std::to_string(size) + " octets (au plus " +
                      std::to_string(kMaxManifest) + ")");
}

// The manifest's body, received piece by piece so that one that never ends, or that announces
// more than a manifest can be, is refused at the ceiling instead of filling memory.
Result<std::string> fetch_manifest() {
  std::string body;
  net::StreamHandlers handlers;
  handlers.on_start = [](std::string_view content_length) -> Status {
    // Digits only, saturating; anything else announces nothing and the pieces are counted.
    uint64_t announced = 0;
    for (char c : content_length) {
      if (c < '0' || c > '9') return {};
      const auto d = static_cast<uint64_t>(c - '0');
      announced = announced > (UINT64_MAX - d) / 10 ? UINT64_MAX : announced * 10 + d;
    }
    if (announced > kMaxManifest) return manifest_too_large(announced);
    return {};
  };
  handlers.on_piece = [&](std::string_view piece) -> Status {
    if (piece.size() > kMaxManifest - body.size()) return manifest_too_large(body.size() + piece.size());
    body.append(piece);
    return {};
  };
  // No header of our own; the client's stall limit.
  QRN_CHECK(net::get_streaming({web::host() + std::string(kManifestPath), {}}, handlers));
  return body;
}

}  // namespace

CheckResult check_blocking() {
  Result<std::string> body = fetch_manifest();
  if (!body) return CheckError{body.error().message(), true};
  Result<Manifest> manifest = read_manifest(*body);
  if (!manifest) return CheckError{manifest.error().message()};
  return judge(*manifest, kVersion);
}

Receiver<CheckResult> spawn_check() {
  auto [tx, rx] = make_channel<CheckResult>();
  // Unjoined: an application dropped before the answer came (a restart, a test) never takes it.
  threads::start_unjoined([tx = std::move(tx)]() mutable { (void)tx.send(check_blocking()); });
  return std::move(rx);
}

}  // namespace quarrend::core::update
