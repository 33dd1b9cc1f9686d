// The release manifest the update check fetches ("/releases/latest-linux.json" on the product's
// web host): which version is offered, where its executable is, and what proves it genuine.
//
// Pure functions; safe from any thread.
#pragma once

#include <string>
#include <string_view>

#include "core/codec/record.hpp"
#include "core/result.hpp"

namespace quarrend::core::update {

struct Manifest {
  std::string version;    // Semantic Versioning text; surrounding white space is ignored when read
  std::string url;        // absolute address of the release executable, requested exactly
  std::string sha256;     // 64 hexadecimal digits, either case, surrounding white space ignored
  std::string signature;  // minisign signature of the executable, text form
  std::string notes;      // plain-text release notes

  static constexpr std::string_view kRecordName = "Manifest";
  template <class F>
  static void fields(F&& f) {
    f("version", &Manifest::version, rec::required);
    f("url", &Manifest::url, rec::required);
    f("sha256", &Manifest::sha256, rec::required);
    f("signature", &Manifest::signature, rec::required);
    f("notes", &Manifest::notes, rec::defaulted);
  }
  friend bool operator==(const Manifest&, const Manifest&) = default;
};

// Reads a manifest from an object with the fields above or an array of their values in that
// order (four or five). Unknown members are skipped; a member given twice, a missing or null
// required value, a non-string value and anything after the document fail, with the JSON reader's
// message naming the field and the position.
[[nodiscard]] Result<Manifest> read_manifest(std::string_view text);

}  // namespace quarrend::core::update
