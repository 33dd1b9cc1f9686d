// The annotation tool: coloured markers painted onto map cells (never exported) with a rectangle
// dragged between two cells, a circular brush, a lasso or a text stamped at the clicked cell.
// Secondary alone erases every marker of the covered cells. Each gesture is one undo step.
//
// UI thread only. The views turn their response into an `AnnotationInput`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/kit/shell/app_context.hpp"

namespace quarrend::render {
struct TerrainRenderer;
}

namespace quarrend::app::annotation {

using Cell = std::pair<int64_t, int64_t>;

struct AnnotationGesture {
  std::optional<Cell> start;
  std::vector<Cell> lasso;
  bool erasing = false;
  bool active = false;
};

struct AnnotationInput {
  bool primary = false, secondary = false, over_view = false;
  std::optional<Cell> hovered;
};

// The painted id of a colour index: index + 1, at most 255.
uint8_t painted_id(uint64_t color_index);
// The cells of a text stamp that land on the map, and the smallest and largest cell of the whole
// text, on the map or not (none when it covers no cell); `cut`: the text was too long to be drawn
// whole (see text_stamp.hpp), and only its start was.
struct StampedText {
  std::vector<Cell> cells;
  std::optional<std::pair<Cell, Cell>> extent;
  bool cut = false;
};
// The cells the text covers with its anchor at (x, z) on a map of width × depth cells: only those
// are ever made, so a long text costs what lands on the map.
StampedText stamp_text(std::string_view text, float font_size, float rotation_deg, int64_t x, int64_t z,
                       uint64_t width, uint64_t depth);
// The cells the Text shape would stamp at the hovered cell on a map of width × depth cells (empty
// unless it is the Text shape, a cell is hovered and the text is not blank).
std::vector<Cell> text_preview_cells(const Options& options, const std::optional<Cell>& hovered, uint64_t width,
                                     uint64_t depth);
// Paints (or erases) the cells within the pending undo capture; cells off the map are skipped.
// While a job holds the project nothing is written and the busy text is shown.
void stamp_cells(AppContext& ctx, render::TerrainRenderer* renderer, const std::vector<Cell>& cells, uint8_t id,
                 bool erase);
// One frame of the tool; `finish` ends the gesture as a brush stroke ends (one undo step).
void annotation_frame(AnnotationGesture& g, AppContext& ctx, render::TerrainRenderer* renderer,
                      const AnnotationInput& in, const std::function<void()>& finish);

}  // namespace quarrend::app::annotation
