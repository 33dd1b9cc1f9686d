#include "io/project_file/constraint_sets.hpp"

#include <system_error>

#include "core/codec/json_parser.hpp"
#include "core/platform/app_dirs.hpp"
#include "core/platform/file.hpp"
#include "core/text/utf8.hpp"

namespace quarrend::io::constraint_sets {
namespace {

namespace fs = std::filesystem;

// A set file the JSON reader would refuse for its size is not worth reading at all.
const uint64_t kMaxSetBytes = core::json::ParseOptions{}.max_bytes;

ByteSpan bytes_of(const std::string& s) { return ByteSpan(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }

}  // namespace

std::optional<fs::path> sets_dir() {
  std::optional<fs::path> data = core::app_dirs::app_data_dir();
  if (!data) return std::nullopt;
  return *data / "constraints";
}

std::optional<fs::path> set_path(std::string_view name) {
  const std::optional<std::string> stem = core::app_dirs::safe_stem(name);
  if (!stem) return std::nullopt;
  const std::optional<fs::path> dir = sets_dir();
  if (!dir) return std::nullopt;
  return *dir / (*stem + ".json");
}

SetMap scan_sets(const fs::path& dir) {
  SetMap out;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return out;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path& path = it->path();
    // Byte for byte: "b.JSON" is not a set file.
    if (path.extension().native() != ".json" || !path.has_stem()) continue;
    Result<Bytes> bytes = core::read_whole_file(path, kMaxSetBytes);
    if (!bytes) continue;
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    Result<core::brush::ConstraintPreset> preset = core::brush::constraint_preset_from_text(text);
    if (!preset) continue;
    out.insert_or_assign(utf8::lossy(path.stem().native()), std::move(preset).value());
  }
  return out;
}

Status write_set(const fs::path& path, const core::brush::ConstraintPreset& preset, const WriteFile& write) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);  // a real obstacle shows up as the write's error
  const std::string text = core::brush::constraint_preset_to_text(preset);
  return write ? write(path, bytes_of(text)) : core::write_file_atomic(path, bytes_of(text));
}

}  // namespace quarrend::io::constraint_sets
