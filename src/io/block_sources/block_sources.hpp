// The block-source stack: the ordered list of imported block sources (client jars and resource
// packs) whose folders under the data folder's "sources" hold their block appearance, each with a
// "manifest.json" naming its kind and display name; the built-in vanilla source is never on the
// stack and always comes last. Also the archive readers that fill a source's folder.
//
// Sections: identity · stack · archives.
//
// The stack is process-wide: `stack` takes it under the read lock, the writers under the write
// lock, and every write advances GENERATION, so caches derived from the sources can tell they are
// stale. Any thread may call these functions; the importers run on import worker threads.
//
// The archive importers are stand-ins until the block appearance readers exist: they keep their
// interfaces and fail with a clear message, writing nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/options/block_source_ref.hpp"
#include "core/result.hpp"
#include "io/project_file/progress.hpp"

namespace quarrend::io {

namespace block_sources {

// ---- identity ---------------------------------------------------------------------------------

enum class SourceKind : uint8_t { Vanilla = 0, Jar = 1, ResourcePack = 2 };
// "vanilla", "jar", "resource_pack": the manifest's form.
std::string_view kind_name(SourceKind kind);

struct SourceManifest {
  SourceKind kind = SourceKind::Jar;
  std::string name;
  friend bool operator==(const SourceManifest&, const SourceManifest&) = default;
};

// A folder-safe identifier from a name: ASCII letters lower-cased, letters and digits kept, every
// run of anything else one "-" (never first, never last); "unnamed" when nothing is left.
std::string slug(std::string_view text);

// The folder of a source: data folder / "sources" / id; none without a data folder.
std::optional<std::filesystem::path> source_dir(std::string_view id);

// The manifest as pretty JSON with "kind" then "name".
std::string manifest_json(const SourceManifest& manifest);

// ---- stack ------------------------------------------------------------------------------------

// Advanced by one on every write of the stack; 1 at start.
extern std::atomic<uint64_t> GENERATION;

// A copy of the stack, top first.
std::vector<core::SourceRef> stack();
// Replaces the stack, leaving out any "vanilla" entry.
void set_stack(std::vector<core::SourceRef> refs);
// Writes the source's manifest (a failed write is ignored: the source still works without it),
// then puts the id on top of the stack, enabled, unless it is there already, which keeps its
// place and state.
void upsert_source(const std::string& id, const SourceManifest& manifest);

}  // namespace block_sources

// ---- archives ---------------------------------------------------------------------------------

namespace jar {
// The block ids of a client or mod jar, sorted and unique ("namespace:name" per
// assets/<namespace>/blockstates/<name>.json). Reads only.
[[nodiscard]] Result<std::vector<std::string>> extract_block_ids(const std::filesystem::path& path);
// Imports the blocks' models and textures into the source's folder; the number imported. Called
// on a worker thread; advances `progress`.
[[nodiscard]] Result<uint64_t> import_jar_blocks(const std::filesystem::path& path, const std::string& source_id,
                                                 const std::vector<std::string>& block_ids, Progress& progress);
}  // namespace jar

namespace resource_pack {
// The pack's display name from its pack.mcmeta; none when there is none.
std::optional<std::string> zip_pack_name(const std::filesystem::path& path);
// Imports the pack's block textures into the source's folder; the number imported. Called on a
// worker thread; sets the total to the candidate textures and advances `progress` per texture.
[[nodiscard]] Result<uint64_t> import_pack_zip(const std::filesystem::path& path, const std::string& source_id,
                                               Progress& progress);
}  // namespace resource_pack

}  // namespace quarrend::io
