#include "core/worldgen/passes/resource_pass.hpp"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cmath>
#include <optional>

#include "core/layers/resources.hpp"
#include "core/layers/vanilla.hpp"
#include "core/numeric.hpp"
#include "core/project/terrain_project.hpp"
#include "core/worldgen/world_config.hpp"

namespace quarrend::core::worldgen {

namespace resource_hash {

uint32_t vein_count(int32_t cx, int32_t cz, uint32_t index, float veins_per_chunk, uint8_t avg_alpha) {
  const float a = static_cast<float>(avg_alpha) / 255.0f;
  const uint32_t b = chunk_seed(cx, cz) + index;
  return core::round_saturating<uint32_t>(unit(b * 0xC907F4FAu) * veins_per_chunk * a);
}

}  // namespace resource_hash

namespace {

using resource_hash::cell11;
using resource_hash::mix;
using resource_hash::unit;

constexpr uint32_t kVeinMul = 0x2545F491u;

// What each block id is to a vein: no host, a host, or a host that takes the deepslate block.
class HostLookup {
 public:
  static constexpr int8_t kNone = -1;

  explicit HostLookup(const std::map<uint16_t, bool>& hosts) {
    if (hosts.empty()) return;
    // One entry past the highest host answers every larger id, so a lookup needs no branch.
    kinds_.assign(size_t{hosts.rbegin()->first} + 2, kNone);
    for (const auto& [id, deep] : hosts) kinds_[id] = deep ? 1 : 0;
  }
  bool empty() const { return kinds_.empty(); }
  int8_t kind(uint16_t id) const {
    return kinds_.empty() ? kNone : kinds_[std::min<size_t>(id, kinds_.size() - 1)];
  }
  bool is_host(uint16_t id) const { return kind(id) != kNone; }
  // The table of a non-empty lookup: kinds()[min(id, last())] is kind(id).
  const int8_t* kinds() const { return kinds_.data(); }
  uint32_t last() const { return static_cast<uint32_t>(kinds_.size() - 1); }

 private:
  std::vector<int8_t> kinds_;
};

// The chunk being worked on. Positions are block indices of the buffer (block_index): x in bits
// 0-3, z in bits 4-7, the layer above the lowest section's first height above them, so a step
// to a neighbour is one addition.
struct ChunkView {
  ChunkBlocks& blocks;
  int32_t min_y;
  int32_t max_y;
  int32_t base_y;      // first height of the lowest section
  uint32_t low_layer;  // layers of min_y and max_y
  uint32_t high_layer;

  ChunkView(ChunkBlocks& b, int32_t lo, int32_t hi)
      : blocks(b),
        min_y(lo),
        max_y(hi),
        base_y(section_of(lo) * 16),
        low_layer(static_cast<uint32_t>(lo - base_y)),
        high_layer(static_cast<uint32_t>(hi - base_y)) {}

  static uint32_t x_of(uint32_t i) { return i & 15u; }
  static uint32_t z_of(uint32_t i) { return (i >> 4) & 15u; }
  int32_t y_of(uint32_t i) const { return base_y + static_cast<int32_t>(i >> 8); }
  uint32_t index(int32_t y, int32_t x, int32_t z) const { return static_cast<uint32_t>(block_index(y, min_y, x, z)); }
  // Bit d set when the neighbour in direction d stays inside the chunk and the exported heights.
  uint32_t inside(uint32_t i) const {
    const uint32_t x = x_of(i), z = z_of(i), layer = i >> 8;
    return uint32_t{x != 15} | uint32_t{x != 0} << 1 | uint32_t{layer != high_layer} << 2 |
           uint32_t{layer != low_layer} << 3 | uint32_t{z != 15} << 4 | uint32_t{z != 0} << 5;
  }
};

// Index steps to the six neighbours in the order growth and the exposure test visit them: +x,
// -x, +y, -y, +z, -z (wrapping unsigned arithmetic).
constexpr uint32_t kNeighbourStep[6] = {1u, 0u - 1u, 256u, 0u - 256u, 16u, 0u - 16u};

// Working sets of the vein growth, kept per worker thread so that a chunk allocates nothing once
// the thread has seen one chunk of the export's height; two of them, for two veins grown side by
// side. The visited set is one bit per block of the chunk (12 KiB for 384 layers, so the growth's
// scattered tests stay in the first-level cache) plus one spare bit that tests of positions
// outside the chunk land on. Every bit a vein sets is its start, a neighbour of a block it
// accepted or the spare, so clearing the words around those leaves the set empty for the next
// vein without the growth keeping a list of what it set. The lists are plain arrays sized to the
// chunk: growth appends to them without a test, which the scattered pattern of visited and host
// blocks would mispredict.
class VeinScratch {
 public:
  // Words before and after the set: a neighbour a whole layer away is 4 words off its block's,
  // so clearing around any block stays inside the allocation.
  static constexpr size_t kPad = 4;

