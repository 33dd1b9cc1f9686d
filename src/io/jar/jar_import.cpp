// Client and mod jar import: block ids, records, shapes and textures.
#include "io/jar/jar_import.hpp"

#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <deque>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <utility>

#include "core/color/lab.hpp"
#include "io/block_sources/block_sources.hpp"
#include "io/image/decode.hpp"
#include "io/jar/block_extract.hpp"

namespace quarrend::io::jar {
namespace {

using core::block_model::BlockTextureEntry;

// The grass-like tint the game applies to tinted faces, per channel out of 255.
constexpr std::array<uint32_t, 3> kTint = {145, 189, 89};

std::string_view file_name_of(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string texture_key(std::string_view ns, std::string_view name, std::string_view block_ns) {
  if (ns == block_ns) return std::string(name);
  return std::string(ns) + ":" + std::string(name);
}

bool storable(std::string_view ns, std::string_view name) {
  return block_sources::is_safe_namespace(ns) && block_sources::is_plain_component(name);
}

std::string texture_entry(std::string_view ns, std::string_view path) {
  return "assets/" + std::string(ns) + "/textures/" + std::string(path) + ".png";
}

struct Colors {
  std::optional<Lab> plain;
  std::optional<Lab> tinted;
};

Colors colors_of(ByteSpan bytes) {
  Colors colors;
  Result<core::image::Rgba8Image> image = image::decode_rgba8(bytes);
  if (!image.has_value()) return colors;
  colors.plain = avg_color_rgba(*image);
  std::vector<uint8_t>& px = image->pixels;
  for (size_t i = 0; i + 3 < px.size(); i += 4) {
    for (size_t c = 0; c < 3; ++c) px[i + c] = static_cast<uint8_t>(px[i + c] * kTint[c] / 255);
  }
  colors.tinted = avg_color_rgba(*image);
  return colors;
}

// Pictures decoded side by side: a PNG that declares at most this many pixels. Anything else (a
// larger picture, or another format whose size is not read here) is decoded alone, so that the
// pool never holds more than a few megabytes of pixels per thread at once.
constexpr uint64_t kParallelDecodePixels = uint64_t{1} << 20;
// Pictures decoded at once on the thread that read them: a PNG of at most this many pixels. A
// block's usual 16 x 16 texture decodes in a few microseconds, less than handing it to the pool
// costs, and the pool's workers, woken for each and left without work between them, spun for
// several times the decoding's own CPU time.
constexpr uint64_t kInlineDecodePixels = 64 * 64;

// The pixels a PNG declares in its header; none for anything else. A side past the bound counts as
// just past it, so that the product of two huge sides cannot overflow.
std::optional<uint64_t> png_pixels(ByteSpan bytes) {
  static constexpr uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (bytes.size() < 24 || !std::equal(std::begin(kSignature), std::end(kSignature), bytes.begin())) {
    return std::nullopt;
  }
  auto be32 = [&](size_t at) {
    return uint64_t{bytes[at]} << 24 | uint64_t{bytes[at + 1]} << 16 | uint64_t{bytes[at + 2]} << 8 | bytes[at + 3];
  };
  const uint64_t width = be32(16), height = be32(20);
  if (width > kParallelDecodePixels || height > kParallelDecodePixels) return kParallelDecodePixels + 1;
  return width * height;
}

// The textures of one import. Resolving the blocks names them: each texture entry is read from
// the archive once, and each stored name (plain, or the tinted colour of an entry) gets a slot.
// A plain texture starts writing as soon as it is named (on the batch's writer thread) and a
// picture is decoded as soon as it is read (a tiny one at once, a larger one on the thread pool),
// while the blocks are resolved; `finish` waits for them, and each slot takes its colour. A batch
// is also finished early once it holds block_sources::kBatchBytes (a bound on the memory an archive
// of many large textures can take, far above what a client jar needs).
class TexturePlan {
 public:
  TexturePlan(const Archive& archive, const std::string& source_id)
      : archive_(archive), source_id_(source_id), batch_(std::make_unique<block_sources::TextureBatch>(source_id)) {}
  ~TexturePlan() { decodes_.wait(); }
  TexturePlan(const TexturePlan&) = delete;
  TexturePlan& operator=(const TexturePlan&) = delete;

  // The slot of the plain texture stored as (ns, name) from the entry; the first entry met under
  // a name is the one stored.
  size_t plain(std::string_view ns, std::string_view name, std::string_view path) {
    return slot(ns, std::string(name), path, false);
  }
  // The slot of the tinted colour of the entry, under (ns, tint_name). Nothing is written for it.
  size_t tinted(std::string_view ns, std::string tint_name, std::string_view path) {
    return slot(ns, std::move(tint_name), path, true);
  }

  // Waits for the writes and decodes of the batch; then every slot named so far has its colour.
  void finish();
  // The colour of a slot: the plain mean colour of a texture that was written, the tinted one of
  // an entry the archive holds; none otherwise. Only after `finish`.
  const std::optional<Lab>& color(size_t slot) const { return names_[slot].color; }
  uint64_t stored() const { return stored_; }

 private:
  struct Entry {
    std::string name;            // in the archive
    bool present = false;        // the archive holds it
    std::optional<Bytes> bytes;  // held until its batch is finished
    std::optional<Colors> colors;
  };
  struct Name {
    size_t entry = 0;
    bool tinted = false;
    std::string ns;
    std::string name;
    bool done = false;  // its batch was finished
    std::optional<Lab> color;
  };

  size_t slot(std::string_view ns, std::string name, std::string_view path, bool tinted);
  size_t entry_of(std::string_view ns, std::string_view path);
  void write(size_t slot);

  const Archive& archive_;
  const std::string& source_id_;
  std::deque<Entry> entries_;  // decodes hold references to entries, which a deque keeps in place
  std::vector<Name> names_;
  std::map<std::string, size_t, std::less<>> entry_index_;
  std::map<std::pair<std::string, std::string>, size_t> name_index_;
  std::unique_ptr<block_sources::TextureBatch> batch_;
  std::vector<size_t> batch_names_;  // the slot of each texture handed to the batch, in order
  tbb::task_group decodes_;
  uint64_t held_bytes_ = 0;
  uint64_t stored_ = 0;
};

size_t TexturePlan::slot(std::string_view ns, std::string name, std::string_view path, bool tinted) {
  std::pair<std::string, std::string> key{std::string(ns), std::move(name)};
  if (const auto found = name_index_.find(key); found != name_index_.end()) return found->second;
  const size_t entry = entry_of(ns, path);
  Name& added = names_.emplace_back();
  added.entry = entry;
  added.tinted = tinted;
  added.ns = key.first;
  added.name = key.second;
  name_index_.emplace(std::move(key), names_.size() - 1);
  const size_t index = names_.size() - 1;
  if (!tinted && entries_[entry].bytes) write(index);
  if (held_bytes_ > block_sources::kBatchBytes) finish();
  return index;
}

void TexturePlan::write(size_t slot) {
  const Name& name = names_[slot];
  batch_->add(name.ns, name.name, *entries_[name.entry].bytes);
  batch_names_.push_back(slot);
}

size_t TexturePlan::entry_of(std::string_view ns, std::string_view path) {
  std::string name = texture_entry(ns, path);
  if (const auto found = entry_index_.find(name); found != entry_index_.end()) return found->second;
  Entry& entry = entries_.emplace_back();
  entry.name = name;
  entry.bytes = archive_.read_entry(name);
  entry.present = entry.bytes.has_value();
  if (entry.bytes) {
    held_bytes_ += entry.bytes->size();
    const std::optional<uint64_t> pixels = png_pixels(*entry.bytes);
    if (pixels && *pixels <= kInlineDecodePixels) {
      entry.colors = colors_of(*entry.bytes);
    } else if (pixels && *pixels <= kParallelDecodePixels) {
      decodes_.run([&entry] { entry.colors = colors_of(*entry.bytes); });
    }
  }
  entry_index_.emplace(std::move(name), entries_.size() - 1);
  return entries_.size() - 1;
}

void TexturePlan::finish() {
  // A plain name whose entry was held by an earlier batch only (its tint was taken first) needs
  // the bytes again to be written.
  for (size_t i = 0; i < names_.size(); ++i) {
    Entry& entry = entries_[names_[i].entry];
    if (names_[i].done || names_[i].tinted || !entry.present || entry.bytes) continue;
    entry.bytes = archive_.read_entry(entry.name);
    if (entry.bytes) write(i);
  }
  const std::vector<bool> written = batch_->finish();
  decodes_.wait();
  // Pictures too large to decode side by side, one at a time.
  for (Entry& entry : entries_) {
    if (entry.bytes && !entry.colors) entry.colors = colors_of(*entry.bytes);
  }
  for (size_t k = 0; k < batch_names_.size(); ++k) {
    if (!written[k]) continue;
    Name& name = names_[batch_names_[k]];
    ++stored_;
    name.color = entries_[name.entry].colors->plain;
  }
  for (Name& name : names_) {
    if (name.done) continue;
    name.done = true;
    const Entry& entry = entries_[name.entry];
    if (name.tinted && entry.colors) name.color = entry.colors->tinted;
  }
  for (Entry& entry : entries_) entry.bytes.reset();
  held_bytes_ = 0;
  batch_names_.clear();
  batch_ = std::make_unique<block_sources::TextureBatch>(source_id_);
}

// A texture a record names: its key in the record, and the slot its colour comes from.
struct NamedTexture {
  std::string key;
  size_t slot;
};

// The plain texture of `reference`, stored once per (namespace, file name); its key is the file
// name, prefixed with its namespace when that is not the block's. None when the file name is
// empty or a name storage refuses.
std::optional<NamedTexture> plain_texture(TexturePlan& plan, std::string_view block_ns, std::string_view reference) {
  const auto [ns, path] = block_extract::split_reference(reference);
  const std::string_view name = file_name_of(path);
  if (name.empty() || !storable(ns, name)) return std::nullopt;
  return NamedTexture{texture_key(ns, name, block_ns), plan.plain(ns, name, path)};
}

// The tinted form of a top texture: its key and colour slot, under the tint name. Nothing is
// written for it.
std::optional<NamedTexture> tinted_top(TexturePlan& plan, std::string_view block_ns, std::string_view reference) {
  const auto [ns, path] = block_extract::split_reference(reference);
  const std::string_view name = file_name_of(path);
  if (name.empty() || !storable(ns, name)) return std::nullopt;
  std::string tint_name = std::string(name) + "-tint";
  std::string key = texture_key(ns, tint_name, block_ns);
  return NamedTexture{std::move(key), plan.tinted(ns, std::move(tint_name), path)};
}

std::string_view without_namespace(std::string_view key) {
  const size_t colon = key.find(':');
  return colon == std::string_view::npos ? key : key.substr(colon + 1);
}

// A record being made, with the slot its colour will come from.
struct PendingRecord {
  BlockTextureEntry record;
  size_t color_slot = 0;
};

void apply_top(TexturePlan& plan, std::string_view block_ns, const block_extract::BlockFindings& findings,
               PendingRecord& pending) {
  const std::string& reference = *findings.top;
  std::optional<NamedTexture> top = plain_texture(plan, block_ns, reference);
  if (findings.top_tinted) top = tinted_top(plan, block_ns, reference);
  if (!top) return;
  const std::string_view top_name = file_name_of(block_extract::split_reference(reference).second);
  if (top_name != without_namespace(pending.record.texture)) {
    pending.record.top = std::move(top->key);
  } else if (findings.top_tinted) {
    pending.record.texture = std::move(top->key);
    pending.color_slot = top->slot;
  }
}

// The record of one block, its textures named in the plan; none when it has no texture.
std::optional<PendingRecord> block_record(TexturePlan& plan, std::string_view ns,
                                          const block_extract::BlockFindings& findings) {
  if (!findings.texture) return std::nullopt;
  std::optional<NamedTexture> main = plain_texture(plan, ns, *findings.texture);
  if (!main) return std::nullopt;
  PendingRecord pending;
  pending.color_slot = main->slot;
  BlockTextureEntry& record = pending.record;
  record.texture = std::move(main->key);
  record.parent = findings.parent;
  record.full_cube = findings.full_cube.value_or(false);
  if (findings.top) apply_top(plan, ns, findings, pending);
  if (findings.shape) {
    for (const auto& [face_ref, texture] : findings.shape->tex) {
      if (std::optional<NamedTexture> face = plain_texture(plan, ns, texture)) record.tex[face_ref] = std::move(face->key);
    }
    record.shape = findings.shape->key;
  }
  return pending;
}

}  // namespace

std::optional<Lab> avg_color_rgba(const core::image::Rgba8Image& image) {
  uint64_t sum[3] = {0, 0, 0};
  uint64_t taken = 0;
  const std::vector<uint8_t>& px = image.pixels;
  for (size_t i = 0; i + 3 < px.size(); i += 4) {
    if (px[i + 3] < 128) continue;
    for (size_t c = 0; c < 3; ++c) sum[c] += px[i + c];
    ++taken;
  }
  if (taken == 0) return std::nullopt;
  const core::color::Lab lab = core::color::srgb_to_lab(static_cast<uint8_t>(sum[0] / taken),
                                                        static_cast<uint8_t>(sum[1] / taken),
                                                        static_cast<uint8_t>(sum[2] / taken));
  return Lab{lab.l, lab.a, lab.b};
}

namespace {

uint64_t import_blocks(const Archive& archive, const std::string& source_id, const std::vector<std::string>& block_ids,
                       Progress* progress) {
  if (progress != nullptr) progress->total.store(block_ids.size());
  TexturePlan plan(archive, source_id);
  block_extract::ModelCache models(archive);
  std::map<std::string, std::map<std::string, PendingRecord>> records;
  std::map<std::string, core::block_model::ShapeTable> shapes;
  // Ids that differ only in their state share a record, which is made once.
  std::map<std::string, bool, std::less<>> kept_by_key;
  using MadeKey = std::tuple<std::string, const std::string*, std::optional<std::string>>;
  std::map<MadeKey, std::optional<PendingRecord>> made_records;
  for (const std::string& id : block_ids) {
    const std::string_view key = core::block_model::record_key(id);
    const auto [ns, name] = block_extract::split_reference(key);
    if (name.empty()) continue;
    if (const auto done = kept_by_key.find(key); done != kept_by_key.end()) {
      if (done->second && progress != nullptr) progress->step();
      continue;
    }
    const auto kept = kept_by_key.emplace(key, false).first;
    const block_extract::SharedFindings found = block_extract::resolve_block_shared(models, ns, name);
    if (found.first == nullptr) continue;
    // A record depends only on the block's namespace and findings, so the blocks that share a
    // first model (and the texture lent to it) share one.
    auto [made, added] = made_records.try_emplace(MadeKey{std::string(ns), found.first_model, found.lent_texture});
    if (added) {
      block_extract::BlockFindings lent;
      const block_extract::BlockFindings* findings = found.first;
      if (found.lent_texture) {
        lent = *found.first;
        lent.texture = found.lent_texture;
        findings = &lent;
      }
      made->second = block_record(plan, ns, *findings);
      if (made->second && findings->shape) {
        shapes[std::string(ns)].shapes.try_emplace(findings->shape->key, findings->shape->elements);
      }
    }
    if (!made->second) continue;
    records[std::string(ns)].insert_or_assign(std::string(key), *made->second);
    kept->second = true;
    if (progress != nullptr) progress->step();
  }
  // The shapes name no texture: they are put into words while the batch's writer is still making
  // the textures' files. The records give the textures' colours and must never name a texture that
  // is not on storage, so they come after the textures, and the shapes are written beside them: a
  // document synced while the textures' files are being made stalls them (its sync commits the
  // journal they are entered in), and documents synced together share that commit.
  std::vector<block_sources::SourceDocument> documents;
  for (const auto& [ns, table] : shapes) {
    documents.push_back({block_sources::SourceDocument::Kind::Shapes, ns, core::block_model::write_shape_table(table)});
  }
  plan.finish();
  for (auto& [ns, pending] : records) {
    std::map<std::string, BlockTextureEntry> map;
    for (auto& [key, entry] : pending) {
      entry.record.color = plan.color(entry.color_slot);
      map.emplace_hint(map.end(), key, std::move(entry.record));
    }
    documents.push_back({block_sources::SourceDocument::Kind::Records, ns, core::block_model::write_block_file(map)});
  }
  (void)block_sources::write_source_documents(source_id, documents);
  return plan.stored();
}

// The threads an import runs its tasks on.
constexpr int kImportThreads = 4;

}  // namespace

uint64_t import_jar_blocks_archive(const Archive& archive, const std::string& source_id,
                                   const std::vector<std::string>& block_ids, Progress* progress) {
  // An import is many small tasks over a few milliseconds: spread over every core of a large
  // machine, the pool's workers spent most of it waiting for work, four times the import's own CPU
  // time at 15 cores. A few threads decode and write as fast.
  tbb::task_arena few(std::min(kImportThreads, tbb::this_task_arena::max_concurrency()));
  return few.execute([&] { return import_blocks(archive, source_id, block_ids, progress); });
}

Result<std::vector<std::string>> extract_block_ids(const std::filesystem::path& path) {
  Result<Archive> archive = Archive::open_file(path);
  if (!archive.has_value()) return std::move(archive).error();
  return extract_block_ids(*archive);
}

Result<std::vector<std::string>> extract_block_ids(const Archive& archive) {
  std::set<std::string> ids;
  const uint64_t count = archive.entry_count();
  for (uint64_t i = 0; i < count; ++i) {
    if (Status opened = archive.check_entry(i); !opened.has_value()) return std::move(opened).error();
    const std::optional<std::string> name = archive.name(i);
    if (!name) continue;
    std::vector<std::string_view> parts;
    std::string_view rest = *name;
    for (size_t slash; (slash = rest.find('/')) != std::string_view::npos; rest.remove_prefix(slash + 1)) {
      parts.push_back(rest.substr(0, slash));
    }
    parts.push_back(rest);
    if (parts.size() != 4 || parts[0] != "assets" || parts[2] != "blockstates" || !parts[3].ends_with(".json")) continue;
    std::string_view stem = parts[3];
    while (stem.ends_with(".json")) stem.remove_suffix(5);
    ids.insert(std::string(parts[1]) + ":" + std::string(stem));
  }
  return std::vector<std::string>(ids.begin(), ids.end());
}

Result<uint64_t> import_jar_blocks(const std::filesystem::path& path, const std::string& source_id,
                                   const std::vector<std::string>& block_ids, Progress& progress) {
  Result<Archive> archive = Archive::open_file(path);
  if (!archive.has_value()) return std::move(archive).error();
  return import_jar_blocks_archive(*archive, source_id, block_ids, &progress);
}

}  // namespace quarrend::io::jar
