// The update check of check.hpp.
#include "core/update/check.hpp"

#include <thread>

#include "core/net/https.hpp"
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

CheckResult check_blocking() {
  // No header and no limit of our own: the client's defaults.
  Result<net::Response> response = net::get({web::host() + std::string(kManifestPath), {}});
  if (!response) return CheckError{response.error().message()};
  Result<Manifest> manifest = read_manifest(response->body);
  if (!manifest) return CheckError{manifest.error().message()};
  return judge(*manifest, kVersion);
}

Receiver<CheckResult> spawn_check() {
  auto [tx, rx] = make_channel<CheckResult>();
  std::thread([tx = std::move(tx)]() mutable { (void)tx.send(check_blocking()); }).detach();
  return std::move(rx);
}

}  // namespace quarrend::core::update
