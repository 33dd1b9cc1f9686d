#include "support/release_signer.hpp"

#include <openssl/evp.h>

#include <sstream>

#include "support/run_process.hpp"

namespace quarrend::test {

ReleaseSigner::ReleaseSigner() {
  const auto status = run_process({"minisign", "-G", "-W", "-p", (dir_ / "key.pub").string(), "-s",
                                   (dir_ / "key.sec").string()},
                                  dir_ / "generate.out");
  if (!status || *status != 0) return;
  // The key file: an untrusted comment, then the base64 line.
  std::istringstream lines(read_file(dir_ / "key.pub"));
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && !line.starts_with("untrusted comment:")) public_key_ = line;
  }
}

std::string ReleaseSigner::sign(const std::string& bytes, bool legacy) const {
  write_file(dir_ / "release.bin", bytes);
  std::vector<std::string> argv{"minisign", "-S", "-s", (dir_ / "key.sec").string(), "-m",
                                (dir_ / "release.bin").string(), "-x", (dir_ / "release.minisig").string(),
                                "-t", "test release"};
  if (legacy) argv.push_back("-l");
  const auto status = run_process(argv, dir_ / "sign.out");
  if (!status || *status != 0) return {};
  return read_file(dir_ / "release.minisig");
}

std::string ReleaseSigner::sha256(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int k = 0; k < size; ++k) {
    out.push_back(kHex[digest[k] >> 4]);
    out.push_back(kHex[digest[k] & 15]);
  }
  return out;
}

}  // namespace quarrend::test
