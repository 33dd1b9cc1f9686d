#include "io/import/worldpainter/material.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

namespace quarrend::io::worldpainter {

WpMixedMaterial WpMixedMaterial::single(std::string name, std::string block, Rgb colour) {
  WpMixedMaterial m;
  m.name = std::move(name);
  m.rows.push_back({std::move(block), 1.0f});
  m.colour = colour;
  return m;
}

Rgb rgb_of(int32_t c) {
  const auto u = static_cast<uint32_t>(c);
  return {static_cast<uint8_t>((u >> 16) & 255), static_cast<uint8_t>((u >> 8) & 255), static_cast<uint8_t>(u & 255)};
}

std::optional<std::string> block_id(const JObj& material) {
  auto identity = material.obj_field("identity");
  if (!identity) return std::nullopt;
  auto name = identity->str_field("name");
  if (!name) return std::nullopt;
  std::vector<std::pair<std::string_view, std::string_view>> props;
  if (auto map = identity->obj_field("properties")) {
    const Handles& h = material.handles();
    for (const auto& [k, v] : read_map(*map)) {
      auto key = h.as_str(k);
      auto value = h.as_str(v);
      if (key && value) props.emplace_back(*key, *value);
    }
  }
  if (props.empty()) return std::string(*name);
  std::sort(props.begin(), props.end());
  std::string id;
  id.reserve(name->size() + 12 * props.size());
  id += *name;
  id += '[';
  for (size_t k = 0; k < props.size(); ++k) {
    if (k > 0) id += ',';
    id += props[k].first;
    id += '=';
    id += props[k].second;
  }
  id += ']';
  return id;
}

std::optional<WpMixedMaterial> read_mixed_material(const JObj& mix) {
  const Handles& h = mix.handles();
  const jser::Array* rows = mix.array_field("rows");
  if (!rows || !std::holds_alternative<std::vector<ItemId>>(rows->data)) return std::nullopt;
  WpMixedMaterial m;
  for (ItemId item : object_array(h, mix.field_obj("rows"))) {
    auto row = h.as_obj(item);
    if (!row) continue;
    auto material = row->obj_field("material");
    auto block = material ? block_id(*material) : std::nullopt;
    if (!block) continue;
    const int32_t occurrence = row->int_field("occurrence").value_or(0);
    m.rows.push_back({std::move(*block), occurrence >= 2 ? static_cast<float>(occurrence) : 1.0f});
  }
  if (m.rows.empty()) return std::nullopt;
  const auto mode = mix.enum_field("mode");
  m.mode = mode == "NOISE" ? WpMixMode::Noise
           : mode == "BLOBS" ? WpMixMode::Blobs
           : mode == "LAYERED" ? WpMixMode::Layered
                               : WpMixMode::Simple;
  const auto name = mix.str_field("name");
  m.name = name && !name->empty() ? std::string(*name) : "Custom";
  if (auto c = mix.int_field("colour")) m.colour = rgb_of(*c);
  if (const jser::Value* s = mix.field("scale"); s && (s->type == 'F' || s->type == 'D') && s->f > 0) {
    const auto narrowed = static_cast<float>(s->f);
    if (narrowed > 0) m.scale = narrowed;
  }
  return m;
}

std::vector<std::optional<WpMixedMaterial>> read_custom_terrains(const Handles& handles, ItemId mixed_materials) {
  std::vector<std::optional<WpMixedMaterial>> out;
  const jser::Array* a = handles.as_array(mixed_materials);
  if (!a || !std::holds_alternative<std::vector<ItemId>>(a->data)) return out;
  for (ItemId item : object_array(handles, mixed_materials)) {
    auto mix = handles.as_obj(item);
    out.push_back(mix ? read_mixed_material(*mix) : std::nullopt);
  }
  return out;
}

std::optional<bool> boxed_bool(const Handles& handles, ItemId item) {
  auto obj = handles.as_obj(item);
  return obj ? obj->bool_field("value") : std::nullopt;
}

std::optional<int32_t> boxed_i32(const Handles& handles, ItemId item) {
  auto obj = handles.as_obj(item);
  return obj ? obj->int_field("value") : std::nullopt;
}

std::optional<std::array<int32_t, 3>> point3i(const JObj& point) {
  auto x = point.int_field("x");
  auto y = point.int_field("y");
  auto z = point.int_field("z");
  if (!x || !y || !z) return std::nullopt;
  return std::array<int32_t, 3>{*x, *y, *z};
}

}  // namespace quarrend::io::worldpainter
