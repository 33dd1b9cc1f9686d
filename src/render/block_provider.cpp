// The block provider over the active block sources.
#include "render/block_provider.hpp"

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/codec/json_parser.hpp"
#include "io/block_sources/block_sources.hpp"

namespace quarrend::render {
namespace {

namespace bm = core::block_model;
namespace bs = io::block_sources;
using block_textures::Cell;

// A texture name of a record as (namespace, name): the part before its first ":", else the
// block's own namespace.
std::optional<Cell> texture_cell(std::string_view block_ns, std::string_view texture) {
  // Only the first colon splits: under block namespace "a", the texture "b:c" is looked up as
  // ("b", "c") and plain "c" as ("a", "c").
  const size_t colon = texture.find(':');
  if (colon == std::string_view::npos) return block_textures::cached_cell(block_ns, texture);
  return block_textures::cached_cell(texture.substr(0, colon), texture.substr(colon + 1));
}

// The records of one source's namespace file in its order, none when it has no valid one.
std::optional<std::vector<std::pair<std::string, bm::BlockTextureEntry>>> read_records(std::string_view id,
                                                                                       std::string_view ns) {
  // An absent file and one that does not parse both give none, so the caller passes over this
  // source and lower ones can still supply the records.
  const std::optional<bs::SourceBytes> bytes = bs::read_source_namespace_json(id, ns);
  if (!bytes) return std::nullopt;
  Result<core::json::Value> value = core::json::parse(bytes->text());
  if (!value) return std::nullopt;
  return bm::parse_block_file(std::move(value).value());
}

// The built-in source's records, read once per process: its file is part of the program and never
// changes, so neither a change of the source stack nor an emptied cache reads it again.
const std::shared_ptr<const block_textures::RecordMap>& builtin_records() {
  // Initialising a function-local static runs once, and other threads calling meanwhile wait for
  // it. If the read fails, the map stays empty for the rest of the process.
  static const std::shared_ptr<const block_textures::RecordMap> records = [] {
    auto map = std::make_shared<block_textures::RecordMap>();
    if (auto read = read_records(bs::kVanillaId, bs::kVanillaNamespace)) {
      for (auto& [key, record] : *read) map->try_emplace(key, std::move(record));
    }
    return std::shared_ptr<const block_textures::RecordMap>(std::move(map));
  }();
  return records;
}

std::shared_ptr<const block_textures::RecordMap> build_record_map(std::string_view ns) {
  auto map = std::make_shared<block_textures::RecordMap>();
  // The ids are walked from the top-most source down, and try_emplace leaves a key that is already
  // present alone, so the higher source wins.
  for (const std::string& id : bs::active_ids()) {
    if (id == bs::kVanillaId) {
      // The built-in source has records for a single namespace, so it adds nothing to others.
      if (ns != bs::kVanillaNamespace) continue;
      // Below every other source: without records above, the built-in map is the whole map.
      if (map->empty()) return builtin_records();
      // Records are copied here, not moved as below, because the built-in map is shared and must
      // stay intact.
      for (const auto& [key, record] : *builtin_records()) map->try_emplace(key, record);
      continue;
    }
    auto records = read_records(id, ns);
    if (!records) continue;
    // Records are taken whole from the top-most source that holds a valid one.
    for (auto& [key, record] : *records) map->try_emplace(key, std::move(record));
  }
  return map;
}

std::shared_ptr<const block_textures::ShapeMap> build_shape_map(std::string_view ns) {
  // Unbaked element lists are merged first and baked after the loop, so a shape overridden by a
  // higher source costs no baking. A source whose table cannot be read is skipped whole.
  std::map<std::string, std::vector<bm::Element>> lists;
  for (const std::string& id : bs::active_ids()) {
    const std::optional<bs::SourceBytes> bytes = bs::read_source_models_json(id, ns);
    if (!bytes) continue;
    Result<bm::ShapeTable> table = bm::read_shape_table(bytes->text());
    if (!table) continue;
    for (auto& [key, elements] : table->shapes) lists.try_emplace(key, std::move(elements));
  }
  auto shapes = std::make_shared<block_textures::ShapeMap>();
  shapes->reserve(lists.size());
  for (const auto& [key, elements] : lists) shapes->emplace(key, bm::bake(elements));
  return shapes;
}

}  // namespace

void read_builtin_records_ahead() { (void)builtin_records(); }

std::shared_ptr<const block_textures::RecordMap> cached_map(std::string_view ns) {
  return block_textures::cache_record_map(ns, [ns] { return build_record_map(ns); });
}

std::shared_ptr<const block_textures::ShapeMap> cached_shapes(std::string_view ns) {
  return block_textures::cache_shape_map(ns, [ns] { return build_shape_map(ns); });
}

void DiskBlockProvider::check_generation() {
  // The counter is loaded once and that same value is stored at the end. A change arriving in
  // between therefore still differs at the next call and clears the tables again. Clearing ends
  // the validity of pointers and references handed out earlier.
  const uint64_t current = bs::GENERATION.load();
  if (current == generation_) return;
  maps_.clear();
  shapes_.clear();
  ids_.reset();
  colors_.reset();
  generation_ = current;
}

// Does not compare the generation itself; entry does that first, so that a map of an old stack is
// not taken as present.
void DiskBlockProvider::ensure_ns(std::string_view ns) {
  if (maps_.contains(std::string(ns))) return;
  maps_.emplace(std::string(ns), cached_map(ns));
}

// The other lookups by id go through here, which is how they get their generation check. The
// returned pointer leads into a map that maps_ keeps alive until the tables are cleared.
const BlockTextureEntry* DiskBlockProvider::entry(std::string_view id) {
  check_generation();
  const std::string_view key = bm::record_key(id);
  const std::string_view ns = bm::key_namespace(key);
  ensure_ns(ns);
  const block_textures::RecordMap& map = *maps_.at(std::string(ns));
  const auto it = map.find(std::string(key));
  return it == map.end() ? nullptr : &it->second;
}

std::optional<Cell> DiskBlockProvider::cell_for_block(std::string_view id) {
  const BlockTextureEntry* record = entry(id);
  if (!record || record->texture.empty()) return std::nullopt;
  return texture_cell(bm::key_namespace(bm::record_key(id)), record->texture);
}

std::optional<Cell> DiskBlockProvider::cell_for_top(std::string_view id) {
  const BlockTextureEntry* record = entry(id);
  if (!record || record->texture.empty()) return std::nullopt;
  // The side texture decides whether there is a cell at all: a record with an empty one gives none
  // even if it names a top. The string made by value_or lives until the call returns, so the view
  // of it holds.
  return texture_cell(bm::key_namespace(bm::record_key(id)), record->top.value_or(record->texture));
}

std::optional<Cell> DiskBlockProvider::cell_for_face(std::string_view id, std::string_view reference) {
  const BlockTextureEntry* record = entry(id);
  if (!record) return std::nullopt;
  // A reference the record does not bind gives none here, without falling back to the side
  // texture; the mesh builder makes that choice.
  const auto it = record->tex.find(std::string(reference));
  if (it == record->tex.end()) return std::nullopt;
  return texture_cell(bm::key_namespace(bm::record_key(id)), it->second);
}

const core::block_model::Shape* DiskBlockProvider::shape_for(std::string_view id) {
  // Has to come before shapes_ is touched, or a table from an older stack could be searched. The
  // record stays valid below, since filling shapes_ leaves maps_ alone.
  const BlockTextureEntry* record = entry(id);  // checks the generation
  if (!record || !record->shape) return nullptr;
  const std::string ns(bm::key_namespace(bm::record_key(id)));
  auto it = shapes_.find(ns);
  // Holding the shared pointer keeps the returned shape alive even when another provider empties
  // the shared cache.
  if (it == shapes_.end()) it = shapes_.emplace(ns, cached_shapes(ns)).first;
  const auto shape = it->second->find(*record->shape);
  return shape == it->second->end() ? nullptr : &shape->second;
}

const std::vector<std::string>& DiskBlockProvider::all_ids() {
  check_generation();
  if (!ids_) {
    ids_ = block_textures::cache_id_list([] {
      // The set orders the keys across namespaces and drops repeats, which concatenating the maps
      // would not do.
      std::set<std::string> keys;
      for (const std::string& ns : bs::all_block_namespaces()) {
        // Held here: the cache keeps no map built while the stack changed.
        const std::shared_ptr<const block_textures::RecordMap> map = cached_map(ns);
        for (const auto& [key, record] : *map) keys.insert(key);
      }
      return std::make_shared<const std::vector<std::string>>(keys.begin(), keys.end());
    });
  }
  return *ids_;
}

const block_textures::BlockColors& DiskBlockProvider::block_colors() {
  check_generation();
  if (!colors_) {
    colors_ = block_textures::cache_color_list([] {
      auto colors = std::make_shared<block_textures::BlockColors>();
      for (const std::string& ns : bs::all_block_namespaces()) {
        const std::shared_ptr<const block_textures::RecordMap> map = cached_map(ns);
        for (const auto& [key, record] : *map) {
          // The colour is tested last and guards the dereference; a record failing any of the
          // three tests is left out.
          if (!record.texture.empty() && record.full_cube == true && record.color) colors->emplace_back(key, *record.color);
        }
      }
      return std::shared_ptr<const block_textures::BlockColors>(std::move(colors));
    });
  }
  return *colors_;
}

void DiskBlockProvider::invalidate() {
  maps_.clear();
  shapes_.clear();
  ids_.reset();
  colors_.reset();
  block_textures::empty_block_cache();
  // Counted only after the shared cache is emptied. Counting earlier would let a picture cache see
  // the new number, rebuild from old cells and take the result as current.
  invalidations_.fetch_add(1);
}

// The sum changes when either counter grows: 2 invalidations at source generation 5 give 7. The
// first counter is static, so an invalidate on one provider is seen by all.
uint64_t DiskBlockProvider::generation() { return invalidations_.load() + bs::GENERATION.load(); }

std::optional<Cell> representative_cell(BlockProvider& provider, std::string_view id) {
  const BlockTextureEntry* record = provider.entry(id);
  if (!record) return std::nullopt;
  // A copy, because the shape_for and cell_for_top calls below may invalidate the record.
  const std::string face = record->top.value_or(record->texture);
  const bool already_tinted = face.size() >= 5 && std::string_view(face).ends_with("-tint");
  bool tinted_quad = false;
  if (const core::block_model::Shape* shape = provider.shape_for(id)) {
    // One tinted quad anywhere in the shape is enough; it need not be the top face.
    for (const core::block_model::Quad& q : shape->quads) tinted_quad = tinted_quad || q.tint;
  }
  std::optional<Cell> cell = provider.cell_for_top(id);
  // Tints the caller's own copy, so the cached cell keeps its colours. Without the name check, a
  // "-tint" texture would be tinted twice.
  if (cell && tinted_quad && !already_tinted) block_textures::tint_cell(*cell);
  return cell;
}

}  // namespace quarrend::render
