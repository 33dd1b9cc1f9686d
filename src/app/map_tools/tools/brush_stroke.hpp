// The stroke pipeline: pointer input from the terrain views becomes terrain edits. A press with a
// brush tool starts a stroke; each dab picks the operation for the current tool and active layer,
// scales the brush settings into its arguments, captures what it is about to change into the
// pending undo capture, edits, and marks the changed rectangle for the renderer and the next
// save; the release closes the capture into one undo step. The water, erosion, eyedropper and
// spawn tools take the same entry.
//
// The project is changed only while no background job shares it: a dab that cannot have it
// changes nothing at all and says so, and a stroke none of whose dabs ran leaves no step.
//
// Interface thread only.
#pragma once

#include <imgui.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/kit/shell/app_context.hpp"
#include "app/map_tools/tools/tool.hpp"
#include "app/kit/view_kit/view2d.hpp"
#include "app/kit/view_kit/view_deps.hpp"
#include "core/edit/brushes/brush.hpp"
#include "core/edit/edit_changes.hpp"
#include "core/edit/undo/patch.hpp"
#include "core/layers/constraints.hpp"
#include "core/layers/layer_kind.hpp"
#include "render/terrain/terrain_renderer.hpp"

namespace quarrend::app {
struct ToolsState;
struct ConstraintsState;
}  // namespace quarrend::app

namespace quarrend::app::tools {

// What a dab reaches beyond the tools and the context: the renderer it marks, and where the
// pointer was (the eyedropper's list opens there; none outside the window).
struct DabDeps {
  render::TerrainRenderer& renderer;
  std::optional<std::array<float, 2>> pointer;
};

// The brush at the group and index, or the first group's second brush when out of range (its
// first brush when it has only one; none when the group is empty).
const core::brush::Brush* current_brush(const std::vector<core::brush::BrushGroup>& groups, size_t group,
                                        size_t index);
// The same for the tools' chosen brush.
const core::brush::Brush* current_brush(const ToolsState& tools);

// The brush settings scaled into the operations' arguments: the height change of raise, smooth,
// flatten and roughen (0.032 per percent), the painting strength (0..1) and the spray density.
struct DabScale {
  float delta = 0.0f;
  float strength = 0.0f;
  float density = 0.0f;
};
DabScale dab_scale(float intensity_percent);

// The symmetric tools: their dabs repeat at every symmetry image.
bool is_symmetric_tool(Tool tool);

// Carries out a frame's stroke actions from a view: the dabs, the finish, and a repaint soon when
// asked (with a host).
void apply_stroke_actions(ToolsState& tools, AppContext& ctx, const ViewDeps& deps,
                          const view2d::StrokeActions& actions);

// One dab at the cell, repeated at every symmetry image inside the map for the symmetric tools
// (each image with its own brush rotation; the rotation is put back afterwards).
void apply_brush_stroke(ToolsState& tools, AppContext& ctx, const DabDeps& deps, int64_t x, int64_t z,
                        bool secondary);
// One dab of the current tool at one cell.
void apply_brush_dab(ToolsState& tools, AppContext& ctx, const DabDeps& deps, int64_t x, int64_t z, bool secondary);
// Ends the stroke: one undo step of all its dabs, the stacks compacted, the revision and height
// range brought up to date, and the brush turned when random rotation is on.
void finish_stroke(ToolsState& tools, AppContext& ctx);
// Ends a running stroke now, whether or not the view has counted its release: a history step taken
// meanwhile then moves past the stroke just drawn, not past the one before it while the new one's
// capture is still open. A button still held starts a new stroke in the next frame.
void end_running_stroke(ToolsState& tools, AppContext& ctx);

// The tool constraints resolved for a dab: Near rows read the cached masks (left out when none is
// cached), Selection rows the current selection.
core::brush::ConstraintSet build_constraints(const ConstraintsState& tools, const AppContext& ctx);
// Keeps the Near rows' masks in step with the rows: drops masks no row asks for; computes the
// missing ones, or all of them when `rebuild`.
void ensure_near_field(ConstraintsState& tools, const AppContext& ctx, bool rebuild);

// A water edit's outcome as one undo step with its follow-up, or the `nothing` text without a
// journal; `args` fill the `done` text.
void commit_water_op(AppContext& ctx, render::TerrainRenderer& renderer,
                     const std::optional<core::WaterJournal>& journal, std::string_view done, std::string_view nothing,
                     std::span<const std::string_view> args);

// Paints (or erases) one stack layer under the dab: the spray can sprays it at 0.2 × strength
// with the next spray counter; the other tools paint the gathered cells, gathering them first
// when the capture did not (id 0 then does nothing).
void paint_stack_layer(ToolsState& tools, core::TerrainProject& project, core::LayerKind kind, int64_t x, int64_t z,
                       uint64_t radius, uint8_t id, float rotation, float strength, bool erase,
                       const core::brush::Brush& brush, const core::brush::ConstraintSet& constraints, bool gathered);

// The opaque display colour of the painting tools' layer for the brush outline; light grey when
// the tool paints none.
ImU32 brush_color(const ToolsState& tools, const AppContext& ctx);

// The brush's turn after a stroke with random rotation: 30° to 330° from `rotation`, in [0, 360),
// drawn from the clock (none: before the epoch).
float random_turn(float rotation, std::optional<uint64_t> nanos_since_epoch);

using app::refresh_height_range;
using app::undo_loss_text;

}  // namespace quarrend::app::tools
