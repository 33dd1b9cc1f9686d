// Sections: layers · tiles · custom biomes · choosing the dimension · the walk.
#include "io/import/worldpainter/walk.hpp"

#include <algorithm>
#include <string>

#include "core/fnv1a32.hpp"
#include "io/import/worldpainter/objects.hpp"

namespace quarrend::io::worldpainter {
namespace {

// Java class names by which the walk recognises the objects in the serialized stream.
constexpr std::string_view kWorld = "org.pepsoft.worldpainter.World2";
constexpr std::string_view kDimension = "org.pepsoft.worldpainter.Dimension";
constexpr std::string_view kTile = "org.pepsoft.worldpainter.Tile";
constexpr std::string_view kBiome = "org.pepsoft.worldpainter.layers.Biome";
constexpr std::string_view kGroundCover = "org.pepsoft.worldpainter.layers.groundcover.GroundCoverLayer";
constexpr std::string_view kObjectLayer = "org.pepsoft.worldpainter.layers.Bo2Layer";
constexpr std::string_view kAnnotations = "org.pepsoft.worldpainter.layers.Annotations";
constexpr std::string_view kCustomAnnotations = "org.pepsoft.worldpainter.layers.CustomAnnotationLayer";

ImportWarning warning(WarningKind kind, std::string name, std::string detail = {}) {
  ImportWarning w;
  w.kind = kind;
  w.name = std::move(name);
  w.detail = std::move(detail);
  return w;
}

// ---- layers ------------------------------------------------------------------------------------

Rgb name_colour(std::string_view name) {
  // Same formula as the fallback in `biome_color`: each channel falls between 96 and 223, and a
  // layer without a stored colour keeps its hue from one import to the next.
  const uint32_t h = core::fnv1a32(name);
  return {static_cast<uint8_t>(96 + (h & 127)), static_cast<uint8_t>(96 + ((h >> 8) & 127)),
          static_cast<uint8_t>(96 + ((h >> 16) & 127))};
}

WpObjects object_layer(const Handles& h, const JObj& layer, std::vector<ImportWarning>& warnings) {
  WpObjects out;
  const int32_t density = layer.int_field("density").value_or(0);
  // A missing density and a stored 0 both become 20.
  out.density = density != 0 ? density : 20;
  auto provider = layer.obj_field("objectProvider");
  if (!provider) return out;
  std::vector<ItemId> items;
  // A provider with an "objects" list stands for several objects. Without that list, the provider
  // is itself the single object to read.
  if (auto list = provider->obj_field("objects")) {
    items = read_list(*list);
  } else {
    items.push_back(provider->id());
  }
  for (ItemId item : items) {
    read_object(h, item, out.objects, warnings);
    // One item whose attribute reads as false turns random rotation off for the whole layer,
    // because the flag is held per layer and not per object.
    if (auto o = h.as_obj(item); o && boxed_bool(h, attribute(*o, "WPObject.randomRotation")) == false) {
      out.random_rotation = false;
    }
  }
  return out;
}

WpLayer make_layer(const Handles& h, const JObj& layer, std::vector<ImportWarning>& warnings) {
  WpLayer out;
  const auto name = layer.str_field("name");
  const auto id = layer.str_field("id");
  // An empty name counts as missing and falls back to the id. This must be settled before the
  // colour, which may be hashed from it.
  out.name = name && !name->empty() ? std::string(*name) : id ? std::string(*id) : std::string();
  const auto colour = layer.int_field("colour");
  out.colour = colour ? rgb_of(*colour) : name_colour(out.name);
  if (layer.is(kGroundCover)) {
    WpGroundCover cover;
    auto mix = layer.obj_field("mixedMaterial");
    // The cover material is looked for in three steps: a readable mixed material, then the block
    // of the plain "material" field, then grass. A mixed material that cannot be read therefore
    // does not lose the layer.
    auto mixed = mix ? read_mixed_material(*mix) : std::nullopt;
    if (mixed) {
      cover.material = std::move(*mixed);
    } else {
      auto material = layer.obj_field("material");
      auto block = material ? block_id(*material) : std::nullopt;
      cover.material = WpMixedMaterial::single("Cover", block ? *block : "minecraft:grass_block", {128, 160, 96});
    }
    cover.thickness = layer.int_field("thickness").value_or(1);
    cover.smooth = layer.bool_field("smooth").value_or(false);
    out.kind = std::move(cover);
  } else if (layer.is(kObjectLayer)) {
    // The object layer may add warnings of its own while its objects are read.
    out.kind = object_layer(h, layer, warnings);
  } else if (layer.is(kAnnotations) || id == "org.pepsoft.Annotations") {
    // Known by class or by id. These annotations carry no colour of their own, while the custom
    // ones below pass on the layer's colour.
    out.kind = WpAnnotations{false, {}};
  } else if (layer.is(kCustomAnnotations)) {
    out.kind = WpAnnotations{true, out.colour};
  } else {
    // The layer is still returned, so it takes a place in the layer list like the others. The
    // warning names its class.
    out.kind = WpUnsupported{};
    warnings.push_back(warning(WarningKind::LayerUnsupported, out.name, std::string(layer.own_class())));
  }
  return out;
}

// The slot of a map key; none for a null key or a dangling reference.
const LayerSlot* slot_of(const Handles& h, ItemId key, std::vector<WpLayer>& layers, LayerSlots& slots,
                         std::vector<ImportWarning>& warnings) {
  if (key == kNoItem) return nullptr;
  const auto handle = h.stream().handle_of(key);
  if (!handle) return nullptr;
  // Slots are keyed by stream handle, so a layer referenced from many tiles is built once, gets
  // one index and raises its warnings once.
  if (auto it = slots.find(*handle); it != slots.end()) return &it->second;
  LayerSlot slot;
  if (auto layer = h.as_obj(key)) {
    if (layer->is(kBiome)) {
      // Biomes get a slot but no entry in `layers`: their cells go to the tile's own `biomes`.
      slot.kind = LayerSlot::Biome;
    } else {
      layers.push_back(make_layer(h, *layer, warnings));
      slot.kind = LayerSlot::Layer;
      // Tiles store this position, so entries of `layers` must not be reordered or removed once a
      // tile refers to them.
      slot.index = static_cast<uint32_t>(layers.size() - 1);
      // Without a "dataSize" the size stays unset, and `read_tile` then passes over the layer's
      // cells.
      if (auto size = layer->enum_field("dataSize")) slot.size = data_size_named(*size);
    }
  }
  // Keys that are not objects are cached too, with a default slot. The returned pointer leads into
  // `slots`; `read_tile` finishes with it before asking for the next one.
  return &slots.emplace(*handle, slot).first->second;
}

// ---- tiles -------------------------------------------------------------------------------------

template <class T>
const std::vector<T>* array_of(const JObj& obj, std::string_view field, size_t at_least) {
  // Gives null when the field is missing, holds another element type or is too short. A longer
  // array is accepted, and the callers read just its first `kTileCells` values.
  const jser::Array* a = obj.array_field(field);
  const auto* v = a ? std::get_if<std::vector<T>>(&a->data) : nullptr;
  return v && v->size() >= at_least ? v : nullptr;
}

std::optional<std::vector<float>> read_heights(const JObj& tile, bool tall, int32_t min) {
  std::vector<float> out(kTileCells);
  const auto base = static_cast<float>(min);
  if (!tall) {
    const auto* stored = array_of<int16_t>(tile, "heightMap", kTileCells);
    if (!stored) return std::nullopt;
    // Java has no unsigned short, so large heights are stored as negative numbers and must pass
    // through uint16_t before the float conversion. Units are 1/256 of a block: 15872 gives 62.0,
    // and with a minimum of -64 the result is -2.0.
    for (size_t i = 0; i < kTileCells; ++i) out[i] = static_cast<float>(static_cast<uint16_t>((*stored)[i])) / 256.0f + base;
    return out;
  }
  const auto* stored = array_of<int32_t>(tile, "tallHeightMap", kTileCells);
  if (!stored) return std::nullopt;
  // The tall form has 32 bits per cell and is used as signed, with the same 1/256 unit.
  for (size_t i = 0; i < kTileCells; ++i) out[i] = static_cast<float>((*stored)[i]) / 256.0f + base;
  return out;
}

std::optional<std::vector<int32_t>> read_water(const JObj& tile, bool tall, int32_t min) {
  std::vector<int32_t> out(kTileCells);
  if (!tall) {
    const auto* stored = array_of<int8_t>(tile, "waterLevel", kTileCells);
    if (!stored) return std::nullopt;
    // Levels are whole blocks in an unsigned byte: a stored -56 means 200, to which the minimum is
    // added.
    for (size_t i = 0; i < kTileCells; ++i) out[i] = static_cast<uint8_t>((*stored)[i]) + min;
    return out;
  }
  const auto* stored = array_of<int16_t>(tile, "tallWaterLevel", kTileCells);
  if (!stored) return std::nullopt;
  // The tall form does the same with 16 bits. In both forms a missing array gives no water data,
  // which the tile can do without.
  for (size_t i = 0; i < kTileCells; ++i) out[i] = static_cast<uint16_t>((*stored)[i]) + min;
  return out;
}

}  // namespace

std::optional<WpTile> read_tile(const Handles& h, const JObj& tile, int32_t min_height, std::vector<WpLayer>& layers,
                                LayerSlots& slots, std::vector<ImportWarning>& warnings) {
  const auto x = tile.int_field("x");
  const auto y = tile.int_field("y");
  // Position and heights are the two things a tile cannot lack; without either it is rejected as a
  // whole. Missing water, terrain or layers leave it usable.
  if (!x || !y) return std::nullopt;
  const bool tall = tile.bool_field("tall") == true;
  // The tile's own minimum wins over the dimension's. Heights and water must use the same value,
  // or the water would shift against the ground.
  const int32_t min = tile.int_field("minHeight").value_or(min_height);
  auto heights = read_heights(tile, tall, min);
  if (!heights) return std::nullopt;
  WpTile out;
  out.x = *x;
  // WorldPainter's horizontal y axis is z here.
  out.z = *y;
  out.heights = std::move(*heights);
  out.water = read_water(tile, tall, min);
  if (const auto* terrain = array_of<int8_t>(tile, "terrain", kTileCells)) {
    // Reading the signed bytes as unsigned keeps indices above 127: a stored -96 is terrain 160.
    out.terrain.assign(reinterpret_cast<const uint8_t*>(terrain->data()),
                       reinterpret_cast<const uint8_t*>(terrain->data()) + kTileCells);
  } else {
    // Index 0 is the built-in "Grass" terrain.
    out.terrain.assign(kTileCells, 0);
  }
  // Both maps go from layer to cell data and share the same slots, so they can be read by one
  // loop.
  for (std::string_view field : {"layerData", "bitLayerData"}) {
    auto map = tile.obj_field(field);
    if (!map) continue;
    for (const auto& [key, data] : read_map(*map)) {
      const LayerSlot* slot = slot_of(h, key, layers, slots, warnings);
      if (!slot || slot->kind == LayerSlot::Skip) continue;
      if (slot->kind == LayerSlot::Biome) {
        // `slot_of` sets no size for the biome slot, so the one-byte cell format is given here.
        out.biomes = decode(h, data, WpDataSize::Byte);
      } else if (slot->size) {
        // Data that cannot be decoded leaves the layer out of this tile only.
        if (auto values = decode(h, data, *slot->size)) out.layers.emplace_back(slot->index, std::move(*values));
      }
    }
  }
  return out;
}

// ---- custom biomes -------------------------------------------------------------------------------

std::vector<WpCustomBiome> read_custom_biomes(const JObj& dimension) {
  std::vector<WpCustomBiome> out;
  auto list = dimension.obj_field("customBiomes");
  if (!list) return out;
  const Handles& h = dimension.handles();
  for (ItemId item : read_list(*list)) {
    auto biome = h.as_obj(item);
    if (!biome) continue;
    const jser::Value* id = biome->field("id");
    if (!id) continue;
    std::optional<uint32_t> value;
    // The cases are Java's field type codes. Negative ids drop out in each of them: a byte by its
    // test, while a short of -1 becomes 65535 and an int of -1 becomes 4294967295, both stopped by
    // the limit of 256 below.
    switch (id->type) {
      case 'B': if (id->i >= 0) value = static_cast<uint32_t>(id->i); break;
      case 'C': case 'S': value = static_cast<uint16_t>(id->i); break;
      case 'I': value = static_cast<uint32_t>(id->i); break;
      default: break;
    }
    if (!value || *value >= 256) continue;
    WpCustomBiome b;
    b.id = static_cast<uint8_t>(*value);
    const auto name = biome->str_field("name");
    // "Custom" contains no colon, so the biome step gives such a biome the plains key and counts
    // it as a fallback.
    b.name = name && !name->empty() ? std::string(*name) : "Custom";
    if (auto c = biome->int_field("colour")) b.colour = rgb_of(*c);
    out.push_back(std::move(b));
  }
  return out;
}

namespace {

// ---- choosing the dimension ----------------------------------------------------------------------

std::optional<JObj> choose_dimension(const Handles& h, const JObj& dims, std::vector<ImportWarning>& warnings) {
  // `chosen` is the first surface dimension with role DETAIL that is not inverted. `fallback` is
  // the first other surface dimension met while nothing is chosen yet, and is used if no better
  // one turns up.
  std::optional<JObj> chosen, fallback;
  for (const auto& [key, value] : read_map(dims)) {
    auto dim = h.as_obj(value);
    if (!dim || !dim->is(kDimension)) continue;
    const auto name = dim->str_field("name");
    std::string warn_name = name && !name->empty() ? std::string(*name) : "sans nom";
    std::optional<int32_t> number;
    // A dimension without an anchor, or with an anchor lacking these fields, counts as a plain
    // DETAIL one, so its number alone decides.
    std::string role = "DETAIL";
    bool invert = false;
    if (auto anchor = dim->obj_field("anchor")) {
      number = anchor->int_field("dim");
      if (auto r = anchor->enum_field("role")) role = std::string(*r);
      invert = anchor->bool_field("invert").value_or(false);
    } else {
      number = dim->int_field("dim");
    }
    // A missing number is treated like 0, the surface. Other numbers are ignored with a warning.
    if (number && *number != 0) {
      warnings.push_back(warning(WarningKind::DimensionIgnored, std::move(warn_name)));
    } else if (role == "DETAIL" && !invert && !chosen) {
      chosen = dim;
    } else if (!chosen && !fallback) {
      fallback = dim;
    } else {
      warnings.push_back(warning(WarningKind::DimensionIgnored, std::move(warn_name)));
    }
  }
  return chosen ? chosen : fallback;
}

}  // namespace

// ---- the walk ------------------------------------------------------------------------------------

Result<WpWorld> walk(const jser::Stream& stream, ProgressInner& progress) {
  const Handles h(stream);
  WpWorld out;
  std::optional<JObj> world;
  std::string meta_name;
  for (ItemId id : stream.contents) {
    auto obj = h.as_obj(id);
    if (!obj) continue;
    if (obj->is(kWorld)) {
      world = obj;
      continue;
    }
    // Metadata is taken only from maps that come before the world object in the stream.
    if (world) continue;
    // The whole class chain is checked, so a subclass of a map is recognised even if its own name
    // lacks "Map".
    const bool map = std::any_of(obj->chain().begin(), obj->chain().end(),
                                 [](const jser::ClassDesc* d) { return d->name.find("Map") != std::string::npos; });
    if (!map) continue;
    for (const auto& [k, v] : read_map(*obj)) {
      const auto key = h.as_str(k);
      const auto value = h.as_str(v);
      // Entries whose key or value is not a string are passed over, as the two wanted here are
      // both text.
      if (!key || !value) continue;
      if (*key == "name") meta_name = *value;
      if (*key == "org.pepsoft.worldpainter.wp.version") out.version = *value;
    }
  }
  if (!world) return Error::invalid_data("aucun objet World2 dans le fichier : ce n'est pas un monde WorldPainter");

  out.custom_terrains = read_custom_terrains(h, world->field_obj("mixedMaterials"));
  auto dims = world->obj_field("dimensionsByAnchor");
  // The second field is tried only when the first is absent, and `choose_dimension` handles both
  // alike.
  if (!dims) dims = world->obj_field("dimensions");
  if (!dims) return Error::invalid_data("le monde ne contient aucune dimension");
  auto dim = choose_dimension(h, *dims, out.warnings);
  if (!dim) return Error::invalid_data("aucune dimension de surface exploitable");

  WpDimension& d = out.dimension;
  out.custom_biomes = read_custom_biomes(*dim);
  if (auto spawn = world->obj_field("spawnPoint")) {
    auto x = spawn->int_field("x");
    auto y = spawn->int_field("y");
    // Half a spawn point is useless, so both coordinates must be present.
    if (x && y) d.spawn = std::make_pair(*x, *y);
  }
  // This has to be known before the tiles are read, since it is the base for tiles without a
  // "minHeight".
  d.min_height = dim->int_field("minHeight").value_or(0);
  d.max_height = dim->int_field("maxHeight").value_or(256);

  auto tiles = dim->obj_field("tiles");
  if (!tiles) return Error::invalid_data("la dimension ne contient aucune tuile");
  const auto entries = read_map(*tiles);
  // A total of at least 1 lets a reader divide by it even when the map is empty.
  progress.total.store(std::max<uint64_t>(entries.size(), 1));
  d.tiles.reserve(entries.size());
  // Shared by all tiles of the dimension, so that a layer index means the same layer in each of
  // them.
  LayerSlots slots;
  for (const auto& [key, value] : entries) {
    auto tile = h.as_obj(value);
    if (!tile || !tile->is(kTile)) continue;
    if (auto t = read_tile(h, *tile, d.min_height, d.layers, slots, out.warnings)) d.tiles.push_back(std::move(*t));
    progress.done.fetch_add(1);
  }
  // The bounds below start from the first tile, so an empty list must end here.
  if (d.tiles.empty()) return Error::invalid_data("la dimension ne contient aucune tuile exploitable");
  // Starting from a real tile and not from 0 keeps the origin out of the bounds: tiles at x 5 to 9
  // give 5 to 9, not 0 to 9.
  d.min_tile_x = d.max_tile_x = d.tiles.front().x;
  d.min_tile_z = d.max_tile_z = d.tiles.front().z;
  for (const WpTile& t : d.tiles) {
    d.min_tile_x = std::min(d.min_tile_x, t.x);
    d.max_tile_x = std::max(d.max_tile_x, t.x);
    d.min_tile_z = std::min(d.min_tile_z, t.z);
    d.max_tile_z = std::max(d.max_tile_z, t.z);
  }

  const auto dim_name = dim->str_field("name");
  d.name = dim_name ? std::string(*dim_name) : std::string();
  // A Java long or int is accepted; with another type the seed keeps its default.
  if (const jser::Value* seed = dim->field("seed"); seed && (seed->type == 'J' || seed->type == 'I')) d.seed = seed->i;
  std::optional<int32_t> water;
  if (auto factory = dim->obj_field("tileFactory")) {
    if (auto theme = factory->obj_field("theme")) water = theme->int_field("waterHeight");
  }
  // The theme's water height comes first, then the border level, then 62. Presence is tested, not
  // the value, so a stored height of 0 is respected.
  d.water_level = water ? *water : dim->int_field("borderLevel").value_or(62);

  const auto world_name = world->str_field("name");
  // The first non-empty name wins: file metadata, then the world, then the dimension. `d.name`
  // must therefore be set before this loop.
  for (std::string_view n : {std::string_view(meta_name), world_name.value_or(""), std::string_view(d.name)}) {
    if (!n.empty()) {
      out.name = std::string(n);
      break;
    }
  }
  if (out.name.empty()) out.name = "WorldPainter";
  return out;
}

}  // namespace quarrend::io::worldpainter
