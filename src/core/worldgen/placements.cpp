/*
 * Turns schematics and object positions into resolved block arrays, world corner positions and a
 * chunk index. A run first resolves the loaded layer and placed schematics unrotated and fills the
 * slot tables, because both placing steps look their schematic up there. Turned and trunk-extended
 * variants join the same resolved list when first needed, and the caches hand out their index
 * afterwards. Every placement ends in `add`, which numbers it by its position in the list and
 * enters that number under the chunks it touches.
 */
#include "core/worldgen/placements.hpp"

#include <algorithm>
#include <limits>
#include <optional>

#include "core/numeric.hpp"
#include "core/project/terrain_project.hpp"

namespace quarrend::core::worldgen {
namespace {

using core::Schematic;

// Sums are formed in 64 bits and narrowed here, so a position past the range stops at the limit
// instead of wrapping to the other side of the world.
int32_t sat32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// Rounds down where plain division rounds toward zero: -1 gives -(16 / 16) = -1 and -17 gives -(32
// / 16) = -2, so blocks -16 to -1 belong to chunk -1 and not to chunk 0.
int64_t floor_div16(int64_t v) { return v >= 0 ? v / 16 : -((-v + 15) / 16); }

// Pairs the unrotated variant's index with its source, since turned variants are made from the
// source schematic. The pointer is borrowed from the project, which must outlive the builder.
struct Slot {
  uint32_t index;
  const Schematic* schematic;
};

// Good for one `run` only, which moves the result out at its end.
class Builder {
 public:
  Builder(const core::TerrainProject& project, Palette& palette, WaterloggedMap& waterlogged)
      : project_(project), palette_(palette), waterlogged_(waterlogged) {}

  Result<ObjectPlacements> run(std::span<const ScatteredObject> scattered) {
    for (const core::ObjectLayer& layer : project_.object_layers) {
      std::vector<Slot>& slots = layer_slots_.emplace_back();
      for (const core::SchematicEntry& entry : layer.schematics) {
        // A missing schematic takes no slot here, while the placed list below keeps an empty one.
        // For the entries A, missing, B a layer has slot 1 = B, but a hand-placed object reaches B
        // with index 2.
        if (!entry.schematic) continue;
        QRN_TRY(const uint32_t index, resolve(*entry.schematic));
        slots.push_back({index, entry.schematic.get()});
      }
    }
    for (const core::SchematicEntry& entry : project_.placed_schematics) {
      std::optional<Slot>& slot = placed_slots_.emplace_back();
      if (!entry.schematic) continue;
      QRN_TRY(const uint32_t index, resolve(*entry.schematic));
      slot = Slot{index, entry.schematic.get()};
    }
    for (const ScatteredObject& s : scattered) QRN_CHECK(place_scattered(s));
    for (const core::PlacedObject& o : project_.placed_objects) QRN_CHECK(place_by_hand(o));
    return std::move(out_);
  }

 private:
  Result<uint32_t> resolve(const Schematic& s) { return resolve_schematic(out_.schematics, palette_, waterlogged_, s); }

  Result<uint32_t> rotated_index(uint32_t base, const Schematic& s, uint8_t turns) {
    const uint8_t t = turns & 3;
    if (t == 0) return base;
    // Only turned variants are cached, under the base index, so two entries with the same
    // schematic still get separate copies.
    const auto key = std::make_pair(base, t);
    if (const auto it = rotation_cache_.find(key); it != rotation_cache_.end()) return it->second;
    QRN_TRY(const uint32_t index, resolve(s.rotated(t)));
    rotation_cache_.emplace(key, index);
    return index;
  }

  // The cell's height rounded half away from zero, saturated.
  int32_t ground_at(uint64_t x, uint64_t z) const {
    return core::round_saturating<int32_t>(project_.height_at(x + z * project_.width));
  }

  Status place_scattered(const ScatteredObject& s) {
    if (s.layer == 0 || s.layer > layer_slots_.size()) return ok();
    const std::vector<Slot>& slots = layer_slots_[s.layer - 1];
    if (s.slot >= slots.size()) return ok();
    if (s.x < 0 || s.z < 0 || static_cast<uint64_t>(s.x) >= project_.width ||
        static_cast<uint64_t>(s.z) >= project_.depth) {
      return ok();  // samples lie inside the map; anything else has no ground to stand on
    }
    const Slot& slot = slots[s.slot];
    uint32_t index = slot.index;
    // An extended trunk needs its own variant even at zero turns. The key holds the masked turns,
    // so 1 and 5 share one entry.
    if (s.trunk != 0) {
      const auto key = std::make_tuple(slot.index, static_cast<uint8_t>(s.turns & 3), s.trunk);
      if (const auto it = trunk_cache_.find(key); it != trunk_cache_.end()) {
        index = it->second;
      } else {
        QRN_TRY(index, resolve(slot.schematic->with_trunk_extension(s.trunk).rotated(s.turns)));
        trunk_cache_.emplace(key, index);
      }
    } else if (s.turns != 0) {
      QRN_TRY(index, rotated_index(slot.index, *slot.schematic, s.turns));
    }
    const int32_t ground = ground_at(static_cast<uint64_t>(s.x), static_cast<uint64_t>(s.z));
    add(s.x, ground, s.z, index);
    return ok();
  }

