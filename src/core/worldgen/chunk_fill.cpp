#include "core/worldgen/chunk_fill.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/layers/layer_kind.hpp"
#include "core/noise.hpp"
#include "core/numeric.hpp"
#include "core/project/terrain_project.hpp"
#include "core/project/water_level.hpp"
#include "core/schematic/schematic.hpp"
#include "core/worldgen/block_state.hpp"
#include "core/worldgen/chunk_fill_rules.hpp"
#include "core/worldgen/world_config.hpp"
#include "core/text/trim.hpp"

// Sections: working state · survey of the columns · block placement · entry point.

namespace quarrend::core::worldgen {
namespace {

// ---- working state --------------------------------------------------------------------------------

// One run of blocks laid relative to a column's top: `thickness` blocks starting at
// top + offset + 1, every one `body` but the highest, which is `cap`. A non-zero `layer` names the
// Layered ground cover (1-based) whose bands choose the block per height instead.
struct GroundCoverEntry {
  uint16_t body = 0;
  uint16_t cap = 0;
  int16_t thickness = 0;
  int16_t offset = 0;
  uint16_t layer = 0;
};

constexpr int kColumns = 256;

enum class Fluid : uint8_t { None, Water, Lava };

// The survey's findings for the chunk's 256 columns (index z * 16 + x), valid for one call.
struct Columns {
  std::array<bool, kColumns> inside{};
  std::array<int16_t, kColumns> top{};
  std::array<uint16_t, kColumns> surface{};
  std::array<uint16_t, kColumns> layered{};  // Layered material + 1, 0 when not Layered
  std::array<int32_t, kColumns> level{};     // meaningful when fluid is not None
  std::array<Fluid, kColumns> fluid{};
  std::array<uint32_t, kColumns + 1> entry_start{};  // column c owns [entry_start[c], entry_start[c + 1])
};

// The chunk's own cells of the planes the survey reads (index z * 16 + x); only the cells inside
// the map are read.
struct Cells {
  std::array<float, kColumns> height;
  std::array<uint8_t, kColumns> surface;
  std::array<int16_t, kColumns> water;
  std::array<uint8_t, kColumns> fluid;
};

// The entry list and the per-column cache of resolved Layered ids, kept per thread so that their
// capacity is reused from chunk to chunk.
struct Scratch {
  std::vector<GroundCoverEntry> entries;
  std::vector<int32_t> band_ids;
};

Scratch& thread_scratch() {
  thread_local Scratch scratch;
  return scratch;
}

class Filler {
 public:
  Filler(int32_t cx, int32_t cz, const core::TerrainProject& project, const WorldConfig& config, ChunkBlocks& blocks,
         ColumnTops& tops)
      : cx_(cx),
        cz_(cz),
        project_(project),
        config_(config),
        blocks_(blocks),
        tops_(tops),
        scratch_(thread_scratch()),
        cover_count_(std::min(project.ground_covers.size(), config.cover_mixes.size())) {}

  // Returns the first section from which the buffer holds only air.
  size_t run(size_t air_from) {
    scratch_.entries.clear();
    scratch_.entries.reserve(kColumns);
    survey();
    const std::optional<int32_t> bulk_top = bulk_height();
    prepare_buffer(air_from, bulk_top);
    tops_.fill(static_cast<int16_t>(config_.min_y + 1));
    if (!bulk_top) return 0;
    bulk_fill(*bulk_top);
    place_bedrock();
    fill_columns(*bulk_top);
    fill_fluid();
    lay_covers();
    paste_objects();
    return air_above_tops();
  }

 private:
  // ---- survey of the columns ------------------------------------------------------------------------

  uint32_t cell_x(int i) const { return static_cast<uint32_t>(cx_) * 16u + static_cast<uint32_t>(i); }
  uint32_t cell_z(int j) const { return static_cast<uint32_t>(cz_) * 16u + static_cast<uint32_t>(j); }

