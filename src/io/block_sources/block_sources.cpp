// The block-source stack, source identities and the archive importers' stand-ins.
#include "io/block_sources/block_sources.hpp"

#include <algorithm>
#include <mutex>
#include <shared_mutex>

#include "core/codec/json_writer.hpp"
#include "core/platform/app_dirs.hpp"
#include "core/platform/file.hpp"

namespace quarrend::io {

namespace block_sources {
namespace {

std::shared_mutex& stack_lock() {
  static std::shared_mutex lock;
  return lock;
}

std::vector<core::SourceRef>& stack_items() {
  static std::vector<core::SourceRef> items;
  return items;
}

bool is_ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

}  // namespace

std::atomic<uint64_t> GENERATION{1};

std::string_view kind_name(SourceKind kind) {
  switch (kind) {
    case SourceKind::Vanilla: return "vanilla";
    case SourceKind::Jar: return "jar";
    case SourceKind::ResourcePack: return "resource_pack";
  }
  return "jar";
}

std::string slug(std::string_view text) {
  std::string out;
  bool gap = false;
  for (char c : text) {
    if (!is_ascii_alnum(c)) {
      gap = !out.empty();
      continue;
    }
    if (gap) out += '-';
    gap = false;
    out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return out.empty() ? std::string("unnamed") : out;
}

std::optional<std::filesystem::path> source_dir(std::string_view id) {
  std::optional<std::filesystem::path> data = core::app_dirs::app_data_dir();
  if (!data) return std::nullopt;
  return *data / "sources" / std::string(id);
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

std::vector<core::SourceRef> stack() {
  std::shared_lock lock(stack_lock());
  return stack_items();
}

void set_stack(std::vector<core::SourceRef> refs) {
  std::erase_if(refs, [](const core::SourceRef& r) { return r.id == "vanilla"; });
  std::unique_lock lock(stack_lock());
  stack_items() = std::move(refs);
  GENERATION.fetch_add(1);
}

void upsert_source(const std::string& id, const SourceManifest& manifest) {
  if (std::optional<std::filesystem::path> dir = source_dir(id)) {
    std::error_code ignored;
    std::filesystem::create_directories(*dir, ignored);
    const std::string json = manifest_json(manifest);
    (void)core::write_file_atomic(*dir / "manifest.json", as_bytes(json));
  }
  std::unique_lock lock(stack_lock());
  std::vector<core::SourceRef>& items = stack_items();
  const bool present = std::any_of(items.begin(), items.end(), [&](const core::SourceRef& r) { return r.id == id; });
  if (!present) items.insert(items.begin(), core::SourceRef{id, true});
  GENERATION.fetch_add(1);
}

}  // namespace block_sources

namespace {
Error not_yet(std::string_view what, const std::filesystem::path& path) {
  return Error::other(std::string(what) + " is not supported in this version").context(path.filename().string());
}
}  // namespace

namespace jar {
Result<std::vector<std::string>> extract_block_ids(const std::filesystem::path& path) {
  return not_yet("reading block ids from jar archives", path);
}
Result<uint64_t> import_jar_blocks(const std::filesystem::path& path, const std::string&,
                                   const std::vector<std::string>&, Progress&) {
  return not_yet("importing blocks from jar archives", path);
}
}  // namespace jar

namespace resource_pack {
std::optional<std::string> zip_pack_name(const std::filesystem::path&) { return std::nullopt; }
Result<uint64_t> import_pack_zip(const std::filesystem::path& path, const std::string&, Progress&) {
  return not_yet("importing resource packs", path);
}
}  // namespace resource_pack

}  // namespace quarrend::io
