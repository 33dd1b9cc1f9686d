// The object scatter: painted object layers turned into object placements. Every painted cell
// proposes one candidate per object layer (which schematic, quarter turn, trunk length and base
// height, all drawn from a hash of the layer id and the cell), each layer's candidates are
// ordered by a hash key, and candidates are accepted in that order when their footprint does not
// collide with what is already reserved; an accepted candidate is placed when its density roll
// passes. There is no random state and no seed: the same painting always gives the same objects,
// whatever the number of threads.
//
// Sections: hash · layer records · candidates · acceptance · results and entry points.
//
// Concurrency: the candidate count, fill and sort stages run on the TBB pool; preparation, the
// occupancy grid and acceptance run on the calling thread. Inputs are only read and must stay
// unchanged for the duration of a call; the height reader is called from worker threads.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "core/layers/combined.hpp"
#include "core/layers/objects.hpp"
#include "core/objects/shapes.hpp"
#include "core/store/stack_grid.hpp"

namespace quarrend::core::objects {

// ---------------------------------------------------------------------------------------------
// hash

// Purpose constants of the draws.
inline constexpr uint32_t kSaltEntry = 0x94D049BB;
inline constexpr uint32_t kSaltRotation = 0x5BD1E995;
inline constexpr uint32_t kSaltTrunk = 0x27D4EB2F;
inline constexpr uint32_t kSaltOrder = 0xC2B2AE35;
inline constexpr uint32_t kSaltDensity = 0x8A3F1B29;

// The seed of a draw for layer `id` (1-based) and a purpose constant.
constexpr uint32_t draw_seed(uint32_t id, uint32_t salt) { return (id * 0x9E3779B1u) ^ salt; }

// The 32-bit hash of a seed and a cell before its final xor-shift (wrapping arithmetic).
constexpr uint32_t cell_hash_raw(uint32_t seed, uint32_t x, uint32_t z) {
  const uint32_t a = std::rotl(seed, 13) ^ z;
  const uint32_t b = seed ^ x;
  uint32_t h = (a * 0x85EBCA6Bu) ^ (b * 0x9E3779B1u);
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  return h;
}
// The fully mixed hash: the order key of a candidate.
constexpr uint32_t cell_hash(uint32_t seed, uint32_t x, uint32_t z) {
  const uint32_t h = cell_hash_raw(seed, x, z);
  return h ^ (h >> 15);
}
// The unit value of a draw, in [0, 1): the top 24 bits of the mixed hash.
inline float unit_of(uint32_t mixed) { return static_cast<float>(mixed >> 8) * 0x1p-24f; }
inline float draw_unit(uint32_t id, uint32_t salt, uint32_t x, uint32_t z) {
  return unit_of(cell_hash(draw_seed(id, salt), x, z));
}

// ---------------------------------------------------------------------------------------------
// layer records

// What the scatter prepares once per object layer. The lists run over the layer's usable
// entries: its schematic entries with a loaded schematic, in list order.
struct LayerScatter {
  std::vector<std::array<Shape, 4>> shapes;  // per usable entry, by quarter turns
  std::vector<int32_t> origin_y;
  std::vector<float> weights;
  std::vector<uint8_t> trunk_max;  // extra trunk blocks an instance may get
  float density = 0.0f;            // clamped to [0, 1]
  bool random_rotation = false;

  size_t usable() const { return shapes.size(); }
};

LayerScatter prepare_layer(const ObjectLayer& layer);
std::vector<LayerScatter> prepare_layers(std::span<const ObjectLayer> layers);
// The largest reach of any footprint of any layer (0 when there is none).
int32_t footprint_reach(std::span<const LayerScatter> layers);

// The entry chosen by a unit value among `weights`: by cumulative weight (negative and NaN
// weights count 0), uniformly when no weight is positive.
uint16_t choose_entry(std::span<const float> weights, float u);

// ---------------------------------------------------------------------------------------------
// candidates

struct Cand {
  int32_t x = 0;  // the painted (anchor) cell
  int32_t z = 0;
  int32_t base_y = 0;  // world height of the schematic's local layer 0
  uint32_t key = 0;    // order key
  uint16_t entry = 0;  // usable entry index
  uint8_t alpha = 0;
  uint8_t rotation = 0;
  uint8_t trunk = 0;
  friend bool operator==(const Cand&, const Cand&) = default;
};

// A terrain height reader by cell index (x + z × width); called from worker threads.
class HeightReader {
 public:
  template <class F>
  explicit HeightReader(const F& f)
      : ctx_(&f), fn_([](const void* c, uint64_t i) { return (*static_cast<const F*>(c))(i); }) {}
  float operator()(uint64_t idx) const { return fn_(ctx_, idx); }

