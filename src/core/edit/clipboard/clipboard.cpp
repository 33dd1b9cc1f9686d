// The terrain clipboard: popup lines, copy, lift and paste.
#include "core/edit/clipboard/clipboard.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/edit/clipboard/harmonic.hpp"
#include "core/layers/annotations.hpp"
#include "core/numeric.hpp"

namespace quarrend::core {

// ---- entries ------------------------------------------------------------------------------------

namespace {

// Indexed by the variant's alternative number in `scope_word`, so the order must match the
// alternatives of `ClipboardEntry::v`, and the spelling must match `from_scope` for a word to read
// back.
constexpr std::array<std::string_view, 9> kScopeWords = {"all",   "layers", "height", "material",  "water",
                                                         "biome", "cover",  "object", "annotation"};

// The payload of an entry as one number, for comparisons.
uint64_t payload(const ClipboardEntry& e) {
  // Entries without an id or index all give 0, so the number means something only between entries
  // of the same alternative.
  return std::visit(
      [](const auto& x) -> uint64_t {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, ClipboardEntry::Material>) return x.index;
        if constexpr (std::is_same_v<T, ClipboardEntry::Biome>) return x.index;
        if constexpr (std::is_same_v<T, ClipboardEntry::Cover> || std::is_same_v<T, ClipboardEntry::Object> ||
                      std::is_same_v<T, ClipboardEntry::Annotation>) {
          return x.id;
        }
        return 0;
      },
      e.v);
}

}  // namespace

std::string_view ClipboardEntry::scope_word() const { return kScopeWords[v.index()]; }

// The value is clamped to a byte before use: 300 becomes 255 and -4 becomes 0. Words without a
// payload ignore it, and an unknown word gives nullopt.
std::optional<ClipboardEntry> ClipboardEntry::from_scope(std::string_view word, int64_t value) {
  const auto b = static_cast<uint8_t>(std::clamp<int64_t>(value, 0, 255));
  if (word == "all") return ClipboardEntry{All{}};
  if (word == "layers") return ClipboardEntry{AllLayers{}};
  if (word == "height") return ClipboardEntry{Height{}};
  if (word == "material") return ClipboardEntry{Material{b}};
  if (word == "water") return ClipboardEntry{Water{}};
  if (word == "biome") return ClipboardEntry{Biome{b}};
  if (word == "cover") return ClipboardEntry{Cover{b}};
  if (word == "object") return ClipboardEntry{Object{b}};
  if (word == "annotation") return ClipboardEntry{Annotation{b}};
  return std::nullopt;
}

bool operator==(const ClipboardEntry& a, const ClipboardEntry& b) {
  // The alternative has to be compared as well, since Material 3 and Biome 3 have the same
  // payload.
  return a.v.index() == b.v.index() && payload(a) == payload(b);
}

// ---- popup lines --------------------------------------------------------------------------------

namespace {

// Calls `f` with the flat map index of each cell in the rectangle, row by row, both corners
// included. A null `cells` counts them all; otherwise only selected cells count. The corners
// aren't checked against the map.
template <class F>
void for_counted(const TerrainProject& project, uint64_t x0, uint64_t z0, uint64_t x1, uint64_t z1,
                 const SelectionMask* cells, F&& f) {
  for (uint64_t z = z0; z <= z1; ++z) {
    for (uint64_t x = x0; x <= x1; ++x) {
      const uint64_t i = x + z * project.width;
      if (cells != nullptr && !cells->contains(static_cast<uint32_t>(i))) continue;
      f(i);
    }
  }
}

}  // namespace

