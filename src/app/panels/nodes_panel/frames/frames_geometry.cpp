// Sections: lookups · rectangles · growth and layouts · hit tests and nesting · recapture · preview.
#include "app/panels/nodes_panel/frames/frames_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_set>

#include "app/panels/nodes_panel/editing/insert.hpp"

namespace quarrend::app::nodes_panel {

// ---- helpers ------------------------------------------------------------------------------------

namespace {

bool holds(const std::vector<uint32_t>& ids, uint32_t id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

FrameRect unite(const FrameRect& a, const FrameRect& b) {
  // fmin and fmax keep the number when one side is NaN.
  return {std::fmin(a.x0, b.x0), std::fmin(a.y0, b.y0), std::fmax(a.x1, b.x1), std::fmax(a.y1, b.y1)};
}

// The frame ids sorted stably by depth, deepest first.
std::vector<uint32_t> deepest_first(const core::NodeGraph& g, std::vector<uint32_t> ids) {
  std::vector<std::pair<size_t, uint32_t>> keyed;
  keyed.reserve(ids.size());
  for (uint32_t id : ids) keyed.emplace_back(g.frame_depth(id), id);
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (size_t i = 0; i < keyed.size(); ++i) ids[i] = keyed[i].second;
  return ids;
}

}  // namespace

FrameMetrics plain_frame_metrics() {
  return FrameMetrics{
      .node_size = [](const core::NodeGraph& g, const core::Node& n) {
        return node_size_of(g, n, [](const core::NodeKind&) { return 0.0f; });
      },
      .label_width = [](std::string_view text) { return 7.0f * static_cast<float>(text.size()); },
  };
}

// ---- rectangles ---------------------------------------------------------------------------------

FrameRect node_rect(const core::NodeGraph& g, uint32_t node, const FrameMetrics& m) {
  const core::Node* n = g.node(node);
  if (!n) return {};
  const Vec2 size = m.node_size(g, *n);
  return {n->pos[0], n->pos[1], n->pos[0] + size[0], n->pos[1] + size[1]};
}

Vec2 node_centre(const core::NodeGraph& g, uint32_t node, const FrameMetrics& m) {
  const FrameRect r = node_rect(g, node, m);
  return {(r.x0 + r.x1) * 0.5f, (r.y0 + r.y1) * 0.5f};
}

bool frame_hidden(const core::NodeGraph& g, uint32_t frame) {
  for (uint32_t a : g.frame_ancestors(frame)) {
    const core::Frame* f = g.frame(a);
    if (f && f->collapsed) return true;
  }
  return false;
}

float collapsed_width(const core::NodeGraph& g, uint32_t frame, const FrameMetrics& m) {
  const core::Frame* f = g.frame(frame);
  if (!f) return kCollapsedMinWidth;
  const std::string label = f->title + "  (" + std::to_string(g.frame_subtree_nodes(frame).size()) + ")";
  const float wide = m.label_width(label) + kCollapsedLabelPad;
  return std::clamp(wide, kCollapsedMinWidth, std::max(f->size[0], kCollapsedMinWidth));
}

FrameRect frame_rect(const core::NodeGraph& g, uint32_t frame, const FrameMetrics& m) {
  const core::Frame* f = g.frame(frame);
  if (!f) return {};
  if (f->collapsed) return {f->pos[0], f->pos[1], f->pos[0] + collapsed_width(g, frame, m), f->pos[1] + kFrameBand};
  return {f->pos[0], f->pos[1], f->pos[0] + f->size[0], f->pos[1] + f->size[1]};
}

std::optional<FrameRect> content_rect(const core::NodeGraph& g, uint32_t frame, const FrameMetrics& m) {
  const core::Frame* f = g.frame(frame);
  if (!f) return std::nullopt;
  std::optional<FrameRect> box;
  auto add = [&](const FrameRect& r) { box = box ? unite(*box, r) : r; };
  for (uint32_t id : f->members) {
    if (g.node(id)) add(node_rect(g, id, m));
  }
  for (uint32_t child : g.frame_children(frame)) add(frame_rect(g, child, m));
  if (!box) return std::nullopt;
  return FrameRect{box->x0 - kFrameMarginLeft, box->y0 - kFrameMarginTop, box->x1 + kFrameMarginRight,
                   box->y1 + kFrameMarginBottom};
}

// ---- growth and layouts -------------------------------------------------------------------------

void sync_frame_bounds(core::NodeGraph& g, const NodesUiState& ui, const FrameMetrics& m) {
  if (ui.dragged_node || ui.resizing_node || ui.dragged_frame || ui.resizing_frame) return;
  std::vector<uint32_t> ids;
  for (const core::Frame& f : g.frames) ids.push_back(f.id);
  for (uint32_t id : deepest_first(g, std::move(ids))) {
    const core::Frame* f = g.frame(id);
    if (!f || f->collapsed) continue;
    const std::optional<FrameRect> c = content_rect(g, id, m);
    if (!c) continue;
    const FrameRect u = unite(frame_rect(g, id, m), *c);
    core::Frame* w = g.frame(id);
    w->pos = {u.x0, u.y0};
    w->size = {u.width(), u.height()};
  }
}

std::vector<FrameLayout> frame_layouts(const core::NodeGraph& g, const FrameMetrics& m, float scale) {
  std::vector<FrameLayout> out;
  for (const core::Frame& f : g.frames) {
    if (frame_hidden(g, f.id)) continue;
    const FrameRect r = frame_rect(g, f.id, m);
    out.push_back(FrameLayout{{r.x0 * scale, r.y0 * scale, r.x1 * scale, r.y1 * scale}, g.frame_depth(f.id), f.id});
  }
  std::stable_sort(out.begin(), out.end(), [](const FrameLayout& a, const FrameLayout& b) { return a.depth < b.depth; });
  return out;
}

// ---- hit tests and nesting ----------------------------------------------------------------------

std::optional<uint32_t> node_drop_target(const core::NodeGraph& g, uint32_t node, const FrameMetrics& m) {
  return frame_at_point(g, node_centre(g, node, m));
}

bool capturable_node(const core::NodeGraph& g, uint32_t frame, uint32_t node) {
  const std::optional<uint32_t> c = g.frame_of(node);
  if (!c || *c == frame) return true;
  return holds(g.frame_ancestors(frame), *c);
}

float overlap_share(const FrameRect& inner, const FrameRect& outer) {
  const float area = inner.width() * inner.height();
  if (!(area > 0.0f)) return 0.0f;
  const float w = std::min(inner.x1, outer.x1) - std::max(inner.x0, outer.x0);
  const float h = std::min(inner.y1, outer.y1) - std::max(inner.y0, outer.y0);
  if (!(w > 0.0f) || !(h > 0.0f)) return 0.0f;
  return (w * h) / area;
}

std::optional<uint32_t> frame_parent_target(const core::NodeGraph& g, uint32_t frame, const FrameMetrics& m) {
  if (!g.frame(frame)) return std::nullopt;
  const FrameRect r = frame_rect(g, frame, m);
  const std::vector<uint32_t> below = g.frame_descendants(frame);
  std::optional<uint32_t> best;
  size_t best_depth = 0;
  for (const core::Frame& c : g.frames) {
    if (c.id == frame || c.collapsed || holds(below, c.id) || frame_hidden(g, c.id)) continue;
    if (overlap_share(r, frame_rect(g, c.id, m)) < kCaptureShare) continue;
    const size_t depth = g.frame_depth(c.id);
    if (!best || depth >= best_depth) {
      best = c.id;
      best_depth = depth;
    }
  }
  return best;
}

// ---- recapture ----------------------------------------------------------------------------------

namespace {

// One frame re-decides the child frames and nodes it holds. A collapsed frame keeps everything.
void capture_into(core::NodeGraph& g, uint32_t frame, const FrameMetrics& m) {
  const core::Frame* o = g.frame(frame);
  if (!o || o->collapsed) return;
  const FrameRect r{o->pos[0], o->pos[1], o->pos[0] + o->size[0], o->pos[1] + o->size[1]};
  const std::optional<uint32_t> up = o->parent;
  const std::vector<uint32_t> ancestors = g.frame_ancestors(frame);
  const std::vector<uint32_t> below = g.frame_descendants(frame);
  std::vector<uint32_t> candidates;
  for (const core::Frame& c : g.frames) {
    if (c.id != frame && !holds(ancestors, c.id) && !frame_hidden(g, c.id)) candidates.push_back(c.id);
  }
  for (uint32_t id : candidates) {
    const core::Frame* c = g.frame(id);
    if (!c) continue;
    const float q = overlap_share(frame_rect(g, id, m), r);
    if (c->parent == frame) {
      if (q < kCaptureShare) g.set_frame_parent(id, up);
    } else if (q >= kCaptureShare && !holds(below, id)) {
      g.set_frame_parent(id, frame);
    }
  }
  std::vector<uint32_t> taken;
  for (const core::Node& n : g.nodes) {
    if (capturable_node(g, frame, n.id) && r.contains(node_centre(g, n.id, m))) taken.push_back(n.id);
  }
  for (uint32_t id : taken) {
    if (g.frame_of(id) != frame) g.set_node_frame(id, frame);
  }
  const std::vector<uint32_t> members = g.frame(frame)->members;
  for (uint32_t id : members) {
    // A member naming no node is tested at the origin, as an empty box there.
    if (!r.contains(node_centre(g, id, m))) {
      for (core::Frame& f : g.frames) std::erase(f.members, id);
    }
  }
}

}  // namespace

void recapture_frame(core::NodeGraph& g, uint32_t frame, const FrameMetrics& m) {
  if (!g.frame(frame)) return;
  g.set_frame_parent(frame, frame_parent_target(g, frame, m));
  std::vector<uint32_t> list{frame};
  for (uint32_t d : g.frame_descendants(frame)) list.push_back(d);
  for (uint32_t id : deepest_first(g, std::move(list))) capture_into(g, id, m);
}

// ---- preview ------------------------------------------------------------------------------------

PendingCapture pending_capture(const core::NodeGraph& g, const NodesUiState& ui, const FrameMetrics& m) {
  PendingCapture out;
  std::optional<uint32_t> moving;
  if (ui.dragged_frame) {
    moving = ui.dragged_frame->first;
  } else if (ui.resizing_frame) {
    moving = ui.resizing_frame;
  }
  if (!moving || !g.frame(*moving)) return out;
  std::vector<uint32_t> group{*moving};
  for (uint32_t d : g.frame_descendants(*moving)) group.push_back(d);
  std::vector<FrameRect> rects;
  for (uint32_t id : group) {
    const core::Frame* f = g.frame(id);
    if (f && !f->collapsed) rects.push_back(frame_rect(g, id, m));
  }
  if (rects.empty()) return out;
  const std::vector<uint32_t> ancestors = g.frame_ancestors(*moving);
  for (const core::Frame& f : g.frames) {
    if (holds(group, f.id) || holds(ancestors, f.id) || frame_hidden(g, f.id)) continue;
    const FrameRect r = frame_rect(g, f.id, m);
    if (std::any_of(rects.begin(), rects.end(), [&](const FrameRect& o) { return overlap_share(r, o) >= kCaptureShare; })) {
      out.frames.push_back(f.id);
    }
  }
  for (const core::Node& n : g.nodes) {
    const std::optional<uint32_t> own = g.frame_of(n.id);
    if (own && holds(group, *own)) continue;
    if (!capturable_node(g, *moving, n.id)) continue;
    const Vec2 c = node_centre(g, n.id, m);
    if (std::any_of(rects.begin(), rects.end(), [&](const FrameRect& o) { return o.contains(c); })) {
      out.nodes.push_back(n.id);
    }
  }
  return out;
}

}  // namespace quarrend::app::nodes_panel
