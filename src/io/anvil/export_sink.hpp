// The destination of an export: the world's root folder on disk. Every file of the world is
// addressed by a path relative to the root with "/" as separator.
#pragma once

#include <filesystem>
#include <string_view>

#include "core/bytes.hpp"
#include "core/result.hpp"

namespace quarrend::io::anvil {

class ExportSink {
 public:
  explicit ExportSink(std::filesystem::path root) : root_(std::move(root)) {}

  const std::filesystem::path& root() const { return root_; }

  // The root joined with a relative "/"-separated path.
  [[nodiscard]] std::filesystem::path path_of(std::string_view relative) const;

  // Creates every missing parent folder of the file (0777 before the process mask), then writes
  // the whole byte string, creating or truncating the file.
  [[nodiscard]] Status write_file(std::string_view relative, ByteSpan bytes) const;

 private:
  std::filesystem::path root_;
};

// Creates a folder and its missing parents; an error names the folder.
[[nodiscard]] Status create_folders(const std::filesystem::path& folder);

}  // namespace quarrend::io::anvil