// Lists what could be copied from the rectangle. The first three lines are there whatever the
// cells hold; the others appear once each, in palette order, for what at least one counted cell
// carries. One pass over the cells sets flags and the lines are built afterwards, so neither the
// order nor the number of lines depends on how often or where a layer occurs.
std::vector<ClipboardPopupEntry> ClipboardData::available_entries(const TerrainProject& project, uint64_t x0,
                                                                  uint64_t z0, uint64_t x1, uint64_t z1,
                                                                  const SelectionMask* cells,
                                                                  const std::array<std::string, 4>& labels) {
  std::vector<ClipboardPopupEntry> out;
  out.push_back({labels[0], {ClipboardEntry::All{}}, {200, 200, 200}});
  out.push_back({labels[1], {ClipboardEntry::AllLayers{}}, {150, 170, 200}});
  out.push_back({labels[2], {ClipboardEntry::Height{}}, {180, 180, 180}});

  std::vector<uint8_t> materials(std::max<size_t>(project.materials.size(), 1), 0);
  std::vector<uint8_t> biomes(std::max<size_t>(project.biome_defs.size(), 1), 0);
  // Stack ids start at 1, so slot 0 stays unused and id `n` names entry `n - 1`: three ground
  // covers need four flags, and id 3 is `ground_covers[2]`.
  std::vector<uint8_t> covers(project.ground_covers.size() + 1, 0);
  std::vector<uint8_t> objects(project.object_layers.size() + 1, 0);
  std::array<uint8_t, 17> notes{};
  bool water = false;
  // An id beyond the palette is dropped here, so the loops below never look up a definition that
  // doesn't exist.
  auto mark = [](std::vector<uint8_t>& flags, size_t i) {
    if (i < flags.size()) flags[i] = 1;
  };
  for_counted(project, x0, z0, x1, z1, cells, [&](uint64_t i) {
    mark(materials, project.surface_at(i));
    // INT16_MIN is the level of a cell without tile water. Once one wet cell is found the
    // remaining levels aren't read.
    if (!water && project.tile_water_at(i) != INT16_MIN) water = true;
    mark(biomes, project.biome_at(i));
    const auto cell = static_cast<uint32_t>(i);
    for (const LayerInst& l : project.stack_at(LayerKind::GroundCover, cell)) mark(covers, l.id);
    for (const LayerInst& l : project.stack_at(LayerKind::Object, cell)) mark(objects, l.id);
    for (const LayerInst& l : project.stack_at(LayerKind::Annotation, cell)) {
      if (l.id < notes.size()) notes[l.id] = 1;
    }
  });
  for (size_t m = 0; m < project.materials.size(); ++m) {
    if (materials[m]) {
      out.push_back({project.materials[m].name, {ClipboardEntry::Material{static_cast<uint8_t>(m)}},
                     project.materials[m].color});
    }
  }
  if (water) out.push_back({labels[3], {ClipboardEntry::Water{}}, {60, 120, 200}});
  for (size_t b = 0; b < project.biome_defs.size(); ++b) {
    if (biomes[b]) out.push_back({project.biome_defs[b].name, {ClipboardEntry::Biome{b}}, project.biome_defs[b].color});
  }
  for (size_t id = 1; id < covers.size(); ++id) {
    if (covers[id]) {
      const auto& g = project.ground_covers[id - 1];
      out.push_back({g.name, {ClipboardEntry::Cover{static_cast<uint8_t>(id)}}, g.color});
    }
  }
  for (size_t id = 1; id < objects.size(); ++id) {
    if (objects[id]) {
      const auto& o = project.object_layers[id - 1];
      out.push_back({o.name, {ClipboardEntry::Object{static_cast<uint8_t>(id)}}, o.color});
    }
  }
  for (size_t id = 1; id < notes.size(); ++id) {
    if (notes[id]) {
      const AnnotationEntry& a = ANNOTATION_PALETTE[id - 1];
      out.push_back({std::string(a.name), {ClipboardEntry::Annotation{static_cast<uint8_t>(id)}}, a.color});
    }
  }
  return out;
}

// ---- copy ---------------------------------------------------------------------------------------

