// What the agent's terrain tools share: the readers of their common arguments (what to paint, the
// tool constraints, the stroke path turned into brush dabs, the dabs' rectangle, the river and
// curve splines), the whole-map application of a target, and the capture and finishing steps every
// tool that changes cells under a rectangle wraps around its edit.
//
//   Result<Target> target = parse_target(find(args, "target"));
//   if (auto* e = error_of(target)) return error(*e);
//   ...
//   TerrainEdit edit = TerrainEdit::begin(door, rect);   // busy: nothing captured, nothing changed
//   if (!edit.project()) return app::mcp_busy();
//   ...change cells of *edit.project()...
//   return app::mcp_ok(with_losses(reply, edit.finish()));  // one undo step, the refresh, the losses
//
// The readers never change anything; an error (`args::fault`) carries the text the tool answers as
// it stands.
// The edit takes the only reference to the project before it captures anything, so a busy answer
// leaves the history exactly as it was and the retried call captures what the project holds then.
//
// UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "app/kit/shell/job_slots.hpp"
#include "app/kit/shell/mcp_call.hpp"
#include "core/codec/json_value.hpp"
#include "core/result.hpp"
#include "core/edit/edit_changes.hpp"
#include "core/edit/global_ops.hpp"
#include "core/edit/undo/patch.hpp"
#include "core/layers/constraints.hpp"
#include "core/layers/layer_kind.hpp"
#include "core/path/path_set.hpp"
#include "mcp/app/tool_args.hpp"

namespace quarrend::app {
struct AgentContext;
struct AgentDoor;
}
namespace quarrend::core {
struct TerrainProject;
}
namespace quarrend::core::brush {
struct Brush;
}

