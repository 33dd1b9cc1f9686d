/*
 * Keeps node groups as pretty-printed JSON files in one folder of the app data directory. Saving
 * derives a file stem from the title and tries numbered names until an exclusive create succeeds.
 * Scanning reads the folder back and sorts by title; renaming rewrites the title inside the file
 * and stores it under the new name. Scanning and renaming share one parser, so both accept the
 * same files.
 */
#include "io/project_file/node_library.hpp"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "core/codec/json_parser.hpp"
#include "core/codec/record_json.hpp"
#include "core/platform/app_dirs.hpp"
#include "core/platform/file.hpp"
#include "core/text/case.hpp"
#include "core/text/unicode_space.hpp"

namespace quarrend::io::node_library {
namespace {

namespace fs = std::filesystem;

// Group files are small; anything bigger is not one.
constexpr uint64_t kMaxGroupBytes = 64u << 20;

// The library's own messages (kept in the wording the library has always used).
constexpr std::string_view kNoFolder = "dossier de bibliotheque indisponible";
constexpr std::string_view kEmptyName = "le nom ne peut pas etre vide";
constexpr std::string_view kBadPath = "chemin invalide";

Result<std::string> stem_of(std::string_view title) {
  std::optional<std::string> stem = core::app_dirs::safe_stem(title);
  if (!stem) return Error::invalid_data(std::string(kEmptyName));
  return *stem;
}

std::string file_name(const std::string& stem) { return stem + "." + std::string(kExtension); }

// Lowers only the file's ASCII letters, so kExtension itself has to be lower case to match.
bool has_group_extension(const fs::path& p) {
  const std::string ext = p.extension().string();
  if (ext.size() != kExtension.size() + 1) return false;
  for (size_t i = 0; i < kExtension.size(); ++i) {
    const char c = ext[i + 1];
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower != kExtension[i]) return false;
  }
  return true;
}

ByteSpan bytes_of(const std::string& s) { return ByteSpan(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }

// Creates the file only when nothing exists at the path (O_EXCL), and writes the text into it.
// Returns false when the path is taken.
Result<bool> write_new(const fs::path& path, const std::string& text) {
  Result<core::File> f = core::File::open(path, core::File::Mode::CreateNew);
  if (!f) {
    std::error_code ec;
    // Tells a taken name from a real failure, such as a folder without write permission, which
    // must end the caller's numbering loop. symlink_status does not follow links, so a dangling
    // link counts as taken, just as the exclusive create treats it.
    if (fs::exists(fs::symlink_status(path, ec))) return false;
    return std::move(f).error();
  }
  Status written = f->write(bytes_of(text));
  // Closing can report an error that the write did not, so the file counts as saved only after
  // both succeed; otherwise the partial file is removed to free the name.
  if (written) written = f->close();
  if (!written) {
    std::error_code ec;
    fs::remove(path, ec);
    return std::move(written).error();
  }
  return true;
}

}  // namespace

std::optional<fs::path> library_dir() {
  std::optional<fs::path> data = core::app_dirs::app_data_dir();
  if (!data) return std::nullopt;
  return *data / "node_groups";
}

std::string group_text(const core::NodeGroup& group) {
  return core::rec::to_json_text(group, core::json::Style::Pretty);
}

Result<fs::path> save_group(const core::NodeGroup& group) {
  const std::optional<fs::path> dir = library_dir();
  if (!dir) return Error::other(std::string(kNoFolder));
  std::error_code ec;
  fs::create_directories(*dir, ec);
  if (ec) return Error::from_errno(ec.value(), "creating " + dir->string());
  QRN_TRY(const std::string stem, stem_of(group.title));
  const std::string text = group_text(group);
  // Numbers go into the file name only: two groups with the stem "River" become "River" and "River
  // (1)" on disk, their titles unchanged. Testing and creating are one step, so two saves running
  // at once cannot take the same name.
  for (uint64_t counter = 0;; ++counter) {
    const std::string name = counter == 0 ? stem : stem + " (" + std::to_string(counter) + ")";
    const fs::path path = *dir / file_name(name);
    QRN_TRY(const bool written, write_new(path, text));
    if (written) return path;
  }
}

Result<core::NodeGroup> parse_group(ByteSpan bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  QRN_TRY(core::NodeGroup group,
          core::rec::from_json_text<core::NodeGroup>(
              text, core::json::ParseOptions{.duplicates = core::json::Duplicates::Refuse},
              core::json::ReadContext{.positions = true, .text_forms = true}));
  // Any other version is refused, older ones too, and only after the whole record has been read.
  if (group.quarrend_group != core::NodeGroup::kVersion) {
    return Error::invalid_data("version de groupe non geree : " + std::to_string(group.quarrend_group));
  }
  return group;
}

std::vector<GroupEntry> scan_groups() {
  std::vector<GroupEntry> out;
  const std::optional<fs::path> dir = library_dir();
  if (!dir) return out;
  std::error_code ec;
  fs::directory_iterator it(*dir, ec);
  if (ec) return out;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path& path = it->path();
    std::error_code file_ec;
    // An entry that is no group file, cannot be read or does not parse is passed over, so one bad
    // file does not hide the rest.
    if (!fs::is_regular_file(path, file_ec) || !has_group_extension(path)) continue;
    Result<Bytes> bytes = core::read_whole_file(path, kMaxGroupBytes);
    if (!bytes) continue;
    Result<core::NodeGroup> group = parse_group(*bytes);
    if (!group) continue;
    out.push_back(GroupEntry{path, std::move(group).value()});
  }
  // Keys are lowered once and indices are sorted instead of entries, so `keys` and `out` stay
  // aligned while comparing. Titles that differ only in case keep the order the directory gave
  // them.
  std::vector<std::string> keys;
  keys.reserve(out.size());
  for (const GroupEntry& e : out) keys.push_back(core::to_lower_unicode(e.group.title));
  std::vector<size_t> order(out.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });
  std::vector<GroupEntry> sorted;
  sorted.reserve(out.size());
  for (size_t i : order) sorted.push_back(std::move(out[i]));
  return sorted;
}

Result<fs::path> rename_group(const fs::path& path, std::string_view name, const WriteFile& write) {
  QRN_TRY(const std::string stem, stem_of(name));
  const fs::path folder = path.parent_path();
  if (folder.empty()) return Error::invalid_data(std::string(kBadPath));
  QRN_TRY(const Bytes bytes, core::read_whole_file(path, kMaxGroupBytes));
  QRN_TRY(core::NodeGroup group, parse_group(bytes));
  group.title = std::string(core::trim_unicode_space(name));
  const fs::path target = folder / file_name(stem);
  std::error_code ec;
  // When the new name leads to the same file name, the target is the group's own file: it must
  // neither be refused as taken nor removed after the write.
  const bool same = target == path;
  if (!same && fs::exists(fs::symlink_status(target, ec))) {
    return Error::invalid_data("\u00ab " + stem + " \u00bb existe deja");
  }
  const std::string text = group_text(group);
  // Through a temporary file renamed over the target: a failed write never destroys the group.
  QRN_CHECK(write ? write(target, bytes_of(text)) : core::write_file_atomic(target, bytes_of(text)));
  if (!same) {
    // The old file goes only once the new one is written; if the removal fails, both remain and
    // the caller gets the error.
    fs::remove(path, ec);
    if (ec) return Error::from_errno(ec.value(), "removing " + path.string());
  }
  return target;
}

}  // namespace quarrend::io::node_library
