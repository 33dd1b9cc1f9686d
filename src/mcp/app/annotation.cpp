// The agent's annotation tool: paints annotation marks (a text rendered into cells, a rectangle,
// an ellipse) or clears them, as one terrain undo step. The cells are the ones the user's
// annotation tool would stamp; the colour is the annotation id itself. UI thread only.
#include <algorithm>
#include <optional>

#include "app/map_tools/annotation/annotation_tool.hpp"
#include "app/agent/door/door.hpp"
#include "core/edit/paint_ops.hpp"
#include "core/text/trim.hpp"
#include "core/text_stamp/text_stamp.hpp"
#include "mcp/app/handlers.hpp"
#include "mcp/app/map_rect.hpp"
#include "mcp/app/ops.hpp"
#include "mcp/app/targets.hpp"
#include "mcp/app/tool_args.hpp"

namespace quarrend::mcp {
namespace {

using app::McpOutcome;
using app::McpReply;
using app::AgentDoor;
using app::annotation::Cell;
using core::json::Value;

constexpr int64_t kMaxColor = 16;
// A text centre further out than this is taken at this distance: the map is at most 65,536 cells a
// side and a drawn text spans at most a few hundred thousand, so no cell it could paint changes,
// and the cell arithmetic cannot overflow.
constexpr int64_t kFarthestCentre = int64_t{1} << 32;

// The cells an action covers: a text's cells on the map as a list (only those are ever made), or
// a shape of the map rectangle visited in place (a whole-map rectangle is too large to list).
struct Covered {
  std::vector<Cell> text;
  std::optional<std::pair<Cell, Cell>> text_extent;  // of every cell of the text, on the map or not
  std::optional<MapRect> shape;
  bool ellipse = false;

  // Calls f(x, z) for every covered cell inside the map, in order.
  template <class F>
  void for_each_in_map(int64_t width, int64_t depth, F&& f) const {
    if (shape) {
      for_each_shape_cell(*shape, ellipse, [&](uint64_t x, uint64_t z) { f(x, z); });
      return;
    }
    for (const auto& [x, z] : text) {
      if (x >= 0 && z >= 0 && x < width && z < depth) f(static_cast<uint64_t>(x), static_cast<uint64_t>(z));
    }
  }
};

// An error text for a missing or blank text.
Result<Covered> covered_cells(const AgentDoor& door, const std::string& action, const Value& a) {
  const core::TerrainProject& p = *door.ctx.project;
  Covered out;
  if (action != "text") {
    out.shape = read_map_rect(a, p.width, p.depth);
    out.ellipse = action == "circle";
    return out;
  }
  const std::optional<std::string> text = args::string_arg(a, "text");
  if (!text || core::trim_ascii(*text).empty()) return args::fault(std::string("Missing field 'text'."));
  const auto size = static_cast<float>(args::row_number(a, "size"));
  const auto rotation = static_cast<float>(args::row_number(a, "rotation"));
  const auto centre = [&](std::string_view key, uint64_t side) {
    return std::clamp(args::i64(a, key, static_cast<int64_t>(side / 2)), -kFarthestCentre, kFarthestCentre);
  };
  app::annotation::StampedText stamped =
      app::annotation::stamp_text(*text, size, rotation, centre("x", p.width), centre("z", p.depth), p.width, p.depth);
  // Painting only the start of a text would answer a success for something not asked for.
  if (stamped.cut) {
    return args::fault("The text is too long to draw: at most " + std::to_string(core::text_stamp::kMaxTextCharacters) +
                       " characters spanning " + std::to_string(core::text_stamp::kMaxTextSpan) + " cells.");
  }
  out.text = std::move(stamped.cells);
  out.text_extent = stamped.extent;
  return out;
}

// The smallest rectangle holding the covered cells, clamped into the map; none without a cell.
std::optional<core::CellRect> covered_rect(const Covered& c, uint64_t width, uint64_t depth) {
  if (c.shape) return core::CellRect{c.shape->min_x, c.shape->min_z, c.shape->max_x, c.shape->max_z};
  if (!c.text_extent) return std::nullopt;
  const auto& [low, high] = *c.text_extent;
  const auto in_map = [](int64_t v, uint64_t side) {
    return static_cast<uint64_t>(std::clamp<int64_t>(v, 0, static_cast<int64_t>(side) - 1));
  };
  return core::CellRect{in_map(low.first, width), in_map(low.second, depth), in_map(high.first, width),
                        in_map(high.second, depth)};
}

// A shape over many tiles: its marks planned on a worker as the whole-map paint is and written a
// share per frame, one undo step; the answer counts the shape's cells, as the call counts them.
McpOutcome start_shape_job(const AgentDoor& door, const std::string& action, uint8_t id, const Covered& covered) {
  using core::global_ops::GlobalTarget;
  const GlobalTarget what{GlobalTarget::Plane::Layer, id,   core::LayerKind::Annotation,
                          action == "clear",          true, shape_area(*covered.shape, covered.ellipse)};
  const uint64_t count = what.area->cells();
  return start_global_job(door, app::McpJob::Annotation, what, {}, [action, count](uint64_t) {
    return "Annotation " + action + ": " + std::to_string(count) + " cells.";
  });
}

McpOutcome annotation(const AgentDoor& door, const Value& a) {
  door.cancel_float();
  const std::string action = args::row_text(a, "action");
  const auto color = static_cast<uint8_t>(args::row_int(a, "color"));
  if (action != "text" && action != "rect" && action != "circle" && action != "clear") {
    return McpReply("Unknown action: " + action + " (text, rect, circle, clear)");
  }
  Result<Covered> read = covered_cells(door, action, a);
  if (const std::string* e = error_of(read)) return McpReply(*e);
  const Covered& covered = *read;
  const std::optional<core::CellRect> rect = covered_rect(covered, door.ctx.project->width, door.ctx.project->depth);
  if (!rect) return McpReply(std::string("No cell covered."));
  const bool clear = action == "clear";
  // Clearing removes every mark of a cell whatever its colour, so colour 0 clears as well.
  const uint8_t id = clear ? std::max<uint8_t>(color, 1) : color;
  if (covered.shape && tiles_under(*covered.shape) > kInCallTiles) return start_shape_job(door, action, id, covered);

  TerrainEdit edit = TerrainEdit::begin(door, *rect);
  core::TerrainProject* p = edit.project();
  if (!p) return app::mcp_busy();
  uint64_t count = 0;
  covered.for_each_in_map(static_cast<int64_t>(p->width), static_cast<int64_t>(p->depth), [&](uint64_t x, uint64_t z) {
    core::paint_ops::annotation_paint_cell(*p, x, z, id, clear);
    ++count;
  });
  return app::mcp_ok(with_losses("Annotation " + action + ": " + std::to_string(count) + " cells.", edit.finish()));
}

}  // namespace

namespace tools {

app::McpOutcome annotation(const app::AgentDoor& door, const core::json::Value& args) { return mcp::annotation(door, args); }

}  // namespace tools

}  // namespace quarrend::mcp