ClipboardData ClipboardData::snapshot(const TerrainProject& project, uint64_t x0, uint64_t z0, uint64_t x1,
                                      uint64_t z1, std::span<const ClipboardEntry> entries, const SelectionMask* cells) {
  // Both corners belong to the copy: x0 = 10 and x1 = 12 give a width of 3.
  ClipboardData c;
  c.width = x1 - x0 + 1;
  c.depth = z1 - z0 + 1;
  const size_t n = c.width * c.depth;
  // Only the type of `tag` matters; its value is never read.
  auto has = [&](auto tag) {
    return std::ranges::any_of(entries, [](const ClipboardEntry& e) {
      return std::holds_alternative<decltype(tag)>(e.v);
    });
  };
  // `All` and `AllLayers` differ in the heights alone: both take every layer, but `AllLayers`
  // leaves `heights` unset, so pasting it keeps the ground as it is.
  const bool all = has(ClipboardEntry::All{}) || has(ClipboardEntry::AllLayers{});
  const bool want_heights = has(ClipboardEntry::All{}) || has(ClipboardEntry::Height{});
  // With 256 slots any byte read from the map can index these lists without a check.
  std::vector<uint8_t> material_listed(256, 0), biome_listed(256, 0);
  std::array<std::vector<uint8_t>, 3> ids_listed;
  for (auto& l : ids_listed) l.assign(256, 0);
  bool any_material = false, any_biome = false;
  std::array<bool, 3> any_ids{};
  for (const ClipboardEntry& e : entries) {
    if (const auto* m = std::get_if<ClipboardEntry::Material>(&e.v)) material_listed[m->index] = any_material = true;
    if (const auto* b = std::get_if<ClipboardEntry::Biome>(&e.v)) biome_listed[b->index & 0xFF] = any_biome = true;
    if (const auto* g = std::get_if<ClipboardEntry::Cover>(&e.v)) ids_listed[0][g->id] = any_ids[0] = true;
    if (const auto* o = std::get_if<ClipboardEntry::Object>(&e.v)) ids_listed[1][o->id] = any_ids[1] = true;
    if (const auto* a = std::get_if<ClipboardEntry::Annotation>(&e.v)) ids_listed[2][a->id] = any_ids[2] = true;
  }
  // Turns a clipboard index into a map index. With a width of 3, k = 4 is column 1 of row 1, so
  // the map cell (x0 + 1, z0 + 1).
  auto map_index = [&](size_t k) { return (x0 + k % c.width) + (z0 + k / c.width) * project.width; };

  c.mask.resize(n);
  // Clipboard cells outside the selection stay in the arrays but are masked off, so every plane
  // keeps the same simple indexing.
  for (size_t k = 0; k < n; ++k) c.mask[k] = cells == nullptr || cells->contains(static_cast<uint32_t>(map_index(k)));
  if (want_heights) {
    c.heights.emplace(n);
    // Heights are taken for masked-off cells too, because `sample_height` blends neighbouring
    // cells and may reach across the edge of the mask.
    for (size_t k = 0; k < n; ++k) (*c.heights)[k] = project.height_at(map_index(k));
  }
  if (all || any_material) {
    c.materials.emplace(n);
    for (size_t k = 0; k < n; ++k) {
      const uint8_t m = project.surface_at(map_index(k));
      // A material that wasn't asked for leaves its optional empty, and the paste then keeps the
      // destination's own material there. Biomes work the same way.
      if (all || material_listed[m]) (*c.materials)[k] = m;
    }
  }
  if (all || has(ClipboardEntry::Water{})) {
    c.water.emplace(n);
    for (size_t k = 0; k < n; ++k) {
      const uint64_t i = map_index(k);
      (*c.water)[k] = {project.tile_water_at(i), project.fluid_at(i)};
    }
  }
  if (all || any_biome) {
    c.biomes.emplace(n);
    for (size_t k = 0; k < n; ++k) {
      const uint8_t b = project.biome_at(map_index(k));
      if (all || biome_listed[b]) (*c.biomes)[k] = b;
    }
  }
  for (size_t j = 0; j < CLIPBOARD_KINDS.size(); ++j) {
    // Slot `j` of `ids_listed` and `any_ids` must stand for the kind at `CLIPBOARD_KINDS[j]`:
    // covers, objects, annotations. Reordering one side alone would filter a stack by another
    // kind's ids.
    if (!all && !any_ids[j]) continue;
    ClipboardLayer layer;
    layer.kind = CLIPBOARD_KINDS[j];
    // A replacing layer overwrites the destination stack; otherwise the copied instances are added
    // to what is already there. Picking single covers or objects therefore adds them, while
    // annotations replace in either case.
    layer.replace = all || layer.kind == LayerKind::Annotation;
    for (size_t k = 0; k < n; ++k) {
      LayerStack kept;
      for (const LayerInst& l : project.stack_at(layer.kind, static_cast<uint32_t>(map_index(k)))) {
        if (all || ids_listed[j][l.id]) kept.push_back(l);
      }
      // Only cells with something to paste are stored; a missing key is what tells the paste to
      // leave that cell's stack alone.
      if (!kept.empty()) layer.stacks.emplace(static_cast<uint32_t>(k), std::move(kept));
    }
    c.layers.push_back(std::move(layer));
  }
  return c;
}

