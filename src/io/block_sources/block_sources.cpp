// The block-source stack and source identities; the archive importers live in io/jar.
#include "io/block_sources/block_sources.hpp"

#include <algorithm>
#include <mutex>
#include <shared_mutex>

#include "core/codec/json_writer.hpp"
#include "core/codec/record_json.hpp"
#include "io/block_sources/storage.hpp"

namespace quarrend::io {

namespace block_sources {
namespace {

// A function-local static is built on first use, so a call made during another file's static
// initialisation still finds a live lock.
std::shared_mutex& stack_lock() {
  static std::shared_mutex lock;
  return lock;
}

// Hold stack_lock() for as long as the returned reference is in use: shared to read, exclusive to
// change.
std::vector<core::SourceRef>& stack_items() {
  static std::vector<core::SourceRef> items;
  return items;
}

bool contains(const std::vector<core::SourceRef>& refs, std::string_view id) {
  return std::any_of(refs.begin(), refs.end(), [&](const core::SourceRef& r) { return r.id == id; });
}

// Every write of the stack goes through here, or ends like it: the list is swapped under the write
// lock and GENERATION moves after the lock is released, even when nothing changed.
void replace_stack(std::vector<core::SourceRef> refs) {
  {
    std::unique_lock lock(stack_lock());
    stack_items() = std::move(refs);
  }
  // A thread that sees the new number and then takes the lock reads this list or a later one.
  // Advanced before the swap, a cache could keep the old list under the new number.
  GENERATION.fetch_add(1);
}

// Plain ranges, because std::isalnum depends on the locale and is undefined for negative char
// values.
bool is_ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

}  // namespace

std::atomic<uint64_t> GENERATION{1};

std::string_view kind_name(SourceKind kind) {
  // The enum's value is the index into the names, so both must keep the same order.
  return core::rec::UnitEnum<SourceKind>::names[static_cast<size_t>(kind)];
}

Result<SourceManifest> parse_manifest(std::string_view text) {
  return core::rec::from_json_text<SourceManifest>(text);
}

std::string slug(std::string_view text) {
  std::string out;
  bool gap = false;
  for (char c : text) {
    if (!is_ascii_alnum(c)) {
      // A dash is only owed here and is written before the next kept character, so leading and
      // trailing runs leave none: "(My  Pack!)" gives "my-pack".
      gap = !out.empty();
      continue;
    }
    if (gap) out += '-';
    gap = false;
    out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return out.empty() ? std::string("unnamed") : out;
}

std::string manifest_json(const SourceManifest& manifest) {
  std::string text;
  core::json::Writer w(text, core::json::Style::Pretty);
  w.begin_object();
  w.key("kind");
  w.string(kind_name(manifest.kind));
  w.key("name");
  w.string(manifest.name);
  w.end_object();
  return text;
}

std::vector<core::SourceRef> init_from_options(const std::vector<core::SourceRef>& saved) {
  const std::vector<std::string> on_disk = list_source_ids();
  auto exists = [&](const std::string& id) { return std::find(on_disk.begin(), on_disk.end(), id) != on_disk.end(); };
  std::vector<core::SourceRef> refs;
  for (const core::SourceRef& ref : saved) {
    // The vanilla test is needed because list_source_ids() always lists that id, so exists() would
    // accept it.
    if (ref.id != kVanillaId && exists(ref.id)) refs.push_back(ref);
  }
  for (const std::string& id : on_disk) {
    if (id == kVanillaId || contains(refs, id)) continue;
    // Inserting at the front reverses the disk order: unknown folders a, b over a saved s end as
    // b, a, s.
    refs.insert(refs.begin(), core::SourceRef{id, false});
  }
  replace_stack(refs);
  return refs;
}

std::vector<core::SourceRef> stack() {
  std::shared_lock lock(stack_lock());
  return stack_items();
}

std::vector<std::string> active_ids() {
  std::vector<std::string> ids;
  {
    std::shared_lock lock(stack_lock());
    for (const core::SourceRef& ref : stack_items()) {
      if (ref.enabled) ids.push_back(ref.id);
    }
  }
  ids.emplace_back(kVanillaId);
  return ids;
}

void set_stack(std::vector<core::SourceRef> refs) {
  // active_ids() appends vanilla itself, so an entry kept here could list it twice.
  std::erase_if(refs, [](const core::SourceRef& r) { return r.id == kVanillaId; });
  replace_stack(std::move(refs));
}

void upsert_source(const std::string& id, const SourceManifest& manifest) {
  (void)write_source_manifest_bytes(id, as_bytes(manifest_json(manifest)));
  {
    std::unique_lock lock(stack_lock());
    std::vector<core::SourceRef>& items = stack_items();
    // The lookup and the insert share one exclusive lock, so two threads adding the same id cannot
    // both insert it.
    if (!contains(items, id)) items.insert(items.begin(), core::SourceRef{id, true});
  }
  GENERATION.fetch_add(1);
}

void remove_source(std::string_view id) {
  {
    std::unique_lock lock(stack_lock());
    std::erase_if(stack_items(), [&](const core::SourceRef& r) { return r.id == id; });
  }
  // The id has left the stack by now, so a new active_ids() call no longer returns it while its
  // folder is being deleted.
  remove_source_storage(id);
  GENERATION.fetch_add(1);
}

std::vector<std::string> all_block_namespaces() {
  std::vector<std::string> out;
  // Loops over a copy of the ids, so no lock is held during the folder reads.
  for (const std::string& id : active_ids()) {
    for (std::string& ns : list_source_namespaces(id)) {
      if (std::find(out.begin(), out.end(), ns) == out.end()) out.push_back(std::move(ns));
    }
  }
  return out;
}

std::vector<std::pair<core::SourceRef, std::optional<SourceManifest>>> list_all(std::vector<core::SourceRef> refs) {
  std::vector<std::pair<core::SourceRef, std::optional<SourceManifest>>> rows;
  rows.reserve(refs.size());
  for (core::SourceRef& ref : refs) {
    std::optional<SourceManifest> manifest;
    if (std::optional<SourceBytes> bytes = read_source_manifest_bytes(ref.id)) {
      if (Result<SourceManifest> parsed = parse_manifest(bytes->text()); parsed.has_value()) manifest = std::move(*parsed);
    }
    // The ref is moved only now, since the manifest read above still needs its id.
    rows.emplace_back(std::move(ref), std::move(manifest));
  }
  return rows;
}

}  // namespace block_sources

}  // namespace quarrend::io