  // Sizes the working sets for a chunk of `volume` blocks; the visited sets are empty.
  void prepare(size_t volume) {
    const size_t words = volume / 64 + 1 + 2 * kPad;
    for (Lists& l : lanes_) {
      if (l.visited.size() < words) l.visited.assign(words, 0);
      if (l.frontier.size() < volume + 1) {
        l.frontier.resize(volume + 1);
        l.accepted.resize(volume + 1);
      }
    }
  }
  uint64_t* visited(int lane) { return lanes_[lane].visited.data() + kPad; }
  uint32_t* frontier(int lane) { return lanes_[lane].frontier.data(); }
  uint32_t* accepted(int lane) { return lanes_[lane].accepted.data(); }

 private:
  struct Lists {
    std::vector<uint64_t> visited;
    std::vector<uint32_t> frontier;
    std::vector<uint32_t> accepted;
  };
  Lists lanes_[2];
};

thread_local VeinScratch t_scratch;

// Placement probability of height y in a profile sorted by y: 0 outside its extent, a single
// point's probability, else the interpolation in the first segment that holds y (the larger
// probability where two points share a height).
float profile_prob(std::span<const core::AltitudePoint> sorted, int32_t y) {
  if (y < sorted.front().y || y > sorted.back().y) return 0.0f;
  if (sorted.size() == 1) return sorted.front().prob;
  for (size_t j = 1; j < sorted.size(); ++j) {
    const core::AltitudePoint& a = sorted[j - 1];
    const core::AltitudePoint& b = sorted[j];
    if (a.y > y || y > b.y) continue;
    if (a.y == b.y) return std::fmax(a.prob, b.prob);
    return a.prob + (b.prob - a.prob) * static_cast<float>(y - a.y) / static_cast<float>(b.y - a.y);
  }
  return 0.0f;
}

// The start height of vein v: a height of the profile's extent (within the exported heights)
// drawn up to 32 times and kept with the profile's probability; the middle of the range when no
// draw is kept.
int32_t vein_height(std::span<const core::AltitudePoint> sorted, uint32_t s2, uint32_t v, int32_t min_y,
                    int32_t max_y) {
  if (sorted.empty()) return static_cast<int32_t>((int64_t{min_y} + max_y) / 2);
  const int32_t first = sorted.front().y;
  const int32_t last = sorted.back().y;
  int32_t hi = std::clamp(last, min_y, max_y);
  const int32_t lo = std::min(std::max(first, min_y), hi);
  if (hi < lo + 1) hi = lo + 1;
  const int32_t span = hi - lo;
  const uint32_t base = s2 + 64u * v;
  for (uint32_t k = 0; k < 32; ++k) {
    const int32_t y = lo + core::saturating_cast<int32_t>(unit((base + 500u + k) * kVeinMul) * static_cast<float>(span));
    if (profile_prob(sorted, y) > unit((base + 600u + k) * kVeinMul)) return y;
  }
  return lo + span / 2;
}

// Whether block i has air (id 0) beside it inside the chunk.
bool exposed(const ChunkView& chunk, uint32_t i) {
  const uint32_t inside = chunk.inside(i);
  for (int d = 0; d < 6; ++d) {
    if ((inside >> d & 1u) != 0 && chunk.blocks[i + kNeighbourStep[d]] == kAirId) return true;
  }
  return false;
}

// The exposure draw of block i, salted by the entry's list position; the hash takes world
// coordinates.
float exposure_draw(const ChunkView& chunk, int32_t cx, int32_t cz, uint32_t i, uint32_t salt) {
  const uint32_t wx = static_cast<uint32_t>(cx) * 16u + ChunkView::x_of(i);
  const uint32_t wz = static_cast<uint32_t>(cz) * 16u + ChunkView::z_of(i);
  const uint32_t h = ((wx * 0x9E3779B9u + static_cast<uint32_t>(chunk.y_of(i))) * 0x7C8F2A1Bu + wz) * 0xA5A55A5Au;
  return unit((h + salt) * kVeinMul);
}

uint16_t id_or(const WorldConfig& config, const std::string& name, uint16_t fallback) {
  const auto it = config.palette_index.find(name);
  return it == config.palette_index.end() ? fallback : it->second;
}

// What one resource block needs for all its veins.
struct Entry {
  const core::ResourceBlock& block;
  std::span<const core::AltitudePoint> sorted_profile;
  uint32_t s2;
  uint32_t salt;
  uint32_t size_limit;
  uint16_t ore_id;
  uint16_t deep_id;
  int32_t biome = -1;  // required biome index; -1 for any
};

// Where vein v of the entry starts, from the hashes alone; nothing when its height lies outside
// the exported ones or its start column fails the entry's biome.
struct VeinStart {
  uint32_t start;  // block index
  uint32_t limit;  // most blocks it may accept
  uint32_t base;   // first of its step hashes
};

std::optional<VeinStart> vein_start(const ChunkView& chunk, const core::TerrainProject& project, int32_t cx,
                                    int32_t cz, const Entry& e, uint32_t v) {
  const uint32_t hv = (e.s2 + v) * kVeinMul;
  const uint64_t target = core::saturating_cast<uint64_t>(
                              std::floor(unit(hv + 0x3D4E2290u) * static_cast<float>(e.size_limit))) +
                          1;
  const int32_t y = vein_height(e.sorted_profile, e.s2, v, chunk.min_y, chunk.max_y);
  if (y < chunk.min_y || y > chunk.max_y) return std::nullopt;
  const auto sx = static_cast<int32_t>(cell11(hv + 0x8F5388A4u));
  const auto sz = static_cast<int32_t>(cell11(hv + 0x1EA71148u));
  if (e.biome >= 0) {
    // Only the start column is tested; the vein may grow into other biomes.
    const int64_t wx = int64_t{cx} * 16 + sx;
    const int64_t wz = int64_t{cz} * 16 + sz;
    if (wx < 0 || wz < 0 || static_cast<uint64_t>(wx) >= project.width || static_cast<uint64_t>(wz) >= project.depth) {
      return std::nullopt;
    }
    const uint64_t cell = static_cast<uint64_t>(wx) + static_cast<uint64_t>(wz) * project.width;
    if (project.biome_at(cell) != e.biome) return std::nullopt;
  }
  // No vein outgrows its chunk (each block joins the frontier once), so the lists never pass
  // the chunk's volume.
  const auto limit = static_cast<uint32_t>(std::min<uint64_t>(target, chunk.blocks.size()));
  return VeinStart{chunk.index(y, sx, sz), limit, e.s2 + 64u * v + 300u};
}

// One vein's growth in progress: a random walk that takes a random block of the frontier into
// the vein and adds its host neighbours not met before. Kept in plain locals so that the loops
// hold it in registers, where fields of the thread's scratch record would be reloaded after
// every store into the visited set (a word of the set may alias them).
struct Growth {
  uint64_t* visited;
  uint32_t* frontier;
  uint32_t* accepted;
  uint32_t frontier_size;
  uint32_t accepted_size;
  uint32_t limit;
  uint32_t base;
  uint32_t start;

