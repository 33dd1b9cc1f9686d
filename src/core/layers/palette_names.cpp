/*
 * Translates layer references between positions in one project's definition lists and names, in
 * both directions. A single conversion visits the variant, picks the list that belongs to the
 * reference's alternative or kind, and hands it to one of two helpers: a bounds-checked lookup by
 * index or a linear search by name. The list versions call the single ones and skip empty results.
 * Nothing is cached or modified, so a result holds only for the spans as they are at the call.
 */
#include "core/layers/palette_names.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "core/overload.hpp"

namespace quarrend::core {
namespace {

// The name of definition `index` of a list, if the list has one.
template <class T>
std::optional<std::string> name_at(std::span<const T> list, size_t index) {
  // The subscript of std::span does not check its index, so this test must come first; an empty
  // list gives nothing for every index.
  if (index >= list.size()) return std::nullopt;
  return list[index].name;
}

// The position of the first definition with this name.
template <class T>
std::optional<size_t> position_of(std::span<const T> list, std::string_view name) {
  for (size_t i = 0; i < list.size(); ++i) {
    // Duplicate names make the round trip lossy: with one name at positions 1 and 3, to_named on 3
    // followed by resolve_named gives 1.
    if (list[i].name == name) return i;
  }
  return std::nullopt;
}

}  // namespace

std::optional<NamedLayerRef> PaletteNames::to_named(const CombinedRef& ref) const {
  return std::visit(
      Overload{
          [&](const combined_ref::Material& m) -> std::optional<NamedLayerRef> {
            // name_at returns a copy, so moving out of it leaves the project's definition intact.
            if (auto name = name_at(materials, m.index)) return named_ref::Material{std::move(*name)};
            return std::nullopt;
          },
          [&](const combined_ref::Biome& b) -> std::optional<NamedLayerRef> {
            if (auto name = name_at(biomes, b.index)) return named_ref::Biome{std::move(*name)};
            return std::nullopt;
          },
          [&](const combined_ref::Stack& s) -> std::optional<NamedLayerRef> {
            // Stack ids are 1-based; id 0 names no layer.
            if (s.id == 0) return std::nullopt;
            const size_t index = s.id - 1u;
            std::optional<std::string> name;
            // Kinds without a list leave the name empty and leave through the same test as an
            // index past the end.
            switch (s.kind) {
              case LayerKind::GroundCover: name = name_at(ground_covers, index); break;
              case LayerKind::Object: name = name_at(object_layers, index); break;
              case LayerKind::Resource: name = name_at(resource_layers, index); break;
              case LayerKind::Feature: name = name_at(feature_layers, index); break;
              case LayerKind::Combined:
              case LayerKind::Annotation: break;
            }
            if (!name) return std::nullopt;
            return named_ref::Stack{s.kind, std::move(*name)};
          },
      },
      ref);
}

std::optional<CombinedRef> PaletteNames::resolve_named(const NamedLayerRef& ref) const {
  return std::visit(
      Overload{
          [&](const named_ref::Material& m) -> std::optional<CombinedRef> {
            const auto i = position_of(materials, m.name);
            // The bound is tested before the cast because position 256 would wrap to 0 and refer
            // to the first material.
            if (!i || *i > 255) return std::nullopt;
            return combined_ref::Material{static_cast<uint8_t>(*i)};
          },
          [&](const named_ref::Biome& b) -> std::optional<CombinedRef> {
            const auto i = position_of(biomes, b.name);
            if (!i || *i > 255) return std::nullopt;
            return combined_ref::Biome{static_cast<uint8_t>(*i)};
          },
          [&](const named_ref::Stack& s) -> std::optional<CombinedRef> {
            std::optional<size_t> i;
            switch (s.kind) {
              case LayerKind::GroundCover: i = position_of(ground_covers, s.name); break;
              case LayerKind::Object: i = position_of(object_layers, s.name); break;
              case LayerKind::Resource: i = position_of(resource_layers, s.name); break;
              case LayerKind::Feature: i = position_of(feature_layers, s.name); break;
              case LayerKind::Combined:
              case LayerKind::Annotation: break;
            }
            // The id is the 1-based position, so position 254 is the last that fits a byte.
            if (!i || *i >= 255) return std::nullopt;
            // Position 0 becomes id 1, which to_named turns back into index 0.
            return combined_ref::Stack{s.kind, static_cast<uint8_t>(*i + 1)};
          },
      },
      ref);
}

std::vector<NamedLayerRef> PaletteNames::to_named_list(std::span<const CombinedRef> refs) const {
  std::vector<NamedLayerRef> out;
  out.reserve(refs.size());
  for (const CombinedRef& r : refs) {
    // The output can be shorter than the input, so their indices need not match: if the second of
    // three references has no name, the third lands at index 1.
    if (auto named = to_named(r)) out.push_back(std::move(*named));
  }
  return out;
}

std::vector<CombinedRef> PaletteNames::resolve_named_list(std::span<const NamedLayerRef> refs) const {
  std::vector<CombinedRef> out;
  out.reserve(refs.size());
  for (const NamedLayerRef& r : refs) {
    if (auto resolved = resolve_named(r)) out.push_back(*resolved);
  }
  return out;
}

}  // namespace quarrend::core
