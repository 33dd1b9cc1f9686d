// The path tools' state (rivers and curves): each tool's drawn path with its point selection, the
// drag in progress and its own edit history; the paths consumed by an apply, kept with the terrain
// step that applied them so that undoing that step brings the path back; and whether the riverbed
// profile window is open.
//
// Points are addressed by (branch, point) pairs into a tool's branch list; the point index counts
// the branch's own points, never its anchor. Pairs that no longer name a point (after a deletion
// or an undo) are skipped by every operation.
//
// Plain data, UI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "core/path/path_set.hpp"

namespace quarrend::app::paths {

// (branch index, point index).
using PointRef = std::pair<uint64_t, uint64_t>;

// One state of a tool's path as its history keeps it: the branches and the default width and
// depth (the riverbed profile and the water line are not part of the history).
struct PathSnapshot {
  std::vector<core::PathBranch> branches;
  core::PathDefaults defaults;
  friend bool operator==(const PathSnapshot&, const PathSnapshot&) = default;
};

// A tool's own history of path edits, newest last; at most kLimit undo entries.
struct PathUndo {
  static constexpr size_t kLimit = 128;
  std::vector<PathSnapshot> undo;
  std::vector<PathSnapshot> redo;
  std::optional<PathSnapshot> last;  // the state of the last commit or step; none after a reset

  void reset() {
    undo.clear();
    redo.clear();
    last.reset();
  }
};

namespace drag {
struct Points {
  std::vector<std::pair<PointRef, std::array<float, 2>>> starts;
  std::array<float, 2> start{};  // the map position where the drag began
};
struct Width {
  std::vector<std::pair<PointRef, float>> starts;
  PointRef point;
};
struct Depth {
  std::vector<std::pair<PointRef, float>> starts;
  PointRef point;
  float start_y = 0.0f;  // the pointer's screen y at the press
};
struct Tangent {
  PointRef point;
  float sign = 1.0f;
};
}  // namespace drag
using PathDrag = std::variant<drag::Points, drag::Width, drag::Depth, drag::Tangent>;

enum class HandleKind : uint8_t { Width, Depth, Tangent };
struct PathHandle {
  PointRef point;
  HandleKind kind = HandleKind::Width;
  float sign = 1.0f;  // which of the two width or tangent handles
};

struct PathToolState {
  std::vector<core::PathBranch> branches;
  core::PathDefaults defaults;
  std::vector<PointRef> selection;  // in the order selected, no duplicates
  std::optional<PointRef> pressed;
  std::optional<PointRef> last_added;
  PathUndo undo;
  std::optional<PathDrag> drag;
  bool press_latched = false;

  bool valid(PointRef r) const { return r.first < branches.size() && r.second < branches[r.first].points.size(); }
  core::PathPoint* point(PointRef r) { return valid(r) ? &branches[r.first].points[r.second] : nullptr; }
  const core::PathPoint* point(PointRef r) const {
    return valid(r) ? &branches[r.first].points[r.second] : nullptr;
  }
  uint64_t point_count() const;

  // `drag` becomes a points drag of every valid selected point from `start`.
  void begin_drag(std::array<float, 2> start);
  void drag_points(const std::vector<PointRef>& pairs, std::array<float, 2> start);
  void select_only(PointRef r) { selection = {r}; }
  void clear_selection();
  void toggle(PointRef r);
  // Selection, drag, pressed and last added all cleared (after a change of the branch list).
  void forget_picks();
  // The path and its history replaced (a project's paths, an applied path coming back).
  void install(std::vector<core::PathBranch> next);

  // Records the current state in the history when it changed; `skip` while a pointer button is
  // held. True when it recorded something.
  bool commit(bool skip);
  // Installs a snapshot: branches and default width and depth; the drag and the last added point
  // go, the selection keeps the pairs that still name a point.
  void restore(const PathSnapshot& snapshot);
  PathSnapshot snapshot() const;
};

// A path consumed by an apply, with the terrain step that applied it.
struct AppliedPath {
  std::vector<core::PathBranch> branches;
  uint64_t undo_id = 0;
  bool is_curve = false;
};

struct PathsState {
  static constexpr size_t kAppliedLimit = 64;
  PathToolState river;
  PathToolState curve;
  std::deque<AppliedPath> applied;  // oldest first
  bool profile_open = false;        // the riverbed profile window
};

}  // namespace quarrend::app::paths

namespace quarrend::app {
using PathsState = paths::PathsState;
}
