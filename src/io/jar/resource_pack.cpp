// Resource packs: their block textures and their display name.
#include "io/jar/resource_pack.hpp"

#include <deque>
#include <memory>
#include <vector>

#include "core/codec/json_parser.hpp"
#include "core/text/unicode_space.hpp"
#include "io/block_sources/block_sources.hpp"
#include "io/block_sources/storage.hpp"

namespace quarrend::io::resource_pack {
namespace {

// One texture picked in the first pass of import_pack_archive. The index lets the second pass read
// the entry without looking its name up again.
struct Selected {
  uint64_t index = 0;
  std::string ns;
  std::string name;
};

// Splits the entry name at each slash and keeps it only when exactly five parts match.
// "assets/foo/textures/block/stone.png" gives ns "foo" and name "stone";
// "assets/foo/textures/block/a/b.png" has six parts and gives none.
std::optional<Selected> select(uint64_t index, std::string_view entry) {
  std::vector<std::string_view> parts;
  for (size_t slash; (slash = entry.find('/')) != std::string_view::npos; entry.remove_prefix(slash + 1)) {
    parts.push_back(entry.substr(0, slash));
  }
  parts.push_back(entry);
  if (parts.size() != 5 || parts[0] != "assets" || parts[2] != "textures" || parts[3] != "block" ||
      !parts[4].ends_with(".png")) {
    return std::nullopt;
  }
  // The suffix is stripped repeatedly, so "a.png.png" is named "a", the same as "a.png".
  std::string_view name = parts[4];
  while (name.ends_with(".png")) name.remove_suffix(4);
  return Selected{index, std::string(parts[1]), std::string(name)};
}

std::optional<std::string> description_text(const core::json::Value& value) {
  if (value.is_string()) return value.as_string();
  if (value.is_object()) {
    const core::json::Value* text = value.as_object().find("text");
    if (text == nullptr || !text->is_string()) return std::nullopt;
    return text->as_string();
  }
  if (value.is_array()) {
    std::string out;
    for (const core::json::Value& part : value.as_array()) {
      // Elements that are not objects add nothing: ["A", {"text": "B"}] gives "B".
      if (!part.is_object()) continue;
      const core::json::Value* text = part.as_object().find("text");
      if (text != nullptr && text->is_string()) out += text->as_string();
    }
    // May be empty when no element has a text; pack_name_of turns that into none after trimming.
    return out;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> pack_name_of(std::string_view mcmeta) {
  Result<core::json::Value> doc = core::json::parse(mcmeta);
  if (!doc.has_value() || !doc->is_object()) return std::nullopt;
  const core::json::Value* pack = doc->as_object().find("pack");
  if (pack == nullptr || !pack->is_object()) return std::nullopt;
  const core::json::Value* description = pack->as_object().find("description");
  if (description == nullptr) return std::nullopt;
  std::optional<std::string> text = description_text(*description);
  if (!text) return std::nullopt;
  const std::string_view trimmed = core::trim_unicode_space(*text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// A file that cannot be opened, a missing pack.mcmeta and an unusable description all give none,
// so the caller cannot tell them apart.
std::optional<std::string> zip_pack_name(const std::filesystem::path& path) {
  Result<jar::Archive> archive = jar::Archive::open_file(path);
  if (!archive.has_value()) return std::nullopt;
  std::optional<Bytes> bytes = archive->read_entry("pack.mcmeta");
  if (!bytes) return std::nullopt;
  return pack_name_of(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

Result<uint64_t> import_pack_archive(const jar::Archive& archive, const std::string& source_id, Progress* progress) {
  std::vector<Selected> selected;
  const uint64_t count = archive.entry_count();
  for (uint64_t i = 0; i < count; ++i) {
    // An entry that fails here is left out of the selection, whereas a failure on a selected entry
    // in the second pass ends the import.
    if (!archive.check_entry(i).has_value()) continue;
    const std::optional<std::string> name = archive.name(i);
    if (!name) continue;
    if (std::optional<Selected> s = select(i, *name)) selected.push_back(std::move(*s));
  }
  // The total counts selected textures, not archive entries, to match the one step made per
  // texture below.
  if (progress != nullptr) progress->total.store(selected.size());
  uint64_t written = 0;
  // The batch reads the bytes it was handed until it is finished, so they are declared first and
  // outlive it, even when an unreadable entry ends the import and the batch finishes as it goes.
  std::deque<Bytes> held;
  uint64_t held_bytes = 0;
  auto batch = std::make_unique<block_sources::TextureBatch>(source_id);
  // The order matters: the batch must be finished and replaced before the bytes it reads are
  // cleared.
  auto finish = [&] {
    for (const bool ok : batch->finish()) written += ok ? 1 : 0;
    batch = std::make_unique<block_sources::TextureBatch>(source_id);
    held.clear();
    held_bytes = 0;
  };
  for (const Selected& s : selected) {
    // Returning early removes nothing: textures of batches already finished stay on storage.
    if (Status opened = archive.check_entry(s.index); !opened.has_value()) return std::move(opened).error();
    std::optional<Bytes> bytes = archive.read_index(s.index);
    if (!bytes) {
      return Error::invalid_data("cannot read the archive entry (damaged, or larger than " +
                                 std::to_string(jar::kMaxEntryBytes >> 20) + " MiB)")
          .context(archive.name(s.index).value_or(""));
    }
    held_bytes += bytes->size();
    // Appending to a deque leaves references to its earlier elements valid, so the bytes already
    // handed to the batch stay put.
    batch->add(s.ns, s.name, held.emplace_back(std::move(*bytes)));
    if (progress != nullptr) progress->step();
    // Tested after the add, so the held bytes can pass the bound by up to one entry.
    if (held_bytes > block_sources::kBatchBytes) finish();
  }
  // Writes the last, partly filled batch, whose textures are not in the count until then.
  finish();
  // Also reached when textures were selected but none could be stored.
  if (written == 0) return Error::other(std::string(kNoTextures));
  return written;
}

Result<uint64_t> import_pack_zip(const std::filesystem::path& path, const std::string& source_id, Progress& progress) {
  Result<jar::Archive> archive = jar::Archive::open_file(path);
  if (!archive.has_value()) return std::move(archive).error();
  return import_pack_archive(*archive, source_id, &progress);
}

}  // namespace quarrend::io::resource_pack
