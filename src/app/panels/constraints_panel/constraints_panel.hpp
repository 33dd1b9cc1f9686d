// The Tool constraints tab: the sets bar on top, the row editor in the middle (how the rows
// combine, the add buttons, one card per row) and, while there are rows, the save bar at the
// bottom. Every edit goes straight into the tools' rows, so the next dab sees it; the texts and
// layer lists are built again in every frame the tab is drawn.
//
// UI thread only, inside the tab's window.
#pragma once

#include <optional>

#include "app/panels/constraints_panel/constraint_rows.hpp"
#include "app/panels/constraints_panel/constraint_sets.hpp"
#include "app/kit/shell/app_context.hpp"
#include "render/ui_textures.hpp"

namespace quarrend::app {
struct ConstraintsState;
}  // namespace quarrend::app

namespace quarrend::app::constraints_panel {

// The whole tab.
void draw_tool_constraints_panel(AppContext& ctx, ConstraintsState& tools, ConstraintSetsState& sets,
                                 render::UiTextureStore* textures);

// The two bars (the sets bar: folder, sets list, new set, reload; the save bar: the button, or
// the name field with Save and Cancel).
void constraint_sets_bar(AppContext& ctx, ConstraintsState& tools, ConstraintSetsState& sets, const Strings& strings,
                         render::UiTextureStore* textures);
void constraint_save_bar(AppContext& ctx, const ConstraintsState& tools, ConstraintSetsState& sets, const Strings& strings);

// "Combine with" AND / OR; drawn only from two rows on.
void logic_selector(core::brush::ConstraintLogic& logic, size_t row_count, const Strings& strings);
// The add buttons; the kind clicked this frame.
std::optional<RowKind> palette_row(const Strings& strings);
// The cards; a deletion is applied after all of them are drawn.
void stack_ui(std::vector<core::brush::ConstraintRow>& rows, core::brush::ConstraintLogic logic,
              const Strings& strings, const FrameValues& values, bool has_selection, render::UiTextureStore* textures);

}  // namespace quarrend::app::constraints_panel
