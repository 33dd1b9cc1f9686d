// Sections: names and attributes · palette schematics · block maps · the reader.
#include "io/import/worldpainter/objects.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <unordered_map>

#include "core/store/plane_storage.hpp"
#include "core/layers/objects.hpp"
#include "core/text/unicode_space.hpp"
#include "core/text/utf8.hpp"
#include "io/import/worldpainter/material.hpp"

namespace quarrend::io::worldpainter {
namespace {

// ---- names and attributes ---------------------------------------------------------------------

bool ascii_iequal(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

std::string object_name(const JObj& obj) {
  const auto name = obj.str_field("name");
  if (!name || name->empty()) return "object";
  const size_t dot = name->rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string(*name);
  const std::string_view ext = name->substr(dot + 1);
  if (ext.size() < 2 || ext.size() > 9) return std::string(*name);
  for (std::string_view known : {"bp", "nbt", "bo2", "bo3", "schem", "schematic", "litematic"}) {
    if (ascii_iequal(ext, known)) return std::string(name->substr(0, dot));
  }
  return std::string(*name);
}

bool declares(const JObj& obj, std::string_view field) {
  for (const jser::ClassDesc* d : obj.chain()) {
    for (const jser::Field& f : d->fields) {
      if (f.name == field) return true;
    }
  }
  return false;
}

ObjectError error_of(ObjectErrorKind kind) { return ObjectError{kind, {}, {}}; }
ObjectError too_big(int64_t w, int64_t h, int64_t l) {
  auto u = [](int64_t v) { return static_cast<uint32_t>(std::clamp<int64_t>(v, 0, std::numeric_limits<uint32_t>::max())); };
  return ObjectError{ObjectErrorKind::TooBig, {}, {u(w), u(h), u(l)}};
}

int32_t clamp_origin(int64_t minus, int64_t side) { return static_cast<int32_t>(std::clamp<int64_t>(minus, 0, side - 1)); }

// Palette indices are 16-bit.
constexpr size_t kMaxPalette = size_t{1} << 16;

// ---- block maps --------------------------------------------------------------------------------

struct MapBlock {
  std::array<int32_t, 3> at;
  std::string block;
};

std::variant<core::Schematic, ObjectError> from_block_map(const JObj& blocks, uint64_t memory_budget) {
  const Handles& h = blocks.handles();
  std::vector<MapBlock> entries;
  for (const auto& [k, v] : read_map(blocks)) {
    auto point = h.as_obj(k);
    auto at = point ? point3i(*point) : std::nullopt;
    auto spec = h.as_obj(v);
    auto material = spec ? spec->obj_field("material") : std::nullopt;
    auto block = material ? block_id(*material) : std::nullopt;
    if (at && block) entries.push_back({*at, std::move(*block)});
  }
  if (entries.empty()) return error_of(ObjectErrorKind::NoBlock);
  std::array<int64_t, 3> lo{}, hi{};
  for (int a = 0; a < 3; ++a) lo[a] = hi[a] = entries.front().at[a];
  for (const MapBlock& e : entries) {
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min<int64_t>(lo[a], e.at[a]);
      hi[a] = std::max<int64_t>(hi[a], e.at[a]);
    }
  }
  const int64_t dx = hi[0] - lo[0] + 1, dy = hi[1] - lo[1] + 1, dz = hi[2] - lo[2] + 1;
  if (dx > std::numeric_limits<int32_t>::max() || dy > std::numeric_limits<int32_t>::max() ||
      dz > std::numeric_limits<int32_t>::max()) {
    return error_of(ObjectErrorKind::ZeroDims);
  }
  // Width, height, length: WorldPainter's z is up.
  if (dx > kMaxObjectSide || dz > kMaxObjectSide || dy > kMaxObjectSide) return too_big(dx, dz, dy);
  const auto cells = static_cast<uint64_t>(dx * dy * dz);
  if (cells * sizeof(uint16_t) > memory_budget) return too_big(dx, dz, dy);

  core::Schematic s;
  s.size = {static_cast<uint16_t>(dx), static_cast<uint16_t>(dz), static_cast<uint16_t>(dy)};
  s.palette.push_back("minecraft:air");
  std::unordered_map<std::string, uint16_t> index;
  s.blocks.assign(static_cast<size_t>(cells), 0);
  for (const MapBlock& e : entries) {
    auto [it, added] = index.try_emplace(e.block, static_cast<uint16_t>(s.palette.size()));
    if (added) {
      if (s.palette.size() >= kMaxPalette) return error_of(ObjectErrorKind::BlocksUnreadable);
      s.palette.push_back(e.block);
    }
    const int64_t x = e.at[0] - lo[0], y = e.at[1] - lo[1], z = e.at[2] - lo[2];
    s.blocks[static_cast<size_t>((z * dy + y) * dx + x)] = it->second;
  }
  s.air_mask = core::schematic::compute_air_mask(s.palette);
  s.origin = {clamp_origin(-lo[0], dx), clamp_origin(-lo[2], dz), clamp_origin(-lo[1], dy)};
  return s;
}

}  // namespace

ItemId attribute(const JObj& object, std::string_view key) {
  auto attributes = object.obj_field("attributes");
  if (!attributes) return kNoItem;
  const Handles& h = object.handles();
  for (const auto& [k, v] : read_map(*attributes)) {
    if (h.as_str(k) == key) return h.resolve(v);
  }
  return kNoItem;
}

std::string sanitize(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const bool c1_control = c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                            static_cast<unsigned char>(text[i + 1]) <= 0x9F;
    if (c1_control) {
      out += '_';
      ++i;
    } else if (c < 0x20 || c == 0x7F || std::string_view("\\/:*?\"<>|").find(char(c)) != std::string_view::npos) {
      out += '_';
    } else {
      out += char(c);
    }
  }
  // White space and dots are trimmed until neither is left at an end: a name of dots and spaces
  // mixed (" . . ") must not leave a folder named by a lone space.
  std::string_view t = out;
  for (size_t before = t.size() + 1; t.size() != before;) {
    before = t.size();
    t = core::trim_unicode_space(t);
    while (!t.empty() && t.front() == '.') t.remove_prefix(1);
    while (!t.empty() && t.back() == '.') t.remove_suffix(1);
  }
  return t.empty() ? "object" : std::string(t);
}

