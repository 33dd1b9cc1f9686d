// The path editor's model: resolving branches (an anchored branch starts at its anchor point),
// hit tests of points, curves and handles through a view's projector, the handle positions, the
// size change shared by the handles and the options, point deletion with branch pruning and
// merging, adding and inserting points, and the per-frame pointer rule of the river and curve
// tools in either view.
//
// Anchors from a damaged file may name their own branch, a missing point or form a loop; such an
// anchor counts as dangling (ignored), so resolving, pruning and merging always end.
//
// Sections: resolving · handles and picks · edits · pointer input.
// UI thread only; pure functions of the tool state and their arguments.
#pragma once

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "app/map_tools/paths/state.hpp"

namespace quarrend::core {
struct TerrainProject;
}

namespace quarrend::app::paths {

// A view's rule from a map position (x, z) in fractional cells and a downward lift in blocks to
// the screen; none when the position does not show.
using Projector = std::function<std::optional<ImVec2>(float x, float z, float lift)>;

inline constexpr float kPickRadius = 14.0f;
inline constexpr float kHandleReach = 26.0f;

// What the editor's limits come from: the map's size and height range.
struct EditLimits {
  float width = 1.0f;   // map width in cells
  float depth = 1.0f;   // map depth in cells
  float height_span = 1.0f;  // max height − min height, at least 1
  bool river = true;     // depth handles exist for the river only

  static EditLimits of(const core::TerrainProject& project, bool river);
  float max_width() const { return std::max(width, depth); }
};

// ---- resolving ----------------------------------------------------------------------------------

// Per branch, whether its anchor is valid: it names an existing point of another branch and the
// chain of anchors from it never loops.
std::vector<uint8_t> valid_anchors(std::span<const core::PathBranch> branches);
// The branch's own points preceded by a copy of its anchor point when the anchor is valid.
std::vector<core::PathPoint> resolved(std::span<const core::PathBranch> branches, uint64_t branch,
                                      bool anchor_valid);
std::vector<core::PathPoint> resolved(const PathToolState& tool, uint64_t branch);
// Every branch resolved, in branch order.
std::vector<std::vector<core::PathPoint>> resolved_all(std::span<const core::PathBranch> branches);
// True when some branch resolves to two or more points (the path can be applied).
bool has_applicable_branch(const PathToolState& tool);
// The unit perpendicular of the path at a point.
std::array<float, 2> perp_at(const PathToolState& tool, PointRef point);

// ---- handles and picks --------------------------------------------------------------------------

std::array<std::optional<ImVec2>, 2> width_handles(const PathToolState& tool, PointRef point, const Projector& proj);
std::optional<ImVec2> depth_handle(const PathToolState& tool, PointRef point, const Projector& proj);
std::array<std::optional<ImVec2>, 2> tangent_handles(const PathToolState& tool, PointRef point, const Projector& proj);

std::optional<PointRef> pick_point(const PathToolState& tool, const Projector& proj, ImVec2 pointer);
// (branch, insert index into the branch's own points) of the nearest curve sample.
std::optional<PointRef> pick_curve(const PathToolState& tool, const Projector& proj, ImVec2 pointer);
std::optional<PathHandle> pick_handle(const PathToolState& tool, bool river, const Projector& proj, ImVec2 pointer);

// ---- edits --------------------------------------------------------------------------------------

// ((branch, point), value) of every valid selected point: its depth (or width), else the default.
std::vector<std::pair<PointRef, float>> selection_sizes(const PathToolState& tool, bool depth);
// Every listed point that still exists gets width (or depth) clamp(start + delta, min, max).
void apply_size_delta(PathToolState& tool, std::span<const std::pair<PointRef, float>> starts, bool depth, float delta,
                      float min, float max);
// Deletes the points, prunes the branches they leave empty or that hang from them, merges lone
// continuations, and forgets the selection.
void delete_points(PathToolState& tool, std::vector<PointRef> pairs);
// Removes the branches and every branch anchored on a removed one; the rest renumbered.
void remove_branches(PathToolState& tool, std::vector<uint64_t> indices);
// Adds a point at (x, z) after the reference point (the last selected, else the last added):
// appended at a branch's end, prepended at its start, or a new branch anchored at a middle point.
// A points drag of the new point starts at (x, z).
void add_point(PathToolState& tool, float x, float z);
// Inserts a point at (x, z) at `index` of the branch's own points; a drag of it starts.
void insert_point(PathToolState& tool, uint64_t branch, uint64_t index, float x, float z);
// Every point of every branch selected, branch by branch.
void select_all(PathToolState& tool);
// Pairs that no longer name a point leave the selection (order kept).
void prune_selection(PathToolState& tool);
// The branch list emptied with the selection, drag, pressed and last added point.
void clear_path(PathToolState& tool);

// ---- pointer input ------------------------------------------------------------------------------

// One frame of a view's pointer facts as the path tools read them.
struct PathInput {
  bool hovered = false;
  bool contains_pointer = false;
  bool secondary_clicked = false;
  bool primary_down = false;
  bool dragged = false;
  bool ctrl = false;
  std::optional<ImVec2> pointer;
  std::optional<std::array<float, 2>> pointer_cell;
};

// The river and curve tools' pointer rule for one frame.
void handle_input(PathToolState& tool, const PathInput& in, const Projector& proj, const EditLimits& limits);

}  // namespace quarrend::app::paths
