/*
 * Maps world-relative paths below the export root and writes whole files there, making missing
 * parent folders first.
 */
#include "io/anvil/export_sink.hpp"

#include <system_error>

#include "core/platform/file.hpp"

namespace quarrend::io::anvil {

std::filesystem::path ExportSink::path_of(std::string_view relative) const {
  // relative_path() drops a leading "/"; joining an absolute path would otherwise replace the
  // root.
  return root_ / std::filesystem::path(std::string(relative)).relative_path();
}

Status create_folders(const std::filesystem::path& folder) {
  std::error_code ec;
  // A folder that already exists is not an error.
  std::filesystem::create_directories(folder, ec);
  if (ec) return Error::from_errno(ec.value(), "creating folder " + folder.string());
  return ok();
}

Status ExportSink::write_file(std::string_view relative, ByteSpan bytes) const {
  const std::filesystem::path path = path_of(relative);
  QRN_CHECK(create_folders(path.parent_path()));
  QRN_TRY(core::File file, core::File::open(path, core::File::Mode::Create));
  QRN_CHECK(file.write(bytes));
  // Returns close()'s status, so a failure reported only on closing still reaches the caller.
  return file.close();
}

}  // namespace quarrend::io::anvil
