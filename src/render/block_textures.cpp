// Texture cells and the block cache.
#include "render/block_textures.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <cmath>

#include "core/siphash.hpp"
#include "io/block_sources/block_sources.hpp"
#include "io/image/decode.hpp"

namespace quarrend::render::block_textures {

// Builds 16 × 16 RGBA cells and fills the process-wide cache from the active block sources. A
// request through cached_cell first brings the cache to the current generation, then finds or
// creates a slot under the lock, and load_cell runs once per slot: it searches the sources,
// decodes, reduces and, if asked, tints. Record maps, shape maps and the two lists go through fill
// instead, which builds without the lock and stores the result only if the generation has not
// moved.
Cell solid_cell(core::Rgb colour) {
  Cell cell(kCellBytes);
  for (size_t p = 0; p < kCellBytes; p += 4) {
    cell[p] = colour[0];
    cell[p + 1] = colour[1];
    cell[p + 2] = colour[2];
    cell[p + 3] = 255;
  }
  return cell;
}

Cell missing_cell() {
  Cell cell(kCellBytes);
  for (size_t y = 0; y < kCellSide; ++y) {
    for (size_t x = 0; x < kCellSide; ++x) {
      // Equal answers mean a diagonal quarter: (3, 3) gives true == true and (12, 12) false ==
      // false, both magenta, while (3, 12) gives true == false, black.
      const bool magenta = (x < kCellSide / 2) == (y < kCellSide / 2);
      uint8_t* px = &cell[(y * kCellSide + x) * 4];
      px[0] = magenta ? 248 : 0;
      px[1] = 0;
      px[2] = magenta ? 248 : 0;
      px[3] = 255;
    }
  }
  return cell;
}

uint64_t palette_signature(std::span<const std::string> names) {
  std::vector<uint8_t> bytes;
  const uint64_t count = names.size();
  for (size_t b = 0; b < 8; ++b) bytes.push_back(static_cast<uint8_t>(count >> (8 * b)));
  for (const std::string& name : names) {
    bytes.insert(bytes.end(), name.begin(), name.end());
    // The end mark keeps name boundaries in the hash: without it {"ab", "c"} and {"a", "bc"} would
    // feed the same bytes. 0xFF never occurs in UTF-8 text.
    bytes.push_back(0xFF);
  }
  return core::siphash13(bytes);
}

// The first pass checks sizes and sums the weights, since a share needs the full total. Weights 1
// and 3 give shares 0.25 and 0.75, so bytes 100 and 200 blend to 175.
std::optional<Cell> blend_cells(std::span<const std::pair<std::span<const uint8_t>, float>> items) {
  auto weight_of = [](float w) { return w > 0.0f ? w : 0.0f; };  // NaN compares false
  float total = 0.0f;
  for (const auto& [cell, weight] : items) {
    if (cell.size() != kCellBytes) return std::nullopt;
    total += weight_of(weight);
  }
  if (items.empty() || !(total > 0.0f)) return std::nullopt;
  std::array<float, kCellBytes> sums{};
  for (const auto& [cell, weight] : items) {
    const float share = weight_of(weight) / total;
    for (size_t i = 0; i < kCellBytes; ++i) sums[i] += static_cast<float>(cell[i]) * share;
  }
  Cell out(kCellBytes);
  for (size_t i = 0; i < kCellBytes; ++i) out[i] = static_cast<uint8_t>(std::clamp(std::round(sums[i]), 0.0f, 255.0f));
  return out;
}

// The product is formed in a type wider than a byte, so it cannot wrap: red 200 becomes 200 × 145
// / 255 = 113.
void tint_cell(Cell& cell) {
  for (size_t p = 0; p + 3 < cell.size(); p += 4) {
    for (size_t c = 0; c < 3; ++c) cell[p + c] = static_cast<uint8_t>(cell[p + c] * STANDARD_TINT[c] / 255);
  }
}

// Samples at the middle of each cell step. With side 32, x = 0 reads column 1 and x = 15 column
// 31; with side 8, x = 0 and 1 both read column 0. The index is at most 31 × side / 32, so it
// stays below side.
Cell reduce_to_cell(uint32_t width, uint32_t height, std::span<const uint8_t> pixels) {
  assert(pixels.size() >= size_t{width} * height * 4 && "picture smaller than its size");
  const uint64_t side = std::max<uint64_t>(1, std::min(width, height));
  Cell cell(kCellBytes);
  // An empty picture has no pixel to sample, though side was raised to 1; the cell returned is all
  // zero bytes, fully transparent.
  if (width == 0 || height == 0) return cell;
  for (size_t y = 0; y < kCellSide; ++y) {
    // ⌊(y + 0.5) × side ÷ 16⌋ in whole numbers.
    const uint64_t sy = (2 * y + 1) * side / (2 * kCellSide);
    for (size_t x = 0; x < kCellSide; ++x) {
      const uint64_t sx = (2 * x + 1) * side / (2 * kCellSide);
      const uint8_t* src = &pixels[(sy * width + sx) * 4];
      std::copy(src, src + 4, &cell[(y * kCellSide + x) * 4]);
    }
  }
  return cell;
}

// ---- the block cache ------------------------------------------------------------------------

LockedBlockCache BLOCK_CACHE;

namespace {

std::atomic<TextureReadHook> texture_read_hook{nullptr};

// Only the top-left square of a texture is kept, so a picture claiming more than this is a
// miss, never a large allocation.
constexpr uint64_t kMaxTexturePixels = uint64_t{4096} * 4096;
constexpr std::string_view kTintSuffix = "-tint";

// The bytes of the texture from the first active source that has it.
std::optional<io::block_sources::SourceBytes> find_texture(const std::vector<std::string>& sources, std::string_view ns,
                                                           std::string_view name, uint64_t generation) {
  for (const std::string& id : sources) {
    // Called before each source tried, including those that lack the texture. The pointer is
    // loaded once, so the null test and the call see the same hook.
    if (TextureReadHook hook = texture_read_hook.load()) hook(generation, id, ns, name);
    if (auto bytes = io::block_sources::read_source_texture_bytes(id, ns, name)) return bytes;
  }
  return std::nullopt;
}

std::optional<Cell> load_cell(std::string_view ns, std::string_view name, uint64_t generation) {
  const std::vector<std::string> sources = io::block_sources::active_ids();
  std::optional<io::block_sources::SourceBytes> bytes;
  bool tint = false;
  // "grass-tint" first searches all sources for "grass" and tints the hit; only when none has it
  // is "grass-tint" itself searched. A lower source's "grass" therefore wins over a higher
  // source's "grass-tint".
  if (name.size() >= kTintSuffix.size() && name.ends_with(kTintSuffix)) {
    bytes = find_texture(sources, ns, name.substr(0, name.size() - kTintSuffix.size()), generation);
    tint = bytes.has_value();
  }
  if (!bytes) bytes = find_texture(sources, ns, name, generation);
  if (!bytes) return std::nullopt;
  io::image::DecodeLimits limits;
  limits.max_pixels = kMaxTexturePixels;
  Result<core::image::Rgba8Image> image = io::image::decode_rgba8(bytes->bytes(), limits);
  if (!image || image->width == 0 || image->height == 0) return std::nullopt;
  Cell cell = reduce_to_cell(image->width, image->height, image->pixels);
  if (tint) tint_cell(cell);
  return cell;
}

// The fill protocol of one shared slot; `slot(content, create)` finds the slot (null when absent
// and not to be created).
template <class T, class SlotOf>
std::shared_ptr<const T> fill(SlotOf slot, const std::function<std::shared_ptr<const T>()>& build) {
  sync_cache_generation();
  uint64_t generation = 0;
  {
    std::shared_lock lock(BLOCK_CACHE.lock);
    // Only a shared lock is held, so the slot must not be created here. A slot may also exist and
    // still be null, which counts as a miss.
    if (std::shared_ptr<const T>* held = slot(BLOCK_CACHE.content, false); held && *held) return *held;
    generation = BLOCK_CACHE.content.generation;
  }
  // No lock is held here, so the builder may itself use the cache; the mutex is not recursive and
  // would deadlock otherwise.
  std::shared_ptr<const T> built = build();
  std::unique_lock lock(BLOCK_CACHE.lock);
  // A value built while the stack changed belongs to no generation the cache holds now.
  if (BLOCK_CACHE.content.generation == generation && built) {
    std::shared_ptr<const T>* held = slot(BLOCK_CACHE.content, true);
    // An earlier builder's value stays. A null build never gets this far, so the next caller tries
    // again.
    if (!*held) *held = built;
  }
  return built;
}

// With `create` the map may grow, so the caller must hold the lock alone. The returned pointer is
// good only while that lock is held, as a reset destroys the map.
template <class Map>
auto* slot_in(Map& map, std::string_view key, bool create) {
  using Ptr = typename Map::mapped_type;
  if (create) return &map[std::string(key)];
  auto it = map.find(std::string(key));
  return it == map.end() ? static_cast<Ptr*>(nullptr) : &it->second;
}

}  // namespace

void sync_cache_generation() {
  const uint64_t current = io::block_sources::GENERATION.load();
  {
    std::shared_lock lock(BLOCK_CACHE.lock);
    if (BLOCK_CACHE.content.generation == current) return;
  }
  std::unique_lock lock(BLOCK_CACHE.lock);
  // The counter only grows: a thread that read it before another one's reset must not take the
  // cache back to the older generation.
  if (BLOCK_CACHE.content.generation < current) {
    BlockCache fresh;
    fresh.generation = current;
    BLOCK_CACHE.content = std::move(fresh);
  }
}

std::optional<Cell> cached_cell(std::string_view ns, std::string_view name) {
  sync_cache_generation();
  std::string key;
  key.reserve(ns.size() + 1 + name.size());
  key.append(ns).append(":").append(name);
  // Shared ownership keeps the slot alive if the cache is reset during the build; the result then
  // reaches the waiting callers but not the new content.
  std::shared_ptr<CellSlot> slot;
  uint64_t generation = 0;
  {
    std::shared_lock lock(BLOCK_CACHE.lock);
    if (auto it = BLOCK_CACHE.content.cells.find(key); it != BLOCK_CACHE.content.cells.end()) slot = it->second;
    generation = BLOCK_CACHE.content.generation;
  }
  if (!slot) {
    std::unique_lock lock(BLOCK_CACHE.lock);
    // Another thread may have added the slot between the two locks. Keeping it leaves one
    // once_flag per key, which is what prevents a second build.
    std::shared_ptr<CellSlot>& held = BLOCK_CACHE.content.cells[key];
    if (!held) held = std::make_shared<CellSlot>();
    slot = held;
    generation = BLOCK_CACHE.content.generation;
  }
  // Built outside the cache's lock; a second asker waits here for the first one's build.
  std::call_once(slot->built, [&] { slot->cell = load_cell(ns, name, generation); });
  // Hands out a copy. Had load_cell thrown, the flag would have stayed unset and the next caller
  // would build again.
  return slot->cell;
}

std::shared_ptr<const RecordMap> cache_record_map(std::string_view ns,
                                                  const std::function<std::shared_ptr<const RecordMap>()>& build) {
  return fill<RecordMap>([ns](BlockCache& c, bool create) { return slot_in(c.maps, ns, create); }, build);
}

std::shared_ptr<const ShapeMap> cache_shape_map(std::string_view ns,
                                                const std::function<std::shared_ptr<const ShapeMap>()>& build) {
  return fill<ShapeMap>([ns](BlockCache& c, bool create) { return slot_in(c.shapes, ns, create); }, build);
}

std::shared_ptr<const std::vector<std::string>> cache_id_list(
    const std::function<std::shared_ptr<const std::vector<std::string>>()>& build) {
  // The list pointers are plain members that always exist, so `create` has nothing to do; null
  // marks them unfilled.
  return fill<std::vector<std::string>>([](BlockCache& c, bool) { return &c.ids; }, build);
}

std::shared_ptr<const BlockColors> cache_color_list(const std::function<std::shared_ptr<const BlockColors>()>& build) {
  return fill<BlockColors>([](BlockCache& c, bool) { return &c.colors; }, build);
}

void empty_block_cache() {
  std::unique_lock lock(BLOCK_CACHE.lock);
  // Values already handed out survive through their shared pointers.
  BLOCK_CACHE.content = BlockCache{};
}

void set_texture_read_hook(TextureReadHook hook) { texture_read_hook.store(hook); }

}  // namespace quarrend::render::block_textures
