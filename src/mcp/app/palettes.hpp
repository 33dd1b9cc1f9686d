// The kinds of definitions the agent addresses by a word ("palettes"), how their ids count
// (materials and biomes by list index, the five stack kinds by index + 1, the id cells store),
// their lists, and the turn of a call's "kind" and "id" into a layers-panel selection.
//
// Pure functions over the project's definitions; UI thread only where the project is shared.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/kit/shell/active_layer.hpp"
#include "core/codec/json_value.hpp"
#include "core/project/project_definitions.hpp"
#include "core/result.hpp"

namespace quarrend::mcp::layers {

// In the order of the layer-file kinds.
enum class Palette : uint8_t { Material, Cover, Biome, Object, Resource, Feature, Combined };

inline constexpr std::array<std::string_view, 7> kPaletteWords = {"material", "cover",   "biome",   "object",
                                                                 "resource", "feature", "combined"};

std::string_view word_of(Palette kind);
// Materials and biomes count from 0, the stack kinds from 1.
bool one_based(Palette kind);
// 256 materials or biomes (cells index them with a byte), 255 layers of a stack kind (id 0 is none).
size_t most_of(Palette kind);

// The kind of its exact (lower-case) word; "Unknown palette: …" for any other text.
[[nodiscard]] Result<Palette> parse_palette(std::string_view word);
// The list index of an id; "Id out of range." outside the list.
[[nodiscard]] Result<size_t> palette_index(Palette kind, int64_t id, size_t length);
// The selection of the definition at a list index.
app::ActiveLayer active_of(Palette kind, size_t index);

// Calls f(list, order) with the kind's definition list and display-order list.
template <class Defs, class F>
decltype(auto) with_palette(Defs& p, Palette kind, F&& f) {
  switch (kind) {
    case Palette::Cover: return f(p.ground_covers, p.cover_order);
    case Palette::Biome: return f(p.biome_defs, p.biome_order);
    case Palette::Object: return f(p.object_layers, p.object_order);
    case Palette::Resource: return f(p.resource_layers, p.resource_order);
    case Palette::Feature: return f(p.feature_layers, p.feature_order);
    case Palette::Combined: return f(p.combined_layers, p.combined_order);
    case Palette::Material: break;
  }
  return f(p.materials, p.material_order);
}

// The selection that "kind" and "id" name: a material or biome by index, a stack layer by id.
[[nodiscard]] Result<app::ActiveLayer> layer_target(const core::ProjectDefinitions& project,
                                                     const core::json::Value& args);

}  // namespace quarrend::mcp::layers