  void survey() {
    // A cell belongs to the chunk only when its own coordinates lie in the map; a chunk left of or
    // above the map therefore has no cells rather than repeating the first ones.
    const int64_t x_first = int64_t{cx_} * 16;
    const int64_t z_first = int64_t{cz_} * 16;
    read_cells(x_first, z_first);
    for (int j = 0; j < 16; ++j) {
      for (int i = 0; i < 16; ++i) {
        const int c = j * 16 + i;
        c_.entry_start[c] = static_cast<uint32_t>(scratch_.entries.size());
        const int64_t x = x_first + i;
        const int64_t z = z_first + j;
        c_.inside[c] = x >= 0 && z >= 0 && static_cast<uint64_t>(x) < project_.width &&
                       static_cast<uint64_t>(z) < project_.depth;
        c_.top[c] = std::numeric_limits<int16_t>::min();
        c_.surface[c] = kStoneId;
        c_.layered[c] = 0;
        c_.fluid[c] = Fluid::None;
        if (c_.inside[c]) survey_column(c, static_cast<uint32_t>(x), static_cast<uint32_t>(z));
      }
    }
    c_.entry_start[kColumns] = static_cast<uint32_t>(scratch_.entries.size());
  }

  // The chunk's cells inside the map, four planes at once: on paged planes a read per cell would
  // cost a call and a search for the cell's tile each.
  void read_cells(int64_t x_first, int64_t z_first) {
    const int64_t x0 = std::max<int64_t>(x_first, 0), z0 = std::max<int64_t>(z_first, 0);
    const int64_t x1 = std::min<int64_t>(x_first + 16, static_cast<int64_t>(project_.width));
    const int64_t z1 = std::min<int64_t>(z_first + 16, static_cast<int64_t>(project_.depth));
    if (x0 >= x1 || z0 >= z1) return;
    const auto ux = static_cast<uint64_t>(x0), uz = static_cast<uint64_t>(z0);
    const auto w = static_cast<uint64_t>(x1 - x0), d = static_cast<uint64_t>(z1 - z0);
    const size_t at = static_cast<size_t>((z0 - z_first) * 16 + (x0 - x_first));
    const core::PlaneStorage& planes = project_.planes;
    planes.copy_rect<core::Plane::Heights>(project_.width, ux, uz, w, d, cells_.height.data() + at, 16);
    planes.copy_rect<core::Plane::Surface>(project_.width, ux, uz, w, d, cells_.surface.data() + at, 16);
    planes.copy_rect<core::Plane::Water>(project_.width, ux, uz, w, d, cells_.water.data() + at, 16);
    planes.copy_rect<core::Plane::Fluid>(project_.width, ux, uz, w, d, cells_.fluid.data() + at, 16);
  }

  uint16_t lookup(std::string_view name) const {
    const auto it = config_.palette_index.find(name);
    return it == config_.palette_index.end() ? kStoneId : it->second;
  }

  uint16_t mix_block_id(const MixBlock& block, uint32_t x, uint32_t z) const {
    if (const auto* fixed = std::get_if<MixBlock::Fixed>(&block.kind)) return fixed->id;
    const auto& random = std::get<MixBlock::Random>(block.kind);
    return lookup(resolve_random(random.base, random.props, x, z));
  }

  // The entry a WhiteNoise or Simplex table gives cell (x, z); none for an empty table.
  template <class Entry>
  static std::optional<size_t> pick(const MixTable<Entry>& table, const core::Disposition* distribution, uint32_t x,
                                    uint32_t z) {
    if (table.empty()) return std::nullopt;
    float v = 0.0f;
    if (const auto* simplex = distribution ? std::get_if<core::Simplex>(distribution) : nullptr) {
      v = core::noise::simplex_seeded(0, static_cast<float>(x) * simplex->scale, static_cast<float>(z) * simplex->scale);
    } else {
      v = mix_fraction(x, z);
    }
    return mix_index(table, v);
  }

  template <class T>
  static const T* at(const std::vector<T>& list, size_t i) {
    return i < list.size() ? &list[i] : nullptr;
  }