  Status place_by_hand(const core::PlacedObject& o) {
    if (o.schem_idx >= placed_slots_.size() || !placed_slots_[o.schem_idx]) return ok();
    // The sizes are unsigned, so `width - 1` would wrap at zero; an empty map has to leave before
    // the clamps.
    if (project_.width == 0 || project_.depth == 0) return ok();  // no ground cell at all
    const Slot& slot = *placed_slots_[o.schem_idx];
    QRN_TRY(const uint32_t index, rotated_index(slot.index, *slot.schematic, o.rotation));
    // Only the height lookup is clamped; the object keeps its own x and z. On a map 100 wide an
    // object at x = 120 stands on the height of column 99 but is still placed at 120.
    const auto gx = static_cast<uint64_t>(std::clamp<int64_t>(o.x, 0, static_cast<int64_t>(project_.width - 1)));
    const auto gz = static_cast<uint64_t>(std::clamp<int64_t>(o.z, 0, static_cast<int64_t>(project_.depth - 1)));
    add(o.x, sat32(int64_t{ground_at(gx, gz)} + o.y_offset), o.z, index);
    return ok();
  }

  // Places variant `index` with its anchor on cell (x, z) at `ground`, and lists it under every
  // chunk its footprint touches.
  void add(int32_t x, int32_t ground, int32_t z, uint32_t index) {
    const ResolvedSchematic& r = out_.schematics[index];
    // The + 1 sets the anchor cell on top of the ground: with ground 64 and anchor_y 2 the corner
    // lies at 63, and the anchor cell at 63 + 2 = 65.
    const Placement p{sat32(int64_t{x} - r.anchor_x), sat32(int64_t{ground} - r.anchor_y + 1),
                      sat32(int64_t{z} - r.anchor_z), index};
    const auto id = static_cast<uint32_t>(out_.placements.size());
    out_.placements.push_back(p);
    // The last cell is inclusive, hence the - 1: a corner at z = 14 with size 5 covers 14 to 18
    // and so chunks 0 and 1.
    const int64_t cz0 = floor_div16(p.z), cz1 = floor_div16(int64_t{p.z} + r.size_z - 1);
    const int64_t cx0 = floor_div16(p.x), cx1 = floor_div16(int64_t{p.x} + r.size_x - 1);
    for (int64_t cz = cz0; cz <= cz1; ++cz) {
      for (int64_t cx = cx0; cx <= cx1; ++cx) {
        out_.chunk_placements[{static_cast<int32_t>(cx), static_cast<int32_t>(cz)}].push_back(id);
      }
    }
  }

  const core::TerrainProject& project_;
  Palette& palette_;
  WaterloggedMap& waterlogged_;
  ObjectPlacements out_;
  std::vector<std::vector<Slot>> layer_slots_;
  std::vector<std::optional<Slot>> placed_slots_;
  // Both caches hold positions in `out_.schematics`, which stay valid because that list only
  // grows.
  std::map<std::pair<uint32_t, uint8_t>, uint32_t> rotation_cache_;
  std::map<std::tuple<uint32_t, uint8_t, uint8_t>, uint32_t> trunk_cache_;
};

}  // namespace

Result<uint32_t> resolve_schematic(std::vector<ResolvedSchematic>& resolved, Palette& palette,
                                   WaterloggedMap& waterlogged, const Schematic& schematic) {
  // Everything starts as air, and only an entry the mask marks as not air gets an id. An entry
  // past the end of the mask therefore stays air.
  std::vector<uint16_t> ids(schematic.palette.size(), kAirId);
  for (size_t i = 0; i < schematic.palette.size(); ++i) {
    if (i < schematic.air_mask.size() && !schematic.air_mask[i]) {
      QRN_TRY(ids[i], intern_wl(palette, waterlogged, schematic.palette[i]));
    }
  }
  ResolvedSchematic r;
  r.blocks.reserve(schematic.blocks.size());
  for (uint16_t b : schematic.blocks) r.blocks.push_back(b < ids.size() ? ids[b] : kAirId);
  r.size_x = schematic.size[0];
  r.size_y = schematic.size[1];
  r.size_z = schematic.size[2];
  r.anchor_x = schematic.origin[0];
  r.anchor_y = schematic.origin[1];
  r.anchor_z = schematic.origin[2];
  resolved.push_back(std::move(r));
  return static_cast<uint32_t>(resolved.size() - 1);
}

Result<ObjectPlacements> build_object_placements(const core::TerrainProject& project,
                                                 std::span<const ScatteredObject> scattered, Palette& palette,
                                                 WaterloggedMap& waterlogged) {
  return Builder(project, palette, waterlogged).run(scattered);
}

}  // namespace quarrend::core::worldgen
