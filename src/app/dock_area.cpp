// The application's side of the dock: the panels' titles, bodies and tab-menu entry, the show
// options applied to the arrangement every frame, detached panels in windows of their own, and
// the layout file.
//
// Sections: panels · visibility · the dock area step · detached windows · layout file.
#include <imgui.h>

#include <algorithm>

#include "app/dock/dock_corners.hpp"
#include "app/quarrend_app.hpp"
#include "app/theme/dock_style.hpp"
#include "core/bytes.hpp"
#include "core/platform/app_dirs.hpp"
#include "core/platform/file.hpp"

namespace quarrend::app {
namespace {

const ImVec2 kEjectedWindowSize{760.0f, 540.0f};

}  // namespace

// ---- panels -----------------------------------------------------------------------------------------

// Bodies stay titled placeholders until their panels are drawn by their own areas.
void QuarrendApp::draw_panel(Tab tab) {
  if (tab == Tab::RenderSettings) {
    draw_render_settings_panel();
    return;
  }
  if (tab == Tab::View2D) {
    draw_2d_viewport();
    return;
  }
  if (tab == Tab::MiniMap) {
    draw_minimap();
    return;
  }
  if (tab == Tab::View3D) {
    draw_3d_viewport();
    return;
  }
  const ImVec2 body_min = ImGui::GetCursorScreenPos();
  const ImVec2 body_max(body_min.x + ImGui::GetContentRegionAvail().x, body_min.y + ImGui::GetContentRegionAvail().y);
  if (tab == Tab::ViewFov && frame_host) {
    draw_fov_viewport(*frame_host, body_min, body_max);
    return;
  }
  ImGui::TextDisabled("%s", locale.get(dock::tab_title_key(tab)).str().c_str());
  std::optional<ViewKind> view;
  if (tab == Tab::View2D) view = ViewKind::TwoD;
  if (tab == Tab::View3D) view = ViewKind::ThreeD;
  if (tab == Tab::ViewFov) view = ViewKind::Fov;
  if (!view) return;
  draw_hover_hud(ImGui::GetWindowDrawList(), body_min, body_max);
  draw_view_bar(body_min, body_max, *view);
}

dock::DockCallbacks QuarrendApp::tab_viewer() {
  dock::DockCallbacks cb;
  cb.title = [this](Tab tab) { return locale.get(dock::tab_title_key(tab)).str(); };
  cb.ui = [this](Tab tab) { draw_panel(tab); };
  cb.context_menu = [this](Tab tab, uint64_t, uint64_t) {
    if (ImGui::Button(locale.get("dock.detach").str().c_str())) {
      pending_detach = tab;
      ImGui::CloseCurrentPopup();
    }
  };
  return cb;
}

bool QuarrendApp::panel_placed(const dock::DockState& state, Tab tab) const {
  if (state.contains(tab)) return true;
  return std::any_of(ejected.begin(), ejected.end(), [&](const dock::EjectedEntry& e) { return e.tab == tab; });
}

// ---- visibility -----------------------------------------------------------------------------------------

void QuarrendApp::restore_hidden_tab(dock::DockState& state, Tab tab) {
  const auto it = tab_locations.find(tab);
  if (it == tab_locations.end()) {
    state.append_to_first(tab);
    return;
  }
  if (state.is_leaf(it->second.surface, it->second.node)) {
    state.set_focus(it->second.surface, it->second.node);
  } else {
    state.focused_surface.reset();
  }
  state.append_to_focused(tab);
  tab_locations.erase(it);
}

void QuarrendApp::apply_panel_options(dock::DockState& state) {
  struct Shown {
    Tab tab;
    bool on;
  };
  const Shown order[] = {{Tab::View3D, options.show_3d_view},         {Tab::ViewFov, options.show_fov_view},
                         {Tab::MiniMap, options.show_minimap},        {Tab::Tools, options.show_tools_panel},
                         {Tab::RenderSettings, options.show_render_settings}, {Tab::NodeEditor, options.show_nodes_panel}};
  for (const Shown& s : order) {
    const bool remembered = s.tab == Tab::View3D || s.tab == Tab::ViewFov || s.tab == Tab::MiniMap;
    if (!s.on) {
      if (const std::optional<dock::Location> at = state.find(s.tab)) {
        if (remembered) tab_locations[s.tab] = TabSlot{at->surface, at->node};
        state.remove(*at);
      }
      std::erase_if(ejected, [&](const dock::EjectedEntry& e) { return e.tab == s.tab; });
      continue;
    }
    if (panel_placed(state, s.tab)) continue;
    if (remembered) {
      restore_hidden_tab(state, s.tab);
    } else if (s.tab == Tab::Tools) {
      // Tools always comes back as its own leaf above Layers; its old place is not remembered.
      dock::Tree& main = state.main_tree();
      bool placed = false;
      for (uint64_t n = 0; n < main.nodes.size() && !placed; ++n) {
        const dock::Leaf* leaf = main.leaf(n);
        if (!leaf || std::find(leaf->tabs.begin(), leaf->tabs.end(), Tab::Layers) == leaf->tabs.end()) continue;
        main.split(n, dock::Side::Above, 0.55f, {Tab::Tools});
        placed = true;
      }
      if (!placed) restore_hidden_tab(state, Tab::Tools);
    } else if (s.tab == Tab::RenderSettings) {
      if (const std::optional<dock::Location> tools = state.find(Tab::Tools)) {
        state.set_focus(tools->surface, tools->node);
        state.append_to_focused(Tab::RenderSettings);
      } else {
        state.append_to_first(Tab::RenderSettings);
      }
    } else if (const std::optional<dock::Location> view = state.find(Tab::View2D)) {
      state.tree(view->surface)->split(view->node, dock::Side::Below, 0.8f, {Tab::NodeEditor});
    } else {
      state.append_to_first(Tab::NodeEditor);
    }
  }
}

// ---- the dock area step --------------------------------------------------------------------------------------

void QuarrendApp::draw_dock_area() {
  if (!dock) return;
  dock::DockState state = std::move(*dock);
  dock.reset();
  apply_panel_options(state);

  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const ImVec2 size(vp->WorkSize.x, std::max(0.0f, vp->WorkSize.y - status_bar_height));
  ImGui::SetNextWindowPos(vp->WorkPos);
  ImGui::SetNextWindowSize(size);
  constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                      ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoSavedSettings |
                                      ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollWithMouse;
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  const bool shown = ImGui::Begin("##dock_area", nullptr, kFlags);
  ImGui::PopStyleVar(2);
  if (shown) {
    const dock::DockStyle style = theme::dock_style();
    const dock::Rect area{{vp->WorkPos.x, vp->WorkPos.y}, {vp->WorkPos.x + size.x, vp->WorkPos.y + size.y}};
    dock::draw_dock(state, dock_ui, area, style, tab_viewer());
    dock_corners::corner_handles(state, style, dock_ui);
  }
  ImGui::End();

  if (const std::optional<Tab> tab = std::exchange(pending_detach, std::nullopt)) {
    if (const std::optional<dock::Location> at = state.find(*tab)) {
      state.remove(*at);
      const bool listed =
          std::any_of(ejected.begin(), ejected.end(), [&](const dock::EjectedEntry& e) { return e.tab == *tab; });
      if (!listed) ejected.push_back(dock::EjectedEntry{*tab, at->surface, at->node, at->tab});
    }
  }
  if (options.show_nodes_panel && !panel_placed(state, Tab::NodeEditor)) state.append_to_first(Tab::NodeEditor);
  if (fov_request) {
    fov_request = false;
    if (!panel_placed(state, Tab::ViewFov)) state.append_to_first(Tab::ViewFov);
  }
  dock = std::move(state);
}

void QuarrendApp::reset_layout() {
  dock = dock::default_dock_layout();
  // Detached panels keep their windows; the fresh arrangement must not show them a second time.
  for (const dock::EjectedEntry& e : ejected) {
    if (const std::optional<dock::Location> at = dock->find(e.tab)) dock->remove(*at);
  }
}

// ---- detached windows ---------------------------------------------------------------------------------------

void QuarrendApp::dock_back(const dock::EjectedEntry& entry) {
  std::erase_if(ejected, [&](const dock::EjectedEntry& e) { return e.tab == entry.tab; });
  // A stored layout may list a panel both in the dock and as detached; it is not added twice.
  if (!dock || dock->contains(entry.tab)) return;
  if (dock->is_leaf(entry.surface, entry.node)) {
    dock->set_focus(entry.surface, entry.node);
  } else {
    dock->focused_surface.reset();
  }
  dock->append_to_focused(entry.tab);
}

void QuarrendApp::show_ejected_windows() {
  const std::vector<dock::EjectedEntry> entries = ejected;
  for (const dock::EjectedEntry& entry : entries) {
    const std::string panel_title = locale.get(dock::tab_title_key(entry.tab)).str();
    const std::string name =
        locale.getf("dock.window_title", {panel_title}) + "###ejected_" + std::string(dock::tab_name(entry.tab));
    ImGui::SetNextWindowSize(kEjectedWindowSize, ImGuiCond_FirstUseEver);
    bool open = true;
    bool back = false;
    if (ImGui::Begin(name.c_str(), &open, ImGuiWindowFlags_NoSavedSettings)) {
      // Detached windows share the main window's input, so the frame's one shortcut pass already
      // serves them; a second pass here would run each bound command twice.
      ImGui::PushID("eject_bar");
      ImGui::PushID(static_cast<int>(entry.tab));
      back = ImGui::Button(locale.get("dock.dock_back").str().c_str());
      ImGui::PopID();
      ImGui::PopID();
      ImGui::Separator();
      draw_panel(entry.tab);
    }
    ImGui::End();
    if (back || !open) dock_back(entry);
  }
}

// ---- layout file ----------------------------------------------------------------------------------------------

void QuarrendApp::load_layout() {
  const std::optional<std::filesystem::path> dir = app_dirs::app_data_dir();
  if (!dir) return;
  std::optional<dock::Layout> layout = dock::read_layout_file(*dir / dock::kLayoutFileName);
  if (!layout) return;
  dock = std::move(layout->dock_state);
  ejected = std::move(layout->ejected);
}

void QuarrendApp::save_layout() {
  const std::optional<std::filesystem::path> dir = app_dirs::app_data_dir();
  if (!dir || !dock) return;
  std::string text = dock::layout_text(*dock, ejected);
  if (last_layout_json == text) return;
  // A failed write is not reported, and not retried until the arrangement changes again.
  (void)io::write_file_atomic(*dir / dock::kLayoutFileName, as_bytes(text));
  last_layout_json = std::move(text);
}

}  // namespace quarrend::app