// ---- lift ---------------------------------------------------------------------------------------

namespace {

// The lift on any terrain that answers the project's cell calls (the project itself, or a region
// of it held apart).
template <class Terrain>
void lift_on(const ClipboardData& clipboard, Terrain& project, uint64_t x0, uint64_t z0) {
  // Closes the hole left by the lifted cells: their heights are solved from the ground around them
  // and their copied stacks are emptied. The work runs on a frame one cell wider on each side, so
  // clipboard cell (0, 0) sits at frame (1, 1) and a rim exists even when the mask fills the whole
  // rectangle.
  const size_t w = clipboard.width, d = clipboard.depth;
  const size_t fw = w + 2, fd = d + 2;
  std::vector<uint8_t> mask(fw * fd, 0), fixed(fw * fd, 0);
  std::vector<float> values(fw * fd, 0.0f);
  auto masked = [&](int64_t cx, int64_t cz) {
    return cx >= 0 && cz >= 0 && static_cast<size_t>(cx) < w && static_cast<size_t>(cz) < d &&
           clipboard.mask[static_cast<size_t>(cx) + static_cast<size_t>(cz) * w];
  };
  for (size_t fz = 0; fz < fd; ++fz) {
    for (size_t fx = 0; fx < fw; ++fx) {
      // Signed, because at x0 = 0 the left frame column lies at map column -1. Frame cells off the
      // map are skipped and stay out of the solve.
      const int64_t mx = static_cast<int64_t>(x0) - 1 + static_cast<int64_t>(fx);
      const int64_t mz = static_cast<int64_t>(z0) - 1 + static_cast<int64_t>(fz);
      if (mx < 0 || mz < 0 || static_cast<uint64_t>(mx) >= project.width || static_cast<uint64_t>(mz) >= project.depth) {
        continue;
      }
      const int64_t cx = static_cast<int64_t>(fx) - 1, cz = static_cast<int64_t>(fz) - 1;
      const size_t f = fx + fz * fw;
      if (masked(cx, cz)) {
        // An unknown cell: part of the solve but not fixed, so `harmonic` gives it a height.
        mask[f] = 1;
      } else if (masked(cx - 1, cz) || masked(cx + 1, cz) || masked(cx, cz - 1) || masked(cx, cz + 1)) {
        // An unmasked cell sharing a side with a masked one holds its present height as a boundary
        // value. Diagonal neighbours don't count.
        mask[f] = fixed[f] = 1;
        values[f] = project.height_at(static_cast<uint64_t>(mx) + static_cast<uint64_t>(mz) * project.width);
      }
    }
  }
  // All boundary heights are read before the first write below, so the result doesn't depend on
  // the order in which cells are stored.
  const std::vector<float> result = harmonic(fw, fd, mask, fixed, values);
  for (size_t cz = 0; cz < d; ++cz) {
    for (size_t cx = 0; cx < w; ++cx) {
      if (!clipboard.mask[cx + cz * w]) continue;
      // No bounds check here, unlike in the frame loop: masked cells placed at (x0, z0) must lie
      // on the map.
      const uint64_t i = (x0 + cx) + (z0 + cz) * project.width;
      project.set_height_at(i, result[(cx + 1) + (cz + 1) * fw]);
      for (LayerKind kind : CLIPBOARD_KINDS) {
        // `auto&&` is needed because a region returns its grid handle by value, and a plain
        // reference would not bind to that temporary.
        auto&& grid = project.stack_grid_mut(kind);
        // Inserting an empty stack clears the cell; cells that are already empty are left
        // untouched.
        if (!grid.get(static_cast<uint32_t>(i)).empty()) grid.insert(static_cast<uint32_t>(i), LayerStack{});
      }
    }
  }
  project.range_dirty = true;
}

}  // namespace

