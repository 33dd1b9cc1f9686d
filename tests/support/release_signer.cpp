#include "support/release_signer.hpp"

#include <sstream>

#include "core/codec/sha256.hpp"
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

std::string ReleaseSigner::sha256(const std::string& bytes) { return core::sha256_hex(bytes); }

}  // namespace quarrend::test
