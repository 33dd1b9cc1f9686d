// The frame tree of a node graph: creating, removing and re-nesting frames, its repair, its
// queries, and the rules that switch nodes off (disabled, solo) or hide them (collapsed). Every
// walk is bounded by the number of frames, so stored graphs with parent loops cannot hang it.
#include <algorithm>
#include <limits>
#include <unordered_set>

#include "core/nodes/node_graph.hpp"

namespace quarrend::core {
namespace {

bool contains(const std::vector<uint32_t>& ids, uint32_t id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

bool solo_active(const NodeGraph& g) {
  return std::any_of(g.nodes.begin(), g.nodes.end(), [](const Node& n) { return n.solo; }) ||
         std::any_of(g.frames.begin(), g.frames.end(), [](const Frame& f) { return f.solo; });
}

// The frame and its ancestors, nearest first, skipping ids no frame has.
std::vector<const Frame*> frame_chain(const NodeGraph& g, uint32_t frame) {
  std::vector<const Frame*> chain;
  if (const Frame* f = g.frame(frame)) chain.push_back(f);
  for (uint32_t id : g.frame_ancestors(frame)) {
    if (const Frame* f = g.frame(id)) chain.push_back(f);
  }
  return chain;
}

}  // namespace

std::optional<uint32_t> NodeGraph::add_frame(std::string title, std::array<float, 2> pos, std::array<float, 2> size,
                                             std::vector<uint32_t> members, std::optional<uint32_t> parent) {
  if (next_frame_id == std::numeric_limits<uint32_t>::max()) return std::nullopt;
  const uint32_t id = next_frame_id++;
  for (Frame& f : frames) {
    std::erase_if(f.members, [&](uint32_t m) { return contains(members, m); });
  }
  Frame f;
  f.id = id;
  f.title = std::move(title);
  f.color = static_cast<uint8_t>(id % 8);
  f.pos = pos;
  f.size = size;
  f.members = std::move(members);
  if (parent && this->frame(*parent) != nullptr) f.parent = parent;
  frames.push_back(std::move(f));
  return id;
}

void NodeGraph::remove_frame(uint32_t id) {
  const Frame* removed = this->frame(id);
  const std::optional<uint32_t> grandparent = removed ? removed->parent : std::nullopt;
  std::erase_if(frames, [&](const Frame& f) { return f.id == id; });
  for (Frame& f : frames) {
    if (f.parent == id) f.parent = grandparent;
  }
}

void NodeGraph::prune_frames() {
  std::unordered_set<uint32_t> node_ids;
  for (const Node& n : nodes) node_ids.insert(n.id);
  for (Frame& f : frames) {
    std::erase_if(f.members, [&](uint32_t m) { return !node_ids.contains(m); });
  }
  auto make_top_level = [&](const std::vector<uint32_t>& ids) {
    for (uint32_t id : ids) {
      if (Frame* f = this->frame(id)) f->parent.reset();
    }
  };
  std::vector<uint32_t> orphans;
  for (const Frame& f : frames) {
    if (f.parent && this->frame(*f.parent) == nullptr) orphans.push_back(f.id);
  }
  make_top_level(orphans);
  std::vector<uint32_t> looped;
  for (const Frame& f : frames) {
    const std::vector<uint32_t> up = frame_ancestors(f.id);
    if (contains(up, f.id) || up.size() >= frames.size()) looped.push_back(f.id);
  }
  make_top_level(looped);
}

void NodeGraph::set_node_frame(uint32_t node, std::optional<uint32_t> frame) {
  if (frame_of(node) == frame) return;
  for (Frame& f : frames) std::erase(f.members, node);
  if (!frame) return;
  if (Frame* f = this->frame(*frame)) f->members.push_back(node);
}

bool NodeGraph::set_frame_parent(uint32_t frame, std::optional<uint32_t> parent) {
  if (parent) {
    if (*parent == frame || this->frame(*parent) == nullptr) return false;
    if (contains(frame_descendants(frame), *parent)) return false;
  }
  if (Frame* f = this->frame(frame)) f->parent = parent;
  return true;
}

std::optional<uint32_t> NodeGraph::frame_of(uint32_t node) const {
  for (const Frame& f : frames) {
    if (contains(f.members, node)) return f.id;
  }
  return std::nullopt;
}

std::vector<uint32_t> NodeGraph::frame_children(uint32_t frame) const {
  std::vector<uint32_t> out;
  for (const Frame& f : frames) {
    if (f.parent == frame) out.push_back(f.id);
  }
  return out;
}

std::vector<uint32_t> NodeGraph::frame_ancestors(uint32_t frame) const {
  std::vector<uint32_t> out;
  const Frame* f = this->frame(frame);
  while (f != nullptr && f->parent) {
    const uint32_t p = *f->parent;
    if (contains(out, p) || out.size() >= frames.size()) break;
    out.push_back(p);
    f = this->frame(p);
  }
  return out;
}

std::vector<uint32_t> NodeGraph::frame_descendants(uint32_t frame) const {
  std::vector<uint32_t> out;
  std::vector<uint32_t> stack = frame_children(frame);
  while (!stack.empty()) {
    const uint32_t id = stack.back();
    stack.pop_back();
    if (contains(out, id)) continue;
    out.push_back(id);
    for (uint32_t child : frame_children(id)) stack.push_back(child);
  }
  return out;
}

size_t NodeGraph::frame_depth(uint32_t frame) const { return frame_ancestors(frame).size(); }

std::vector<uint32_t> NodeGraph::frame_subtree_nodes(uint32_t frame) const {
  std::vector<uint32_t> out;
  if (const Frame* f = this->frame(frame)) out = f->members;
  for (uint32_t id : frame_descendants(frame)) {
    if (const Frame* f = this->frame(id)) out.insert(out.end(), f->members.begin(), f->members.end());
  }
  return out;
}

std::pair<std::vector<PortType>, std::vector<PortType>> NodeGraph::frame_boundary_types(uint32_t frame) const {
  const std::vector<uint32_t> list = frame_subtree_nodes(frame);
  const std::unordered_set<uint32_t> inside(list.begin(), list.end());
  std::pair<std::vector<PortType>, std::vector<PortType>> out;
  for (const Connection& c : connections) {
    const bool from_in = inside.contains(c.from);
    const bool to_in = inside.contains(c.to);
    if (to_in && !from_in) {
      if (const Node* n = this->node(c.to)) out.first.push_back(n->kind.input_type(c.to_port));
    } else if (from_in && !to_in) {
      out.second.push_back(resolved_output_type(c.from, c.from_port));
    }
  }
  return out;
}

std::optional<uint32_t> NodeGraph::collapsing_frame_of(uint32_t node) const {
  const std::optional<uint32_t> own = frame_of(node);
  if (!own) return std::nullopt;
  const std::vector<uint32_t> up = frame_ancestors(*own);
  for (auto it = up.rbegin(); it != up.rend(); ++it) {
    const Frame* f = this->frame(*it);
    if (f != nullptr && f->collapsed) return *it;
  }
  const Frame* f = this->frame(*own);
  if (f != nullptr && f->collapsed) return own;
  return std::nullopt;
}

bool NodeGraph::frame_inert(uint32_t frame) const {
  const std::vector<const Frame*> chain = frame_chain(*this, frame);
  if (std::any_of(chain.begin(), chain.end(), [](const Frame* f) { return f->disabled; })) return true;
  if (!solo_active(*this)) return false;
  if (std::any_of(chain.begin(), chain.end(), [](const Frame* f) { return f->solo; })) return false;
  for (uint32_t id : frame_descendants(frame)) {
    const Frame* f = this->frame(id);
    if (f != nullptr && f->solo) return false;
  }
  for (uint32_t id : frame_subtree_nodes(frame)) {
    const Node* n = this->node(id);
    if (n != nullptr && n->solo) return false;
  }
  return true;
}

bool NodeGraph::node_disabled(uint32_t node) const {
  const Node* n = this->node(node);
  if (n != nullptr && n->disabled) return true;
  const std::optional<uint32_t> own = frame_of(node);
  const std::vector<const Frame*> chain = own ? frame_chain(*this, *own) : std::vector<const Frame*>{};
  if (std::any_of(chain.begin(), chain.end(), [](const Frame* f) { return f->disabled; })) return true;
  if (!solo_active(*this)) return false;
  if (n != nullptr && n->solo) return false;
  return std::none_of(chain.begin(), chain.end(), [](const Frame* f) { return f->solo; });
}

}  // namespace quarrend::core