  void survey_column(int c, uint32_t x, uint32_t z) {
    const uint64_t idx = uint64_t{x} + uint64_t{z} * project_.width;
    const float height = cells_.height[static_cast<size_t>(c)];
    const int16_t top = core::round_saturating<int16_t>(height);
    c_.top[c] = top;

    // Surface material and the entry it chose (for its smoothing stack).
    std::optional<size_t> chosen;
    size_t m = 0;
    if (!config_.material_mixes.empty()) {
      m = std::min<size_t>(cells_.surface[static_cast<size_t>(c)], config_.material_mixes.size() - 1);
      const MixTable<MixBlock>& mix = config_.material_mixes[m];
      const core::Disposition* distribution = at(config_.material_distributions, m);
      if (distribution && std::holds_alternative<core::Layered>(*distribution)) {
        c_.layered[c] = static_cast<uint16_t>(m + 1);
        const BandTable* bands = at(config_.material_bands, m);
        if (!mix.empty() && bands) {
          chosen = std::min(band_index(*bands, std::min<int32_t>(top, config_.max_y)), mix.size() - 1);
        }
      } else {
        chosen = pick(mix, distribution, x, z);
        if (chosen) c_.surface[c] = mix_block_id(mix[*chosen].first, x, z);
      }
    }

    // Fluid: the level as the cell asks for it, kept only above the ground.
    const int32_t global = project_.water_level;
    const int16_t w = cells_.water[static_cast<size_t>(c)];
    const bool lava_cell = cells_.fluid[static_cast<size_t>(c)] == 1;
    std::optional<int32_t> level;
    Fluid kind = Fluid::Water;
    bool dry = false;
    if (w == core::Tile::kNoWater) {
      level = global;
    } else if (core::is_drained(w)) {
      // A drained cell holds no fluid at all (its level is its own floor) until the sea rises
      // above the mark.
      if (global > core::drained_level(w)) level = global;
      kind = lava_cell ? Fluid::Lava : Fluid::Water;
      dry = true;
    } else if (lava_cell) {
      level = w;
      kind = Fluid::Lava;
    } else {
      level = w > 0 ? std::max<int32_t>(w, global) : int32_t{w};
    }
    if (level && top < *level) {
      c_.fluid[c] = kind;
      c_.level[c] = *level;
    }

    // A smoothed top: the partial block of the height's step replaces the top block, waterlogged
    // when the water stands exactly at the top (the column then holds no water block).
    if (chosen) {
      const SmoothStacks* stacks = at(config_.material_smooth, m);
      const auto* stack = stacks ? at(*stacks, *chosen) : nullptr;
      if (stack && *stack && !(*stack)->empty()) {
        const std::vector<uint16_t>& ids = **stack;
        const int32_t n = static_cast<int32_t>(std::min<size_t>(ids.size(), 255));
        const int32_t step = smooth_step(height, n);
        if (step < n) {
          uint16_t id = ids[static_cast<size_t>(step - 1)];
          if (level && top == *level && kind == Fluid::Water && !dry) id = waterlogged(id);
          scratch_.entries.push_back({id, id, 1, -1, 0});
        }
      }
    }

    survey_covers(idx, x, z, height);
  }

  void survey_covers(uint64_t idx, uint32_t x, uint32_t z, float height) {
    for (const core::LayerInst& inst : project_.stack_at(core::LayerKind::GroundCover, static_cast<uint32_t>(idx))) {
      if (inst.id == 0 || inst.id > cover_count_) continue;
      const size_t ci = inst.id - 1u;
      const core::GroundCover& cover = project_.ground_covers[ci];
      if (cover.thickness <= 0) continue;
      const float chance = (static_cast<float>(inst.alpha) / 255.0f) * std::clamp(cover.placement, 0.0f, 1.0f);
      if (!(cover_fraction(inst.id, x, z) < chance)) continue;

      const core::Disposition* distribution = at(config_.cover_distributions, ci);
      if (distribution && std::holds_alternative<core::Layered>(*distribution)) {
        scratch_.entries.push_back({1, 1, cover.thickness, cover.offset, inst.id});
        continue;
      }
      const MixTable<CoverBlock>& mix = config_.cover_mixes[ci];
      const std::optional<size_t> chosen = pick(mix, distribution, x, z);
      if (!chosen) continue;
      const std::optional<std::pair<uint16_t, uint16_t>> ids = cover_ids(cover, mix[*chosen].first, x, z, height);
      if (ids) scratch_.entries.push_back({ids->first, ids->second, cover.thickness, cover.offset, 0});
    }
  }

