// Where block looks come from: `BlockProvider`, which answers every question about a block id
// (its appearance record, its side, top and face cells, its baked shape, the list of all ids and
// the colours of the full cubes), and `DiskBlockProvider`, the provider over the active block
// sources and the process-wide block cache (block_textures.hpp).
//
// Block ids are "namespace:path", optionally followed by block-state properties in brackets
// ("minecraft:oak_log[axis=x]"): the record is looked up under the id up to its "[", in the
// record file of the namespace before its ":" ("minecraft" when there is none). Where several
// active sources hold a record for one key, the top-most valid one wins whole; a shape key
// likewise; a texture is taken from the top-most source that has its file, whatever source named
// it.
//
// A provider is used by one thread at a time (every operation may fill its tables). Records,
// shapes and the two lists are returned by reference and stay valid until the next operation on
// the same provider; cells are the caller's own copies. Many providers may live at once (the
// application keeps one, the renderer and the preview jobs make one per build): they share the
// cache, so a file is read and a texture decoded once for all of them. Each operation first
// compares the block-source generation with the one its tables were filled under and drops them
// when the stack changed. No operation reports an error: whatever cannot be read is absent.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/block_model/block_entry.hpp"
#include "core/block_model/shape.hpp"
#include "render/block_textures.hpp"

namespace quarrend::render {

using core::block_model::BlockTextureEntry;
using core::block_model::parse_block_file;

class BlockProvider {
 public:
  virtual ~BlockProvider() = default;
  // The block's appearance record, or null.
  virtual const BlockTextureEntry* entry(std::string_view) { return nullptr; }
  // The block's side texture as one 16 × 16 cell; none when the provider has no such block.
  virtual std::optional<block_textures::Cell> cell_for_block(std::string_view block) = 0;
  // The block's top texture (its side texture when it has no distinct top); none likewise.
  virtual std::optional<block_textures::Cell> cell_for_top(std::string_view block) = 0;
  // The block's baked element shape, or null.
  virtual const core::block_model::Shape* shape_for(std::string_view) { return nullptr; }
  // The cell bound to one texture reference of the block's shape ("#side", exact text), or none.
  virtual std::optional<block_textures::Cell> cell_for_face(std::string_view, std::string_view) {
    return std::nullopt;
  }
  // Every block id of the active sources, ascending by bytes, each once.
  virtual const std::vector<std::string>& all_ids() {
    static const std::vector<std::string> kNone;
    return kNone;
  }
  // (block id, CIELAB colour) of every full cube with a texture and a colour, in key order.
  virtual const block_textures::BlockColors& block_colors() {
    static const block_textures::BlockColors kNone;
    return kNone;
  }
  // Drops everything cached, here and in the shared cache.
  virtual void invalidate() {}
};

class DiskBlockProvider final : public BlockProvider {
 public:
  // An empty provider; it reads nothing until asked.
  static std::unique_ptr<DiskBlockProvider> make() { return std::make_unique<DiskBlockProvider>(); }

  const BlockTextureEntry* entry(std::string_view id) override;
  std::optional<block_textures::Cell> cell_for_block(std::string_view id) override;
  std::optional<block_textures::Cell> cell_for_top(std::string_view id) override;
  const core::block_model::Shape* shape_for(std::string_view id) override;
  std::optional<block_textures::Cell> cell_for_face(std::string_view id, std::string_view reference) override;
  const std::vector<std::string>& all_ids() override;
  const block_textures::BlockColors& block_colors() override;
  // Empties this provider's tables and the shared cache (other providers drop what they hold at
  // their next generation check or their own invalidate), and counts a reload in `generation`.
  void invalidate() override;

  // Makes sure `maps` holds the namespace's record map.
  void ensure_ns(std::string_view ns);

  // How many times block looks were reloaded in this run (an invalidate or a change of the
  // source stack): caches of pictures made from blocks compare it to know they are stale. Any
  // thread.
  static uint64_t generation();

 private:
  void check_generation();

  std::unordered_map<std::string, std::shared_ptr<const block_textures::RecordMap>> maps_;
  std::unordered_map<std::string, std::shared_ptr<const block_textures::ShapeMap>> shapes_;
  std::shared_ptr<const std::vector<std::string>> ids_;
  std::shared_ptr<const block_textures::BlockColors> colors_;
  uint64_t generation_ = 0;  // block-source generation of the tables; 0 for a new provider

  static inline std::atomic<uint64_t> invalidations_{0};
};

// The record map of a namespace: from the cache, or built from the active sources (top-most
// valid record of each key) and stored there. The built-in source's records are read once per
// process; with no other source holding records of the namespace, they are the map itself.
std::shared_ptr<const block_textures::RecordMap> cached_map(std::string_view ns);
// Reads the built-in source's records now, for a thread that starts before anyone asks for a
// record map; one asking meanwhile waits for that read instead of making its own. Any thread.
void read_builtin_records_ahead();
// The baked shapes of a namespace's shapes documents (top-most source of each key), likewise.
std::shared_ptr<const block_textures::ShapeMap> cached_shapes(std::string_view ns);

// The cell that stands for a block in tiles: its top cell, tinted when its shape has a tinted
// quad and the texture is not a "-tint" one already; none without a record or a top cell.
std::optional<block_textures::Cell> representative_cell(BlockProvider& provider, std::string_view id);

}  // namespace quarrend::render
