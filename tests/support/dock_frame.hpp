// The dock drawn alone in the headless GUI: one host window over the whole display, the dock and
// its corner handles, with the pointer placed and its primary button set before each frame.
#pragma once

#include <imgui.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/kit/dock/dock_corners.hpp"
#include "app/kit/dock/dock_style.hpp"
#include "support/gui_harness.hpp"

namespace quarrend::test {

// Points of the area, sampled every `step` points, that lie in no reachable leaf or in more than
// one: zero when the leaves tile the area without gap or overlap.
inline int tiling_faults(const app::dock::Tree& t, const app::dock::Rect& area, float step) {
  std::vector<app::dock::Rect> leaves;
  for (uint64_t n = 0; n < t.nodes.size(); ++n) {
    const bool reachable = n == 0 || app::dock::as_split(t.nodes[(n - 1) / 2]);
    if (reachable && t.leaf(n)) leaves.push_back(t.leaf(n)->rect);
  }
  int faults = 0;
  for (float y = area.min.y + 0.5f; y < area.max.y; y += step) {
    for (float x = area.min.x + 0.5f; x < area.max.x; x += step) {
      const auto n =
          std::count_if(leaves.begin(), leaves.end(), [&](const app::dock::Rect& r) { return r.contains({x, y}); });
      faults += n == 1 ? 0 : 1;
    }
  }
  return faults;
}

struct DockFrame {
  explicit DockFrame(ImVec2 display) : gui(1.0f, "dark", display) {}

  void frame(app::dock::Point mouse, bool down) {
    gui.io().MousePos = ImVec2(mouse.x, mouse.y);
    gui.io().MouseDown[0] = down;
    gui.new_frame();
    const ImVec2 size = gui.io().DisplaySize;
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(size);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::Begin("##dock_host", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoBringToFrontOnFocus |
                     ImGuiWindowFlags_NoSavedSettings);
    ImGui::PopStyleVar();
    const app::dock::DockStyle style = app::dock::dock_style();
    app::dock::DockCallbacks cb;
    cb.title = [](app::dock::Tab t) { return std::string(app::dock::tab_name(t)); };
    cb.ui = [](app::dock::Tab t) { ImGui::TextUnformatted(std::string(app::dock::tab_name(t)).c_str()); };
    app::dock::draw_dock(dock, interaction, app::dock::Rect{{0, 0}, {size.x, size.y}}, style, cb);
    app::dock_corners::corner_handles(dock, style, interaction);
    ImGui::End();
    gui.end_frame();
  }

  const app::dock::Split& split(uint64_t node) { return *app::dock::as_split(dock.main_tree().nodes[node]); }

  HeadlessGui gui;
  app::dock::DockState dock = app::dock::default_dock_layout();
  app::dock::DockInteraction interaction;
};

}  // namespace quarrend::test