void ClipboardData::lift(const ClipboardData& clipboard, TerrainProject& project, uint64_t x0, uint64_t z0) {
  lift_on(clipboard, project, x0, z0);
}

void ClipboardData::lift(const ClipboardData& clipboard, RegionTerrain& region, uint64_t x0, uint64_t z0) {
  lift_on(clipboard, region, x0, z0);
}

// ---- paste --------------------------------------------------------------------------------------

std::pair<float, float> PasteTransform::cos_sin() const {
  // The rotation in quarter turns. Within 0.0001 of a whole number the exact 0, 1 or -1 is used,
  // so that right-angle pastes map cell centres onto cell centres without rounding drift.
  const float a = rotation / 1.5707964f;
  const float k = std::round(a);
  if (std::fabs(a - k) <= 0.0001f) {
    // The mask wraps negative turns as well: -1 & 3 is 3, giving (0, -1), the cosine and sine of
    // minus a quarter turn.
    const int64_t q = saturating_cast<int64_t>(k) & 3;
    constexpr std::array<float, 4> c = {1.0f, 0.0f, -1.0f, 0.0f}, s = {0.0f, 1.0f, 0.0f, -1.0f};
    return {c[static_cast<size_t>(q)], s[static_cast<size_t>(q)]};
  }
  return {std::cos(rotation), std::sin(rotation)};
}

// Maps a map point back to clipboard coordinates: the offset from the paste centre is turned by
// the opposite angle, divided by the scale, and measured from the clipboard's middle. For a 4 × 2
// clipboard centred at (10, 10), turned a quarter and unscaled, the point (10, 11) gives u = 2 + 1
// = 3 and v = 1.
std::pair<float, float> PasteTransform::to_src(const PasteTransform& t, size_t w, size_t d, float x, float z) {
  const auto [c, s] = t.cos_sin();
  const float dx = x - t.center_x, dz = z - t.center_z;
  return {static_cast<float>(w) / 2.0f + (c * dx + s * dz) / t.scale_x,
          static_cast<float>(d) / 2.0f + (c * dz - s * dx) / t.scale_z};
}

// Bilinear height at (u, v), where whole numbers are cell edges and cell centres lie at a half. So
// u = 1.5 reads column 1 alone and u = 2 is midway between columns 1 and 2. Within half a cell of
// the border the clamp repeats the edge value. The clipboard must be at least 1 × 1, or `w - 1`
// would wrap.
float ClipboardData::sample_height(const ClipboardData& clipboard, const std::vector<float>& heights, float u, float v) {
  const size_t w = clipboard.width, d = clipboard.depth;
  const float fx = std::clamp(u - 0.5f, 0.0f, static_cast<float>(w - 1));
  const float fz = std::clamp(v - 0.5f, 0.0f, static_cast<float>(d - 1));
  const auto x0 = saturating_cast<size_t>(std::floor(fx)), z0 = saturating_cast<size_t>(std::floor(fz));
  const size_t x1 = std::min(x0 + 1, w - 1), z1 = std::min(z0 + 1, d - 1);
  const float tx = fx - static_cast<float>(x0), tz = fz - static_cast<float>(z0);
  const float a = heights[x0 + z0 * w], b = heights[x1 + z0 * w];
  const float c = heights[x0 + z1 * w], e = heights[x1 + z1 * w];
  const float top = a + (b - a) * tx, bottom = c + (e - c) * tx;
  return top + (bottom - top) * tz;
}

