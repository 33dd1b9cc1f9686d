#include "app/kit/settings/settings_file.hpp"

#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>

#include "core/platform/file.hpp"
#include "core/platform/log.hpp"
#include "core/platform/serial_worker.hpp"

namespace quarrend::app::settings_file {
namespace {

// One thread writes every settings file, so a file's writes reach the disk in the order they were
// asked for.
core::SerialWorker& writer() {
  static core::SerialWorker worker;
  return worker;
}

}  // namespace

Result<Bytes> read(const std::filesystem::path& path, uint64_t max_size) {
  QRN_TRY(core::File file, core::File::open_regular(path));
  QRN_TRY(uint64_t size, file.size());
  if (size > max_size) {
    return Error::invalid_data(path.string() + " is " + std::to_string(size) + " bytes, more than the " +
                               std::to_string(max_size) + " allowed");
  }
  Bytes out(static_cast<size_t>(size));
  QRN_CHECK(file.read_at(0, out.data(), out.size()));
  return out;
}

std::filesystem::path bad_path(const std::filesystem::path& path) {
  std::filesystem::path bad = path;
  bad += ".bad";
  return bad;
}

void keep_aside(const std::filesystem::path& path, const Result<Bytes>& bytes, std::string_view what) {
  const std::filesystem::path bad = bad_path(path);
  std::string outcome = "kept as " + bad.string();
  if (bytes) {
    if (Status st = core::write_file_atomic(bad, *bytes); !st) outcome = "keeping a copy failed: " + st.error().to_string();
  } else if (std::rename(path.c_str(), bad.c_str()) != 0) {
    outcome = "moving it aside failed: " + Error::from_errno(errno, "renaming " + path.string()).to_string();
  }
  core::log::info(std::string(what) + "; " + outcome);
}

void write_later(std::filesystem::path path, std::string text, std::string what) {
  // An older text of the same file still waiting is worth nothing once this one is written.
  std::string key = path.string();
  writer().add(
      [path = std::move(path), text = std::move(text), what = std::move(what)] {
        if (Status st = core::write_file_atomic(path, as_bytes(text)); !st) {
          core::log::info(what + " not saved: " + st.error().to_string());
        }
      },
      std::move(key));
}

void flush() { writer().finish(); }

}  // namespace quarrend::app::settings_file
