// Two pieces of the Layers tab that act on layers without showing them: the row of category chips
// (which sections the tab lists; a middle click isolates one, the chip's menu erases a category
// from the map) and the context menu of one layer's row or tile (edit, duplicate, export, save to
// the library, erase from the map, delete, visibility and solo), for the clicked layer alone or
// for the whole multi-selection when the clicked layer is part of one.
//
// Neither changes the project directly: structural changes go through the layer operations and
// the requests their questions confirm. UI thread only, inside a frame.
#pragma once

#include <optional>
#include <string>

#include "app/panels/layers_panel/layer_requests.hpp"
#include "app/panels/layers_panel/tab/tab_context.hpp"

namespace quarrend::app::layers_panel {

// The chips' results of one frame, applied by the panel after the row (last writer wins).
struct CategoryResults {
  std::optional<PanelCategory> toggle;
  std::optional<PanelCategory> isolate;
  std::optional<PanelCategory> erase;
};

// The four texts the row shows, looked up once per frame.
struct CategoryTexts {
  std::string filter;      // the funnel's tooltip
  std::string clear_map;   // "Erase category from map"
  std::string visibility;  // "Show/hide category"
  std::string isolate;     // "Isolate category"
};
CategoryTexts category_texts(const core::localization::Locale& locale);

// The section title key of a category ("layer.liquids" ... "layer.annotations").
std::string_view category_key(PanelCategory category);

// The funnel and the nine chips; a primary click flips the category at once (and writes the
// options), the other results wait in `results`.
void draw_category_toggles(LayersTab& tab, const CategoryTexts& texts, CategoryResults& results);
// Applies a toggle, then an isolate (all nine again when the category already was the only one),
// then an erase request; the first two write the flags to the options.
void apply_category_results(LayersTab& tab, const CategoryResults& results);

// The body of a layer's context menu, drawn while its popup is open; every entry acts at once and
// closes the menu.
void layer_context_menu(LayersTab& tab, const ActiveLayer& layer, DeleteRequest& del);

// Whether the menu of `clicked` works on the whole selection: two or more selected, `clicked`
// among them.
bool batch_mode(const std::vector<ActiveLayer>& selection, const ActiveLayer& clicked);

}  // namespace quarrend::app::layers_panel