// ---- palette schematics -------------------------------------------------------------------------

std::variant<core::Schematic, ObjectError> from_schem(const JObj& object) {
  const Handles& h = object.handles();
  const int32_t w = object.int_field("width").value_or(0);
  const int32_t ht = object.int_field("height").value_or(0);
  const int32_t l = object.int_field("length").value_or(0);
  if (w <= 0 || ht <= 0 || l <= 0) return error_of(ObjectErrorKind::ZeroDims);
  if (w > kMaxObjectSide || ht > kMaxObjectSide || l > kMaxObjectSide) return too_big(w, ht, l);

  const jser::Array* palette = h.as_array(object.field_obj("palette"));
  if (!palette) return error_of(ObjectErrorKind::PaletteMissing);
  if (!std::holds_alternative<std::vector<ItemId>>(palette->data) || palette->size() > kMaxPalette) {
    return error_of(ObjectErrorKind::PaletteUnreadable);
  }
  core::Schematic s;
  for (ItemId e : object_array(h, object.field_obj("palette"))) {
    auto material = h.as_obj(e);
    auto block = material ? block_id(*material) : std::nullopt;
    s.palette.push_back(block ? std::move(*block) : "minecraft:air");
  }
  if (s.palette.empty()) return error_of(ObjectErrorKind::PaletteEmpty);

  const jser::Array* blocks = h.as_array(object.field_obj("blocks"));
  if (!blocks) return error_of(ObjectErrorKind::BlocksMissing);
  const auto* values = std::get_if<std::vector<int32_t>>(&blocks->data);
  if (!values) return error_of(ObjectErrorKind::BlocksUnreadable);
  const size_t cells = size_t(w) * size_t(ht) * size_t(l);
  if (values->size() < cells) return error_of(ObjectErrorKind::BlocksTruncated);
  s.blocks.resize(cells);
  const auto n = static_cast<int64_t>(s.palette.size());
  for (size_t i = 0; i < cells; ++i) {
    const int32_t v = (*values)[i];
    s.blocks[i] = v >= 0 && v < n ? static_cast<uint16_t>(v) : 0;
  }
  s.size = {static_cast<uint16_t>(w), static_cast<uint16_t>(ht), static_cast<uint16_t>(l)};
  s.origin = {0, 0, 0};
  if (auto offset = h.as_obj(attribute(object, "WPObject.offset"))) {
    if (auto p = point3i(*offset)) {
      s.origin = {clamp_origin(-int64_t((*p)[0]), w), clamp_origin(-int64_t((*p)[2]), ht), clamp_origin(-int64_t((*p)[1]), l)};
    }
  }
  s.air_mask = core::schematic::compute_air_mask(s.palette);
  return s;
}