  // The (body, cap) ids of a cover block on a cell; none when the block is air.
  std::optional<std::pair<uint16_t, uint16_t>> cover_ids(const core::GroundCover& cover, const CoverBlock& block,
                                                         uint32_t x, uint32_t z, float height) const {
    const int32_t steps = std::max<int32_t>(cover.smooth_steps, 1);
    const bool two_halves = cover.tall && cover.thickness == 2;
    if (block.fixed) {
      const FixedCover& f = *block.fixed;
      if (f.is_air) return std::nullopt;
      if (two_halves) return std::pair{f.lower, f.upper};
      if (!f.smooth_stack.empty()) {
        const size_t step = static_cast<size_t>(smooth_step(height, steps));
        const uint16_t partial = step - 1 < f.smooth_stack.size() ? f.smooth_stack[step - 1] : f.smooth_stack.back();
        return std::pair{f.smooth_stack.back(), partial};
      }
      return std::pair{f.block, f.block};
    }
    const std::string name = resolve_random(block.name, block.random_props, x, z);
    if (core::schematic::is_air_name(name)) return std::nullopt;
    if (two_halves) return std::pair{lookup(set_property(name, "half", "lower")), lookup(set_property(name, "half", "upper"))};
    const std::string_view key = core::trim_ascii(cover.smooth_prop);
    if (cover.smooth && !key.empty()) {
      const std::string full = set_property(name, key, std::to_string(steps));
      const std::string partial = set_property(name, key, std::to_string(smooth_step(height, steps)));
      return std::pair{lookup(full), lookup(partial)};
    }
    if (!block.height_props.empty()) {
      const std::string full = apply_height_props(name, block.height_props, false, 0.0f);
      const std::string partial = apply_height_props(name, block.height_props, true, smooth_fraction(height));
      return std::pair{lookup(full), lookup(partial)};
    }
    const uint16_t id = lookup(name);
    return std::pair{id, id};
  }

  // ---- block placement -----------------------------------------------------------------------------

  uint16_t waterlogged(uint16_t id) const {
    const auto it = config_.waterlogged.find(id);
    return it == config_.waterlogged.end() ? id : it->second;
  }

  // The id written at height y of a column: its waterlogged twin where the column's water reaches y.
  uint16_t wet(int c, int32_t y, uint16_t id) const {
    return c_.fluid[c] == Fluid::Water && c_.level[c] >= y ? waterlogged(id) : id;
  }

  // Sections lie bottom up and layers bottom up inside them, so the buffer is one run of layers
  // from the lowest section's bottom: block_index reduces to (y - that bottom) * 256 + column.
  uint16_t& cell(int c, int32_t y) {
    const size_t i = static_cast<size_t>(y - buffer_bottom_) * kLayerBlocks + static_cast<size_t>(c);
    assert(i == block_index(y, config_.min_y, c & 15, c >> 4) && i < blocks_.size() && "block index past the chunk buffer");
    return blocks_[i];
  }

  void raise_top(int c, int32_t y_above) {
    tops_[static_cast<size_t>(c)] = std::max<int16_t>(tops_[static_cast<size_t>(c)], static_cast<int16_t>(y_above));
  }

  // Columns that get terrain: inside the map with a top at the bottom of the world or higher.
  bool has_ground(int c) const { return c_.inside[c] && c_.top[c] >= config_.min_y; }

