// The minisign verifier of minisign.hpp.
#include "core/update/minisign.hpp"

#include <sodium.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "core/text/trim.hpp"

namespace quarrend::core::update::minisign {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

Status init() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] { ok = sodium_init() >= 0; });
  if (!ok) return Error::other("the signature library could not start");
  return {};
}

// Decodes standard base64 of exactly `size` bytes.
Result<std::vector<uint8_t>> base64(std::string_view text, size_t size, std::string_view what) {
  std::vector<uint8_t> out(size + 3);
  size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return Error::invalid_data("invalid base64 in " + std::string(what));
  }
  if (length != size) {
    return Error::invalid_data(std::string(what) + " of " + std::to_string(length) + " bytes, expected " +
                               std::to_string(size));
  }
  out.resize(size);
  return out;
}

// Splits on line feeds, dropping a carriage return at each line's end.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return out;
}

}  // namespace

Result<PublicKey> decode_public_key(std::string_view text) {
  QRN_CHECK(init());
  std::string_view line;
  for (std::string_view l : lines_of(text)) {
    if (!trim_ascii(l).empty()) line = trim_ascii(l);
  }
  if (line.empty()) return Error::invalid_data("empty public key");
  QRN_TRY(const std::vector<uint8_t> bytes, base64(line, 42, "public key"));
  if (bytes[0] != 'E' || bytes[1] != 'd') return Error::invalid_data("unsupported public key algorithm");
  PublicKey key;
  std::memcpy(key.key_id.data(), bytes.data() + 2, 8);
  std::memcpy(key.key.data(), bytes.data() + 10, 32);
  return key;
}

Result<Signature> decode_signature(std::string_view text) {
  QRN_CHECK(init());
  std::vector<std::string_view> lines = lines_of(text);
  while (!lines.empty() && trim_ascii(lines.back()).empty()) lines.pop_back();
  if (lines.size() != 4) {
    return Error::invalid_data("expected 4 lines, found " + std::to_string(lines.size()));
  }
  if (!lines[0].starts_with(kUntrusted)) return Error::invalid_data("line 1 is not an untrusted comment");
  if (!lines[2].starts_with(kTrusted)) return Error::invalid_data("line 3 is not a trusted comment");
  QRN_TRY(const std::vector<uint8_t> sig, base64(trim_ascii(lines[1]), 74, "signature"));
  QRN_TRY(const std::vector<uint8_t> global, base64(trim_ascii(lines[3]), 64, "global signature"));
  Signature out;
  std::memcpy(out.algorithm.data(), sig.data(), 2);
  if (out.algorithm[0] != 'E' || (out.algorithm[1] != 'D' && out.algorithm[1] != 'd')) {
    return Error::invalid_data("unsupported signature algorithm");
  }
  std::memcpy(out.key_id.data(), sig.data() + 2, 8);
  std::memcpy(out.signature.data(), sig.data() + 10, 64);
  out.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  std::memcpy(out.global_signature.data(), global.data(), 64);
  return out;
}

Status verify(const PublicKey& key, const Signature& signature, std::string_view data) {
  QRN_CHECK(init());
  if (signature.algorithm[1] != 'D') return Error::invalid_data("legacy signatures are not accepted");
  if (signature.key_id != key.key_id) return Error::invalid_data("the signature was made with another key");
  std::array<uint8_t, crypto_generichash_BYTES_MAX> hash{};
  static_assert(crypto_generichash_BYTES_MAX == 64);
  if (crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                         nullptr, 0) != 0) {
    return Error::other("hashing failed");
  }
  if (crypto_sign_verify_detached(signature.signature.data(), hash.data(), hash.size(), key.key.data()) != 0) {
    return Error::invalid_data("signature verification failed");
  }
  // The global signature covers the signature and the trusted comment, so the comment cannot
  // be swapped.
  std::vector<uint8_t> global_message(signature.signature.begin(), signature.signature.end());
  global_message.insert(global_message.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), global_message.data(), global_message.size(),
                                  key.key.data()) != 0) {
    return Error::invalid_data("trusted comment verification failed");
  }
  return {};
}

}  // namespace quarrend::core::update::minisign
