// The destination of an export: the world's root folder on disk. Every file of the world is
// addressed by a path relative to the root with "/" as separator.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include "core/bytes.hpp"
#include "core/platform/disk_full.hpp"
#include "core/result.hpp"

namespace quarrend::io::anvil {

// The room on the disk of a folder (core::disk_room); tests hand in a disk of their own.
using RoomProbe = std::function<Result<core::DiskRoom>(const std::filesystem::path& folder)>;

class ExportSink {
 public:
  explicit ExportSink(std::filesystem::path root, RoomProbe room = core::disk_room)
      : root_(std::move(root)), room_(std::move(room)) {}

  const std::filesystem::path& root() const { return root_; }
  // The room on the disk that holds `folder` (the root's, or a staging folder beside it).
  [[nodiscard]] Result<core::DiskRoom> room_at(const std::filesystem::path& folder) const { return room_(folder); }

  // The root joined with a relative "/"-separated path.
  [[nodiscard]] std::filesystem::path path_of(std::string_view relative) const;

  // Creates every missing parent folder of the file (0777 before the process mask), then writes
  // the whole byte string, creating or truncating the file.
  [[nodiscard]] Status write_file(std::string_view relative, ByteSpan bytes) const;

 private:
  std::filesystem::path root_;
  RoomProbe room_;
};

// Creates a folder and its missing parents; an error names the folder.
[[nodiscard]] Status create_folders(const std::filesystem::path& folder);

}  // namespace quarrend::io::anvil
