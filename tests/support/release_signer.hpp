// Test releases signed by an independent signer: Debian's `minisign` makes a key pair of its own
// in a scratch folder and signs bytes with it, so the program's verifier is checked against
// signatures it did not make itself.
#pragma once

#include <string>

#include "support/temp_dir.hpp"

namespace quarrend::test {

class ReleaseSigner {
 public:
  ReleaseSigner();
  // Whether minisign was there and made the pair.
  bool ready() const { return !public_key_.empty(); }
  // The public key's base64 line, as the program holds its own.
  const std::string& public_key() const { return public_key_; }
  // The signature file's text for `bytes`; the legacy kind (not prehashed) when `legacy`.
  std::string sign(const std::string& bytes, bool legacy = false) const;
  // The lower-case hex SHA-256 of `bytes`.
  static std::string sha256(const std::string& bytes);

 private:
  TempDir dir_;
  std::string public_key_;
};

}  // namespace quarrend::test
