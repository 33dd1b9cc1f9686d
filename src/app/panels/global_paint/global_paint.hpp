// The global painter: a question before the active layer is painted over the whole map, and the
// paint itself, as one undo step over every cell the tool constraints let through.
//
//   global_paint::draw_global_paint_dialog(ctx, tools, renderer, dialogs.global_paint_confirm);
//
// A paint that cannot run says why on the status line: a project a background job holds ("busy"),
// an active layer that paints nothing (water, lava, no layer) or a map without cells ("Nothing to
// apply"). A paint some of whose cells sat in unreadable tiles says what the undo step could not
// keep.
// UI thread only, inside an ImGui frame for the question.
#pragma once

#include <optional>
#include <string>

#include "app/kit/shell/active_layer.hpp"
#include "app/kit/shell/app_context.hpp"

namespace quarrend::app {
struct ConstraintsState;
}  // namespace quarrend::app

namespace quarrend::render {
struct TerrainRenderer;
}

namespace quarrend::app::global_paint {

// TooLarge: the undo step would not fit the history's budget, so the paint was put back.
enum class PaintOutcome { Applied, NothingToPaint, Busy, TooLarge };

// Paints the active layer on every eligible cell: a material (its index limited to the last
// material), a biome, or a stacked layer (its id limited to its kind's list, 16 for annotations);
// then one undo step, the dirty marks and the status text. On a map of more than 16 tiles the paint
// is planned on a worker and written a share per frame while the map is held (the status line shows
// its progress); Applied then says it has started, and the step and the status come at its end.
PaintOutcome apply_global_paint(AppContext& ctx, const ActiveLayer& layer, ConstraintsState& constraints,
                                render::TerrainRenderer& renderer);

// The question's lines: 'Paint "<layer>" on the entire map?', and the constraint note when the
// Tool constraints hold a row.
struct QuestionText {
  std::string question;
  std::optional<std::string> note;
};
QuestionText question_text(const AppContext& ctx, const ActiveLayer& layer, const ConstraintsState& constraints);

// The question while `pending` is set: the layer's name, and a note when constraint rows filter
// the paint. Enter or Apply paints; Cancel or the close box drops it; undecided, it stays.
void draw_global_paint_dialog(AppContext& ctx, const ActiveLayer& layer, ConstraintsState& constraints,
                              render::TerrainRenderer& renderer, bool& pending);

}  // namespace quarrend::app::global_paint