  // The highest layer that the bulk fill fills whole, below the lowest surface of the chunk (below
  // min_y + 1 when there is none), or none when no column has ground, which leaves the chunk air.
  std::optional<int32_t> bulk_height() const {
    int32_t lowest = std::numeric_limits<int32_t>::max();
    for (int c = 0; c < kColumns; ++c) {
      // A column above the world is cut at its ceiling, not dropped.
      if (has_ground(c)) lowest = std::min<int32_t>(lowest, std::min<int32_t>(c_.top[c], config_.max_y));
    }
    if (lowest == std::numeric_limits<int32_t>::max()) return std::nullopt;
    return std::min(config_.max_y, lowest - 10);
  }

  size_t layer_of(int32_t y) const { return static_cast<size_t>(y - buffer_bottom_); }

  // Air everywhere the filling does not write whole layers, up to the sections that a reused
  // buffer is known to hold only air in: the bulk layers are written whole right after, and the
  // known air is air already.
  void prepare_buffer(size_t air_from, std::optional<int32_t> bulk_top) {
    const size_t sections = section_count(config_.min_y, config_.max_y);
    if (blocks_.size() != sections * kSectionBlocks || air_from >= sections) {
      blocks_.assign(sections * kSectionBlocks, kAirId);
      return;
    }
    const size_t dirty = air_from * 16;
    size_t bulk_lo = dirty;  // layers [bulk_lo, bulk_hi) are filled whole
    size_t bulk_hi = dirty;
    if (bulk_top && *bulk_top >= config_.min_y + 1) {
      bulk_lo = layer_of(config_.min_y + 1);
      bulk_hi = layer_of(*bulk_top) + 1;
    }
    const auto clear = [&](size_t from, size_t to) {
      if (from < to) std::fill(blocks_.begin() + from * kLayerBlocks, blocks_.begin() + to * kLayerBlocks, kAirId);
    };
    clear(0, std::min(bulk_lo, dirty));
    clear(std::min(bulk_hi, dirty), dirty);
  }

  // The first section above every column's top: nothing was written there.
  size_t air_above_tops() const {
    const int32_t highest = *std::max_element(tops_.begin(), tops_.end());
    const size_t layers = layer_of(std::max(highest, buffer_bottom_));
    return std::min((layers + 15) / 16, section_count(config_.min_y, config_.max_y));
  }

  // Fills whole layers from min_y + 1 up to bulk_top with deepslate and stone.
  void bulk_fill(int32_t bulk_top) {
    bool all_ground = true;
    for (int c = 0; c < kColumns; ++c) all_ground = all_ground && has_ground(c);
    // Columns outside the map or sunk below the world stay empty, so that their tops stay true.
    std::array<uint16_t, kLayerBlocks> stone{};
    std::array<uint16_t, kLayerBlocks> deepslate{};
    for (int c = 0; c < kColumns; ++c) {
      stone[static_cast<size_t>(c)] = has_ground(c) ? kStoneId : kAirId;
      deepslate[static_cast<size_t>(c)] = has_ground(c) ? kDeepslateId : kAirId;
    }
    for (int32_t y = config_.min_y + 1; y <= bulk_top; ++y) {
      uint16_t* layer = &cell(0, y);
      if (all_ground) {
        std::fill_n(layer, kLayerBlocks, y <= 0 ? kDeepslateId : kStoneId);
      } else {
        std::memcpy(layer, (y <= 0 ? deepslate : stone).data(), kLayerBlocks * sizeof(uint16_t));
      }
    }
  }

  void place_bedrock() {
    std::array<bool, kColumns> floor{};
    for (int c = 0; c < kColumns; ++c) floor[c] = !c_.inside[c] || c_.top[c] > config_.min_y;
    for (int c = 0; c < kColumns; ++c) {
      if (floor[c]) cell(c, config_.min_y) = kBedrockId;
    }
    // The random layers are decided without branches: the hashes are coin flips a branch would
    // mispredict about every other cell.
    for (int32_t j = 1; j <= 4 && config_.min_y + j <= config_.max_y; ++j) {
      const int32_t y = config_.min_y + j;
      const float chance = 1.0f - 0.2f * static_cast<float>(j);
      uint16_t* layer = &cell(0, y);
      for (int c = 0; c < kColumns; ++c) {
        const bool hit = floor[c] && layer[c] != kAirId &&
                         bedrock_fraction(cell_x(c & 15), static_cast<uint32_t>(y), cell_z(c >> 4)) < chance;
        layer[c] = hit ? kBedrockId : layer[c];
      }
    }
  }