namespace quarrend::mcp {

// The text a failed reader's error answers with; none when it succeeded.
template <class T>
const std::string* error_of(const Result<T>& r) {
  return r ? nullptr : &args::fault_text(r.error());
}

// The member of an arguments object; none when absent or when `args` is no object.
const core::json::Value* find(const core::json::Value& args, std::string_view key);

// ---- targets ------------------------------------------------------------------------------------

// The layer category a paint-like tool applies, in the order of the words "target.kind" takes.
enum class TargetKind : uint8_t { Material, Biome, Cover, Object, Annotation, Resource, Feature, Combined };

// What a paint-like tool applies: a layer category and its id (palette index for material and
// biome, the 1-based layer id for the stack kinds, 0 naming no layer).
struct Target {
  TargetKind kind = TargetKind::Material;
  uint8_t id = 0;
  bool operator==(const Target&) const = default;
};

// The value of "target" (none: the key is missing). The id is checked before the kind.
Result<Target> parse_target(const core::json::Value* value);
// The stack a kind writes; none for material and biome.
std::optional<core::LayerKind> stack_kind(TargetKind kind);

// ---- constraints --------------------------------------------------------------------------------

// "constraints" resolved against the open project and the current selection; a missing key gives
// the empty set (every cell passes).
Result<core::brush::ConstraintSet> read_constraints(const app::AgentDoor& door, const core::json::Value& args);

// ---- stroke paths -------------------------------------------------------------------------------

// One dab of an agent stroke: its cell and the brush rotation in radians (0 to 2π).
struct Stamp {
  int64_t x = 0;
  int64_t z = 0;
  float rotation = 0.0f;
  bool operator==(const Stamp&) const = default;
};

// The most points a densified path may hold.
inline constexpr uint64_t kPathPointsMax = 1'000'000;

// "path" densified by "spacing", each point rounded to its cell and repeated at its symmetry
// images (unless "symmetry" is false), with "rotation" in degrees; positions off the map dropped.
Result<std::vector<Stamp>> read_path(const app::AgentDoor& door, const core::json::Value& args);

// The brush the window's tools paint with (none when its group is empty).
const core::brush::Brush* active_brush(const app::AgentDoor& door);

// The rectangle every dab of the active brush at `radius` may touch, one cell of margin around
// each, clamped into the map; (0, 0, 0, 0) without stamps.
core::CellRect stamp_rect(const app::AgentDoor& door, std::span<const Stamp> stamps, uint64_t radius);

// ---- splines ------------------------------------------------------------------------------------

struct Spline {
  std::vector<std::vector<core::PathPoint>> branches;  // the first from "points", each of 2 points or more
  core::PathDefaults defaults;
};

// "points", "branches", "profile", "width", "depth" and "water".
Result<Spline> read_spline(const core::json::Value& args);
// One branch: a list of at least two point objects.
Result<std::vector<core::PathPoint>> read_spline_points(const core::json::Value& value);

// ---- editing ------------------------------------------------------------------------------------

// Applies the target to every cell of the map that the mask (one byte per cell, non-zero to keep)
// and the constraints let through, as one undo step when a cell changed; the refresh runs either
// way. The number of changed cells, or the busy text when a job shares the project.
Result<uint64_t> apply_target(const app::AgentDoor& door, Target target, bool remove,
                            const core::brush::ConstraintSet& constraints,
                            std::optional<std::span<const uint8_t>> mask = std::nullopt);
// The same paint over the whole map as the agent's editing job, for maps too big to paint between
// two frames: the change is planned on a worker from a share of the project and written at the
// job's end on the interface thread, a share per frame for a plan of many tiles, as one undo step;
// the call is answered then with `answer(changed cells)`, or the refusal apply_target gives. The
// busy text while the project is shared or another editing job runs.
app::McpOutcome start_target_job(const app::AgentDoor& door, Target target, bool remove,
                                 core::brush::ConstraintSet constraints,
                                 std::function<std::string(uint64_t changed)> answer);

// The same for any whole-map change the planner knows (an area, a replacing mark), as an editing
// job of `kind`.
app::McpOutcome start_global_job(const app::AgentDoor& door, app::McpJob kind, core::global_ops::GlobalTarget what,
                                 core::brush::ConstraintSet constraints,
                                 std::function<std::string(uint64_t changed)> answer);

// The map an agent editing job holds while its worker reads it: the share (kept by the job's end,
// which lets it go through take_back_map) and the project it was taken from.
struct HeldMap {
  std::shared_ptr<std::shared_ptr<const core::TerrainProject>> held;
  const core::TerrainProject* planned_on = nullptr;
};
// The start of the agent's editing job: none (the call answers busy) while another editing job
// runs or another reader shares the map; else, a float the user holds dropped first, the map held
// for the job, which keeps every edit waiting until the job lets it go.
std::optional<HeldMap> hold_map_for_job(const app::AgentDoor& door);

// What the end of an agent job that read the map on a worker through `held` finds: the map to
// change, the worker's share let go; none yet while another reader still shares it (`held` takes
// the map again, so the change waits for a later frame); or `replaced`, another map opened since
// the job read `planned_on`.
struct MapTakenBack {
  core::TerrainProject* project = nullptr;
  bool replaced = false;
};
MapTakenBack take_back_map(const app::AgentContext& ctx, std::shared_ptr<const core::TerrainProject>& held,
                           const core::TerrainProject* planned_on);

// The capture and finishing steps of a tool that changes cells under a rectangle.
class TerrainEdit {
 public:
  // Drops a floating paste the user holds (its preview lives in the project), takes the only
  // reference to the project and captures the tiles under `rect` into the pending capture (started
  // when none is). Without the only reference nothing is captured: `project()` is null.
  static TerrainEdit begin(const app::AgentDoor& door, core::CellRect rect);
  core::TerrainProject* project() const { return project_; }
  // Counts cell writes lost to tiles that could not be read or written.
  void lost(uint64_t writes) { lost_writes_ += writes; }
  // Widens the capture by the rectangle, closes it into one step (none when no cell changed),
  // compacts the stacks and refreshes the rectangle. The line the window's status bar shows for
  // what the edit or its undo step lost (writes counted, tiles and cells the capture could not
  // keep); empty when nothing was lost.
  [[nodiscard]] std::string finish();

 private:
  TerrainEdit(const app::AgentDoor& door, core::CellRect rect, core::TerrainProject* project)
      : door_(&door), rect_(rect), project_(project) {}
  const app::AgentDoor* door_;
  core::CellRect rect_;
  core::TerrainProject* project_;
  uint64_t lost_writes_ = 0;
};

// The reply text with the loss line of `TerrainEdit::finish` on a line of its own after it.
std::string with_losses(std::string reply, const std::string& lost);

}  // namespace quarrend::mcp
