// The nine sections of the Layers tab: liquids, materials, the five stacked kinds with
// definitions, biomes and the annotation row. Each draws a header (title, library, eye and solo
// switches) and then, in list view, one row per layer in display order (swatch, name, eye, solo,
// edit, delete; rows drag to reorder) with an add button, or in grid view the tiles of
// `draw_grid` fed by the section's item builder.
//
// Layers are named by definition index (stacked kinds by id = index + 1), never by display
// position, so reordering renumbers nothing. UI thread only, inside the tab's scroll area.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/panels/layers_panel/tab/tab_context.hpp"
#include "core/layers/layer_kind.hpp"
#include "core/layers/rgb.hpp"
#include "core/project/project_definitions.hpp"
#include "render/terrain/layer_visibility.hpp"

namespace quarrend::app::layers_panel {

// The payload of a dragged list row: the section's kind code (0 ground covers, 1 schematics,
// 2 resources, 3 features, 4 combined, 6 materials, 8 biomes) and the row's display position.
// Every kind code has its own payload type, so a row never drops into another section.
struct LayerDragPayload {
  uint8_t kind = 0;
  uint64_t position = 0;
};
inline constexpr uint8_t kMaterialDragCode = 6;
inline constexpr uint8_t kBiomeDragCode = 8;
uint8_t stack_drag_code(core::LayerKind kind);
// The toolkit's payload type of a kind code ("layer_row_6").
std::string drag_payload_type(uint8_t kind);

// Moves the entry at display position `from` to position `to` (the rows between shift by one
// towards `from`); false, and nothing changed, when they are equal or either is past the end.
bool move_in_order(std::vector<uint64_t>& order, uint64_t from, uint64_t to);

// ---- item builders (grid view): the layers that pass the filter, in display order ---------------
std::vector<GridItem> liquid_items(const render::LayerDisplayState& display, const core::localization::Locale& locale,
                                   const std::optional<std::string>& filter);
std::vector<GridItem> material_items(const core::ProjectDefinitions& project, const render::LayerDisplayState& display,
                                     const std::optional<std::string>& filter);
std::vector<GridItem> biome_items(const core::ProjectDefinitions& project, const render::LayerDisplayState& display,
                                  const std::optional<std::string>& filter);
std::vector<GridItem> stack_items(const core::ProjectDefinitions& project, const render::LayerDisplayState& display,
                                  core::LayerKind kind, const std::optional<std::string>& filter);

// ---- the sections -------------------------------------------------------------------------------
void draw_liquids_section(LayersTab& tab, const std::optional<std::string>& filter, DeleteRequest& del);
void draw_materials_section(LayersTab& tab, const std::optional<std::string>& filter, DeleteRequest& del);
// One of GroundCover, Object, Resource, Feature, Combined.
void draw_stack_section(LayersTab& tab, core::LayerKind kind, const std::optional<std::string>& filter,
                        DeleteRequest& del);
void draw_biomes_section(LayersTab& tab, const std::optional<std::string>& filter, DeleteRequest& del);
// The annotation category as one row (one tile in grid view); never filtered.
void draw_annotation_row(LayersTab& tab, std::string_view visible_text, std::string_view only_text);

// The annotation row's colour: the current annotation type's, red (220, 60, 50) past the palette.
core::Rgb annotation_color(uint64_t type);

}  // namespace quarrend::app::layers_panel
