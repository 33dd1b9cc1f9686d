// A node body drawn alone in a borderless window filling the display, driven through ImGui's
// input fields: controls are found by the names the rows give them, then clicked, dragged or
// picked from their popups as a user would.
#pragma once

#include <imgui.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/panels/nodes_panel/body/body.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "core/nodes/kinds/node_kind_editor.hpp"
#include "support/context_fixture.hpp"

namespace quarrend::app::nodes_panel::test {

struct BodyHarness {
  quarrend::test::ContextFixture f;
  AppContext& ctx = f.ctx;
  NodesUiState ui;
  float s = 1.0f;
  uint32_t node = 0;
  bool changed = false;    // the body editor's result in the last frame
  bool any_changed = false;  // over every frame since `reset_changed`
  std::vector<uint32_t> beside;  // nodes whose bodies are drawn to the right of the edited one
  BodySources sources;           // none by default: Script bodies offer no script

  uint32_t add(core::NodeKind kind) {
    core::Node n;
    n.kind = std::move(kind);
    node = *ctx.node_graph.add_node_copy(n, {0.0f, 0.0f});
    return node;
  }
  // Wires a fresh Constant into `port` of the edited node.
  void wire(uint8_t port) {
    core::Node src;
    src.kind = core::new_node_kind(core::NodeKindIndex::Constant);
    const uint32_t from = *ctx.node_graph.add_node_copy(src, {-300.0f, 0.0f});
    ctx.node_graph.connections.push_back(core::Connection{from, 0, node, port});
  }
  core::Node& edited() {
    for (core::Node& n : ctx.node_graph.nodes) {
      if (n.id == node) return n;
    }
    throw std::runtime_error("no edited node");
  }
  // The body's size in drawing units; none: 260 × 300 at the draw scale.
  std::optional<ImVec2> size;
  ImVec2 body_min() const { return ImVec2(20.0f, 20.0f); }
  ImVec2 body_max() const {
    const ImVec2 d = size.value_or(ImVec2(260.0f * s, 300.0f * s));
    return ImVec2(20.0f + d.x, 20.0f + d.y);
  }

  void frame(ImVec2 mouse, bool down = false, bool secondary = false) {
    ImGuiIO& io = f.gui.io();
    io.MousePos = mouse;
    io.MouseDown[0] = down;
    io.MouseDown[1] = secondary;
    f.gui.new_frame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("body_host", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
    BodyDeps d{.ctx = ctx, .ui = ui, .sources = sources};
    const LayerLists lists = build_layer_lists(ctx.project.get());
    changed = edit_node_body(d, body_min(), body_max(), node, s, lists);
    any_changed |= changed;
    for (size_t i = 0; i < beside.size(); ++i) {
      const float dx = 300.0f * s * static_cast<float>(i + 1);
      edit_node_body(d, ImVec2(body_min().x + dx, body_min().y), ImVec2(body_max().x + dx, body_max().y), beside[i], s,
                     lists);
    }
    ImGui::End();
    f.gui.end_frame();
  }
  void idle() { frame(ImVec2(-1000.0f, -1000.0f)); }
  // The control named `name` as the last frame drew it; throws when it was not drawn.
  widgets::NamedControl find(const std::string& name) {
    const std::optional<widgets::NamedControl> c = widgets::find_named(name);
    if (!c) throw std::runtime_error("control not drawn: " + name);
    return *c;
  }
  bool drawn(const std::string& name) { return widgets::find_named(name).has_value(); }
  static ImVec2 centre(const widgets::NamedControl& c) {
    return ImVec2((c.min.x + c.max.x) * 0.5f, (c.min.y + c.max.y) * 0.5f);
  }
  void click_at(ImVec2 at) {
    frame(at);
    frame(at, true);
    frame(at);
  }
  void click(const std::string& name) {
    idle();
    click_at(centre(find(name)));
  }
  // A drag from the control's centre by (dx, dy): one small step under the drag threshold, then
  // the rest in one move, then the release.
  void drag(const std::string& name, float dx, float dy = 0.0f) {
    idle();
    const ImVec2 c = centre(find(name));
    frame(c);
    frame(c, true);
    frame(ImVec2(c.x + (dx > 0 ? 1.0f : dx < 0 ? -1.0f : 0.0f), c.y), true);
    frame(ImVec2(c.x + dx, c.y + dy), true);
    frame(ImVec2(c.x + dx, c.y + dy));
  }
  // Opens the combo box named `box` and clicks its entry `entry`.
  void pick(const std::string& box, const std::string& entry) {
    click(box);
    idle();
    click_at(centre(find(entry)));
  }
};

}  // namespace quarrend::app::nodes_panel::test
