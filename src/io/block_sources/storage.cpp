// Block-source storage: checked names, folder layout, and the built-in source's data.
#include "io/block_sources/storage.hpp"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <optional>

#include "core/platform/app_dirs.hpp"
#include "core/platform/file.hpp"
#include "core/platform/disk_threads.hpp"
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

namespace {

// How a batch stores its textures, and why. Figures from files of a few hundred bytes on ext4,
// on five cores of a busy machine: 100 new files in one folder alone, and the benchmark's import
// of a jar into a new source, which took 116-160 ms on the pool's threads and 30-50 ms so.
// - A new name is created exclusively under itself, written and synced; no temporary file and
//   rename. Until the import writes the record, nothing it writes names the file, and a file torn
//   by a crash is never kept: storing a texture over a file that is there compares the bytes first.
//   A name that holds a file is replaced through a temporary file, synced and renamed over it.
// - The files are made one after another by one thread, and none is synced until all are made.
//   Files made side by side in one folder wait on its lock, and a sync that commits the journal
//   stalls the files being made meanwhile: made and synced on the pool's threads, 100 files took
//   about 80 ms (and as much CPU time); made in series, then synced together, about 20 ms (13 ms
//   of CPU time). Syncing each file as soon as it was made, while the next ones were made, took
//   about 65 ms. Most of the CPU time left is the file system's own, making the files.
// - The writer and the syncs run on the threads kept for disk work (core/platform/disk_threads),
//   up to kSyncThreads syncs at once: a sync waits on the disk, not on a core, and the more syncs
//   wait together, the more of them one journal commit serves (4 at a time took twice as long as
//   16). The task pool has one thread per core, and its idle threads spin while one waits.
// - Not one sync of the whole file system (syncfs) instead: it was quick in the median, but it also
//   writes out every other program's unwritten data on that file system, and one run in 15 took 3 s.
constexpr size_t kSyncThreads = 16;
// Files kept open between being made and being synced; more are synced before the next is made,
// so a batch of many textures stays far below the limit on open files.
constexpr size_t kOpenFiles = 256;

// How far a texture of a batch has come.
enum class Stored {
  None,      // not stored (yet)
  Made,      // a new file under its name, to sync
  Held,      // the file holds the bytes already, to sync
  Staged,    // a temporary file beside it, to sync and rename over it
  Replaced,  // the temporary file synced, to rename
};

struct Item {
  std::optional<fs::path> path;
  const std::vector<fs::path>* needs = nullptr;  // the folders to sync; none when it cannot be written
  ByteSpan bytes;
  bool again = false;  // its name is already in flight: written after the others
  Stored stored = Stored::None;
  core::File file;  // open from being made until synced
  bool written = false;
};

// The writer thread's queue; the thread drains it and stops once `closing` is set.
struct Writer {
  std::mutex lock;
  std::condition_variable wake;
  std::deque<Item*> queue;
  bool closing = false;
  std::optional<core::disk_threads::Errand> errand;  // runs the writer, from the first texture handed over
  std::vector<Item*> open;  // the writer's only: items whose files wait for their sync
};

}  // namespace

struct TextureBatch::State {
  explicit State(std::string_view source) : id(source) {}

  std::string id;
  std::deque<Item> items;  // the writer holds pointers to items, which a deque keeps in place
  std::map<fs::path, std::optional<std::vector<fs::path>>> folders;
  std::set<fs::path> in_flight;
  Writer writer;
  bool finished = false;
};