namespace {

// Inclusive bounds on the map. `bw` and `bh` mean something only when `empty` is false: a default
// box would still answer 1.
struct DestBox {
  uint64_t x_min = 0, z_min = 0, x_max = 0, z_max = 0;
  bool empty = true;
  uint64_t bw() const { return x_max - x_min + 1; }
  uint64_t bh() const { return z_max - z_min + 1; }
};

// The smallest upright box around the scaled and turned clipboard, cut to the map. A 4 × 2
// clipboard turned a quarter at (10, 10) has half extents 1 and 2, so it covers x 9 to 10 and z 8
// to 11; the -1 after ceil makes the upper bound inclusive.
DestBox dest_box(const ClipboardData& c, const PasteTransform& t, uint64_t map_w, uint64_t map_d) {
  const auto [cs, sn] = t.cos_sin();
  const float ac = std::fabs(cs), as = std::fabs(sn);
  const float sw = t.scale_x * static_cast<float>(c.width), sd = t.scale_z * static_cast<float>(c.depth);
  const float half_x = (ac * sw + as * sd) * 0.5f, half_z = (as * sw + ac * sd) * 0.5f;
  DestBox box;
  box.x_min = saturating_cast<uint64_t>(std::max(0.0f, std::floor(t.center_x - half_x)));
  box.z_min = saturating_cast<uint64_t>(std::max(0.0f, std::floor(t.center_z - half_z)));
  const int64_t x_max = std::min(static_cast<int64_t>(map_w) - 1,
                                 saturating_cast<int64_t>(std::ceil(t.center_x + half_x)) - 1);
  const int64_t z_max = std::min(static_cast<int64_t>(map_d) - 1,
                                 saturating_cast<int64_t>(std::ceil(t.center_z + half_z)) - 1);
  // Compared while still signed, as a box wholly left of or above the map has a negative maximum.
  // The box returned here keeps `empty` at true.
  if (x_max < static_cast<int64_t>(box.x_min) || z_max < static_cast<int64_t>(box.z_min)) return box;
  box.x_max = static_cast<uint64_t>(x_max);
  box.z_max = static_cast<uint64_t>(z_max);
  box.empty = false;
  return box;
}

// `dst` is a flat map index and `src` a flat clipboard index. `u` and `v` keep the fraction that
// `src` drops, which height sampling needs.
struct PasteCell {
  uint64_t dst = 0;
  uint32_t src = 0;
  float u = 0.0f, v = 0.0f;
};

// The destination cells in row order whose centre maps onto a masked clipboard cell.
template <class F>
void visit_cells(const ClipboardData& c, const PasteTransform& t, const DestBox& box, uint64_t map_w,
                 const std::vector<uint8_t>* allowed, F&& f) {
  // Walks destination cells and looks up their source, not the reverse, so an enlarged or turned
  // paste has no holes and no cell is visited twice. When shrinking, some clipboard cells are
  // never picked.
  for (uint64_t z = box.z_min; z <= box.z_max; ++z) {
    for (uint64_t x = box.x_min; x <= box.x_max; ++x) {
      const auto [u, v] = PasteTransform::to_src(t, c.width, c.depth, static_cast<float>(x) + 0.5f,
                                                 static_cast<float>(z) + 0.5f);
      // Written as a negated comparison so that NaN is rejected too; it must stay ahead of the
      // conversions to an index.
      if (!(u >= 0.0f) || !(v >= 0.0f)) continue;
      const float fu = std::floor(u), fv = std::floor(v);
      if (fu >= static_cast<float>(c.width) || fv >= static_cast<float>(c.depth)) continue;
      const auto src = static_cast<size_t>(fu) + static_cast<size_t>(fv) * c.width;
      if (!c.mask[src]) continue;
      // `allowed` is laid out over the box, not the map: with x_min 9, z_min 8 and a width of 2,
      // map cell (10, 9) reads flag 3. It must be built for the same clipboard, transform and map
      // size.
      if (allowed != nullptr && !(*allowed)[(z - box.z_min) * box.bw() + (x - box.x_min)]) continue;
      f(PasteCell{z * map_w + x, static_cast<uint32_t>(src), u, v});
    }
  }
}

}  // namespace

