// The agent's selection tool: sets, extends, reduces or clears the editor's cell selection, the
// same selection the user sees and the selection tool draws. UI thread only.
//
// The selection is replaced whole, never edited in place: views, graph inputs and history steps
// holding the old mask keep a consistent one, and the frame's history checkpoint records the new
// mask as one step, as it does after a user's gesture.
#include <memory>

#include "app/agent/door/door.hpp"
#include "mcp/app/handlers.hpp"
#include "mcp/app/map_rect.hpp"
#include "mcp/app/ops.hpp"
#include "mcp/app/tool_args.hpp"

namespace quarrend::mcp {
namespace {

using app::McpOutcome;
using app::McpReply;
using app::AgentDoor;
using core::json::Value;

McpOutcome selection(const AgentDoor& door, const Value& args) {
  const std::string action = args::row_text(args, "action");
  if (action == "clear") {
    door.ctx.set_selection(nullptr);
    return app::mcp_ok("Selection cleared.");
  }
  const core::TerrainProject& p = *door.ctx.project;
  const MapRect rect = read_map_rect(args, p.width, p.depth);
  const std::string shape = args::row_text(args, "shape");
  const auto w = static_cast<uint32_t>(p.width), d = static_cast<uint32_t>(p.depth);
  std::shared_ptr<core::SelectionMask> next;
  if (action == "set") {
    next = std::make_shared<core::SelectionMask>(w, d);
  } else if (action == "add" || action == "subtract") {
    const core::brush::SelectionCells& now = door.ctx.selection.mask;
    // A mask of another map size (left from before a resize) holds nothing of this map.
    next = now && now->width() == w && now->depth() == d ? std::make_shared<core::SelectionMask>(*now)
                                                         : std::make_shared<core::SelectionMask>(w, d);
  } else {
    return McpReply("Unknown action: " + action);
  }
  if (shape != "rect" && shape != "circle") return McpReply("Unknown shape: " + shape + " (rect or circle)");
  const bool remove = action == "subtract";
  // A row's run at a time: a whole big map's cells one by one held the window for seconds.
  for_each_shape_run(rect, shape == "circle", [&](uint64_t z, uint64_t x0, uint64_t x1) {
    const auto row = static_cast<uint32_t>(z);
    if (remove) {
      next->erase_run(row, static_cast<uint32_t>(x0), static_cast<uint32_t>(x1));
    } else {
      next->insert_run(row, static_cast<uint32_t>(x0), static_cast<uint32_t>(x1));
    }
  });
  const uint64_t count = next->count();
  door.ctx.set_selection(std::move(next));
  return app::mcp_ok("Selection: " + std::to_string(count) + " cells.");
}

}  // namespace

namespace tools {

app::McpOutcome selection(const app::AgentDoor& door, const core::json::Value& args) { return mcp::selection(door, args); }

}  // namespace tools

}  // namespace quarrend::mcp
