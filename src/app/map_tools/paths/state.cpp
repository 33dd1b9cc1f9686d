// The path tool state's own operations: selection, drags and the edit history (see state.hpp).
#include "app/map_tools/paths/state.hpp"

#include <algorithm>

namespace quarrend::app::paths {

uint64_t PathToolState::point_count() const {
  uint64_t n = 0;
  for (const core::PathBranch& b : branches) n += b.points.size();
  return n;
}

void PathToolState::begin_drag(std::array<float, 2> start) { drag_points(selection, start); }

void PathToolState::drag_points(const std::vector<PointRef>& pairs, std::array<float, 2> start) {
  drag::Points d;
  d.start = start;
  for (const PointRef& r : pairs) {
    if (const core::PathPoint* p = point(r)) d.starts.push_back({r, {p->x, p->z}});
  }
  drag = std::move(d);
}

void PathToolState::clear_selection() {
  selection.clear();
  drag.reset();
  pressed.reset();
}

void PathToolState::toggle(PointRef r) {
  const auto it = std::find(selection.begin(), selection.end(), r);
  if (it != selection.end()) selection.erase(it);
  else selection.push_back(r);
}

void PathToolState::forget_picks() {
  clear_selection();
  last_added.reset();
}

void PathToolState::install(std::vector<core::PathBranch> next) {
  branches = std::move(next);
  forget_picks();
  press_latched = false;
  undo.reset();
}

PathSnapshot PathToolState::snapshot() const {
  PathSnapshot s;
  s.branches = branches;
  s.defaults.width = defaults.width;
  s.defaults.depth = defaults.depth;
  return s;
}

bool PathToolState::commit(bool skip) {
  PathSnapshot now = snapshot();
  if (!undo.last) {
    undo.last = std::move(now);
    return false;
  }
  if (skip || drag) return false;
  if (now == *undo.last) return false;
  if (undo.undo.size() >= PathUndo::kLimit) undo.undo.erase(undo.undo.begin());
  undo.undo.push_back(std::move(*undo.last));
  undo.last = std::move(now);
  undo.redo.clear();
  return true;
}

void PathToolState::restore(const PathSnapshot& s) {
  branches = s.branches;
  defaults.width = s.defaults.width;
  defaults.depth = s.defaults.depth;
  drag.reset();
  last_added.reset();
  std::erase_if(selection, [&](PointRef r) { return !valid(r); });
}

}  // namespace quarrend::app::paths
