// Sections: warnings · annotations · ground covers · the cell pass · the conversion.
#include "io/import/worldpainter/convert.hpp"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "core/edit/compact_stacks.hpp"
#include "core/layers/annotations.hpp"
#include "core/project/map_transforms.hpp"
#include "io/import/schematic/blueprint.hpp"
#include "io/import/worldpainter/layerdata.hpp"
#include "io/import/worldpainter/objects.hpp"
#include "io/import/worldpainter/tables.hpp"

namespace quarrend::io::worldpainter {
namespace {

// ---- warnings ----------------------------------------------------------------------------------

bool same(const ImportWarning& a, const ImportWarning& b) {
  return a.kind == b.kind && a.count == b.count && a.name == b.name && a.detail == b.detail &&
         a.object.kind == b.object.kind && a.object.format == b.object.format && a.object.size == b.object.size;
}

struct WarningHash {
  size_t operator()(const ImportWarning* w) const {
    size_t h = std::hash<std::string>{}(w->name);
    auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(static_cast<size_t>(w->kind));
    mix(std::hash<uint64_t>{}(w->count));
    mix(std::hash<std::string>{}(w->detail));
    mix(static_cast<size_t>(w->object.kind));
    mix(std::hash<std::string>{}(w->object.format));
    for (uint32_t s : w->object.size) mix(s);
    return h;
  }
};
struct WarningEqual {
  bool operator()(const ImportWarning* a, const ImportWarning* b) const { return same(*a, *b); }
};

// ---- annotations -------------------------------------------------------------------------------

// Entry k = value / 17 of the standard annotations layer names this annotation id (entry 0: none).
constexpr std::array<uint8_t, 16> kAnnotationIndex = {0, 12, 2, 10, 7, 3, 4, 11, 13, 6, 9, 8, 15, 5, 1, 16};

struct AnnotationMode {
  bool palette = true;
  uint8_t id = 0;  // the fixed id when not `palette`
};

// ---- ground covers -----------------------------------------------------------------------------

inline constexpr size_t kMaxGroundCovers = 255;

core::GroundCover cover_of(const WpLayer& layer, const WpGroundCover& c) {
  core::GroundCover g;
  g.name = layer.name;
  g.color = layer.colour;
  g.blocks = block_mixes(c.material.rows);
  const int64_t t = c.thickness;
  if (t > 0) {
    g.offset = 0;
    g.thickness = static_cast<int16_t>(std::min<int64_t>(t, 255));
  } else if (t == 0) {
    g.offset = 0;
    g.thickness = 1;
  } else {
    g.thickness = static_cast<int16_t>(std::min<int64_t>(-t, 255));
    g.offset = static_cast<int16_t>(-g.thickness);
  }
  g.smooth = c.smooth;
  g.tall = false;
  g.distribution = distribution_of(c.material.mode, c.material.scale);
  g.smooth_prop = "layers";
  g.smooth_steps = 8;
  g.placement = 1.0f;
  return g;
}

std::unordered_map<uint32_t, uint8_t> convert_covers(const WpWorld& world, core::TerrainProject& project,
                                                    std::vector<ImportWarning>& warnings) {
  std::unordered_map<uint32_t, uint8_t> map;
  std::vector<core::GroundCover> made;
  const auto& layers = world.dimension.layers;
  for (uint32_t index = 0; index < layers.size(); ++index) {
    const auto* cover = std::get_if<WpGroundCover>(&layers[index].kind);
    if (!cover) continue;
    if (made.size() >= kMaxGroundCovers) {
      warnings.push_back(ImportWarning{WarningKind::CoverLimit, 0, layers[index].name, {}, {}});
      break;
    }
    made.push_back(cover_of(layers[index], *cover));
    map.emplace(index, static_cast<uint8_t>(made.size()));
  }
  project.cover_order.clear();
  for (uint64_t k = 0; k < made.size(); ++k) project.cover_order.push_back(k);
  project.ground_covers = std::move(made);
  return map;
}

// ---- the cell pass -----------------------------------------------------------------------------

struct Maps {
  IndexMap terrain{};
  IndexMap biome{};
  std::unordered_map<uint32_t, uint8_t> cover;
  ObjectMap object;
  std::unordered_map<uint32_t, AnnotationMode> annotation;
};

// The tile's first cell on the map, or none when the tile lies (partly) outside it.
std::optional<std::pair<uint64_t, uint64_t>> tile_origin(const WpTile& tile, const WpDimension& d, uint64_t width,
                                                         uint64_t depth) {
  const int64_t x0 = (int64_t{tile.x} - d.min_tile_x) * 128;
  const int64_t z0 = (int64_t{tile.z} - d.min_tile_z) * 128;
  if (x0 < 0 || z0 < 0 || x0 > std::numeric_limits<int32_t>::max() || z0 > std::numeric_limits<int32_t>::max()) {
    return std::nullopt;
  }
  if (static_cast<uint64_t>(x0) + 128 > width || static_cast<uint64_t>(z0) + 128 > depth) return std::nullopt;
  return std::pair{static_cast<uint64_t>(x0), static_cast<uint64_t>(z0)};
}

// Writes one tile's cells; returns how many cells lost a write to unreadable paged storage.
uint64_t write_tile(const WpTile& tile, uint64_t x0, uint64_t z0, const Maps& maps, core::TerrainProject& p) {
  using core::Plane;
  const auto lo = static_cast<float>(p.min_height), hi = static_cast<float>(p.max_height);
  const uint64_t width = p.width;
  uint64_t lost = 0;
  for (uint64_t r = 0; r < 128; ++r) {
    for (uint64_t c = 0; c < 128; ++c) {
      const size_t i = r * 128 + c;
      const uint64_t cell = (z0 + r) * width + x0 + c;
      bool kept = p.planes.set<Plane::Heights>(cell, std::clamp(tile.heights[i], lo, hi));
      if (const auto m = maps.terrain[tile.terrain[i]]) kept &= p.planes.set<Plane::Surface>(cell, *m);
      if (tile.water) {
        const int32_t w = std::clamp<int32_t>((*tile.water)[i], p.min_height, p.max_height);
        if (w != p.water_level) kept &= p.planes.set<Plane::Water>(cell, static_cast<int16_t>(w));
      }
      if (tile.biomes) {
        if (const auto b = maps.biome[(*tile.biomes)[i]]) kept &= p.planes.set<Plane::Biome>(cell, *b);
      }
      lost += kept ? 0 : 1;
    }
  }
  return lost;
}

// Adds every non-zero value of one layer entry to a stack grid; returns whether any was added.
template <class IdOf>
bool add_values(core::StackGrid& grid, const std::vector<uint8_t>& values, uint64_t x0, uint64_t z0, uint64_t width,
                IdOf id_of) {
  bool any = false;
  for (uint64_t r = 0; r < 128; ++r) {
    for (uint64_t c = 0; c < 128; ++c) {
      const uint8_t v = values[r * 128 + c];
      if (v == 0) continue;
      const auto [id, alpha] = id_of(v);
      if (id == 0) continue;
      grid.add_layer(static_cast<uint32_t>((z0 + r) * width + x0 + c), id, alpha);
      any = true;
    }
  }
  return any;
}

bool write_layers(const WpTile& tile, uint64_t x0, uint64_t z0, const Maps& maps, core::TerrainProject& p) {
  bool annotated = false;
  const uint64_t width = p.width;
  for (const auto& [index, values] : tile.layers) {
    if (values.size() < kTileCells) continue;
    if (auto it = maps.cover.find(index); it != maps.cover.end()) {
      const uint8_t id = it->second;
      add_values(p.stack_grid_mut(core::LayerKind::GroundCover), values, x0, z0, width,
                 [id](uint8_t v) { return std::pair<uint8_t, uint8_t>{id, v}; });
    } else if (auto ot = maps.object.find(index); ot != maps.object.end()) {
      const auto id = static_cast<uint8_t>(ot->second);
      add_values(p.stack_grid_mut(core::LayerKind::Object), values, x0, z0, width,
                 [id](uint8_t v) { return std::pair<uint8_t, uint8_t>{id, v}; });
    } else if (auto at = maps.annotation.find(index); at != maps.annotation.end()) {
      const AnnotationMode mode = at->second;
      annotated |= add_values(p.stack_grid_mut(core::LayerKind::Annotation), values, x0, z0, width, [mode](uint8_t v) {
        return std::pair<uint8_t, uint8_t>{mode.palette ? annotation_of_value(v) : mode.id, 255};
      });
    }
  }
  return annotated;
}

int16_t saturate16(int32_t v) {
  return static_cast<int16_t>(std::clamp<int32_t>(v, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
}

}  // namespace

// ---- warnings and annotations (public) ----------------------------------------------------------

std::vector<ImportWarning> dedup(std::vector<ImportWarning> warnings) {
  std::vector<ImportWarning> out;
  out.reserve(warnings.size());
  std::unordered_set<const ImportWarning*, WarningHash, WarningEqual> kept;
  for (ImportWarning& w : warnings) {
    if (kept.count(&w)) continue;
    kept.insert(&w);  // the input outlives the set, so its addresses stay valid
    out.push_back(w);
  }
  return out;
}

uint8_t nearest_annotation(Rgb colour) {
  uint8_t best = 1;
  int64_t best_distance = std::numeric_limits<int64_t>::max();
  for (size_t k = 0; k < core::ANNOTATION_PALETTE.size(); ++k) {
    int64_t d = 0;
    for (size_t ch = 0; ch < 3; ++ch) {
      const int64_t diff = int64_t{colour[ch]} - core::ANNOTATION_PALETTE[k].color[ch];
      d += diff * diff;
    }
    if (d < best_distance) {
      best_distance = d;
      best = static_cast<uint8_t>(k + 1);
    }
  }
  return best;
}

uint8_t annotation_of_value(uint8_t value) { return kAnnotationIndex[value / 17]; }

// ---- the conversion ----------------------------------------------------------------------------

Result<WpImportResult> convert(WpWorld world, const WpImportOptions& options, ProgressInner& progress,
                               const ConvertSettings& settings) {
  const WpDimension& dim = world.dimension;
  // 1. Size, in 64 bits so that extreme tile coordinates cannot wrap into a small span.
  const int64_t tiles_x = std::max<int64_t>(int64_t{dim.max_tile_x} - dim.min_tile_x + 1, 1);
  const int64_t tiles_z = std::max<int64_t>(int64_t{dim.max_tile_z} - dim.min_tile_z + 1, 1);
  const uint64_t width = static_cast<uint64_t>(tiles_x) * 128, depth = static_cast<uint64_t>(tiles_z) * 128;
  if (tiles_x > kMaxTileSpan || tiles_z > kMaxTileSpan) {
    return Error::invalid_data("monde trop grand pour Quarrend : " + std::to_string(width) + "x" +
                               std::to_string(depth) + " blocs (maximum 65536 par cote)");
  }
  const int16_t min = saturate16(dim.min_height), max = saturate16(dim.max_height);
  if (max < min) {
    return Error::invalid_data("hauteurs du monde invalides : minimum " + std::to_string(min) +
                               " au-dessus du maximum " + std::to_string(max));
  }
  // 2. Progress.
  progress.total.store(std::max<uint64_t>(dim.tiles.size(), 1));

  // 3. Project.
  auto made = settings.paging_budget ? core::TerrainProject::new_flat_auto(width, depth, *settings.paging_budget)
                                     : core::TerrainProject::new_flat_auto(width, depth);
  if (!made) return std::move(made).error().context("creation du projet");
  WpImportResult result{std::move(made->project), std::move(world.version), {}, std::move(world.warnings), 0, 0, 0, 0,
                        false};
  core::TerrainProject& p = result.project;
  p.name = world.name;
  QRN_CHECK(core::set_height_bounds(p, min, max));
  p.water_level = static_cast<int16_t>(std::clamp<int32_t>(dim.water_level, min, max));
  p.seed = dim.seed;

  // 4. Spawn.
  p.spawn_x = width / 2;
  p.spawn_z = depth / 2;
  if (dim.spawn) {
    const int64_t sx = int64_t{dim.spawn->first} - int64_t{dim.min_tile_x} * 128;
    const int64_t sz = int64_t{dim.spawn->second} - int64_t{dim.min_tile_z} * 128;
    if (sx >= 0 && sz >= 0 && static_cast<uint64_t>(sx) < width && static_cast<uint64_t>(sz) < depth) {
      p.spawn_x = static_cast<uint64_t>(sx);
      p.spawn_z = static_cast<uint64_t>(sz);
    }
  }

  // 5 - 9. Layer definitions and the maps the cell pass reads.
  Maps maps;
  if (options.materials) maps.terrain = terrain_step(world, p);
  if (options.ground_covers) maps.cover = convert_covers(world, p, result.warnings);
  if (options.objects) maps.object = convert_object_layers(world, result, settings.write);
  if (options.annotations) {
    for (uint32_t index = 0; index < dim.layers.size(); ++index) {
      const auto* a = std::get_if<WpAnnotations>(&dim.layers[index].kind);
      if (!a) continue;
      maps.annotation.emplace(index, a->custom ? AnnotationMode{false, nearest_annotation(a->colour)} : AnnotationMode{});
    }
  }
  if (options.biomes) maps.biome = biome_step(world, p, result.warnings);

  // 10. Cells, tile by tile so that a paged project's writes stay on one resident page.
  if (settings.before_cells) settings.before_cells(p);
  uint64_t lost = 0;
  for (const WpTile& tile : dim.tiles) {
    const auto origin = tile_origin(tile, dim, width, depth);
    if (origin && tile.heights.size() >= kTileCells && tile.terrain.size() >= kTileCells &&
        (!tile.water || tile.water->size() >= kTileCells) && (!tile.biomes || tile.biomes->size() >= kTileCells)) {
      lost += write_tile(tile, origin->first, origin->second, maps, p);
      result.annotations |= write_layers(tile, origin->first, origin->second, maps, p);
    }
    progress.done.fetch_add(1);
  }
  if (lost > 0) {
    return Error(ErrorKind::Io, "stockage pagine illisible : " + std::to_string(lost) +
                                    " cellule(s) du monde n'ont pas pu etre ecrites");
  }

  // 11. Finishing.
  if (settings.paging_budget) {
    (void)p.maybe_enable_paging(*settings.paging_budget);
  } else {
    (void)p.maybe_enable_paging();
  }
  core::compact_stacks(p);
  p.range_dirty = true;
  const bool any_biome = std::any_of(maps.biome.begin(), maps.biome.end(), [](const auto& e) { return e.has_value(); });
  result.biomes = any_biome ? p.biome_defs.size() : 0;
  result.materials = p.materials.size();
  result.ground_covers = p.ground_covers.size();
  result.object_layers = p.object_layers.size();
  result.warnings = dedup(std::move(result.warnings));
  return result;
}

}  // namespace quarrend::io::worldpainter
