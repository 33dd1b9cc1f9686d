// Texture cells: 16 × 16 RGBA images of one block face (1,024 bytes, rows top to bottom, straight
// alpha), the fixed solid and missing cells, the weighted blend of cells; and the process-wide
// block cache, which holds what the block providers read from the block sources and derive from
// it (record maps, shape tables, texture cells, the id and colour lists) for all of them at once.
//
// Sections: cells · the block cache.
//
// Cell functions are pure, any thread. The cache is safe for any number of threads: one
// reader/writer lock guards it, lookups share it, stores and resets take it alone. The lock is
// never held while a file is read, a JSON text parsed, a shape baked, an image decoded or the
// source stack's lock taken, so two threads may build one record map, shape table or list, and
// the first one stored wins while each builder uses its own. A texture cell is built once per
// cell key and generation: a second thread asking for it while it is being built waits for that
// build (not for the cache's lock) instead of reading the file again.
//
// Everything stored belongs to one block-source generation (io::block_sources::GENERATION):
// every function here first compares it with the cache's and empties the cache when the stack
// changed; a value built while the stack changed is not stored in the new generation's cache.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/block_model/block_entry.hpp"
#include "core/block_model/shape.hpp"
#include "core/layers/rgb.hpp"

namespace quarrend::render::block_textures {

inline constexpr size_t kCellSide = 16;
inline constexpr size_t kCellBytes = kCellSide * kCellSide * 4;

using Cell = std::vector<uint8_t>;

// Every pixel (r, g, b, 255).
Cell solid_cell(core::Rgb colour);

// The cell shown where a texture cannot be found: 8 × 8 quarters, magenta (248, 0, 248) at the
// top left and bottom right, black at the other two.
Cell missing_cell();

// The fingerprint of a palette's block list (SipHash-1-3, zero key, over the name count as u64
// little-endian, then each name's bytes followed by 0xFF); it depends on the names' order.
uint64_t palette_signature(std::span<const std::string> names);

// The per-byte blend of the cells, each weighted by its share of the total weight (negative and
// NaN weights count 0), rounded half away from zero; none for an empty list, a total not above 0
// or any item that is not exactly one cell.
std::optional<Cell> blend_cells(std::span<const std::pair<std::span<const uint8_t>, float>> items);

// The average grass colour by which tinted faces are multiplied; the block-model shaders hold the
// same colour as fractions of 255.
inline constexpr core::Rgb STANDARD_TINT{145, 189, 89};

// Multiplies every pixel's red, green and blue by STANDARD_TINT / 255 (whole-number division);
// alpha stays.
void tint_cell(Cell& cell);

// The 16 × 16 cell of a decoded RGBA picture: its top-left square (the first frame of an
// animation strip), resized by nearest neighbour. `pixels` holds width × height × 4 bytes.
Cell reduce_to_cell(uint32_t width, uint32_t height, std::span<const uint8_t> pixels);

// ---- the block cache ------------------------------------------------------------------------

// Record key ("minecraft:oak_log") to record, for one namespace.
using RecordMap = std::map<std::string, core::block_model::BlockTextureEntry>;
// Shape key to baked shape, for one namespace.
using ShapeMap = std::unordered_map<std::string, core::block_model::Shape>;
// (block id, CIELAB colour) of the full cubes, in key order.
using BlockColors = std::vector<std::pair<std::string, std::array<double, 3>>>;

// One texture cell of the cache: built once by whoever asks first, none when the texture cannot
// be found or decoded (a known miss).
struct CellSlot {
  std::once_flag built;
  std::optional<Cell> cell;
};

// The content of the cache; every stored value is immutable and shared with the providers.
struct BlockCache {
  std::unordered_map<std::string, std::shared_ptr<const RecordMap>> maps;    // by namespace
  std::unordered_map<std::string, std::shared_ptr<const ShapeMap>> shapes;   // by namespace
  std::unordered_map<std::string, std::shared_ptr<CellSlot>> cells;          // "ns:name[-tint]"
  uint64_t generation = 0;  // the block-source generation of the content; 0 when emptied
  std::shared_ptr<const std::vector<std::string>> ids;
  std::shared_ptr<const BlockColors> colors;
};

struct LockedBlockCache {
  std::shared_mutex lock;
  BlockCache content;
};

// The one cache of the process, empty until first used.
extern LockedBlockCache BLOCK_CACHE;

// Empties the cache when the block-source generation moved since it was filled.
void sync_cache_generation();

// The cell of texture `name` in namespace `ns`, from the top-most active source holding it: a
// name ending in "-tint" takes the tinted cell of the name without it, or else the file of the
// whole name untinted. None when no source has it or it does not decode (remembered until the
// cache is emptied). Pictures over 4096 × 4096 pixels are refused before any allocation.
std::optional<Cell> cached_cell(std::string_view ns, std::string_view name);

// The fill protocol for the shared slots: the stored value, or `build()` run without any lock of
// the cache and then stored unless the slot was filled meanwhile or the generation moved (the
// builder's own value is returned either way).
std::shared_ptr<const RecordMap> cache_record_map(std::string_view ns,
                                                  const std::function<std::shared_ptr<const RecordMap>()>& build);
std::shared_ptr<const ShapeMap> cache_shape_map(std::string_view ns,
                                                const std::function<std::shared_ptr<const ShapeMap>()>& build);
std::shared_ptr<const std::vector<std::string>> cache_id_list(
    const std::function<std::shared_ptr<const std::vector<std::string>>()>& build);
std::shared_ptr<const BlockColors> cache_color_list(const std::function<std::shared_ptr<const BlockColors>()>& build);

// Replaces the whole content by an empty cache of generation 0, so the next synchronisation
// empties it once more and takes the current generation.
void empty_block_cache();

// Test seam: called before every read of a texture file by `cached_cell`, with the generation of
// the cache content the cell is built for. Null (the default) calls nothing. Set it while no
// cell is being built.
using TextureReadHook = void (*)(uint64_t generation, std::string_view source, std::string_view ns,
                                 std::string_view name);
void set_texture_read_hook(TextureReadHook hook);

}  // namespace quarrend::render::block_textures
