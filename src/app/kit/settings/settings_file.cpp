#include "app/kit/settings/settings_file.hpp"

#include <cerrno>
#include <cstdio>
#include <string>

#include "core/platform/file.hpp"
#include "core/platform/log.hpp"

namespace quarrend::app::settings_file {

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

}  // namespace quarrend::app::settings_file
