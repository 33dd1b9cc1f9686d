// Sections: creation · moving and collapsing · band, grip and title · menu effects.
#include "app/panels/nodes_panel/frames/frames_ops.hpp"

#include <algorithm>
#include <set>

#include "app/panels/nodes_panel/editing/node_history.hpp"
#include "core/text/unicode_space.hpp"

namespace quarrend::app::nodes_panel {

namespace {

// The frames of `ids` none of whose ancestors is also in `ids`, by id ascending.
std::vector<uint32_t> top_most(const core::NodeGraph& g, const std::set<uint32_t>& ids) {
  std::vector<uint32_t> out;
  for (uint32_t id : ids) {
    const std::vector<uint32_t> up = g.frame_ancestors(id);
    if (std::none_of(up.begin(), up.end(), [&](uint32_t a) { return ids.contains(a); })) out.push_back(id);
  }
  return out;
}

bool known_frame(const core::NodeGraph& g, uint32_t id) {
  return std::any_of(g.frames.begin(), g.frames.end(), [&](const core::Frame& f) { return f.id == id; });
}

}  // namespace

// ---- creation -----------------------------------------------------------------------------------

std::optional<uint32_t> create_frame(core::NodeGraph& g, NodesUiState& ui, Vec2 at, const FrameMetrics& m,
                                     std::string title) {
  std::set<uint32_t> chosen_frames;
  for (uint32_t f : ui.selected_frames) {
    if (known_frame(g, f)) chosen_frames.insert(f);
  }
  const std::vector<uint32_t> frames = top_most(g, chosen_frames);
  std::set<uint32_t> covered;
  for (uint32_t f : frames) {
    for (uint32_t n : g.frame_subtree_nodes(f)) covered.insert(n);
  }
  std::set<uint32_t> picked(ui.selected_nodes.begin(), ui.selected_nodes.end());
  if (ui.selected_node) picked.insert(*ui.selected_node);
  std::vector<uint32_t> nodes;
  for (uint32_t n : picked) {
    if (!g.node(n) || g.collapsing_frame_of(n) || covered.contains(n)) continue;
    nodes.push_back(n);
  }
  // The new frame nests where every one of its pieces was; anything mixed goes to the top level.
  std::vector<std::optional<uint32_t>> homes;
  for (uint32_t n : nodes) homes.push_back(g.frame_of(n));
  for (uint32_t f : frames) homes.push_back(g.frame(f)->parent);
  std::optional<uint32_t> parent;
  if (!homes.empty() && homes.front() &&
      std::all_of(homes.begin(), homes.end(), [&](const auto& h) { return h == homes.front(); })) {
    parent = homes.front();
  }
  FrameRect r{at[0], at[1], at[0] + kEmptyFrameSize[0], at[1] + kEmptyFrameSize[1]};
  if (!nodes.empty() || !frames.empty()) {
    std::optional<FrameRect> box;
    auto add = [&](const FrameRect& x) {
      box = box ? FrameRect{std::min(box->x0, x.x0), std::min(box->y0, x.y0), std::max(box->x1, x.x1),
                            std::max(box->y1, x.y1)}
                : x;
    };
    for (uint32_t n : nodes) add(node_rect(g, n, m));
    for (uint32_t f : frames) add(frame_rect(g, f, m));
    r = {box->x0 - kFrameMarginLeft, box->y0 - kFrameMarginTop, box->x1 + kFrameMarginRight,
         box->y1 + kFrameMarginBottom};
  }
  const Vec2 size{std::max(r.width(), kMinFrameSize[0]), std::max(r.height(), kMinFrameSize[1])};
  const std::optional<uint32_t> id = g.add_frame(title, {r.x0, r.y0}, size, nodes, parent);
  if (!id) return std::nullopt;
  for (uint32_t f : frames) g.set_frame_parent(f, *id);
  ui.selected_frames = {*id};
  ui.editing_frame = *id;
  ui.frame_title_text = std::move(title);
  return id;
}

// ---- moving and collapsing ----------------------------------------------------------------------

void move_selection(core::NodeGraph& g, const NodesUiState& ui, Vec2 delta, std::optional<uint32_t> frame,
                    std::optional<uint32_t> node) {
  if (delta[0] == 0.0f && delta[1] == 0.0f) return;
  std::set<uint32_t> frames(ui.selected_frames.begin(), ui.selected_frames.end());
  if (frame) frames.insert(*frame);
  std::set<uint32_t> carried;
  std::set<uint32_t> moved_frames;
  for (uint32_t t : top_most(g, frames)) {
    for (uint32_t n : g.frame_subtree_nodes(t)) carried.insert(n);
    moved_frames.insert(t);
    for (uint32_t d : g.frame_descendants(t)) moved_frames.insert(d);
  }
  std::set<uint32_t> nodes(ui.selected_nodes.begin(), ui.selected_nodes.end());
  if (ui.selected_node) nodes.insert(*ui.selected_node);
  if (node) nodes.insert(*node);
  carried.insert(nodes.begin(), nodes.end());
  // Every node moves once, whichever way it got into the set.
  for (core::Node& n : g.nodes) {
    if (!carried.contains(n.id)) continue;
    n.pos[0] += delta[0];
    n.pos[1] += delta[1];
  }
  for (core::Frame& f : g.frames) {
    if (!moved_frames.contains(f.id)) continue;
    f.pos[0] += delta[0];
    f.pos[1] += delta[1];
  }
}

void set_frame_collapsed(core::NodeGraph& g, NodesUiState& ui, uint32_t frame, bool collapsed) {
  core::Frame* f = g.frame(frame);
  if (!f) return;
  f->collapsed = collapsed;
  if (!collapsed) return;
  for (uint32_t n : g.frame_subtree_nodes(frame)) {
    ui.selected_nodes.erase(n);
    if (ui.selected_node == n) ui.selected_node.reset();
  }
  const std::vector<uint32_t> below = g.frame_descendants(frame);
  if (std::any_of(below.begin(), below.end(), [&](uint32_t d) { return ui.selected_frames.contains(d); })) {
    for (uint32_t d : below) ui.selected_frames.erase(d);
    ui.selected_frames.insert(frame);
  }
}

// ---- band, grip and title -----------------------------------------------------------------------

void frame_band_click(NodesUiState& ui, uint32_t frame, bool additive) {
  if (!additive) {
    ui.selected_nodes.clear();
    ui.selected_frames.clear();
    ui.selected_wires.clear();
    ui.selected_node.reset();
  }
  if (!ui.selected_frames.erase(frame)) ui.selected_frames.insert(frame);
}

void begin_title_edit(const core::NodeGraph& g, NodesUiState& ui, uint32_t frame) {
  for (const core::Frame& f : g.frames) {
    if (f.id != frame) continue;
    ui.editing_frame = frame;
    ui.frame_title_text = f.title;
    return;
  }
}

void frame_drag_start(NodesUiState& ui, uint32_t frame, Vec2 pointer, Vec2 corner) {
  if (!ui.selected_frames.contains(frame)) {
    ui.selected_frames = {frame};
    ui.selected_nodes.clear();
    ui.selected_node.reset();
  }
  ui.dragged_frame = std::pair{frame, std::array<float, 2>{pointer[0] - corner[0], pointer[1] - corner[1]}};
}

void frame_drag_update(core::NodeGraph& g, const NodesUiState& ui, uint32_t frame, Vec2 pointer, float s) {
  const core::Frame* f = g.frame(frame);
  if (!f || !ui.dragged_frame || s <= 0.0f) return;
  const std::array<float, 2> grab = ui.dragged_frame->second;
  const Vec2 wanted{(pointer[0] - grab[0]) / s, (pointer[1] - grab[1]) / s};
  move_selection(g, ui, {wanted[0] - f->pos[0], wanted[1] - f->pos[1]}, frame, std::nullopt);
}

void frame_drag_end(core::NodeGraph& g, NodesUiState& ui, uint32_t frame, const FrameMetrics& m) {
  ui.dragged_frame.reset();
  recapture_frame(g, frame, m);
  for (uint32_t n : ui.selected_nodes) g.set_node_frame(n, node_drop_target(g, n, m));
}

void frame_resize_start(NodesUiState& ui, uint32_t frame) {
  ui.resizing_frame = frame;
  ui.selected_frames = {frame};
}

void frame_resize_update(core::NodeGraph& g, uint32_t frame, Vec2 pointer, Vec2 corner, float s) {
  core::Frame* f = g.frame(frame);
  if (!f || s <= 0.0f) return;
  f->size = {std::max((pointer[0] - corner[0]) / s, kMinFrameSize[0]),
             std::max((pointer[1] - corner[1]) / s, kMinFrameSize[1])};
}

void frame_resize_end(core::NodeGraph& g, NodesUiState& ui, uint32_t frame, const FrameMetrics& m) {
  ui.resizing_frame.reset();
  recapture_frame(g, frame, m);
}

void commit_frame_title(core::NodeGraph& g, NodesUiState& ui) {
  if (!ui.editing_frame) return;
  const std::string_view text = core::trim_unicode_space(ui.frame_title_text);
  if (core::Frame* f = g.frame(*ui.editing_frame); f && !text.empty()) f->title = std::string(text);
  ui.editing_frame.reset();
}

void cancel_frame_title(NodesUiState& ui) { ui.editing_frame.reset(); }

void drop_dragged_nodes(core::NodeGraph& g, const NodesUiState& ui, std::optional<uint32_t> dragged,
                        const FrameMetrics& m) {
  for (uint32_t f : ui.selected_frames) recapture_frame(g, f, m);
  std::set<uint32_t> nodes(ui.selected_nodes.begin(), ui.selected_nodes.end());
  if (dragged) nodes.insert(*dragged);
  for (uint32_t n : nodes) {
    if (g.node(n)) g.set_node_frame(n, node_drop_target(g, n, m));
  }
}

// ---- menu effects -------------------------------------------------------------------------------

void fit_frame(core::NodeGraph& g, uint32_t frame, const FrameMetrics& m) {
  core::Frame* f = g.frame(frame);
  if (!f || f->collapsed) return;
  const std::optional<FrameRect> c = content_rect(g, frame, m);
  if (!c) return;
  f->pos = {c->x0, c->y0};
  f->size = {std::max(c->width(), kMinFrameSize[0]), std::max(c->height(), kMinFrameSize[1])};
}

void set_frame_color(core::NodeGraph& g, uint32_t frame, uint8_t color) {
  if (core::Frame* f = g.frame(frame)) f->color = static_cast<uint8_t>(color % 8);
}

bool set_frame_disabled(core::NodeGraph& g, uint32_t frame, bool disabled) {
  core::Frame* f = g.frame(frame);
  if (!f) return false;
  f->disabled = disabled;
  return true;
}

bool set_frame_solo(core::NodeGraph& g, uint32_t frame, bool solo) {
  core::Frame* f = g.frame(frame);
  if (!f) return false;
  f->solo = solo;
  if (solo) f->disabled = false;
  return true;
}

bool delete_frame(core::NodeGraph& g, NodesUiState& ui, uint32_t frame) {
  if (!known_frame(g, frame)) return false;
  g.remove_frame(frame);
  ui.selected_frames.erase(frame);
  return true;
}

bool delete_frame_with_nodes(core::NodeGraph& g, NodesUiState& ui, uint32_t frame) {
  if (!known_frame(g, frame)) return false;
  for (uint32_t n : g.frame_subtree_nodes(frame)) {
    drop_node_textures(ui, n);
    g.remove_node(n);
    ui.selected_nodes.erase(n);
    if (ui.selected_node == n) ui.selected_node.reset();
  }
  for (uint32_t d : g.frame_descendants(frame)) delete_frame(g, ui, d);
  delete_frame(g, ui, frame);
  return true;
}

}  // namespace quarrend::app::nodes_panel