  void fill_columns(int32_t bulk_top) {
    const int32_t start = std::max(bulk_top + 1, config_.min_y + 1);
    for (int c = 0; c < kColumns; ++c) {
      if (!has_ground(c)) continue;
      const int32_t top = c_.top[c];
      const int32_t h = std::min(top, config_.max_y);
      const int32_t skin = std::max(top - 9, config_.min_y + 1);
      int32_t y = start;
      for (; y <= h && y < skin; ++y) cell(c, y) = y <= 0 ? kDeepslateId : kStoneId;
      if (c_.layered[c] == 0) {
        for (; y <= h; ++y) cell(c, y) = c_.surface[c];
      } else {
        fill_layered(c, y, h);
      }
      tops_[static_cast<size_t>(c)] = static_cast<int16_t>(h + 1);
    }
  }

  // The top blocks of a Layered column from y0 to h, each from the band at its height.
  void fill_layered(int c, int32_t y0, int32_t h) {
    const size_t m = c_.layered[c] - 1u;
    const MixTable<MixBlock>& mix = config_.material_mixes[m];
    const BandTable* bands = at(config_.material_bands, m);
    if (mix.empty() || !bands) {
      for (int32_t y = y0; y <= h; ++y) cell(c, y) = kStoneId;
      return;
    }
    // Random entries build a name per cell; each entry is resolved once per column.
    std::vector<int32_t>& ids = scratch_.band_ids;
    ids.assign(mix.size(), -1);
    for (int32_t y = y0; y <= h; ++y) {
      const size_t e = std::min(band_index(*bands, y), mix.size() - 1);
      if (ids[e] < 0) ids[e] = mix_block_id(mix[e].first, cell_x(c & 15), cell_z(c >> 4));
      cell(c, y) = static_cast<uint16_t>(ids[e]);
    }
  }

  void fill_fluid() {
    for (int c = 0; c < kColumns; ++c) {
      if (c_.fluid[c] == Fluid::None) continue;
      const int32_t level = std::min(c_.level[c], config_.max_y);
      const int32_t top = c_.top[c];
      if (level <= top) continue;
      const uint16_t id = c_.fluid[c] == Fluid::Lava ? config_.lava : config_.water;
      for (int32_t y = std::max(top + 1, config_.min_y); y <= level; ++y) cell(c, y) = id;
      raise_top(c, level + 1);
    }
  }

  // The id a Layered cover's bands give at height y; none for an air block.
  std::optional<uint16_t> band_cover_id(size_t ci, int32_t y, uint32_t x, uint32_t z) const {
    const MixTable<CoverBlock>* mix = at(config_.cover_mixes, ci);
    const BandTable* bands = at(config_.cover_bands, ci);
    if (!mix || mix->empty() || !bands) return std::nullopt;
    const CoverBlock& block = (*mix)[std::min(band_index(*bands, y), mix->size() - 1)].first;
    if (block.fixed) {
      if (block.fixed->is_air) return std::nullopt;
      return block.fixed->block;
    }
    std::string name = block.random_props.empty() ? block.name : resolve_random(block.name, block.random_props, x, z);
    if (!block.height_props.empty()) name = apply_height_props(std::move(name), block.height_props, false, 0.0f);
    if (core::schematic::is_air_name(name)) return std::nullopt;
    return lookup(name);
  }

