#include "app/settings/settings_file.hpp"

#include <cerrno>
#include <cstdio>
#include <string>

#include "core/platform/file.hpp"
#include "core/platform/log.hpp"

namespace quarrend::settings_file {

std::filesystem::path bad_path(const std::filesystem::path& path) {
  std::filesystem::path bad = path;
  bad += ".bad";
  return bad;
}

void keep_aside(const std::filesystem::path& path, const Result<Bytes>& bytes, std::string_view what) {
  const std::filesystem::path bad = bad_path(path);
  std::string outcome = "kept as " + bad.string();
  if (bytes) {
    if (Status st = io::write_file_atomic(bad, *bytes); !st) outcome = "keeping a copy failed: " + st.error().to_string();
  } else if (std::rename(path.c_str(), bad.c_str()) != 0) {
    outcome = "moving it aside failed: " + Error::from_errno(errno, "renaming " + path.string()).to_string();
  }
  log::info(std::string(what) + "; " + outcome);
}

}  // namespace quarrend::settings_file
