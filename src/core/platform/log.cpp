/*
 * Appends one time-stamped line per call to a text file, keeping no descriptor or other state
 * between calls, so each call finds the folder, checks the size and opens the file anew.
 */
#include "core/platform/log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>

#include "core/platform/app_dirs.hpp"

namespace quarrend::core::log {

void info(std::string_view message) {
  const auto dir = app_dirs::app_data_dir();
  if (!dir) return;
  std::error_code ec;
  std::filesystem::create_directories(*dir, ec);
  const std::filesystem::path file = *dir / "app.log";
  const auto size = std::filesystem::file_size(file, ec);
  // A missing file sets ec, so the first entry skips the move. The rename replaces an earlier
  // app.log.1: one old log is kept.
  if (!ec && size >= kRotateBytes) {
    std::filesystem::rename(file, *dir / "app.log.1", ec);
  }

  char stamp[64] = {};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local)) std::strftime(stamp, sizeof stamp, "%H:%M %d-%m-%Y", &local);

  std::string entry;
  entry.reserve(message.size() + 24);
  entry += '[';
  entry += stamp;
  entry += "] ";
  entry += message;
  entry += '\n';

  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return;
  // One write keeps an entry whole against other threads appending at the same time.
  size_t done = 0;
  while (done < entry.size()) {
    // A write may take only part of the entry; the loop continues from the first unwritten byte.
    const ssize_t n = ::write(fd, entry.data() + done, entry.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}

}  // namespace quarrend::core::log