namespace {

// Whether the file already holds exactly these bytes; it is then kept open, to be synced in case
// its last writer had not done so yet, so that it stands on storage as a fresh write would.
bool holds_already(const fs::path& path, ByteSpan bytes, core::File& kept) {
  Result<core::File> file = core::File::open_regular(path);
  if (!file.has_value()) return false;
  Result<uint64_t> size = file->size();
  if (!size.has_value() || *size != bytes.size()) return false;
  Bytes stored(bytes.size());
  if (!file->read_at(0, stored.data(), stored.size()).has_value()) return false;
  if (!std::equal(stored.begin(), stored.end(), bytes.begin())) return false;
  kept = std::move(*file);
  return true;
}

// Opens `at` in `mode` and writes the item's bytes into it, to wait for its sync as `as`. Whether
// it opened: a file that opens but does not take the bytes is removed, and the item not stored.
bool write_into(Item& item, const fs::path& at, core::File::Mode mode, Stored as) {
  Result<core::File> file = core::File::open(at, mode);
  if (!file.has_value()) return false;
  item.file = std::move(*file);
  item.stored = as;
  if (item.file.write(item.bytes).has_value()) return true;
  item.file = core::File();
  item.stored = Stored::None;
  std::error_code ignored;
  fs::remove(at, ignored);
  return true;
}

// Writes the item's bytes to a temporary file beside its name, to be synced and renamed over it.
void stage_replacement(Item& item) {
  (void)write_into(item, core::temp_path_for(*item.path), core::File::Mode::Create, Stored::Staged);
}

// Puts the item's bytes into a file that waits only for its sync. A name where nothing is yet is
// made exclusively; anything there (a file, a link, a folder) takes the way of a replacement.
void stage(Item& item) {
  if (write_into(item, *item.path, core::File::Mode::CreateShared, Stored::Made)) return;
  if (holds_already(*item.path, item.bytes, item.file)) {
    item.stored = Stored::Held;
    return;
  }
  stage_replacement(item);
}

// Syncs and closes the item's file. A new file that cannot be synced is removed, and so is the
// temporary file of a replacement, which leaves the old file in place.
void settle(Item& item) {
  const bool synced = item.file.sync().has_value();
  const bool closed = item.file.close().has_value();
  const bool ok = synced && closed;
  std::error_code ignored;
  switch (item.stored) {
    case Stored::Made:
      item.written = ok;
      if (!ok) fs::remove(*item.path, ignored);
      break;
    case Stored::Held: item.written = ok; break;
    case Stored::Staged:
      if (ok) item.stored = Stored::Replaced;
      else fs::remove(core::temp_path_for(*item.path), ignored);
      break;
    case Stored::None:
    case Stored::Replaced: assert(false && "only a file waiting for its sync is settled"); break;
  }
}

// Runs job(0) .. job(count - 1) all at once, on up to kSyncThreads threads (this one among them),
// and waits for them: each job waits on the disk.
void side_by_side(size_t count, const std::function<void(size_t)>& job) {
  core::disk_threads::side_by_side(count, kSyncThreads, job);
}

// Syncs and closes the files of the items. Every file's writing is started from this one thread
// before the first sync waits: the disk is handed the batch's data at once, and each sync mostly
// waits for what is under way. A jar's import into a new source (100 new files) so took 8 % less
// CPU time than with syncs that each began their own file's writing, and no more wall time.
void settle_all(std::vector<Item*>& items) {
  for (Item* item : items) item->file.start_writeback(0, item->bytes.size());
  side_by_side(items.size(), [&](size_t i) { settle(*items[i]); });
  items.clear();
}

// The writer: stages the queued items in order, until the queue is empty and closing; then
// settles what it made.
void run_writer(Writer& w) {
  for (;;) {
    Item* item = nullptr;
    {
      std::unique_lock held(w.lock);
      w.wake.wait(held, [&] { return w.closing || !w.queue.empty(); });
      if (w.queue.empty()) break;
      item = w.queue.front();
      w.queue.pop_front();
    }
    try {
      stage(*item);
    } catch (const std::exception&) {
      item->file = core::File();  // a path that could not be built: not written
      item->stored = Stored::None;
    }
    if (item->file.is_open()) w.open.push_back(item);
    if (w.open.size() >= kOpenFiles) settle_all(w.open);
  }
  settle_all(w.open);
}

// Renames each synced replacement over its name, in order.
void rename_replacements(std::deque<Item>& items) {
  for (Item& item : items) {
    if (item.stored != Stored::Replaced) continue;
    const fs::path tmp = core::temp_path_for(*item.path);
    item.written = ::rename(tmp.c_str(), item.path->c_str()) == 0;
    std::error_code ignored;
    if (!item.written) fs::remove(tmp, ignored);
  }
}

// The way a texture whose name was given twice is stored, after all the others.
bool write_again(const fs::path& path, ByteSpan bytes) {
  try {
    core::File kept;
    if (holds_already(path, bytes, kept)) return kept.sync().has_value();
    return core::write_file_atomic(path, bytes).has_value();
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

TextureBatch::TextureBatch(std::string_view id) : state_(std::make_unique<State>(id)) {}

TextureBatch::~TextureBatch() {
  if (!state_->finished) (void)finish();
}

void TextureBatch::add(std::string_view ns, std::string_view name, ByteSpan bytes) {
  State& s = *state_;
  Item& item = s.items.emplace_back();
  item.bytes = bytes;
  item.path = texture_path(s.id, ns, name);
  if (!item.path) return;
  auto [folder, added] = s.folders.try_emplace(item.path->parent_path());
  if (added) folder->second = make_folder(folder->first);
  if (!folder->second) return;
  item.needs = &*folder->second;
  item.again = !s.in_flight.insert(*item.path).second;
  if (item.again) return;
  Writer& w = s.writer;
  {
    std::lock_guard held(w.lock);
    w.queue.push_back(&item);
  }
  if (!w.errand) w.errand.emplace([&w] { run_writer(w); });
  w.wake.notify_one();
}

std::vector<bool> TextureBatch::finish() {
  State& s = *state_;
  s.finished = true;
  Writer& w = s.writer;
  {
    std::lock_guard held(w.lock);
    w.closing = true;
  }
  w.wake.notify_one();
  if (w.errand) {
    w.errand->wait();  // or drains the queue itself, when no kept thread took the writer yet
  } else {
    run_writer(w);
  }
  rename_replacements(s.items);
  for (Item& item : s.items) {
    if (item.again) item.written = write_again(*item.path, item.bytes);
  }
  std::set<fs::path> to_sync;
  for (const Item& item : s.items) {
    if (item.written) to_sync.insert(item.needs->begin(), item.needs->end());
  }
  // Each folder's sync waits for the disk to flush even when the files' syncs committed its
  // entries already, so they too wait together.
  const std::vector<fs::path> folders(to_sync.begin(), to_sync.end());
  std::vector<char> synced(folders.size(), 0);
  side_by_side(folders.size(), [&](size_t i) { synced[i] = sync_folder(folders[i]) ? 1 : 0; });
  std::set<fs::path> unsynced;
  for (size_t i = 0; i < folders.size(); ++i) {
    if (synced[i] == 0) unsynced.insert(folders[i]);
  }
  std::vector<bool> out;
  out.reserve(s.items.size());
  for (const Item& item : s.items) {
    out.push_back(item.written && std::none_of(item.needs->begin(), item.needs->end(),
                                               [&](const fs::path& d) { return unsynced.contains(d); }));
  }
  return out;
}

std::vector<bool> write_source_documents(std::string_view id, std::span<const SourceDocument> documents) {
  std::deque<Item> items;
  std::vector<Item*> open;
  for (const SourceDocument& document : documents) {
    Item& item = items.emplace_back();
    item.path = document.kind == SourceDocument::Kind::Records ? namespace_path(id, document.ns)
                                                              : models_path(id, document.ns);
    item.bytes = as_bytes(document.text);
    if (!item.path) continue;
    std::error_code ignored;
    fs::create_directories(item.path->parent_path(), ignored);
    stage_replacement(item);
    if (item.file.is_open()) open.push_back(&item);
  }
  settle_all(open);
  rename_replacements(items);
  std::vector<bool> out;
  out.reserve(items.size());
  for (const Item& item : items) out.push_back(item.written);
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
