#include "core/platform/file.hpp"
#include "core/platform/file_faults.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/platform/serial_worker.hpp"

namespace quarrend::core {
namespace {

Error os_error(const std::string& what, const std::filesystem::path& path) {
  return Error::from_errno(errno, what + " " + path.string());
}

thread_local const FileFaultHook* t_fault_hook = nullptr;

// Removes files on a thread of its own, in the order they are handed over; the thread starts with
// the first file and ends with the program, after the last removal.
SerialWorker& background_remover() {
  static SerialWorker remover;
  return remover;
}

}  // namespace

File::File(File&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) { other.fd_ = -1; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
  }
  return *this;
}

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

Result<File> File::open(const std::filesystem::path& path, Mode mode) {
  int flags = O_CLOEXEC;
  mode_t perms = 0666;
  switch (mode) {
    case Mode::Read: flags |= O_RDONLY; break;
    case Mode::ReadWrite: flags |= O_RDWR; break;
    case Mode::Create: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    case Mode::CreateNew:
      flags |= O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
      perms = 0600;
      break;
    case Mode::CreateShared: flags |= O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW; break;
  }
  const int fd = ::open(path.c_str(), flags, perms);
  if (fd < 0) return os_error("opening", path);
  return File(fd, path);
}

Result<File> File::open_regular(const std::filesystem::path& path) {
  // The path is the context of the cause, so that callers find "opening <path>" as the message.
  const std::string opening = "opening " + path.string();
  auto failed = [&] { return Error::from_errno(errno, "").context(opening); };
  auto not_regular = [&] { return Error::invalid_data("not a regular file").context(opening); };
  // The type is checked before the open, so that no device is opened at all, and again on the
  // descriptor, which a FIFO put in the file's place meanwhile reaches without blocking.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return failed();
  if (!S_ISREG(st.st_mode)) return not_regular();
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return failed();
  File file(fd, path);
  if (::fstat(fd, &st) != 0) return failed();
  if (!S_ISREG(st.st_mode)) return not_regular();
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return failed();
  return file;
}

Status File::read_at(uint64_t offset, uint8_t* out, size_t n) const {
  size_t done = 0;
  while (done < n) {
    const ssize_t got = ::pread(fd_, out + done, n - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return os_error("reading", path_);
    }
    if (got == 0) {
      return Error::invalid_data("reading " + path_.string() + ": file ends at " +
                                 std::to_string(offset + done) + ", before " + std::to_string(offset + n));
    }
    done += static_cast<size_t>(got);
  }
  return ok();
}

Result<Bytes> File::read_at(uint64_t offset, size_t n) const {
  // Never allocate more than the file can hold.
  QRN_TRY(uint64_t total, size());
  if (offset > total || n > total - offset) {
    return Error::invalid_data("reading " + path_.string() + ": " + std::to_string(n) + " bytes at " +
                               std::to_string(offset) + " run past the end of the file (" +
                               std::to_string(total) + " bytes)");
  }
  Bytes out(n);
  QRN_CHECK(read_at(offset, out.data(), n));
  return out;
}

Status File::write_at(uint64_t offset, ByteSpan bytes) {
  if (file_fault_injected(FileOp::Write)) return os_error("writing", path_);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (put < 0) {
      if (errno == EINTR) continue;
      return os_error("writing", path_);
    }
    done += static_cast<size_t>(put);
  }
  return ok();
}

Status File::seek(uint64_t offset) {
  if (file_fault_injected(FileOp::Seek)) return os_error("seeking in", path_);
  if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return os_error("seeking in", path_);
  return ok();
}

Result<uint64_t> File::tell() const {
  const off_t at = ::lseek(fd_, 0, SEEK_CUR);
  if (at < 0) return os_error("seeking in", path_);
  return static_cast<uint64_t>(at);
}

Status File::write(ByteSpan bytes) {
  if (file_fault_injected(FileOp::Write)) return os_error("writing", path_);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      return os_error("writing", path_);
    }
    done += static_cast<size_t>(put);
  }
  return ok();
}

Status File::read_exact(uint8_t* out, size_t n) {
  size_t done = 0;
  while (done < n) {
    const ssize_t got = ::read(fd_, out + done, n - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      return os_error("reading", path_);
    }
    if (got == 0) return Error::invalid_data("reading " + path_.string() + ": unexpected end of file");
    done += static_cast<size_t>(got);
  }
  return ok();
}

