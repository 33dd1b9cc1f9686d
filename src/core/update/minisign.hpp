// A verifier of minisign signatures on libsodium: the public key's base64 form, the signature's
// four-line text form, the key id check, Ed25519 over the BLAKE2b-512 hash of the data (the
// prehashed "ED" kind only: the legacy "Ed" kind signs the raw data and is refused), and the
// global signature that binds the trusted comment to the signature.
//
// Pure functions of their input; safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace quarrend::core::update::minisign {

struct PublicKey {
  std::array<uint8_t, 8> key_id{};
  std::array<uint8_t, 32> key{};
};

struct Signature {
  std::array<uint8_t, 2> algorithm{};  // "ED" prehashed, "Ed" legacy
  std::array<uint8_t, 8> key_id{};
  std::array<uint8_t, 64> signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  std::array<uint8_t, 64> global_signature{};
};

// The key's base64 text (surrounding white space ignored), or a whole key file whose last
// non-empty line is that text.
[[nodiscard]] Result<PublicKey> decode_public_key(std::string_view text);
// "untrusted comment: …", the base64 signature, "trusted comment: …", the base64 global signature.
[[nodiscard]] Result<Signature> decode_signature(std::string_view text);
// Checks `data` against the signature with the key; legacy signatures fail.
[[nodiscard]] Status verify(const PublicKey& key, const Signature& signature, std::string_view data);

}  // namespace quarrend::core::update::minisign