// Shares its walk with `apply`, so it reports exactly the cells a paste with no `allowed` list
// would write, in row order.
void ClipboardData::for_each_cell(const ClipboardData& clipboard, const PasteTransform& transform, uint64_t map_width,
                                  uint64_t map_depth, const std::function<void(uint64_t, uint64_t)>& visit) {
  const DestBox box = dest_box(clipboard, transform, map_width, map_depth);
  if (box.empty) return;
  visit_cells(clipboard, transform, box, map_width, nullptr,
              [&](const PasteCell& p) { visit(p.dst % map_width, p.dst / map_width); });
}

namespace {

template <class Terrain>
void apply_on(const ClipboardData& clipboard, Terrain& project, const PasteTransform& transform, HeightBlend blend,
              const std::vector<uint8_t>* allowed) {
  const DestBox box = dest_box(clipboard, transform, project.width, project.depth);
  if (box.empty) return;
  std::vector<PasteCell> cells;
  // Reserved whole: growing a million-cell list doubling by doubling cost more than the paste itself.
  // The footprint is at most the box and about the scaled clipboard, whichever is smaller.
  const double footprint = static_cast<double>(clipboard.width) * static_cast<double>(clipboard.depth) *
                           std::max(1.0, static_cast<double>(transform.scale_x) * static_cast<double>(transform.scale_z));
  // For a 100 × 100 clipboard turned by 45 degrees the box has about 20,000 cells, but the
  // footprint estimate limits the reservation to 10,000. An estimate that is a little low only
  // costs a regrowth.
  cells.reserve(static_cast<size_t>(std::min(static_cast<double>(box.bw()) * static_cast<double>(box.bh()), footprint)));
  visit_cells(clipboard, transform, box, project.width, allowed, [&](const PasteCell& p) { cells.push_back(p); });

  // The lowest masked height, ignoring NaN, is the level that height scaling leaves in place.
  // Without heights it is 0, and water levels then scale about 0.
  float m = 0.0f;
  if (clipboard.heights) {
    m = std::numeric_limits<float>::infinity();
    for (size_t k = 0; k < clipboard.mask.size(); ++k) {
      const float h = (*clipboard.heights)[k];
      if (clipboard.mask[k] && !std::isnan(h)) m = std::min(m, h);
    }
  }
  std::vector<float> new_heights;
  if (clipboard.heights) {
    const float lo = static_cast<float>(project.min_height), hi = static_cast<float>(project.max_height);
    std::vector<float> pasted(cells.size());
    for (size_t i = 0; i < cells.size(); ++i) {
      const float s = ClipboardData::sample_height(clipboard, *clipboard.heights, cells[i].u, cells[i].v);
      // Stretches the relief upward from its lowest point: with m = 100 and a scale of 2, a sample
      // of 130 becomes 160.
      pasted[i] = (s - m) * transform.height_scale + m;
    }
    if (blend == HeightBlend::Merge) {
      std::vector<uint64_t> dst(cells.size());
      for (size_t i = 0; i < cells.size(); ++i) dst[i] = cells[i].dst;
      std::vector<float> base(cells.size());
      for (size_t i = 0; i < cells.size(); ++i) base[i] = project.height_at(cells[i].dst);
      // The base heights are gathered in the same order as `dst` and `pasted`, one entry per cell,
      // and before anything is written to the terrain.
      new_heights = merge_heights(project.width, project.depth, {box.x_min, box.z_min, box.bw(), box.bh()}, dst, base,
                                  pasted, transform.lift);
    } else {
      new_heights.resize(cells.size());
      for (size_t i = 0; i < cells.size(); ++i) {
        // Absolute puts the copied level down as it is, while the other blend adds only the rise
        // above `m` to the ground. A pasted 160 with m = 100 on ground at 40 gives 160 or 100,
        // before `lift`.
        new_heights[i] = blend == HeightBlend::Absolute ? pasted[i] + transform.lift
                                                        : project.height_at(cells[i].dst) + pasted[i] - m + transform.lift;
      }
    }
    // Applied to every blend, after scaling and lift, so that no pasted height leaves the
    // project's range.
    for (float& h : new_heights) h = std::clamp(h, lo, hi);
  }
  // An unscaled, unlifted paste copies water levels as integers instead of sending them through
  // float arithmetic.
  const bool water_as_is = transform.height_scale == 1.0f && transform.lift == 0.0f;
  for (size_t i = 0; i < cells.size(); ++i) {
    const PasteCell& p = cells[i];
    if (clipboard.heights) project.set_height_at(p.dst, new_heights[i]);
    // The outer test asks whether materials were copied at all, the inner one whether this cell's
    // material was among those chosen.
    if (clipboard.materials && (*clipboard.materials)[p.src]) project.set_surface_at(p.dst, *(*clipboard.materials)[p.src]);
    if (clipboard.water) {
      const auto [level, fluid] = (*clipboard.water)[p.src];
      int16_t written = level;
      // Water follows the same scaling and lift as the ground: level 110 with m = 100, scale 2 and
      // lift 5 becomes 125. The "no water" mark must not be scaled, or dry cells would get a
      // level.
      if (level != INT16_MIN && !water_as_is) {
        written = round_saturating<int16_t>((static_cast<float>(level) - m) * transform.height_scale + m + transform.lift);
      }
      // Written for dry source cells too, so pasting water also removes it where the clipboard has
      // none.
      project.set_tile_water_at(p.dst, written);
      project.set_fluid_at(p.dst, fluid);
    }
    if (clipboard.biomes && (*clipboard.biomes)[p.src]) project.set_biome_at(p.dst, *(*clipboard.biomes)[p.src]);
    for (const ClipboardLayer& layer : clipboard.layers) {
      const auto it = layer.stacks.find(p.src);
      // A source cell without a stored stack leaves the destination's stack as it is, for
      // replacing layers as well.
      if (it == layer.stacks.end()) continue;
      auto&& grid = project.stack_grid_mut(layer.kind);
      const auto cell = static_cast<uint32_t>(p.dst);
      if (layer.replace) {
        grid.insert(cell, it->second);
        continue;
      }
      for (const LayerInst& l : it->second) grid.add_layer(cell, l.id, l.alpha);
    }
  }
  project.range_dirty = true;
}

}  // namespace

