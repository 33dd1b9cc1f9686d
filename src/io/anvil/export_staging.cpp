#include "io/anvil/export_staging.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace quarrend::io::anvil {
namespace {

namespace fs = std::filesystem;

bool lexists(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0;
}

std::string hex64(uint64_t v) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s(16, '0');
  for (int i = 15; i >= 0; --i, v >>= 4) s[static_cast<size_t>(i)] = kDigits[v & 15];
  return s;
}

uint64_t random64() {
  std::random_device rd;
  return (static_cast<uint64_t>(rd()) << 32) ^ rd();
}

// The destination as an absolute path naming its folder (a trailing separator or "." dropped).
Result<fs::path> destination_folder(const fs::path& destination) {
  if (destination.empty()) return Error::other("no destination folder given");
  std::error_code ec;
  fs::path abs = fs::absolute(destination, ec);
  if (ec) return Error::from_errno(ec.value(), "resolving " + destination.string());
  abs = abs.lexically_normal();
  if (!abs.has_filename()) abs = abs.parent_path();
  if (!abs.has_filename() || abs == abs.root_path()) {
    return Error::other("cannot export into " + destination.string() + ": it names no folder of its own");
  }
  return abs;
}

}  // namespace

Result<ExportStaging> ExportStaging::begin(const fs::path& destination) {
  QRN_TRY(fs::path dest, destination_folder(destination));
  std::error_code ec;
  const fs::file_status st = fs::status(dest, ec);
  if (fs::exists(st) && !fs::is_directory(st)) {
    return Error::other("destination " + destination.string() + " exists and is not a folder");
  }
  QRN_CHECK(create_folders(dest.parent_path()));
  const std::string prefix = ".quarrend-export-" + std::to_string(::getpid()) + "-";
  for (int attempt = 0; attempt < 32; ++attempt) {
    fs::path folder = dest.parent_path() / (prefix + hex64(random64()));
    if (::mkdir(folder.c_str(), 0777) == 0) return ExportStaging(std::move(dest), std::move(folder));
    if (errno != EEXIST) return Error::from_errno(errno, "creating staging folder " + folder.string());
  }
  return Error::other("no unused staging folder name beside " + dest.string());
}

ExportStaging::ExportStaging(ExportStaging&& other) noexcept
    : destination_(std::move(other.destination_)), folder_(std::move(other.folder_)), sink_(other.sink_) {
  other.folder_.clear();
}

ExportStaging::~ExportStaging() { remove_folder(); }

void ExportStaging::remove_folder() {
  if (folder_.empty()) return;
  std::error_code ec;
  fs::remove_all(folder_, ec);
  folder_.clear();
}

Status ExportStaging::commit() {
  assert(!folder_.empty() && "commit of a staging that is gone");
  if (!lexists(destination_)) {
    if (::rename(folder_.c_str(), destination_.c_str()) == 0) {
      folder_.clear();
      return ok();
    }
    // Someone made the destination meanwhile: merge into it like into any existing world.
    if (errno != EEXIST && errno != ENOTEMPTY) {
      return Error::from_errno(errno, "moving the world into " + destination_.string());
    }
  }
  std::error_code ec;
  if (!fs::is_directory(destination_, ec)) {
    return Error::other("destination " + destination_.string() + " is not a folder");
  }
  QRN_CHECK(merge_into_destination());
  remove_folder();
  return ok();
}

Status ExportStaging::merge_into_destination() {
  const fs::path aside_folder = folder_ / ".replaced";
  if (::mkdir(aside_folder.c_str(), 0700) != 0) {
    return Error::from_errno(errno, "creating folder " + aside_folder.string());
  }
  struct Move {
    fs::path from;
    fs::path to;
  };
  std::vector<Move> done;
  // Puts everything back where it was, newest move first.
  auto undo = [&done] {
    for (auto it = done.rbegin(); it != done.rend(); ++it) (void)::rename(it->to.c_str(), it->from.c_str());
  };
  auto move = [&](const fs::path& from, const fs::path& to) -> Status {
    if (::rename(from.c_str(), to.c_str()) != 0) {
      Error e = Error::from_errno(errno, "moving " + from.string() + " to " + to.string());
      undo();
      return e;
    }
    done.push_back({from, to});
    return ok();
  };

  for (size_t i = 0; i < kExportedWorldItems.size(); ++i) {
    const fs::path old = destination_ / fs::path(std::string(kExportedWorldItems[i]));
    if (!lexists(old)) continue;
    QRN_CHECK(move(old, aside_folder / std::to_string(i)));
  }
  for (const std::string_view item : kExportedWorldItems) {
    const fs::path relative{std::string(item)};
    const fs::path staged = folder_ / relative;
    if (!lexists(staged)) continue;
    const fs::path target = destination_ / relative;
    Status parent = create_folders(target.parent_path());
    if (!parent) {
      undo();
      return parent;
    }
    QRN_CHECK(move(staged, target));
  }
  return ok();
}

}  // namespace quarrend::io::anvil
