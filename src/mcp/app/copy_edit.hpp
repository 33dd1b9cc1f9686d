// Agent edits of a big map made on a worker against a copy of it: the copy is changed exactly as
// the call would change the map, the difference packed into one undo step on the worker, and the
// step's after values written back on the interface thread (a share per frame for a step of many
// tiles), so that the window keeps drawing while a river crosses the whole map or a fill floods
// its sea.
//
//   if (runs_on_copy(door)) {
//     return start_copy_edit(door, app::McpJob::River, [spline](core::TerrainProject& copy) {
//       ...carve into copy...
//       return CopyEdit{reply, rect};
//     });
//   }
//
// While the job runs it holds a share of the map, which keeps every edit (the agent's and the
// user's) waiting, as for the agent's other editing jobs. UI thread only; the edit runs on the
// worker and sees nothing but the copy it is given.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/kit/shell/mcp_call.hpp"
#include "core/edit/edit_changes.hpp"

namespace quarrend::app {
struct AgentDoor;
}
namespace quarrend::core {
struct TerrainProject;
}

namespace quarrend::mcp {

// What an edit of the copy answers: the call's reply text, and the rectangle of the cells it
// changed (none: the map stays as it is and the reply is given as it stands), with the cell
// writes it lost to tiles it could not write; or, `refused`, the error text the call answers.
struct CopyEdit {
  std::string reply;
  std::optional<core::CellRect> changed;
  uint64_t lost_writes = 0;
  bool refused = false;
};

// Whether an edit of the door's map is made on a copy: a dense map of more tiles than a frame
// writes, whose copy fits in memory. A paged map stays in the call, as its copy would be a dense
// one of the whole map; so does a map whose copy would not fit, edited in place as before.
bool runs_on_copy(const app::AgentDoor& door);

// Starts the edit as the agent's editing job of `kind`; the busy answer while another editing job
// runs or the map is shared. At the job's end the difference is pushed as one undo step, the map's
// views and height range are told of the changed rectangle, and the edit's reply is given (a
// loss line added as a call in place adds it). `replaced` is the answer when another map was
// opened while the edit was made: nothing is written then.
app::McpOutcome start_copy_edit(
    const app::AgentDoor& door, app::McpJob kind, std::function<CopyEdit(core::TerrainProject& copy)> edit,
    std::string replaced = "Nothing changed: another map was opened while the edit was being made.");

}  // namespace quarrend::mcp
