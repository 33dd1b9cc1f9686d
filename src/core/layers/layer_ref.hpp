// Layers named as values: `LayerCat` picks one of the eight categories of layers a project has,
// `LayerRef` one item of a category (a material, a biome, or a layer id of one of the six stack
// grids). Constraint rows, node parameters, node-group files and agent calls all carry them, so
// their stored forms are fixed here, once:
//
//   JSON        LayerCat  "Cover"                  (also read: {"Cover": null})
//               LayerRef  {"Material": 3}          (one key, the category; an integer 0..=255)
//   fixed-width LayerCat  u32 ordinal              (4 bytes)
//               LayerRef  u32 ordinal, u8 index    (5 bytes)
//
//   std::string t = rec::to_json_text(LayerRef::Annotation(7));      // {"Annotation":7}
//   Result<LayerRef> r = rec::from_json_text<LayerRef>(t);
//   rec::encode(hash_sink, ref);                                       // 04 00 00 00 07
//   Result<LayerRef> back = rec::decode<LayerRef>(bounded_reader);
//
// The readers' messages are those of every tagged union (record_json.hpp): an unknown name lists
// the eight names in ordinal order; a bare name is "invalid type: unit variant, expected newtype
// variant"; an index past a byte is "invalid value: integer `256`, expected u8".
//
// Index rules: `Material` and `Biome` indexes are plane values, counted from 0; the six stack
// categories use the layer id of the cells' `LayerInst`, counted from 1, and index 0 names no
// layer (a constraint row with it asks for a cell without any layer of the category).
//
// Plain values; safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "core/codec/record.hpp"
#include "core/codec/record_fixed.hpp"
#include "core/codec/record_json.hpp"
#include "core/layers/layer_kind.hpp"

namespace quarrend::core {

// The ordinal order is part of both stored forms. Note that it differs from `LayerKind`'s:
// `Annotation` sits between `Object` and `Resource` here and last there.
enum class LayerCat : uint8_t { Material = 0, Biome, Cover, Object, Annotation, Resource, Feature, Combined };

inline constexpr size_t kLayerCatCount = 8;
inline constexpr std::array<LayerCat, kLayerCatCount> kLayerCats = {
    LayerCat::Material,   LayerCat::Biome,    LayerCat::Cover,   LayerCat::Object,
    LayerCat::Annotation, LayerCat::Resource, LayerCat::Feature, LayerCat::Combined};
inline constexpr std::array<std::string_view, kLayerCatCount> kLayerCatNames = {
    "Material", "Biome", "Cover", "Object", "Annotation", "Resource", "Feature", "Combined"};
// The locale keys of the categories' display labels.
inline constexpr std::array<std::string_view, kLayerCatCount> kLayerCatLabelKeys = {
    "layer.materials", "layer.biomes",    "layer.ground_covers", "layer.objects",
    "layer.annotations", "layer.resources", "layer.features",     "layer.combined"};

constexpr size_t index_of(LayerCat c) { return static_cast<size_t>(c); }
constexpr std::string_view name_of(LayerCat c) { return kLayerCatNames[index_of(c)]; }
constexpr std::string_view label_key(LayerCat c) { return kLayerCatLabelKeys[index_of(c)]; }

constexpr std::optional<LayerCat> layer_cat_from_name(std::string_view name) {
  for (size_t i = 0; i < kLayerCatCount; ++i) {
    if (kLayerCatNames[i] == name) return static_cast<LayerCat>(i);
  }
  return std::nullopt;
}

// The stack grid a category's items live in; none for the two plane categories.
constexpr std::optional<LayerKind> stack_kind(LayerCat c) {
  switch (c) {
    case LayerCat::Material:
    case LayerCat::Biome: return std::nullopt;
    case LayerCat::Cover: return LayerKind::GroundCover;
    case LayerCat::Object: return LayerKind::Object;
    case LayerCat::Annotation: return LayerKind::Annotation;
    case LayerCat::Resource: return LayerKind::Resource;
    case LayerCat::Feature: return LayerKind::Feature;
    case LayerCat::Combined: return LayerKind::Combined;
  }
  return std::nullopt;
}

// True for the six categories whose items are layer ids of a stack grid (1-based, 0 = none).
constexpr bool is_stack_category(LayerCat c) { return stack_kind(c).has_value(); }

template <>
struct rec::UnitEnum<LayerCat> {
  static constexpr const auto& names = kLayerCatNames;
};

// One item of one category: the variant ordinal (its category) and a byte index. Two bytes;
// compared and hashed as the pair.
struct LayerRef {
  LayerCat cat = LayerCat::Material;
  uint8_t index = 0;

  // One constructor per variant, named as the variant; usable as plain functions where a choice
  // list is built from a layer list (entry i of a stack category's list is index i + 1).
  static constexpr LayerRef Material(uint8_t i) { return {LayerCat::Material, i}; }
  static constexpr LayerRef Biome(uint8_t i) { return {LayerCat::Biome, i}; }
  static constexpr LayerRef Cover(uint8_t i) { return {LayerCat::Cover, i}; }
  static constexpr LayerRef Object(uint8_t i) { return {LayerCat::Object, i}; }
  static constexpr LayerRef Annotation(uint8_t i) { return {LayerCat::Annotation, i}; }
  static constexpr LayerRef Resource(uint8_t i) { return {LayerCat::Resource, i}; }
  static constexpr LayerRef Feature(uint8_t i) { return {LayerCat::Feature, i}; }
  static constexpr LayerRef Combined(uint8_t i) { return {LayerCat::Combined, i}; }

  constexpr LayerCat category() const { return cat; }
  friend constexpr bool operator==(const LayerRef&, const LayerRef&) = default;
  friend constexpr auto operator<=>(const LayerRef&, const LayerRef&) = default;
};

// The JSON reader behind rec::Json<LayerRef>.
[[nodiscard]] Result<LayerRef> read_layer_ref_json(json::Value&& v, const json::ReadContext& ctx);

template <>
struct rec::Json<LayerRef> {
  static void write(json::Writer& w, const LayerRef& r) {
    w.begin_object();
    w.key(name_of(r.cat));
    w.u64(r.index);
    w.end_object();
  }
  static json::Value to_value(const LayerRef& r) {
    json::Object o;
    o.insert(std::string(name_of(r.cat)), json::Value(static_cast<uint64_t>(r.index)));
    return json::Value(std::move(o));
  }
  static Result<LayerRef> read(json::Value&& v, const ReadContext& ctx) {
    return ::quarrend::core::read_layer_ref_json(std::move(v), ctx);
  }
};

template <>
struct rec::Fixed<LayerRef> {
  // Into any sink of the record mechanism (writer, sizer, hash); never fails.
  template <class S>
  static void encode(S& s, const LayerRef& r) {
    s.variant_index(static_cast<uint32_t>(r.cat));
    s.u8(r.index);
  }
  // Fails when the budget or the input runs out, or the ordinal is 8 or more.
  static Result<LayerRef> decode(fixed::Reader& r) {
    QRN_TRY(uint32_t ordinal, r.variant_index(static_cast<uint32_t>(kLayerCatCount)));
    QRN_TRY(uint8_t index, r.u8());
    return LayerRef{static_cast<LayerCat>(ordinal), index};
  }
};

}  // namespace quarrend::core

template <>
struct std::hash<quarrend::core::LayerRef> {
  size_t operator()(const quarrend::core::LayerRef& r) const noexcept {
    return (static_cast<size_t>(r.cat) << 8) | r.index;
  }
};
