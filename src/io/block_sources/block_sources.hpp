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
// The archive importers are implemented in io/jar (ZIP reading, blockstate and model resolution,
// the texture copies); they are declared here, where the import jobs find them.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/codec/record.hpp"
#include "core/options/block_source_ref.hpp"
#include "core/result.hpp"
#include "io/block_sources/storage.hpp"
#include "io/project_file/progress.hpp"

namespace quarrend::io {

namespace block_sources {

// ---- identity ---------------------------------------------------------------------------------

enum class SourceKind : uint8_t { Vanilla = 0, Jar = 1, ResourcePack = 2 };
// "vanilla", "jar", "resource_pack": the manifest's form.
std::string_view kind_name(SourceKind kind);

}  // namespace block_sources
}  // namespace quarrend::io

template <>
struct quarrend::core::rec::UnitEnum<quarrend::io::block_sources::SourceKind> {
  static constexpr std::array<std::string_view, 3> names = {"vanilla", "jar", "resource_pack"};
};

namespace quarrend::io {
namespace block_sources {

struct SourceManifest {
  SourceKind kind = SourceKind::Jar;
  std::string name;

  static constexpr std::string_view kRecordName = "SourceManifest";
  template <class F>
  static void fields(F&& f) {
    f("kind", &SourceManifest::kind, core::rec::required);
    f("name", &SourceManifest::name, core::rec::required);
  }
  friend bool operator==(const SourceManifest&, const SourceManifest&) = default;
};

// A manifest's text read back; other keys are ignored, an unknown kind names the accepted ones.
[[nodiscard]] Result<SourceManifest> parse_manifest(std::string_view text);

// A folder-safe identifier from a name: ASCII letters lower-cased, letters and digits kept, every
// run of anything else one "-" (never first, never last); "unnamed" when nothing is left.
std::string slug(std::string_view text);

// The manifest as pretty JSON with "kind" then "name".
std::string manifest_json(const SourceManifest& manifest);

// ---- stack ------------------------------------------------------------------------------------

// Advanced by one on every write of the stack; 1 at start.
extern std::atomic<uint64_t> GENERATION;

// Rebuilds the stack from the saved list and the source folders on disk: saved entries whose
// folder exists keep their order and flag; folders the list does not know go on top, disabled;
// "vanilla" is dropped. Gives the list it set, for the options held in memory.
std::vector<core::SourceRef> init_from_options(const std::vector<core::SourceRef>& saved);
// A copy of the stack, top first.
std::vector<core::SourceRef> stack();
// The ids of the enabled sources, top first, then "vanilla": never empty.
std::vector<std::string> active_ids();
// Replaces the stack, leaving out any "vanilla" entry.
void set_stack(std::vector<core::SourceRef> refs);
// Writes the source's manifest (a failed write is ignored: the source still works without it),
// then puts the id on top of the stack, enabled, unless it is there already, which keeps its
// place and state.
void upsert_source(const std::string& id, const SourceManifest& manifest);
// Drops the id from the stack, then deletes its folder (nothing for "vanilla").
void remove_source(std::string_view id);

// The namespaces of the active sources, each once, in first-seen order (top source first).
// Reads folders, not the stack's lock beyond `active_ids`.
std::vector<std::string> all_block_namespaces();
// Each entry with its manifest, or none when the manifest cannot be read or parsed.
std::vector<std::pair<core::SourceRef, std::optional<SourceManifest>>> list_all(std::vector<core::SourceRef> refs);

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