void ClipboardData::apply(const ClipboardData& clipboard, TerrainProject& project, const PasteTransform& transform,
                          HeightBlend blend, const std::vector<uint8_t>* allowed) {
  apply_on(clipboard, project, transform, blend, allowed);
}

void ClipboardData::apply(const ClipboardData& clipboard, RegionTerrain& region, const PasteTransform& transform,
                          HeightBlend blend, const std::vector<uint8_t>* allowed) {
  apply_on(clipboard, region, transform, blend, allowed);
}

// ---- a region held apart ------------------------------------------------------------------------

std::span<const LayerInst> RegionStacks::get(uint32_t cell) const {
  const auto it = cells_->find(cell);
  if (it == cells_->end()) return {};
  return {it->second.data(), it->second.size()};
}

// Storing an empty stack erases the entry, which keeps "no entry" as the only form of a cell
// without layers.
void RegionStacks::insert(uint32_t cell, LayerStack stack) {
  if (stack.empty()) {
    cells_->erase(cell);
    return;
  }
  (*cells_)[cell] = std::move(stack);
}

void RegionStacks::add_layer(uint32_t cell, uint8_t id, uint8_t alpha) {
  // Creates the entry when the cell has none; the push below then always fills it, so no empty
  // stack is left behind.
  LayerStack& stack = (*cells_)[cell];
  for (LayerInst& inst : stack) {
    if (inst.id == id) {
      // Each id occurs once per stack, and the stronger alpha wins: 80 met by 120 becomes 120, and
      // met by 50 stays 80. Adding the same layer again therefore changes nothing.
      inst.alpha = std::max(inst.alpha, alpha);
      return;
    }
  }
  stack.push_back({id, alpha});
}

// Finds the map by the kind's position in `CLIPBOARD_KINDS`, so `stacks` must be filled in that
// same order.
RegionStacks RegionTerrain::stack_grid_mut(LayerKind kind) {
  for (size_t j = 0; j < CLIPBOARD_KINDS.size(); ++j) {
    if (CLIPBOARD_KINDS[j] == kind) return RegionStacks(stacks[j]);
  }
  std::abort();  // lifts and pastes write only the copied kinds
}

}  // namespace quarrend::core