Result<uint64_t> File::size() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return os_error("reading the size of", path_);
  return static_cast<uint64_t>(st.st_size);
}

Status File::truncate(uint64_t size) {
  if (file_fault_injected(FileOp::Resize)) return os_error("resizing", path_);
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) return os_error("resizing", path_);
  return ok();
}

Status File::sync() {
  if (file_fault_injected(FileOp::Sync)) return os_error("syncing", path_);
  if (::fsync(fd_) != 0) return os_error("syncing", path_);
  return ok();
}

void File::start_writeback(uint64_t offset, uint64_t len) {
#ifdef __linux__
  if (fd_ >= 0 && len != 0) {
    ::sync_file_range(fd_, static_cast<off_t>(offset), static_cast<off_t>(len), SYNC_FILE_RANGE_WRITE);
  }
#else
  (void)offset;
  (void)len;
#endif
}

Status File::close() {
  if (fd_ < 0) return ok();
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) return os_error("closing", path_);
  return ok();
}

Status rename_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (file_fault_injected(FileOp::Rename) || ::rename(from.c_str(), to.c_str()) != 0) {
    return Error::from_errno(errno, "rename " + from.string() + " -> " + to.string());
  }
  return ok();
}

std::filesystem::path replaced_path_for(const std::filesystem::path& path) {
  std::filesystem::path out = path;
  out += ".replaced";
  return out;
}

Status replace_file(const std::filesystem::path& from, const std::filesystem::path& to, uint64_t defer_from) {
  struct stat st {};
  if (::lstat(to.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) < defer_from) {
    return rename_file(from, to);
  }
  const std::filesystem::path aside = replaced_path_for(to);
  // The name may still be queued from the save before; the link below must not be the one removed.
  background_remover().finish();
  ::unlink(aside.c_str());
  if (::link(to.c_str(), aside.c_str()) != 0) return rename_file(from, to);
  Status renamed = rename_file(from, to);
  if (!renamed) {
    // `to` still names the old file; the extra link goes at once.
    ::unlink(aside.c_str());
    return renamed;
  }
  background_remover().add([aside] { ::unlink(aside.c_str()); });
  return ok();
}

void finish_background_removals() { background_remover().finish(); }

bool file_fault_injected(FileOp op) {
  if (t_fault_hook == nullptr || !(*t_fault_hook)(op)) return false;
  errno = EIO;
  return true;
}

ScopedFileFaults::ScopedFileFaults(FileFaultHook hook) : hook_(std::move(hook)), previous_(t_fault_hook) {
  t_fault_hook = &hook_;
}

ScopedFileFaults::~ScopedFileFaults() { t_fault_hook = previous_; }

// Every whole-file read is of a file a user or a project names: only a regular one is opened, so a
// FIFO or a device in its place is refused at once instead of holding the caller.
Result<Bytes> read_whole_file(const std::filesystem::path& path, uint64_t max_size) {
  QRN_TRY(File f, File::open_regular(path));
  QRN_TRY(uint64_t n, f.size());
  if (n > max_size) {
    return Error::invalid_data(path.string() + " is " + std::to_string(n) + " bytes, more than the " +
                               std::to_string(max_size) + " allowed");
  }
  Bytes out(static_cast<size_t>(n));
  QRN_CHECK(f.read_at(0, out.data(), out.size()));
  return out;
}

std::filesystem::path temp_path_for(const std::filesystem::path& path) {
  std::filesystem::path tmp = path;
  tmp += ".tmp";
  return tmp;
}

Status write_file_atomic(const std::filesystem::path& path, ByteSpan bytes) {
  const std::filesystem::path tmp = temp_path_for(path);
  auto write_all = [&]() -> Status {
    QRN_TRY(File f, File::open(tmp, File::Mode::Create));
    QRN_CHECK(f.write(bytes));
    QRN_CHECK(f.sync());
    return f.close();
  };
  Status written = write_all();
  if (!written) {
    std::error_code ec;
    std::filesystem::remove(tmp, ec);
    return written;
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    Error e = Error::from_errno(errno, "renaming " + tmp.string() + " to " + path.string());
    std::error_code ec;
    std::filesystem::remove(tmp, ec);
    return e;
  }
  return ok();
}

}  // namespace quarrend::core
