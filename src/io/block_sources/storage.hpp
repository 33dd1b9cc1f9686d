// Where block sources keep their files, and the only functions that read and write them.
//
//   sources/<id>/manifest.json                    the source's kind and name
//   sources/<id>/<namespace>.json                 block appearance records of one namespace
//   sources/<id>/models/<namespace>.json          element shapes of one namespace
//   sources/<id>/textures/<namespace>/<name>.png  one texture
//
// The built-in source "vanilla" is served from data built into the program and never looked up
// on disk (a "vanilla" folder is ignored); its only namespace is "minecraft".
//
// Names reach these functions from archives and imported files, so they are checked before they
// become paths: an id or a texture name must be one plain path component, a namespace only of
// a-z, 0-9, "_", "-" and "."; none may be empty, "." or "..". Anything else reads as none and
// writes false, so no name can reach outside its source's folder.
//
// Plain functions without state or locks, callable from any thread. Nothing here reports an
// error: reads give none, writes give false, listings leave out what they cannot read. A read
// overlapping a write of the same file may see a partial file; consumers reread after the
// stack's GENERATION moves.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/bytes.hpp"

namespace quarrend::io::block_sources {

// The id of the built-in source, and its one namespace.
inline constexpr std::string_view kVanillaId = "vanilla";
inline constexpr std::string_view kVanillaNamespace = "minecraft";

// The bytes of one stored file: a view of built-in data or a copy read from disk.
class SourceBytes {
 public:
  explicit SourceBytes(ByteSpan builtin) : data_(builtin) {}
  explicit SourceBytes(Bytes owned) : data_(std::move(owned)) {}
  ByteSpan bytes() const;
  std::string_view text() const;

 private:
  std::variant<ByteSpan, Bytes> data_;
};

// Whether a name is allowed as an id or texture name (one plain path component), or as a
// namespace (a-z, 0-9, "_", "-", ".").
bool is_plain_component(std::string_view name);
bool is_safe_namespace(std::string_view ns);

// The folder of a source: data folder / "sources" / id; none without a data folder, or when the
// id is not one plain path component (empty, ".", ".." or holding a "/").
std::optional<std::filesystem::path> source_dir(std::string_view id);
// data folder / "sources" / id / "textures" / namespace; none without a data folder or for an
// unsafe name.
std::optional<std::filesystem::path> source_textures_dir(std::string_view id, std::string_view ns);

// "vanilla", then every folder under "sources" (links to folders count) with a UTF-8 name other
// than "vanilla", in the platform's listing order.
std::vector<std::string> list_source_ids();
// The namespaces of a source: the stems of its lower-case ".json" files other than the manifest,
// in listing order; ["minecraft"] for "vanilla".
std::vector<std::string> list_source_namespaces(std::string_view id);

std::optional<SourceBytes> read_source_manifest_bytes(std::string_view id);
std::optional<SourceBytes> read_source_namespace_json(std::string_view id, std::string_view ns);
std::optional<SourceBytes> read_source_models_json(std::string_view id, std::string_view ns);
std::optional<SourceBytes> read_source_texture_bytes(std::string_view id, std::string_view ns,
                                                     std::string_view name);

// Each creates the file's folders, then replaces the whole file; true when written.
bool write_source_manifest_bytes(std::string_view id, ByteSpan bytes);
bool write_source_namespace_json(std::string_view id, std::string_view ns, ByteSpan bytes);
bool write_source_models_json(std::string_view id, std::string_view ns, ByteSpan bytes);
bool write_source_texture_bytes(std::string_view id, std::string_view ns, std::string_view name, ByteSpan bytes);

// A block document of a source: the records or the shapes of one namespace.
struct SourceDocument {
  enum class Kind { Records, Shapes };
  Kind kind = Kind::Records;
  std::string ns;
  std::string text;
};
// Writes the documents side by side, each as write_source_namespace_json or
// write_source_models_json writes it (a temporary file, synced, then renamed over the name), with
// their syncs waiting together and the renames made in order; per document, in order, whether it
// was written. Each document at most once.
std::vector<bool> write_source_documents(std::string_view id, std::span<const SourceDocument> documents);

// Textures of one source written side by side. Each one handed over is queued for the batch's
// writer thread, which makes the files one after another while the caller goes on; `finish` waits
// for it, syncs all the files at once from threads that wait on the disk, renames each replacement
// over its name, then syncs once each folder they landed in and the parent of each folder made for
// them. A texture reported written is whole on storage under its name when `finish` returns. A
// name that holds a file is replaced through a temporary file, so a crash leaves the old file or
// the new one; a new name is made in place, so a crash before `finish` returns may leave it torn,
// but nothing names it yet, and the next batch finds it differs from its bytes and replaces it. A
// file holding the bytes already is only synced; a name given twice is rewritten last.
// One thread hands over and finishes; the bytes handed over must live until `finish` returns.
// A caller holding many textures finishes a batch once it holds kBatchBytes and starts another.
inline constexpr uint64_t kBatchBytes = uint64_t{64} << 20;

class TextureBatch {
 public:
  explicit TextureBatch(std::string_view id);
  ~TextureBatch();  // waits for the writes still running
  TextureBatch(const TextureBatch&) = delete;
  TextureBatch& operator=(const TextureBatch&) = delete;

  // Starts writing a texture. A name storage refuses is never written.
  void add(std::string_view ns, std::string_view name, ByteSpan bytes);
  // Per texture handed over, in order, whether it was written. Once per batch.
  std::vector<bool> finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Deletes the source's folder with everything in it; nothing for "vanilla"; errors ignored.
void remove_source_storage(std::string_view id);

}  // namespace quarrend::io::block_sources