 private:
  const void* ctx_;
  float (*fn_)(const void*, uint64_t);
};

// What the scatter reads: the map size, the object layers with their loaded schematics, the
// terrain heights and one object stack grid of the map's size.
struct ScatterInput {
  uint64_t width = 0;
  uint64_t depth = 0;
  std::span<const ObjectLayer> layers;
  HeightReader heights;
  const StackGrid& grid;
};

inline constexpr uint32_t kBandRows = 64;

// Per band of 64 rows, the qualifying instances per layer (each layer once per cell).
std::vector<std::vector<uint64_t>> count_bands(const ScatterInput& in, std::span<const LayerScatter> layers);
// One candidate list per layer, each in ascending order key (ties by cell index). The result
// does not depend on the number of threads.
std::vector<std::vector<Cand>> collect_cands(const ScatterInput& in, std::span<const LayerScatter> layers);
// The sort key of a candidate: order key above, cell index below.
inline uint64_t sort_key(const Cand& c, uint64_t width) {
  return (uint64_t{c.key} << 32) | ((uint64_t(uint32_t(c.z)) * width + uint32_t(c.x)) & 0xFFFFFFFFu);
}

// ---------------------------------------------------------------------------------------------
// results and entry points

struct ObjectSample {
  uint64_t entry = 0;  // usable entry index within the layer
  int32_t x = 0;       // anchor cell
  int32_t z = 0;
  uint8_t layer_id = 0;  // 1-based
  uint8_t rotation = 0;  // quarter turns, applied with Schematic::rotated
  uint8_t trunk = 0;     // applied with Schematic::with_trunk_extension before rotating
  friend bool operator==(const ObjectSample&, const ObjectSample&) = default;
};

struct Placement {
  uint64_t entry = 0;
  int32_t x = 0;  // world position of the schematic's local corner (0, 0, 0)
  int32_t y = 0;
  int32_t z = 0;
  uint8_t layer_id = 0;
  uint8_t trunk = 0;
  friend bool operator==(const Placement&, const Placement&) = default;
};

// Samples in layer order, within a layer in candidate order; `free_slots` has one element more
// than there are layers (element k + 1 counts layer k's positions where a schematic fitted).
struct ScatterResult {
  std::vector<ObjectSample> samples;
  std::vector<uint64_t> free_slots;
};
struct PlacementResult {
  std::vector<Placement> placements;
  std::vector<uint64_t> free_slots;
};

// Acceptance of sorted candidates (one list per layer) against footprints: the decisions of the
// scatter, given its stages' output.
ScatterResult accept_cands(std::span<const LayerScatter> layers, std::span<const std::vector<Cand>> cands);

ScatterResult object_samples_with_slots(const ScatterInput& in);

// The object grid with the object components of combined layers added (an existing instance
// keeps the larger alpha); the plain copy of `object_grid` when no combined layer refers to an
// object layer. `folded` tells whether anything was folded in.
struct FoldedGrid {
  StackGrid grid;
  bool folded = false;
};
FoldedGrid fold_combined_objects(const StackGrid& object_grid, const StackGrid& combined_grid,
                                 std::span<const CombinedLayer> combined, size_t object_layer_count, uint64_t width,
                                 uint64_t depth);
// Whether folding would add anything: the combined grid has a cell and some combined layer names
// an object layer.
bool needs_object_fold(const StackGrid& combined_grid, std::span<const CombinedLayer> combined);

// Samples turned into world-positioned records (rotation dropped); samples whose layer or entry
// no longer exists are dropped.
std::vector<Placement> to_placements(std::span<const ObjectSample> samples, std::span<const ObjectLayer> layers,
                                     uint64_t width, HeightReader heights);

// The block height of a float height: rounded half away from zero, saturated, NaN giving 0.
int32_t block_height(float h);

}  // namespace quarrend::core::objects
