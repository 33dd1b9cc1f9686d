// Block-source storage: checked names, folder layout, and the built-in source's data.
#include "io/block_sources/storage.hpp"

#include <tbb/task_group.h>

#include <algorithm>
#include <deque>
#include <exception>
#include <map>
#include <set>
#include <system_error>

#include "core/platform/app_dirs.hpp"
#include "core/platform/file.hpp"
#include "core/text/utf8.hpp"
#include "io/block_sources/builtin_blocks.hpp"

namespace quarrend::io::block_sources {
namespace fs = std::filesystem;
namespace {

// Large enough for any block document or texture an import writes; a bound so a stray huge file
// is refused instead of read whole.
constexpr uint64_t kMaxFileSize = uint64_t{1} << 28;

bool is_vanilla(std::string_view id) { return id == kVanillaId; }

std::optional<ByteSpan> builtin(std::span<const BuiltinBlockFile> files, std::string_view name) {
  auto it = std::find_if(files.begin(), files.end(), [&](const BuiltinBlockFile& f) { return f.name == name; });
  if (it == files.end()) return std::nullopt;
  return as_bytes(it->bytes);
}

std::optional<SourceBytes> builtin_bytes(std::span<const BuiltinBlockFile> files, std::string_view name) {
  if (std::optional<ByteSpan> bytes = builtin(files, name)) return SourceBytes(*bytes);
  return std::nullopt;
}

std::optional<SourceBytes> read_file(const std::optional<fs::path>& path) {
  if (!path) return std::nullopt;
  Result<Bytes> bytes = core::read_whole_file(*path, kMaxFileSize);
  if (!bytes.has_value()) return std::nullopt;
  return SourceBytes(std::move(*bytes));
}

bool write_file(const std::optional<fs::path>& path, ByteSpan bytes) {
  if (!path) return false;
  std::error_code ignored;
  fs::create_directories(path->parent_path(), ignored);
  return core::write_file_atomic(*path, bytes).has_value();
}

std::optional<fs::path> in_source(std::string_view id, std::initializer_list<std::string_view> parts) {
  std::optional<fs::path> path = source_dir(id);
  if (!path) return std::nullopt;
  for (std::string_view part : parts) *path /= std::string(part);
  return path;
}

std::optional<fs::path> namespace_path(std::string_view id, std::string_view ns) {
  if (!is_safe_namespace(ns)) return std::nullopt;
  return in_source(id, {std::string(ns) + ".json"});
}

std::optional<fs::path> models_path(std::string_view id, std::string_view ns) {
  if (!is_safe_namespace(ns)) return std::nullopt;
  return in_source(id, {"models", std::string(ns) + ".json"});
}

std::optional<fs::path> texture_path(std::string_view id, std::string_view ns, std::string_view name) {
  if (!is_plain_component(name)) return std::nullopt;
  std::optional<fs::path> dir = source_textures_dir(id, ns);
  if (!dir) return std::nullopt;
  return *dir / (std::string(name) + ".png");
}

// Syncs a folder, so that the names made or renamed in it are on storage.
bool sync_folder(const fs::path& dir) {
  Result<core::File> folder = core::File::open(dir, core::File::Mode::Read);
  return folder.has_value() && folder->sync().has_value();
}

// Makes the folder and the missing ones above it. The folders whose entries that changes (the
// parent of each folder made), with the folder itself, are what a write into it must sync to be
// found after a crash; none when the folder cannot be made.
std::optional<std::vector<fs::path>> make_folder(const fs::path& dir) {
  std::vector<fs::path> changed{dir};
  std::error_code ec;
  for (fs::path d = dir; d.has_relative_path() && !fs::exists(d, ec); d = d.parent_path()) {
    changed.push_back(d.parent_path());
  }
  fs::create_directories(dir, ec);
  if (ec || !fs::is_directory(dir, ec)) return std::nullopt;
  return changed;
}

}  // namespace

ByteSpan SourceBytes::bytes() const {
  if (const ByteSpan* view = std::get_if<ByteSpan>(&data_)) return *view;
  return std::get<Bytes>(data_);
}

std::string_view SourceBytes::text() const {
  ByteSpan b = bytes();
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

bool is_plain_component(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

bool is_safe_namespace(std::string_view ns) {
  if (ns.empty() || ns == "." || ns == "..") return false;
  return std::all_of(ns.begin(), ns.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
  });
}

std::optional<fs::path> source_dir(std::string_view id) {
  std::optional<fs::path> data = core::app_dirs::app_data_dir();
  if (!data || !is_plain_component(id)) return std::nullopt;
  return *data / "sources" / std::string(id);
}

std::optional<fs::path> source_textures_dir(std::string_view id, std::string_view ns) {
  if (!is_safe_namespace(ns)) return std::nullopt;
  return in_source(id, {"textures", ns});
}

std::vector<std::string> list_source_ids() {
  std::vector<std::string> ids{std::string(kVanillaId)};
  std::optional<fs::path> data = core::app_dirs::app_data_dir();
  if (!data) return ids;
  std::error_code ec;
  for (fs::directory_iterator it(*data / "sources", ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    if (!it->is_directory(type_ec)) continue;
    std::string name = it->path().filename().string();
    if (is_vanilla(name) || !utf8::is_valid(name) || !is_plain_component(name)) continue;
    ids.push_back(std::move(name));
  }
  return ids;
}

std::vector<std::string> list_source_namespaces(std::string_view id) {
  if (is_vanilla(id)) return {std::string(kVanillaNamespace)};
  std::vector<std::string> namespaces;
  std::optional<fs::path> dir = source_dir(id);
  if (!dir) return namespaces;
  std::error_code ec;
  for (fs::directory_iterator it(*dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    if (!it->is_regular_file(type_ec) || it->path().extension() != ".json") continue;
    std::string stem = it->path().stem().string();
    if (stem == "manifest" || !is_safe_namespace(stem)) continue;
    namespaces.push_back(std::move(stem));
  }
  return namespaces;
}

std::optional<SourceBytes> read_source_manifest_bytes(std::string_view id) {
  if (is_vanilla(id)) return SourceBytes(as_bytes(kBuiltinManifest));
  return read_file(in_source(id, {"manifest.json"}));
}

std::optional<SourceBytes> read_source_namespace_json(std::string_view id, std::string_view ns) {
  if (is_vanilla(id)) {
    if (ns != kVanillaNamespace) return std::nullopt;
    return builtin_bytes(BUNDLED_MINECRAFT_DATA, "minecraft.json");
  }
  return read_file(namespace_path(id, ns));
}

std::optional<SourceBytes> read_source_models_json(std::string_view id, std::string_view ns) {
  if (is_vanilla(id)) {
    if (ns != kVanillaNamespace) return std::nullopt;
    return builtin_bytes(BUNDLED_MINECRAFT_DATA, "shapes.json");
  }
  return read_file(models_path(id, ns));
}

std::optional<SourceBytes> read_source_texture_bytes(std::string_view id, std::string_view ns, std::string_view name) {
  if (is_vanilla(id)) {
    if (ns != kVanillaNamespace || !is_plain_component(name)) return std::nullopt;
    return builtin_bytes(BUNDLED_MINECRAFT_TEXTURES, std::string(name) + ".png");
  }
  return read_file(texture_path(id, ns, name));
}

bool write_source_manifest_bytes(std::string_view id, ByteSpan bytes) {
  return write_file(in_source(id, {"manifest.json"}), bytes);
}

bool write_source_namespace_json(std::string_view id, std::string_view ns, ByteSpan bytes) {
  return write_file(namespace_path(id, ns), bytes);
}

bool write_source_models_json(std::string_view id, std::string_view ns, ByteSpan bytes) {
  return write_file(models_path(id, ns), bytes);
}

bool write_source_texture_bytes(std::string_view id, std::string_view ns, std::string_view name, ByteSpan bytes) {
  return write_file(texture_path(id, ns, name), bytes);
}

struct TextureBatch::State {
  struct Item {
    std::optional<fs::path> path;
    const std::vector<fs::path>* needs = nullptr;  // the folders to sync; none when it cannot be written
    ByteSpan bytes;
    bool again = false;  // its name is already in flight: written after the others
    bool written = false;
  };

  explicit State(std::string_view source) : id(source) {}

  std::string id;
  tbb::task_group group;
  std::deque<Item> items;  // tasks hold references to items, which a deque keeps in place
  std::map<fs::path, std::optional<std::vector<fs::path>>> folders;
  std::set<fs::path> in_flight;
  bool finished = false;
};

namespace {

// Whether the file already holds exactly these bytes; it is then synced, in case its last writer
// had not done so yet, so that it stands on storage as a fresh write would.
bool holds_already(const fs::path& path, ByteSpan bytes) {
  Result<core::File> file = core::File::open_regular(path);
  if (!file.has_value()) return false;
  Result<uint64_t> size = file->size();
  if (!size.has_value() || *size != bytes.size()) return false;
  Bytes stored(bytes.size());
  if (!file->read_at(0, stored.data(), stored.size()).has_value()) return false;
  return std::equal(stored.begin(), stored.end(), bytes.begin()) && file->sync().has_value();
}

// A texture that is already stored as it stands is left in place: importing a jar again replaces
// only the textures that changed, instead of making a new file for each.
bool write_item(const fs::path& path, ByteSpan bytes) {
  try {
    return holds_already(path, bytes) || core::write_file_atomic(path, bytes).has_value();
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

TextureBatch::TextureBatch(std::string_view id) : state_(std::make_unique<State>(id)) {}

TextureBatch::~TextureBatch() {
  if (!state_->finished) state_->group.wait();
}

void TextureBatch::add(std::string_view ns, std::string_view name, ByteSpan bytes) {
  State& s = *state_;
  State::Item& item = s.items.emplace_back();
  item.bytes = bytes;
  item.path = texture_path(s.id, ns, name);
  if (!item.path) return;
  auto [folder, added] = s.folders.try_emplace(item.path->parent_path());
  if (added) folder->second = make_folder(folder->first);
  if (!folder->second) return;
  item.needs = &*folder->second;
  item.again = !s.in_flight.insert(*item.path).second;
  if (!item.again) s.group.run([&item] { item.written = write_item(*item.path, item.bytes); });
}

std::vector<bool> TextureBatch::finish() {
  State& s = *state_;
  s.group.wait();
  s.finished = true;
  for (State::Item& item : s.items) {
    if (item.again) item.written = write_item(*item.path, item.bytes);
  }
  std::set<fs::path> to_sync;
  for (const State::Item& item : s.items) {
    if (item.written) to_sync.insert(item.needs->begin(), item.needs->end());
  }
  std::set<fs::path> unsynced;
  for (const fs::path& dir : to_sync) {
    if (!sync_folder(dir)) unsynced.insert(dir);
  }
  std::vector<bool> out;
  out.reserve(s.items.size());
  for (const State::Item& item : s.items) {
    out.push_back(item.written && std::none_of(item.needs->begin(), item.needs->end(),
                                               [&](const fs::path& d) { return unsynced.contains(d); }));
  }
  return out;
}

void remove_source_storage(std::string_view id) {
  if (is_vanilla(id)) return;
  std::optional<fs::path> dir = source_dir(id);
  if (!dir) return;
  std::error_code ignored;
  fs::remove_all(*dir, ignored);
}

}  // namespace quarrend::io::block_sources
