// Files as the formats need them: an owned descriptor with positioned reads and writes whose
// failures come back as Errors carrying the OS error number, and whole-file helpers that replace a
// file atomically (write a temporary file beside it, then rename it over the target).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/bytes.hpp"
#include "core/result.hpp"

namespace quarrend::core {

class File {
 public:
  enum class Mode {
    Read,          // existing file, read only
    ReadWrite,     // existing file, read and write
    Create,        // read and write; created when missing, truncated when present
    CreateNew,     // read and write; must not exist (O_EXCL), links not followed, mode 0600
    CreateShared,  // as CreateNew, with the mode of Create (0666 less the umask): a file others read
  };

  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  [[nodiscard]] static Result<File> open(const std::filesystem::path& path, Mode mode);
  // Opens an existing regular file read only (links followed). Anything else is refused with
  // "opening <path>: not a regular file" before it can block or stream: opening a FIFO waits for
  // a writer forever, and a device or folder fails only after a long read or not at all. The error's
  // message is "opening <path>", its cause the system's error or "not a regular file".
  [[nodiscard]] static Result<File> open_regular(const std::filesystem::path& path);

  bool is_open() const { return fd_ >= 0; }
  const std::filesystem::path& path() const { return path_; }
  int fd() const { return fd_; }

  // Position-based I/O; a short read (the file ends first) is an error.
  [[nodiscard]] Status read_at(uint64_t offset, uint8_t* out, size_t n) const;
  [[nodiscard]] Result<Bytes> read_at(uint64_t offset, size_t n) const;
  [[nodiscard]] Status write_at(uint64_t offset, ByteSpan bytes);

  // Stream-style I/O at the file's own position.
  [[nodiscard]] Status seek(uint64_t offset);
  [[nodiscard]] Result<uint64_t> tell() const;
  [[nodiscard]] Status write(ByteSpan bytes);
  [[nodiscard]] Status read_exact(uint8_t* out, size_t n);

  [[nodiscard]] Result<uint64_t> size() const;
  [[nodiscard]] Status truncate(uint64_t size);
  [[nodiscard]] Status sync();
  // Starts writing bytes [offset, offset + len) out to storage without waiting for them. A long
  // writer calls it as it goes, so the sync at its end has little left to do and the pages it made
  // dirty never pile up until the system throttles it. A hint: an error shows in the final sync.
  void start_writeback(uint64_t offset, uint64_t len);
  // Closes and reports a failed close (which can carry a deferred write error).
  [[nodiscard]] Status close();

 private:
  File(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  int fd_ = -1;
  std::filesystem::path path_;
};

// Reads a whole file; refuses one larger than max_size bytes.
[[nodiscard]] Result<Bytes> read_whole_file(const std::filesystem::path& path, uint64_t max_size);

// The temporary name a replacement of `path` is written under: the file name followed by ".tmp".
std::filesystem::path temp_path_for(const std::filesystem::path& path);

// Writes the bytes to `path` through a temporary file in the same folder, synced and renamed over
// the target, so a crash leaves either the old file or the new one, never a torn one. The
// temporary file is removed when anything fails.
[[nodiscard]] Status write_file_atomic(const std::filesystem::path& path, ByteSpan bytes);

}  // namespace quarrend::core