  bool active() const { return frontier_size != 0 && accepted_size < limit; }
};

// What every growth step reads: the chunk's blocks and host kinds.
struct GrowthWorld {
  const ChunkView& chunk;
  const uint16_t* blocks;
  const int8_t* kinds;
  uint32_t last_kind;
  uint32_t outside;  // the spare position
};

// Marks block i visited (i may be the spare position); 1 the first time the vein meets it.
__attribute__((always_inline)) inline uint32_t visit(uint64_t* words, uint32_t i) {
  uint64_t& word = words[i >> 6];
  const uint64_t bit = uint64_t{1} << (i & 63);
  const uint64_t before = word;
  word = before | bit;
  return (before & bit) == 0 ? 1u : 0u;
}

// Starts a growth at its start block, which joins the frontier only when it is a host; the
// start is marked visited either way, as every block whose kind the growth read is.
Growth begin_growth(const GrowthWorld& w, const VeinStart& vs, uint64_t* visited, uint32_t* frontier,
                    uint32_t* accepted) {
  Growth g{visited, frontier, accepted, 0, 0, vs.limit, vs.base, vs.start};
  visit(visited, vs.start);
  frontier[0] = vs.start;
  g.frontier_size = w.kinds != nullptr &&
                            w.kinds[std::min<uint32_t>(w.blocks[vs.start], w.last_kind)] != HostLookup::kNone
                        ? 1
                        : 0;
  return g;
}

// One step of the growth; only while it is active.
__attribute__((always_inline)) inline void grow_step(const GrowthWorld& w, Growth& g) {
  // The frontier never outgrows the chunk, so a 32-bit remainder gives the same index as a
  // 64-bit one at a fraction of its cost.
  const uint32_t j = mix((g.base + g.accepted_size) * kVeinMul) % g.frontier_size;
  const uint32_t p = g.frontier[j];
  g.frontier[j] = g.frontier[--g.frontier_size];
  g.accepted[g.accepted_size++] = p;
  // Every neighbour is tested and appended without a branch: one outside the chunk reads the
  // block itself and visits the spare position, and only counts when inside. Unrolled, each
  // direction's step and bit are constants.
  const uint32_t inside = w.chunk.inside(p);
#pragma GCC unroll 6
  for (int d = 0; d < 6; ++d) {
    const uint32_t in = inside >> d & 1u;
    const uint32_t n = p + kNeighbourStep[d];
    const uint32_t fresh = visit(g.visited, in != 0 ? n : w.outside);
    const uint32_t host = w.kinds[std::min<uint32_t>(w.blocks[in != 0 ? n : p], w.last_kind)] != HostLookup::kNone;
    g.frontier[g.frontier_size] = n;
    g.frontier_size += in & fresh & host;
  }
}

__attribute__((noinline)) void grow(const GrowthWorld& w, Growth& g) {
  while (g.active()) grow_step(w, g);
}

// Grows two veins side by side, from the same blocks: their steps do not depend on each other,
// so one's memory reads overlap the other's.
__attribute__((noinline)) void grow_two(const GrowthWorld& w, Growth& a, Growth& b) {
  Growth ga = a;
  Growth gb = b;
  while (ga.active() && gb.active()) {
    grow_step(w, ga);
    grow_step(w, gb);
  }
  while (ga.active()) grow_step(w, ga);
  while (gb.active()) grow_step(w, gb);
  a = ga;
  b = gb;
}

// Empties the growth's visited set: the words of its start, of its accepted blocks and of their
// six neighbours (the same word, the next or previous one, or one a layer away) and the spare's.
void clear_visited(const GrowthWorld& w, const Growth& g) {
  uint64_t* words = g.visited;
  for (uint32_t k = 0; k < g.accepted_size; ++k) {
    uint64_t* at = words + (g.accepted[k] >> 6);
    at[-4] = 0;
    at[-1] = 0;
    at[0] = 0;
    at[1] = 0;
    at[4] = 0;
  }
  words[g.start >> 6] = 0;
  words[w.outside >> 6] = 0;
}

// Writes the grown vein: each accepted host takes the entry's block (its deepslate block on a
// deep host) unless it is beside air and the exposure draw removes it. Reports whether a block
// was written where `other` (a visited set, or null) has a bit.
bool write_vein(ChunkView& chunk, const HostLookup& hosts, int32_t cx, int32_t cz, const Entry& e, const Growth& g,
                const uint64_t* other) {
  const bool test_exposure = e.block.air_exposure_removal > 0.0f;
  bool met = false;
  for (uint32_t k = 0; k < g.accepted_size; ++k) {
    const uint32_t p = g.accepted[k];
    const int8_t kind = hosts.kind(chunk.blocks[p]);
    if (kind == HostLookup::kNone) continue;
    if (test_exposure && exposed(chunk, p) && e.block.air_exposure_removal > exposure_draw(chunk, cx, cz, p, e.salt)) {
      continue;
    }
    chunk.blocks[p] = kind == 1 ? e.deep_id : e.ore_id;
    if (other != nullptr) met |= (other[p >> 6] >> (p & 63) & 1u) != 0;
  }
  return met;
}

// Grows and writes the entry's veins 0..count-1 in order. Two consecutive veins grow side by side
// from the blocks before the first is written; the second's growth read only blocks of its
// visited set, so when the first wrote none of those it is the growth the second would have had
// after the write, and otherwise it is grown again.
void place_veins(ChunkView& chunk, const HostLookup& hosts, const core::TerrainProject& project, int32_t cx,
                 int32_t cz, const Entry& e, uint32_t count) {
  VeinScratch& s = t_scratch;
  const size_t volume = chunk.blocks.size();
  s.prepare(volume);
  const GrowthWorld w{chunk, chunk.blocks.data(), hosts.kinds(), hosts.last(), static_cast<uint32_t>(volume)};
  uint32_t v = 0;
  while (v < count) {
    const std::optional<VeinStart> first = vein_start(chunk, project, cx, cz, e, v);
    const std::optional<VeinStart> second =
        v + 1 < count ? vein_start(chunk, project, cx, cz, e, v + 1) : std::nullopt;
    if (!first && !second) {
      v += 2;
      continue;
    }
    if (!first || !second) {
      // One vein of the two: grown alone (a vein without a start changes nothing).
      Growth g = begin_growth(w, first ? *first : *second, s.visited(0), s.frontier(0), s.accepted(0));
      grow(w, g);
      write_vein(chunk, hosts, cx, cz, e, g, nullptr);
      clear_visited(w, g);
      v += 2;
      continue;
    }
    Growth a = begin_growth(w, *first, s.visited(0), s.frontier(0), s.accepted(0));
    Growth b = begin_growth(w, *second, s.visited(1), s.frontier(1), s.accepted(1));
    grow_two(w, a, b);
    const bool stale = write_vein(chunk, hosts, cx, cz, e, a, b.visited);
    clear_visited(w, a);
    if (stale) {
      clear_visited(w, b);
      b = begin_growth(w, *second, s.visited(1), s.frontier(1), s.accepted(1));
      grow(w, b);
    }
    write_vein(chunk, hosts, cx, cz, e, b, nullptr);
    clear_visited(w, b);
    v += 2;
  }
}

// The vanilla presets scaled to an export's heights. They depend on the heights alone, so each
// worker thread builds them once per range rather than once per chunk.
struct ScaledPresets {
  int32_t min_y = 0;
  int32_t max_y = -1;
  core::ResourceLayer geo;
  core::ResourceLayer ores;
};

const ScaledPresets& scaled_presets(int32_t min_y, int32_t max_y) {
  thread_local ScaledPresets presets;
  thread_local bool built = false;
  if (!built || presets.min_y != min_y || presets.max_y != max_y) {
    presets.geo = core::vanilla::scale_vanilla_resource_layer(core::vanilla::vanilla_geo_layer(), min_y, max_y);
    presets.ores = core::vanilla::scale_vanilla_resource_layer(core::vanilla::vanilla_ore_layer(), min_y, max_y);
    presets.min_y = min_y;
    presets.max_y = max_y;
    built = true;
  }
  return presets;
}

// Position of the first biome definition with this game id, or -1.
int32_t required_biome(const core::TerrainProject& project, const std::string& id) {
  for (size_t k = 0; k < project.biome_defs.size(); ++k) {
    if (project.biome_defs[k].id != id) continue;
    // A cell's biome byte cannot name a definition past 255: no cell is of this biome.
    return k <= 255 ? static_cast<int32_t>(k) : 256;
  }
  return -1;
}

}  // namespace

ChunkLayerAlphas chunk_layer_alphas(const core::TerrainProject& project, int32_t cx, int32_t cz) {
  const size_t layers = std::min<size_t>(project.resource_layers.size(), 255);
  std::vector<uint32_t> sums(layers + 1, 0);
  ChunkLayerAlphas out;
  out.present.assign(layers + 1, 0);
  out.average.assign(layers + 1, 0);
  for (int64_t z = int64_t{cz} * 16; z < int64_t{cz} * 16 + 16; ++z) {
    for (int64_t x = int64_t{cx} * 16; x < int64_t{cx} * 16 + 16; ++x) {
      if (x < 0 || z < 0 || static_cast<uint64_t>(x) >= project.width || static_cast<uint64_t>(z) >= project.depth) {
        continue;
      }
      const auto cell = static_cast<uint32_t>(static_cast<uint64_t>(x) + static_cast<uint64_t>(z) * project.width);
      for (const core::LayerInst& inst : project.stack_at(core::LayerKind::Resource, cell)) {
        if (inst.id == 0 || inst.id > layers) continue;
        sums[inst.id] += inst.alpha;
        out.present[inst.id] = 1;
      }
    }
  }
  for (size_t id = 1; id <= layers; ++id) {
    out.average[id] = sums[id] > 65279 ? 255 : static_cast<uint8_t>(sums[id] / 256);
  }
  return out;
}

void process_layer_avg(ChunkJob& job, std::span<const core::ResourceBlock> resources, uint8_t avg_alpha,
                       MaterialTimes& times) {
  const WorldConfig& config = job.config;
  const core::TerrainProject& project = job.project;
  ChunkBlocks& blocks = job.blocks;
  const int32_t cx = job.cx;
  const int32_t cz = job.cz;
  const int32_t min_y = job.min_y();
  const int32_t max_y = job.max_y();
  if (min_y > max_y || blocks.size() < section_count(min_y, max_y) * kSectionBlocks) {
    assert(false && "chunk buffer does not hold the exported heights");
    return;
  }
  const HostLookup hosts(config.ore_hosts);
  ChunkView chunk{blocks, min_y, max_y};
  const uint32_t seed = resource_hash::chunk_seed(cx, cz);
  std::vector<core::AltitudePoint> sorted;

  for (size_t i = 0; i < resources.size(); ++i) {
    const core::ResourceBlock& rb = resources[i];
    int32_t biome = -1;
    if (!rb.biome.empty()) {
      biome = required_biome(project, rb.biome);
      if (biome < 0) continue;  // no such biome in the project: nothing placed, no time recorded
    }
    const auto started = std::chrono::steady_clock::now();
    const auto index = static_cast<uint32_t>(i);
    const uint32_t count = resource_hash::vein_count(cx, cz, index, rb.veins_per_chunk, avg_alpha);
    // Without host blocks no vein can start; the draws would change nothing.
    if (count > 0 && !hosts.empty()) {
      // Profiles are mostly written in ascending height (the presets all are): those are used
      // as they stand, the others through a sorted copy.
      std::span<const core::AltitudePoint> profile = rb.altitude_profile;
      const auto by_y = [](const core::AltitudePoint& a, const core::AltitudePoint& b) { return a.y < b.y; };
      if (!std::is_sorted(profile.begin(), profile.end(), by_y)) {
        sorted.assign(profile.begin(), profile.end());
        std::stable_sort(sorted.begin(), sorted.end(), by_y);
        profile = sorted;
      }
      Entry e{rb,
              profile,
              (seed + index) * 0xA5A55A5Au,
              index + 0xA17Eu,
              core::saturating_cast<uint32_t>(std::fmax(rb.vein_size, 1.0f)),
              id_or(config, rb.block, kStoneId),
              id_or(config, rb.deepslate_block, kDeepslateId),
              biome};
      place_veins(chunk, hosts, project, cx, cz, e, count);
    }
    times[rb.block] += elapsed_ns(std::chrono::steady_clock::now() - started);
  }
}

void apply_post_processing(ChunkJob& job) {
  const WorldConfig& config = job.config;
  const int32_t min_y = job.min_y();
  const int32_t max_y = job.max_y();
  const core::ExportSteps& steps = config.steps;
  if (!steps.vanilla_ores && steps.resource_layers.empty()) return;
  MaterialTimes times;

  if (steps.vanilla_ores) {
    // Stone blobs first: the ores that follow still take andesite, diorite, granite and tuff.
    const ScaledPresets& presets = scaled_presets(min_y, max_y);
    process_layer_avg(job, presets.geo.blocks, 255, times);
    process_layer_avg(job, presets.ores.blocks, 255, times);
  }

  if (!steps.resource_layers.empty()) {
    // Ascending layer id, so that layers competing for the same hosts always meet in one order.
    const ChunkLayerAlphas alphas = chunk_layer_alphas(job.project, job.cx, job.cz);
    for (size_t id = 1; id < alphas.present.size(); ++id) {
      if (alphas.present[id] == 0) continue;
      const core::ResourceLayer& layer = job.project.resource_layers[id - 1];
      if (std::find(steps.resource_layers.begin(), steps.resource_layers.end(), layer.name) ==
          steps.resource_layers.end()) {
        continue;
      }
      process_layer_avg(job, layer.blocks, alphas.average[id], times);
    }
  }

  job.perf.merge_resource_materials(times);
}

}  // namespace quarrend::core::worldgen
