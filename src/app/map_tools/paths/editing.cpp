// The path editor's model (see editing.hpp).
#include "app/map_tools/paths/editing.hpp"

#include <cmath>
#include <limits>

#include "core/path/sample_path.hpp"
#include "core/project/terrain_project.hpp"

namespace quarrend::app::paths {
namespace {

using core::PathBranch;
using core::PathPoint;

float length(float x, float y) { return std::sqrt(x * x + y * y); }
float distance(ImVec2 a, ImVec2 b) { return length(a.x - b.x, a.y - b.y); }

// The anchor names an existing point of another branch (its chain not looked at).
bool link_ok(std::span<const PathBranch> branches, uint64_t k) {
  const auto& a = branches[k].anchor;
  if (!a) return false;
  const uint64_t b = (*a)[0];
  return b < branches.size() && b != k && (*a)[1] < branches[b].points.size();
}

// The resolved index of a branch's own point.
uint64_t resolved_index(bool anchored, uint64_t point) { return anchored ? point + 1 : point; }

// The handle at a point and the screen point s0 + dir × max(|s1 − s0|, reach).
ImVec2 reach_out(ImVec2 s0, ImVec2 s1, ImVec2 fallback_dir) {
  const float dx = s1.x - s0.x, dy = s1.y - s0.y, len = length(dx, dy);
  if (len <= 0.001f) return ImVec2(s0.x + fallback_dir.x * kHandleReach, s0.y + fallback_dir.y * kHandleReach);
  const float k = std::max(len, kHandleReach) / len;
  return ImVec2(s0.x + dx * k, s0.y + dy * k);
}

float point_width(const PathToolState& tool, const PathPoint& p) { return p.width.value_or(tool.defaults.width); }
float point_depth(const PathToolState& tool, const PathPoint& p) { return p.depth.value_or(tool.defaults.depth); }

}  // namespace

EditLimits EditLimits::of(const core::TerrainProject& project, bool river) {
  const float span = std::max(static_cast<float>(project.max_height) - static_cast<float>(project.min_height), 1.0f);
  return {static_cast<float>(project.width), static_cast<float>(project.depth), span, river};
}

// ---- resolving ------------------------------------------------------------------------------------

std::vector<uint8_t> valid_anchors(std::span<const PathBranch> branches) {
  // Each branch is walked once: a chain ends at a branch without a usable link (rooted) or comes
  // back to a branch of the walk (looped); every branch of the walk takes that outcome.
  enum : uint8_t { Unknown, Busy, Rooted, Looped };
  const size_t n = branches.size();
  std::vector<uint8_t> state(n, Unknown);
  std::vector<uint64_t> walk;
  for (uint64_t k = 0; k < n; ++k) {
    if (state[k] != Unknown) continue;
    walk.clear();
    uint64_t cur = k;
    uint8_t outcome = Rooted;
    while (true) {
      if (state[cur] == Rooted || state[cur] == Looped) {
        outcome = state[cur];
        break;
      }
      if (state[cur] == Busy) {
        outcome = Looped;
        break;
      }
      state[cur] = Busy;
      walk.push_back(cur);
      if (!link_ok(branches, cur)) break;
      cur = (*branches[cur].anchor)[0];
    }
    for (uint64_t b : walk) state[b] = outcome;
  }
  std::vector<uint8_t> valid(n, 0);
  for (uint64_t k = 0; k < n; ++k) valid[k] = link_ok(branches, k) && state[k] == Rooted;
  return valid;
}

std::vector<PathPoint> resolved(std::span<const PathBranch> branches, uint64_t branch, bool anchor_valid) {
  std::vector<PathPoint> out;
  if (branch >= branches.size()) return out;
  const PathBranch& b = branches[branch];
  out.reserve(b.points.size() + 1);
  if (anchor_valid) out.push_back(branches[(*b.anchor)[0]].points[(*b.anchor)[1]]);
  out.insert(out.end(), b.points.begin(), b.points.end());
  return out;
}

std::vector<PathPoint> resolved(const PathToolState& tool, uint64_t branch) {
  const std::vector<uint8_t> valid = valid_anchors(tool.branches);
  return resolved(tool.branches, branch, branch < valid.size() && valid[branch]);
}

std::vector<std::vector<PathPoint>> resolved_all(std::span<const PathBranch> branches) {
  const std::vector<uint8_t> valid = valid_anchors(branches);
  std::vector<std::vector<PathPoint>> out;
  out.reserve(branches.size());
  for (uint64_t b = 0; b < branches.size(); ++b) out.push_back(resolved(branches, b, valid[b]));
  return out;
}

bool has_applicable_branch(const PathToolState& tool) {
  const std::vector<uint8_t> valid = valid_anchors(tool.branches);
  for (uint64_t b = 0; b < tool.branches.size(); ++b) {
    if (tool.branches[b].points.size() + (valid[b] ? 1 : 0) >= 2) return true;
  }
  return false;
}

namespace {

std::array<float, 2> perp_in(std::span<const PathPoint> r, uint64_t k) {
  float dx = 0.0f, dz = 0.0f;
  if (const auto& t = r[k].tangent) {
    dx = (*t)[0];
    dz = (*t)[1];
  } else {
    const PathPoint& next = r[std::min<uint64_t>(k + 1, r.size() - 1)];
    const PathPoint& prev = r[k == 0 ? 0 : k - 1];
    dx = next.x - prev.x;
    dz = next.z - prev.z;
  }
  const float len = length(dx, dz);
  if (!(len >= 0.0001f)) return {1.0f, 0.0f};
  return {-dz / len, dx / len};
}

}  // namespace

std::array<float, 2> perp_at(const PathToolState& tool, PointRef point) {
  if (!tool.valid(point)) return {1.0f, 0.0f};
  const std::vector<uint8_t> valid = valid_anchors(tool.branches);
  const bool anchored = valid[point.first];
  const std::vector<PathPoint> r = resolved(tool.branches, point.first, anchored);
  return perp_in(r, resolved_index(anchored, point.second));
}

// ---- handles and picks ------------------------------------------------------------------------------

std::array<std::optional<ImVec2>, 2> width_handles(const PathToolState& tool, PointRef point, const Projector& proj) {
  std::array<std::optional<ImVec2>, 2> out;
  const PathPoint* p = tool.point(point);
  if (!p) return out;
  const std::optional<ImVec2> s0 = proj(p->x, p->z, 0.0f);
  const float h = std::max(point_width(tool, *p) / 2, 0.5f);
  const auto [px, pz] = perp_at(tool, point);
  for (int side = 0; side < 2; ++side) {
    const float sigma = side == 0 ? 1.0f : -1.0f;
    const std::optional<ImVec2> s = proj(p->x + sigma * h * px, p->z + sigma * h * pz, 0.0f);
    if (!s || !s0) continue;
    const float len = distance(*s, *s0);
    if (len < 0.001f) {
      out[side] = *s;
      continue;
    }
    const float k = std::max(len, kHandleReach) / len;
    out[side] = ImVec2(s0->x + (s->x - s0->x) * k, s0->y + (s->y - s0->y) * k);
  }
  return out;
}

std::optional<ImVec2> depth_handle(const PathToolState& tool, PointRef point, const Projector& proj) {
  const PathPoint* p = tool.point(point);
  if (!p) return std::nullopt;
  const std::optional<ImVec2> s0 = proj(p->x, p->z, 0.0f);
  const std::optional<ImVec2> s1 = proj(p->x, p->z, point_depth(tool, *p));
  if (!s0 || !s1) return std::nullopt;
  return reach_out(*s0, *s1, ImVec2(0.0f, 1.0f));
}

std::array<std::optional<ImVec2>, 2> tangent_handles(const PathToolState& tool, PointRef point, const Projector& proj) {
  const PathPoint* p = tool.point(point);
  if (!p) return {};
  const std::optional<ImVec2> s0 = proj(p->x, p->z, 0.0f);
  if (!s0) return {};
  const std::vector<uint8_t> valid = valid_anchors(tool.branches);
  const bool anchored = valid[point.first];
  const std::vector<PathPoint> r = resolved(tool.branches, point.first, anchored);
  const std::array<float, 2> v = core::path::handle_at(r, resolved_index(anchored, point.second));
  const std::optional<ImVec2> s1 = proj(p->x + v[0], p->z + v[1], 0.0f);
  ImVec2 m(kHandleReach, 0.0f);
  if (s1) {
    const ImVec2 tip = reach_out(*s0, *s1, ImVec2(1.0f, 0.0f));
    m = ImVec2(tip.x - s0->x, tip.y - s0->y);
  }
  return {ImVec2(s0->x + m.x, s0->y + m.y), ImVec2(s0->x - m.x, s0->y - m.y)};
}

std::optional<PointRef> pick_point(const PathToolState& tool, const Projector& proj, ImVec2 pointer) {
  std::optional<PointRef> best;
  float best_d = kPickRadius;
  for (uint64_t b = 0; b < tool.branches.size(); ++b) {
    const auto& pts = tool.branches[b].points;
    for (uint64_t i = 0; i < pts.size(); ++i) {
      const std::optional<ImVec2> s = proj(pts[i].x, pts[i].z, 0.0f);
      if (!s) continue;
      const float d = distance(*s, pointer);
      if (d < best_d) {
        best_d = d;
        best = PointRef{b, i};
      }
    }
  }
  return best;
}

std::optional<PointRef> pick_curve(const PathToolState& tool, const Projector& proj, ImVec2 pointer) {
  std::optional<PointRef> best;
  float best_d = kPickRadius;
  const std::vector<uint8_t> valid = valid_anchors(tool.branches);
  for (uint64_t b = 0; b < tool.branches.size(); ++b) {
    const std::vector<PathPoint> r = resolved(tool.branches, b, valid[b]);
    if (r.size() < 2) continue;
    for (const core::path::PathSample& s : core::path::sample_path(r, tool.defaults)) {
      const std::optional<ImVec2> at = proj(s.x, s.z, 0.0f);
      if (!at) continue;
      const float d = distance(*at, pointer);
      if (d < best_d) {
        best_d = d;
        best = PointRef{b, static_cast<uint64_t>(s.segment) + (valid[b] ? 0 : 1)};
      }
    }
  }
  return best;
}

std::optional<PathHandle> pick_handle(const PathToolState& tool, bool river, const Projector& proj, ImVec2 pointer) {
  const auto near = [&](const std::optional<ImVec2>& h) { return h && distance(*h, pointer) < kPickRadius; };
  for (const PointRef& r : tool.selection) {
    if (!tool.valid(r)) continue;
    const auto w = width_handles(tool, r, proj);
    if (near(w[0])) return PathHandle{r, HandleKind::Width, 1.0f};
    if (near(w[1])) return PathHandle{r, HandleKind::Width, -1.0f};
    if (river && near(depth_handle(tool, r, proj))) return PathHandle{r, HandleKind::Depth, 1.0f};
    const auto t = tangent_handles(tool, r, proj);
    if (near(t[0])) return PathHandle{r, HandleKind::Tangent, 1.0f};
    if (near(t[1])) return PathHandle{r, HandleKind::Tangent, -1.0f};
  }
  return std::nullopt;
}

// ---- edits ------------------------------------------------------------------------------------------

std::vector<std::pair<PointRef, float>> selection_sizes(const PathToolState& tool, bool depth) {
  std::vector<std::pair<PointRef, float>> out;
  for (const PointRef& r : tool.selection) {
    const PathPoint* p = tool.point(r);
    if (p) out.emplace_back(r, depth ? point_depth(tool, *p) : point_width(tool, *p));
  }
  return out;
}

void apply_size_delta(PathToolState& tool, std::span<const std::pair<PointRef, float>> starts, bool depth, float delta,
                      float min, float max) {
  for (const auto& [r, start] : starts) {
    PathPoint* p = tool.point(r);
    if (!p) continue;
    const float v = std::min(std::max(start + delta, min), max);
    (depth ? p->depth : p->width) = v;
  }
}

void remove_branches(PathToolState& tool, std::vector<uint64_t> indices) {
  std::vector<PathBranch>& br = tool.branches;
  const size_t n = br.size();
  std::vector<uint8_t> gone(n, 0);
  bool any = false;
  for (uint64_t i : indices) {
    if (i < n) gone[i] = any = true;
  }
  if (!any) return;
  // Closed under anchoring: a branch hanging from a removed one goes too.
  for (bool grew = true; grew;) {
    grew = false;
    for (uint64_t k = 0; k < n; ++k) {
      if (gone[k] || !br[k].anchor) continue;
      const uint64_t a = (*br[k].anchor)[0];
      if (a < n && gone[a]) gone[k] = grew = true;
    }
  }
  std::vector<uint64_t> renumber(n, 0);
  uint64_t next = 0;
  for (uint64_t k = 0; k < n; ++k) renumber[k] = gone[k] ? 0 : next++;
  std::vector<PathBranch> kept;
  kept.reserve(next);
  for (uint64_t k = 0; k < n; ++k) {
    if (gone[k]) continue;
    PathBranch b = std::move(br[k]);
    // An anchor past the list stays dangling: it is moved past the new end.
    if (b.anchor) (*b.anchor)[0] = (*b.anchor)[0] < n ? renumber[(*b.anchor)[0]] : std::numeric_limits<uint64_t>::max();
    kept.push_back(std::move(b));
  }
  br = std::move(kept);
  tool.forget_picks();
}

void delete_points(PathToolState& tool, std::vector<PointRef> pairs) {
  std::sort(pairs.begin(), pairs.end(), std::greater<>());
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  for (const PointRef& r : pairs) {
    if (!tool.valid(r)) continue;
    const auto [b, i] = r;
    tool.branches[b].points.erase(tool.branches[b].points.begin() + static_cast<std::ptrdiff_t>(i));
    std::vector<uint64_t> doomed;
    for (uint64_t k = 0; k < tool.branches.size(); ++k) {
      auto& a = tool.branches[k].anchor;
      if (!a || (*a)[0] != b) continue;
      if ((*a)[1] == i) doomed.push_back(k);
      else if ((*a)[1] > i) --(*a)[1];
    }
    if (tool.branches[b].points.empty()) doomed.push_back(b);
    remove_branches(tool, std::move(doomed));
  }
  // A branch with exactly one branch hanging from its last point continues into it. Every merge
  // removes a branch, so this ends.
  for (bool merged = true; merged;) {
    merged = false;
    const std::vector<uint8_t> valid = valid_anchors(tool.branches);
    for (uint64_t a = 0; a < tool.branches.size() && !merged; ++a) {
      const uint64_t count = tool.branches[a].points.size();
      if (count == 0) continue;
      std::optional<uint64_t> only;
      uint64_t hanging = 0;
      for (uint64_t c = 0; c < tool.branches.size(); ++c) {
        const auto& an = tool.branches[c].anchor;
        if (c != a && valid[c] && (*an)[0] == a && (*an)[1] == count - 1) {
          ++hanging;
          only = c;
        }
      }
      if (hanging != 1) continue;
      const uint64_t c = *only;
      std::vector<PathPoint> moved = std::move(tool.branches[c].points);
      tool.branches[c].points.clear();
      tool.branches[c].anchor.reset();
      tool.branches[a].points.insert(tool.branches[a].points.end(), moved.begin(), moved.end());
      for (PathBranch& k : tool.branches) {
        if (k.anchor && (*k.anchor)[0] == c) *k.anchor = {a, (*k.anchor)[1] + count};
      }
      remove_branches(tool, {c});
      merged = true;
    }
  }
  tool.forget_picks();
}

void add_point(PathToolState& tool, float x, float z) {
  std::optional<PointRef> ref;
  if (!tool.selection.empty() && tool.valid(tool.selection.back())) ref = tool.selection.back();
  else if (tool.last_added && tool.valid(*tool.last_added)) ref = tool.last_added;
  PathPoint np;
  np.x = x;
  np.z = z;
  PointRef added{0, 0};
  if (ref) {
    const auto [b, i] = *ref;
    const PathPoint& from = tool.branches[b].points[i];
    np.width = from.width;
    np.depth = from.depth;
    std::vector<PathPoint>& pts = tool.branches[b].points;
    if (i + 1 == pts.size()) {
      pts.push_back(np);
      added = {b, pts.size() - 1};
    } else if (i == 0) {
      pts.insert(pts.begin(), np);
      for (PathBranch& k : tool.branches) {
        if (k.anchor && (*k.anchor)[0] == b) ++(*k.anchor)[1];
      }
      added = {b, 0};
    } else {
      tool.branches.push_back(PathBranch{std::array<uint64_t, 2>{b, i}, {np}});
      added = {tool.branches.size() - 1, 0};
    }
  } else {
    if (!tool.branches.empty() && !tool.branches.back().points.empty()) {
      np.width = tool.branches.back().points.back().width;
      np.depth = tool.branches.back().points.back().depth;
    }
    if (tool.branches.empty()) tool.branches.emplace_back();
    tool.branches.back().points.push_back(np);
    added = {tool.branches.size() - 1, tool.branches.back().points.size() - 1};
  }
  tool.clear_selection();
  tool.last_added = added;
  tool.drag_points({added}, {x, z});
}

void insert_point(PathToolState& tool, uint64_t branch, uint64_t index, float x, float z) {
  if (branch >= tool.branches.size()) return;
  std::vector<PathPoint>& pts = tool.branches[branch].points;
  index = std::min<uint64_t>(index, pts.size());
  PathPoint np;
  np.x = x;
  np.z = z;
  pts.insert(pts.begin() + static_cast<std::ptrdiff_t>(index), np);
  for (PathBranch& k : tool.branches) {
    if (k.anchor && (*k.anchor)[0] == branch && (*k.anchor)[1] >= index) ++(*k.anchor)[1];
  }
  if (tool.last_added && tool.last_added->first == branch && tool.last_added->second >= index) {
    ++tool.last_added->second;
  }
  tool.clear_selection();
  tool.drag_points({PointRef{branch, index}}, {x, z});
}

void select_all(PathToolState& tool) {
  tool.selection.clear();
  for (uint64_t b = 0; b < tool.branches.size(); ++b) {
    for (uint64_t i = 0; i < tool.branches[b].points.size(); ++i) tool.selection.emplace_back(b, i);
  }
}

void prune_selection(PathToolState& tool) {
  std::erase_if(tool.selection, [&](PointRef r) { return !tool.valid(r); });
}

void clear_path(PathToolState& tool) {
  tool.branches.clear();
  tool.forget_picks();
}

// ---- pointer input ------------------------------------------------------------------------------------

namespace {

void secondary_click(PathToolState& tool, const PathInput& in, const Projector& proj, const EditLimits& limits) {
  if (const auto h = pick_handle(tool, limits.river, proj, *in.pointer)) {
    core::PathPoint* p = tool.point(h->point);
    switch (h->kind) {
      case HandleKind::Width: p->width.reset(); break;
      case HandleKind::Depth: p->depth.reset(); break;
      case HandleKind::Tangent: p->tangent.reset(); break;
    }
    return;
  }
  if (const auto r = pick_point(tool, proj, *in.pointer)) delete_points(tool, {*r});
}

void press(PathToolState& tool, const PathInput& in, const Projector& proj, const EditLimits& limits) {
  tool.pressed.reset();
  if (!in.hovered || !in.pointer) return;
  if (const auto h = pick_handle(tool, limits.river, proj, *in.pointer)) {
    switch (h->kind) {
      case HandleKind::Tangent: tool.drag = drag::Tangent{h->point, h->sign}; break;
      case HandleKind::Depth: tool.drag = drag::Depth{selection_sizes(tool, true), h->point, in.pointer->y}; break;
      case HandleKind::Width: tool.drag = drag::Width{selection_sizes(tool, false), h->point}; break;
    }
    return;
  }
  if (const auto r = pick_point(tool, proj, *in.pointer)) {
    if (in.ctrl) {
      tool.toggle(*r);
      return;
    }
    // A press on a point of a multi-selection keeps it, so the whole selection can be dragged.
    if (std::find(tool.selection.begin(), tool.selection.end(), *r) == tool.selection.end()) tool.select_only(*r);
    tool.pressed = *r;
    const core::PathPoint& p = *tool.point(*r);
    tool.begin_drag(in.pointer_cell.value_or(std::array<float, 2>{p.x, p.z}));
    return;
  }
  if (in.ctrl) {
    const auto hit = pick_curve(tool, proj, *in.pointer);
    if (hit && in.pointer_cell) insert_point(tool, hit->first, hit->second, (*in.pointer_cell)[0], (*in.pointer_cell)[1]);
    return;
  }
  if (in.pointer_cell) add_point(tool, (*in.pointer_cell)[0], (*in.pointer_cell)[1]);
}

void drag_frame(PathToolState& tool, const PathInput& in, const Projector& proj, const EditLimits& limits) {
  if (auto* d = std::get_if<drag::Points>(&*tool.drag)) {
    if (!in.pointer_cell) return;
    float dx = (*in.pointer_cell)[0] - d->start[0], dz = (*in.pointer_cell)[1] - d->start[1];
    // One offset for all: the first point to reach an edge stops the whole selection.
    const float max_x = limits.width - 0.001f, max_z = limits.depth - 0.001f;
    for (const auto& [r, s] : d->starts) {
      dx = std::clamp(dx, -s[0], max_x - s[0]);
      dz = std::clamp(dz, -s[1], max_z - s[1]);
    }
    if (dx != 0.0f || dz != 0.0f) tool.pressed.reset();
    for (const auto& [r, s] : d->starts) {
      if (core::PathPoint* p = tool.point(r)) {
        p->x = s[0] + dx;
        p->z = s[1] + dz;
      }
    }
    return;
  }
  if (auto* d = std::get_if<drag::Width>(&*tool.drag)) {
    const core::PathPoint* p = tool.point(d->point);
    if (!in.pointer || !p) return;
    const auto [px, pz] = perp_at(tool, d->point);
    const auto s0 = proj(p->x, p->z, 0.0f), s1 = proj(p->x + px, p->z + pz, 0.0f);
    if (!s0 || !s1) return;
    const float ex = s1->x - s0->x, ey = s1->y - s0->y, len = std::max(length(ex, ey), 0.001f);
    const float dot = (in.pointer->x - s0->x) * ex + (in.pointer->y - s0->y) * ey;
    const float w = std::clamp(2.0f * std::fabs(dot) / len / len, 1.0f, limits.max_width());
    float start = 0.0f;
    for (const auto& [r, s] : d->starts) {
      if (r == d->point) start = s;
    }
    apply_size_delta(tool, d->starts, false, w - start, 1.0f, limits.max_width());
    return;
  }
  if (auto* d = std::get_if<drag::Depth>(&*tool.drag)) {
    const core::PathPoint* p = tool.point(d->point);
    if (!in.pointer || !p) return;
    const auto s0 = proj(p->x, p->z, 0.0f), s1 = proj(p->x, p->z, 1.0f);
    if (!s0 || !s1) return;
    const float per_block = std::max(distance(*s0, *s1), 0.05f);
    float delta = (in.pointer->y - d->start_y) / per_block;
    if (s1->y < s0->y) delta = -delta;
    apply_size_delta(tool, d->starts, true, delta, 0.1f, limits.height_span);
    return;
  }
  const auto& t = std::get<drag::Tangent>(*tool.drag);
  core::PathPoint* p = tool.point(t.point);
  if (!in.pointer_cell || !p) return;
  const float vx = ((*in.pointer_cell)[0] - p->x) * t.sign, vz = ((*in.pointer_cell)[1] - p->z) * t.sign;
  if (std::fabs(vx) > 0.001f || std::fabs(vz) > 0.001f) p->tangent = std::array<float, 2>{vx, vz};
}

}  // namespace

void handle_input(PathToolState& tool, const PathInput& in, const Projector& proj, const EditLimits& limits) {
  if (in.secondary_clicked && in.hovered && in.pointer) {
    secondary_click(tool, in, proj, limits);
    return;
  }
  if (in.primary_down && in.contains_pointer && !tool.press_latched) {
    press(tool, in, proj, limits);
    tool.press_latched = true;
  }
  if (in.dragged && in.primary_down && tool.drag) drag_frame(tool, in, proj, limits);
  if (!in.primary_down && tool.press_latched) {
    tool.press_latched = false;
    tool.drag.reset();
    if (tool.pressed) {
      tool.select_only(*tool.pressed);
      tool.pressed.reset();
    }
  }
}

}  // namespace quarrend::app::paths
