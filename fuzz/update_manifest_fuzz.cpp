// Feeds arbitrary text to the update readers that take what the release host sends: the manifest
// reader, the version parser on its "version" and the minisign signature decoder on its
// "signature". A version that reads must compare equal to itself and the order must be
// antisymmetric against the built-in version.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/text/unicode_space.hpp"
#include "core/update/manifest.hpp"
#include "core/update/minisign.hpp"
#include "core/update/semver.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace cu = quarrend::core::update;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)cu::minisign::decode_signature(text);
  (void)cu::minisign::decode_public_key(text);
  auto raw = cu::parse_semver(text);
  auto manifest = cu::read_manifest(text);
  if (manifest) {
    (void)cu::minisign::decode_signature(manifest->signature);
    auto v = cu::parse_semver(quarrend::core::trim_unicode_space(manifest->version));
    if (v) raw = std::move(v);
  }
  if (!raw) return 0;
  const auto own = cu::parse_semver("1.10.2");
  if (!own || cu::compare(*raw, *raw) != 0) std::abort();
  if (cu::compare(*raw, *own) != -cu::compare(*own, *raw)) std::abort();
  return 0;
}
