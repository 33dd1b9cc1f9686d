// The installer of install.hpp: download, the two checks, the replacement.
#include "core/update/install.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <thread>

#include "core/codec/sha256.hpp"
#include "core/net/https.hpp"
#include "core/platform/thread_start.hpp"
#include "core/update/minisign.hpp"

namespace quarrend::core::update {
namespace {

// The header as an unsigned decimal number; anything else counts as unknown (0).
uint64_t announced_length(std::string_view header) {
  if (header.empty()) return 0;
  uint64_t v = 0;
  for (char c : header) {
    if (c < '0' || c > '9') return 0;
    const auto d = static_cast<uint64_t>(c - '0');
    if (v > (UINT64_MAX - d) / 10) return 0;
    v = v * 10 + d;
  }
  return v;
}

Error too_large(uint64_t size) {
  return Error::other("mise à jour trop volumineuse: " + std::to_string(size) + " octets (au plus " +
                      std::to_string(kMaxDownload) + ")");
}

bool digest_matches(std::string_view expected, const std::string& computed) {
  while (!expected.empty() && (expected.front() == ' ' || (expected.front() >= '\t' && expected.front() <= '\r'))) {
    expected.remove_prefix(1);
  }
  while (!expected.empty() && (expected.back() == ' ' || (expected.back() >= '\t' && expected.back() <= '\r'))) {
    expected.remove_suffix(1);
  }
  if (expected.size() != computed.size()) return false;
  for (size_t k = 0; k < expected.size(); ++k) {
    char c = expected[k];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != computed[k]) return false;
  }
  return true;
}

Result<std::string> download(const Manifest& manifest, const Sender<InstallEvent>& sender) {
  std::string body;
  uint64_t total = 0;
  uint64_t downloaded = 0;
  net::StreamHandlers handlers;
  handlers.on_start = [&](std::string_view content_length) -> Status {
    total = announced_length(content_length);
    if (total > kMaxDownload) return too_large(total);
    try {
      body.reserve(static_cast<size_t>(total));
    } catch (const std::bad_alloc&) {
      return Error(ErrorKind::OutOfMemory, "mémoire insuffisante pour " + std::to_string(total) + " octets");
    }
    return {};
  };
  handlers.on_piece = [&](std::string_view piece) -> Status {
    if (downloaded + piece.size() > kMaxDownload) return too_large(downloaded + piece.size());
    // A release longer than it announced is not the one announced.
    if (total != 0 && downloaded + piece.size() > total) {
      return Error::other("mise à jour plus longue qu'annoncée: plus de " + std::to_string(total) + " octets");
    }
    try {
      body.append(piece);
    } catch (const std::bad_alloc&) {
      return Error(ErrorKind::OutOfMemory, "mémoire insuffisante pour " + std::to_string(downloaded + piece.size()) + " octets");
    }
    downloaded += piece.size();
    (void)sender.send(Progress{downloaded, total});
    return {};
  };
  // No header and no limit of our own: the client's defaults.
  QRN_CHECK(net::get_streaming({manifest.url, {}}, handlers));
  return body;
}

// Removes the file unless it was handed over by the rename.
struct NewFile {
  std::filesystem::path path;
  int fd = -1;
  bool keep = false;
  ~NewFile() {
    if (fd >= 0) ::close(fd);
    if (!keep && !path.empty()) ::unlink(path.c_str());
  }
};

}  // namespace

const std::optional<std::filesystem::path>& executable_path() {
  static const std::optional<std::filesystem::path> path = []() -> std::optional<std::filesystem::path> {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || p.empty()) return std::nullopt;
    return p;
  }();
  return path;
}

InstallTarget builtin_target() { return {std::string(builtin_public_key()), executable_path()}; }

Status verify_signature_with(std::string_view public_key, std::string_view data, std::string_view signature) {
  Result<minisign::PublicKey> key = minisign::decode_public_key(public_key);
  if (!key) return Error::invalid_data("cle publique invalide: " + key.error().message());
  Result<minisign::Signature> sig = minisign::decode_signature(signature);
  if (!sig) return Error::invalid_data("signature illisible: " + sig.error().message());
  if (Status s = minisign::verify(*key, *sig, data); !s) {
    return Error::invalid_data("signature refusée: " + s.error().message());
  }
  return {};
}