// ---- the reader -------------------------------------------------------------------------------

void read_object(const Handles& handles, ItemId item, std::vector<WpObject>& objects,
                 std::vector<ImportWarning>& warnings, std::optional<uint64_t> memory_budget) {
  auto ignore = [&](ObjectError e) {
    ImportWarning w;
    w.kind = WarningKind::ObjectIgnored;
    w.object = std::move(e);
    warnings.push_back(std::move(w));
  };
  auto obj = handles.as_obj(item);
  if (!obj) return ignore(error_of(ObjectErrorKind::Unreadable));
  WpObject out;
  out.name = object_name(*obj);

  std::variant<core::Schematic, ObjectError> read = error_of(ObjectErrorKind::Unreadable);
  const bool schem = std::any_of(obj->chain().begin(), obj->chain().end(),
                                 [](const jser::ClassDesc* d) { return d->name.find("Schem") != std::string::npos; });
  std::optional<JObj> block_map = declares(*obj, "blocks") ? obj->obj_field("blocks") : std::nullopt;
  if (schem && declares(*obj, "palette")) {
    read = from_schem(*obj);
  } else if (block_map) {
    read = from_block_map(*block_map, memory_budget ? *memory_budget : core::planes::usable_bytes(core::planes::ram_status()));
  } else {
    ObjectError e = error_of(ObjectErrorKind::Format);
    e.format = std::string(obj->own_class());
    read = std::move(e);
  }
  if (auto* e = std::get_if<ObjectError>(&read)) return ignore(std::move(*e));
  out.schematic = std::move(std::get<core::Schematic>(read));
  if (auto f = boxed_i32(handles, attribute(*obj, "WPObject.frequency"))) out.frequency = *f >= 2 ? *f : 1;
  objects.push_back(std::move(out));
}

}  // namespace quarrend::io::worldpainter

namespace quarrend::io::worldpainter {

// ---- the object-layer step of the conversion ---------------------------------------------------

ObjectMap convert_object_layers(const WpWorld& world, WpImportResult& result, const asset_library::BlueprintWriter& write) {
  ObjectMap map;
  const std::filesystem::path folder = std::filesystem::path("WorldPainter") / sanitize(world.name);
  std::vector<core::ObjectLayer> made;
  const auto& layers = world.dimension.layers;
  for (uint32_t index = 0; index < layers.size(); ++index) {
    const auto* objects = std::get_if<WpObjects>(&layers[index].kind);
    if (!objects) continue;
    if (made.size() >= kMaxObjectLayers) {
      result.warnings.push_back(ImportWarning{WarningKind::SchematicLimit, 0, layers[index].name, {}, {}});
      break;
    }
    core::ObjectLayer layer;
    layer.name = layers[index].name;
    layer.color = layers[index].colour;
    layer.density = std::min(1.0f, 226.0f / (64.0f * static_cast<float>(std::max(objects->density, 1))));
    layer.random_rotation = objects->random_rotation;
    for (const WpObject& object : objects->objects) {
      auto saved = asset_library::save_voxelized_in(folder, object.schematic, sanitize(object.name), std::nullopt, write);
      if (!saved) {
        result.warnings.push_back(ImportWarning{WarningKind::SchematicSave, 0, object.name, saved.error().message(), {}});
        continue;
      }
      core::SchematicEntry entry;
      entry.name = object.name;
      entry.source_path = utf8::lossy(saved->string());
      entry.weight = static_cast<float>(object.frequency);
      entry.trunk_variation = core::TrunkVariation{false, 3};
      entry.schematic = std::make_shared<const core::Schematic>(object.schematic);
      layer.schematics.push_back(std::move(entry));
      result.stored_schematics.push_back(saved->string());
    }
    if (layer.schematics.empty()) {
      result.warnings.push_back(ImportWarning{WarningKind::SchematicEmpty, 0, layers[index].name, {}, {}});
    }
    made.push_back(std::move(layer));
    map.emplace(index, static_cast<uint32_t>(made.size()));
  }
  if (!made.empty()) {
    result.project.object_order.clear();
    for (uint64_t k = 0; k < made.size(); ++k) result.project.object_order.push_back(k);
    result.project.object_layers = std::move(made);
  }
  return map;
}

}  // namespace quarrend::io::worldpainter
