// Sections: band and clicks · Delete · the selection menu · commands · combine.
#include "app/panels/nodes_panel/canvas/selection.hpp"

#include <algorithm>
#include <cmath>
#include <compare>

#include "app/panels/nodes_panel/frames/frames_ops.hpp"
#include "app/panels/nodes_panel/editing/node_history.hpp"
#include "app/panels/nodes_panel/drawing/node_icons.hpp"
#include "app/panels/nodes_panel/editing/insert.hpp"
#include "app/kit/widgets/icon_buttons.hpp"

namespace quarrend::app::nodes_panel {

namespace {
core::Node* node_by_id(core::NodeGraph& g, uint32_t id) {
  for (core::Node& n : g.nodes) {
    if (n.id == id) return &n;
  }
  return nullptr;
}
const core::Node* node_by_id(const core::NodeGraph& g, uint32_t id) {
  return node_by_id(const_cast<core::NodeGraph&>(g), id);
}
core::Frame* frame_by_id(core::NodeGraph& g, uint32_t id) {
  for (core::Frame& f : g.frames) {
    if (f.id == id) return &f;
  }
  return nullptr;
}
const core::Frame* frame_by_id(const core::NodeGraph& g, uint32_t id) {
  return frame_by_id(const_cast<core::NodeGraph&>(g), id);
}
}  // namespace

// ---- band and clicks ----------------------------------------------------------------------------

BandTargets band_targets(ImVec2 a, ImVec2 b, const std::vector<NodeBox>& boxes, const std::vector<WireRecord>& wires) {
  const ImVec2 lo(std::min(a.x, b.x), std::min(a.y, b.y)), hi(std::max(a.x, b.x), std::max(a.y, b.y));
  BandTargets out;
  for (const NodeBox& n : boxes) {
    if (n.min.x <= hi.x && n.max.x >= lo.x && n.min.y <= hi.y && n.max.y >= lo.y) out.nodes.push_back(n.id);
  }
  if (!out.nodes.empty()) return out;
  for (const WireRecord& w : wires) {
    for (int k = 0; k <= 20; ++k) {
      const ImVec2 p = wire_point(w.start, w.end, static_cast<float>(k) / 20.0f);
      if (p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y) {
        out.wires.push_back(w.c);
        break;
      }
    }
  }
  return out;
}

void release_band(NodesUiState& ui, const BandTargets& band, bool additive) {
  if (!additive) {
    ui.selected_nodes.clear();
    ui.selected_frames.clear();
    ui.selected_wires.clear();
  }
  ui.selected_frames.insert(band.frames.begin(), band.frames.end());
  ui.selected_nodes.insert(band.nodes.begin(), band.nodes.end());
  for (const core::Connection& c : band.wires) {
    if (std::find(ui.selected_wires.begin(), ui.selected_wires.end(), c) == ui.selected_wires.end()) {
      ui.selected_wires.push_back(c);
    }
  }
  ui.selected_node.reset();
  if (!ui.selected_nodes.empty()) ui.selected_node = *ui.selected_nodes.begin();
  ui.box_select_start.reset();
}

void canvas_click(NodesUiState& ui, const std::optional<core::Connection>& hit, bool additive) {
  ui.editing_frame.reset();
  if (additive && hit) {
    const auto it = std::find(ui.selected_wires.begin(), ui.selected_wires.end(), *hit);
    if (it != ui.selected_wires.end()) {
      ui.selected_wires.erase(it);
    } else {
      ui.selected_wires.push_back(*hit);
    }
    return;
  }
  ui.selected_node.reset();
  ui.selected_nodes.clear();
  ui.selected_frames.clear();
  ui.selected_wires.clear();
  if (hit) ui.selected_wires.push_back(*hit);
}

// ---- Delete ----------------------------------------------------------------------------------------

namespace {
// Removes the frame's nested frames, then the frame; children of a removed frame move up.
void remove_frame_tree(core::NodeGraph& g, uint32_t f) {
  for (uint32_t d : g.frame_descendants(f)) g.remove_frame(d);
  g.remove_frame(f);
}
}  // namespace

std::vector<uint32_t> delete_selection(core::NodeGraph& g, NodesUiState& ui, bool& changed) {
  std::vector<uint32_t> list;
  for (uint32_t f : std::exchange(ui.selected_frames, {})) {
    if (!frame_by_id(g, f)) continue;
    for (uint32_t n : g.frame_subtree_nodes(f)) list.push_back(n);
    remove_frame_tree(g, f);
    changed = true;
  }
  for (uint32_t n : std::exchange(ui.selected_nodes, {})) list.push_back(n);
  if (ui.selected_node) list.push_back(*std::exchange(ui.selected_node, std::nullopt));
  for (const core::Connection& c : std::exchange(ui.selected_wires, {})) {
    g.disconnect(c);
    changed = true;
  }
  return list;
}

bool carry_out_delete_list(core::NodeGraph& g, NodesUiState& ui, const std::vector<uint32_t>& ids) {
  for (uint32_t id : ids) {
    drop_node_textures(ui, id);
    g.remove_node(id);
    ui.selected_nodes.erase(id);
    if (ui.selected_node == id) ui.selected_node.reset();
  }
  return !ids.empty();
}

// ---- the selection menu ----------------------------------------------------------------------------

bool multi_selection(const NodesUiState& ui) {
  size_t n = ui.selected_nodes.size() + ui.selected_frames.size();
  if (ui.selected_node && !ui.selected_nodes.contains(*ui.selected_node)) ++n;
  return n > 1;
}

namespace {
std::vector<uint32_t> node_targets(const NodesUiState& ui) {
  if (!ui.selected_nodes.empty()) return {ui.selected_nodes.begin(), ui.selected_nodes.end()};
  if (ui.selected_node) return {*ui.selected_node};
  return {};
}

// Every target exists and `test` holds for it (true for no targets).
template <class NodeTest, class FrameTest>
bool every_target(const core::NodeGraph& g, const NodesUiState& ui, NodeTest nt, FrameTest ft) {
  for (uint32_t id : node_targets(ui)) {
    const core::Node* n = node_by_id(g, id);
    if (!n || !nt(*n)) return false;
  }
  for (uint32_t id : ui.selected_frames) {
    const core::Frame* f = frame_by_id(g, id);
    if (!f || !ft(*f)) return false;
  }
  return true;
}

bool combinable(const core::NodeGraph& g, const NodesUiState& ui) {
  const std::vector<uint32_t> nodes = node_targets(ui);
  if (nodes.size() < 2 || !ui.selected_frames.empty()) return false;
  return std::all_of(nodes.begin(), nodes.end(), [&](uint32_t id) {
    const core::Node* n = node_by_id(g, id);
    return n && n->kind.output_count() == 1 && g.resolved_output_type(id, 0) == core::PortType::Mask;
  });
}
}  // namespace

std::vector<MultiMenuEntry> multi_menu_entries(const core::NodeGraph& g, const NodesUiState& ui) {
  using C = SelectionCommand;
  const bool all_off = every_target(g, ui, [](const core::Node& n) { return n.disabled; },
                                    [](const core::Frame& f) { return f.disabled; });
  const bool all_folded = every_target(g, ui, [](const core::Node& n) { return n.collapsed; },
                                       [](const core::Frame& f) { return f.collapsed; });
  const bool all_solo =
      every_target(g, ui, [](const core::Node& n) { return n.solo; }, [](const core::Frame& f) { return f.solo; });
  std::vector<MultiMenuEntry> out;
  out.push_back(all_off ? MultiMenuEntry{"nodes.enable", "eye_hidden.svg", {C::Enable, 0}}
                        : MultiMenuEntry{"nodes.disable", "eye_visible.svg", {C::Enable, 1}});
  out.push_back(all_folded ? MultiMenuEntry{"nodes.expand", "chevron_right.svg", {C::Collapse, 0}}
                           : MultiMenuEntry{"nodes.collapse", "chevron_down.svg", {C::Collapse, 1}});
  out.push_back(MultiMenuEntry{"nodes.solo", all_solo ? "solo_active.svg" : "solo_inactive.svg",
                               {C::Solo, static_cast<uint8_t>(all_solo ? 0 : 1)}});
  if (combinable(g, ui)) out.push_back(MultiMenuEntry{"nodes.combine_selection", "merge.svg", {C::Combine, 0}});
  out.push_back(MultiMenuEntry{"nodes.frame_around_selection", "select.svg", {C::Frame, 0}});
  out.push_back(MultiMenuEntry{"nodes.delete", "delete.svg", {C::Delete, 0}});
  return out;
}

void multi_menu(const core::NodeGraph& g, const NodesUiState& ui, const core::localization::Locale& locale,
                render::UiTextureStore* textures, std::optional<CommandRecord>& record) {
  for (const MultiMenuEntry& e : multi_menu_entries(g, ui)) {
    // Separators before combine-or-frame and before delete.
    if (e.record.command == SelectionCommand::Delete ||
        (e.record.command == SelectionCommand::Combine) ||
        (e.record.command == SelectionCommand::Frame && !combinable(g, ui))) {
      ImGui::Separator();
    }
    const std::string label = locale.get(e.key).str();
    if (widgets::named(widgets::menu_button(node_icon(textures, e.icon), label), label).clicked) {
      record = e.record;
      ImGui::CloseCurrentPopup();
    }
  }
}

// ---- commands --------------------------------------------------------------------------------------

bool run_selection_command(core::NodeGraph& g, NodesUiState& ui, const CommandRecord& r) {
  const std::vector<uint32_t> nodes = node_targets(ui);
  const std::vector<uint32_t> frames(ui.selected_frames.begin(), ui.selected_frames.end());
  const bool on = r.argument != 0;
  switch (r.command) {
    case SelectionCommand::Enable:
      for (uint32_t id : nodes) {
        if (core::Node* n = node_by_id(g, id)) n->disabled = on;
      }
      for (uint32_t id : frames) {
        if (core::Frame* f = frame_by_id(g, id)) f->disabled = on;
      }
      return true;
    case SelectionCommand::Collapse:
      for (uint32_t id : nodes) {
        if (core::Node* n = node_by_id(g, id)) n->collapsed = on;
      }
      // Collapsing takes hidden nodes and nested frames out of the selection.
      for (uint32_t id : frames) set_frame_collapsed(g, ui, id, on);
      return false;
    case SelectionCommand::Solo:
      for (uint32_t id : nodes) {
        if (core::Node* n = node_by_id(g, id)) {
          n->solo = on;
          if (on) n->disabled = false;
        }
      }
      for (uint32_t id : frames) {
        if (core::Frame* f = frame_by_id(g, id)) {
          f->solo = on;
          if (on) f->disabled = false;
        }
      }
      return true;
    // The canvas frames the selection itself: it alone knows the sizes and the title.
    case SelectionCommand::Frame: return false;
    case SelectionCommand::Combine: combine_selected_nodes(g, ui); return true;
    case SelectionCommand::Delete:
      for (uint32_t f : frames) {
        if (!frame_by_id(g, f)) continue;
        for (uint32_t n : g.frame_subtree_nodes(f)) {
          g.remove_node(n);
          drop_node_textures(ui, n);
        }
        remove_frame_tree(g, f);
      }
      for (uint32_t id : nodes) {
        g.remove_node(id);
        drop_node_textures(ui, id);
      }
      for (const core::Connection& c : std::exchange(ui.selected_wires, {})) g.disconnect(c);
      ui.selected_node.reset();
      ui.selected_nodes.clear();
      ui.selected_frames.clear();
      return true;
  }
  return false;
}

// ---- combine ---------------------------------------------------------------------------------------

void combine_selected_nodes(core::NodeGraph& g, NodesUiState& ui) {
  struct Entry {
    float x, y;
    uint32_t id;
    float w;
  };
  std::vector<Entry> entries;
  for (uint32_t id : node_targets(ui)) {
    const core::Node* n = node_by_id(g, id);
    if (!n) continue;
    const float w = n->custom_width ? std::max(*n->custom_width, kMinNodeWidth) : kMinNodeWidth;
    entries.push_back(Entry{n->pos[0], n->pos[1], id, w});
  }
  if (entries.size() < 2) return;
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (const auto c = std::strong_order(a.y, b.y); c != 0) return c < 0;
    return std::strong_order(a.x, b.x) < 0;
  });
  float right = -INFINITY;
  double sum_y = 0.0;
  for (const Entry& e : entries) {
    right = std::max(right, e.x + e.w);
    sum_y += e.y;
  }
  const std::array<float, 2> pos{right + 60.0f, static_cast<float>(sum_y / static_cast<double>(entries.size()))};
  core::kinds::Combine combine;
  combine.op = core::BoolOp{};
  combine.ports = static_cast<uint8_t>(std::clamp<size_t>(entries.size(), 2, 26));
  core::NodeKind kind;
  kind.params = combine;
  const std::optional<uint32_t> f = frame_at_point(g, pos);
  const std::optional<uint32_t> id = append_node(g, std::move(kind), pos);
  if (!id) return;
  if (f) g.set_node_frame(*id, f);
  for (size_t k = 0; k < std::min<size_t>(entries.size(), 26); ++k) {
    g.connect(entries[k].id, 0, *id, static_cast<uint8_t>(k));
  }
  ui.selected_nodes.clear();
  ui.selected_node = *id;
}

}  // namespace quarrend::app::nodes_panel