  void lay_covers() {
    for (int c = 0; c < kColumns; ++c) {
      if (!has_ground(c)) continue;
      const int32_t top = c_.top[c];
      for (uint32_t k = c_.entry_start[c]; k < c_.entry_start[c + 1]; ++k) {
        const GroundCoverEntry& entry = scratch_.entries[k];
        if (entry.thickness <= 0) continue;
        const int32_t end = top + entry.offset + entry.thickness;
        const int32_t lo = std::max(top + entry.offset + 1, config_.min_y);
        const int32_t hi = std::min(config_.max_y, end);
        if (lo > hi) continue;
        for (int32_t y = lo; y <= hi; ++y) {
          if (entry.layer != 0) {
            const std::optional<uint16_t> id = band_cover_id(entry.layer - 1u, y, cell_x(c & 15), cell_z(c >> 4));
            if (id) cell(c, y) = wet(c, y, *id);
          } else if (entry.body != kAirId) {
            cell(c, y) = wet(c, y, y == end ? entry.cap : entry.body);
          }
        }
        raise_top(c, hi + 1);
      }
    }
  }

  void paste_objects() {
    const auto found = config_.chunk_placements.find({cx_, cz_});
    if (found == config_.chunk_placements.end()) return;
    for (const uint32_t pi : found->second) {
      assert(pi < config_.placements.size() && "placement index past the placements");
      if (pi >= config_.placements.size()) continue;
      const Placement& p = config_.placements[pi];
      assert(p.schematic < config_.schematics.size() && "placement of a schematic that does not exist");
      if (p.schematic >= config_.schematics.size()) continue;
      paste(p, config_.schematics[p.schematic]);
    }
  }

  void paste(const Placement& p, const ResolvedSchematic& s) {
    const uint64_t volume = uint64_t{s.size_x} * s.size_y * s.size_z;
    assert(volume == s.blocks.size() && "schematic blocks do not match its size");
    if (volume != s.blocks.size()) return;
    const int64_t local_x = int64_t{p.x} - int64_t{cx_} * 16;
    const int64_t local_z = int64_t{p.z} - int64_t{cz_} * 16;
    const int64_t x0 = std::max<int64_t>(local_x, 0);
    const int64_t x1 = std::min<int64_t>(local_x + s.size_x, 16);
    const int64_t z0 = std::max<int64_t>(local_z, 0);
    const int64_t z1 = std::min<int64_t>(local_z + s.size_z, 16);
    const int64_t y0 = std::max<int64_t>(p.y, config_.min_y);
    const int64_t y1 = std::min<int64_t>(config_.max_y, int64_t{p.y} + s.size_y - 1);
    for (int64_t z = z0; z < z1; ++z) {
      for (int64_t x = x0; x < x1; ++x) {
        const int c = static_cast<int>(z * 16 + x);
        const uint64_t dx = static_cast<uint64_t>(x - local_x);
        const uint64_t dz = static_cast<uint64_t>(z - local_z);
        for (int64_t y = y0; y <= y1; ++y) {
          const uint64_t dy = static_cast<uint64_t>(y - p.y);
          const uint16_t id = s.blocks[(dy * s.size_z + dz) * s.size_x + dx];
          if (id == kAirId) continue;
          const int32_t yy = static_cast<int32_t>(y);
          cell(c, yy) = wet(c, yy, id);
          raise_top(c, yy + 1);
        }
      }
    }
  }

  int32_t cx_;
  int32_t cz_;
  const core::TerrainProject& project_;
  const WorldConfig& config_;
  ChunkBlocks& blocks_;
  ColumnTops& tops_;
  Scratch& scratch_;
  size_t cover_count_;
  int32_t buffer_bottom_ = section_of(config_.min_y) * 16;
  Columns c_;
  Cells cells_;
};

}  // namespace

// ---- entry point ------------------------------------------------------------------------------------

void fill_chunk(int32_t cx, int32_t cz, const core::TerrainProject& project, const WorldConfig& config,
                ChunkBlocks& blocks, ColumnTops& tops) {
  (void)Filler(cx, cz, project, config, blocks, tops).run(kAirUnknown);
}

size_t fill_chunk_reusing(int32_t cx, int32_t cz, const core::TerrainProject& project, const WorldConfig& config,
                          ChunkBlocks& blocks, ColumnTops& tops, size_t air_from) {
  return Filler(cx, cz, project, config, blocks, tops).run(air_from);
}

}  // namespace quarrend::core::worldgen