Status replace_executable(const std::filesystem::path& executable, std::string_view body) {
  struct stat old_stat {};
  if (::stat(executable.c_str(), &old_stat) != 0) {
    return Error::from_errno(errno, "exécutable illisible " + executable.string());
  }
  const std::filesystem::path folder = executable.parent_path().empty() ? "." : executable.parent_path();
  NewFile file;
  // mkostemp creates with O_EXCL: an existing name or a planted link is never opened.
  std::string name = (folder / ("." + executable.filename().string() + "-update-XXXXXX")).string();
  file.fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (file.fd < 0) return Error::from_errno(errno, "impossible de créer la mise à jour dans " + folder.string());
  file.path = name;
  for (size_t written = 0; written < body.size();) {
    const ssize_t n = ::write(file.fd, body.data() + written, body.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error::from_errno(errno, "écriture de " + name);
    }
    written += static_cast<size_t>(n);
  }
  if (::fchmod(file.fd, old_stat.st_mode & 07777) != 0) return Error::from_errno(errno, "droits de " + name);
  if (::fsync(file.fd) != 0) return Error::from_errno(errno, "écriture de " + name);
  if (::close(file.fd) != 0) {
    file.fd = -1;
    return Error::from_errno(errno, "écriture de " + name);
  }
  file.fd = -1;
  // The old program stays reachable until the new one has started once (only a regular file can
  // be: anything else in its place is not a program to go back to).
  const std::filesystem::path previous = previous_executable(executable);
  const std::filesystem::path marker = unconfirmed_marker(executable);
  if (S_ISREG(old_stat.st_mode)) {
    ::unlink(previous.c_str());
    if (::link(executable.c_str(), previous.c_str()) != 0) {
      return Error::from_errno(errno, "copie de l'exécutable actuel " + previous.string());
    }
  }
  const int mark = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (mark < 0 || ::close(mark) != 0) {
    const int err = errno;
    ::unlink(previous.c_str());
    return Error::from_errno(err, "marque de mise à jour " + marker.string());
  }
  if (::rename(name.c_str(), executable.c_str()) != 0) {
    const int err = errno;
    ::unlink(marker.c_str());
    ::unlink(previous.c_str());
    return Error::from_errno(err, "remplacement de " + executable.string());
  }
  file.keep = true;
  // The rename itself reaches the disk with the folder.
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    (void)::fsync(dir);
    ::close(dir);
  }
  return {};
}

std::filesystem::path previous_executable(const std::filesystem::path& executable) {
  return executable.parent_path() / ("." + executable.filename().string() + "-previous");
}

std::filesystem::path unconfirmed_marker(const std::filesystem::path& executable) {
  return executable.parent_path() / ("." + executable.filename().string() + "-unconfirmed");
}

void confirm_started(const std::optional<std::filesystem::path>& executable) {
  if (!executable) return;
  const std::filesystem::path marker = unconfirmed_marker(*executable);
  if (::access(marker.c_str(), F_OK) != 0) return;
  ::unlink(previous_executable(*executable).c_str());
  ::unlink(marker.c_str());
}

bool roll_back(const std::filesystem::path& executable) {
  const std::filesystem::path previous = previous_executable(executable);
  if (::access(previous.c_str(), F_OK) != 0) return false;
  if (::rename(previous.c_str(), executable.c_str()) != 0) return false;
  ::unlink(unconfirmed_marker(executable).c_str());
  return true;
}

bool start_installed(const std::vector<std::string>& command,
                     const std::function<bool(const std::vector<std::string>&)>& spawn,
                     std::chrono::milliseconds wait) {
  if (command.empty()) return false;
  const std::filesystem::path executable = command.front();
  const std::filesystem::path marker = unconfirmed_marker(executable);
  if (::access(marker.c_str(), F_OK) != 0) return spawn(command);
  if (spawn(command)) {
    const auto until = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < until) {
      if (::access(marker.c_str(), F_OK) != 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  if (!roll_back(executable)) return false;
  return spawn(command);
}

Status install_blocking(const Manifest& manifest, const Sender<InstallEvent>& sender) {
  return install_blocking(manifest, sender, builtin_target());
}

Status install_blocking(const Manifest& manifest, const Sender<InstallEvent>& sender, const InstallTarget& target) {
  QRN_TRY(const std::string body, download(manifest, sender));
  // The signature is not looked at when the digest differs.
  if (!digest_matches(manifest.sha256, core::sha256_hex(body))) return Error::invalid_data(std::string(kDigestRefused));
  QRN_CHECK(verify_signature_with(target.public_key, body, manifest.signature));
  if (!target.executable) return Error::other("chemin de l'exécutable introuvable");
  QRN_CHECK(replace_executable(*target.executable, body));
  (void)sender.send(Done{});
  return {};
}

Receiver<InstallEvent> spawn_install(Manifest manifest, InstallTarget target) {
  auto [tx, rx] = make_channel<InstallEvent>();
  threads::start_unjoined([manifest = std::move(manifest), target = std::move(target), tx = std::move(tx)]() mutable {
    if (Status s = install_blocking(manifest, tx, target); !s) (void)tx.send(InstallError{s.error().message()});
  });
  return std::move(rx);
}

std::optional<std::vector<std::string>> relaunch(const std::optional<std::filesystem::path>& executable) {
  if (!executable) return std::nullopt;
  return std::vector<std::string>{executable->string()};
}

}  // namespace quarrend::core::update
