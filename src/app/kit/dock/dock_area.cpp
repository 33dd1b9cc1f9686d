// The application's side of the dock: the panels' titles, bodies and tab-menu entry, the show
// options applied to the arrangement every frame, detached panels in windows of their own, and
// the layout file.
//
// Sections: panels · visibility · the dock area step · detached windows · layout file.
#include "app/kit/dock/dock_area.hpp"

#include <imgui.h>

#include <algorithm>

#include "app/kit/dock/dock_corners.hpp"
#include "core/bytes.hpp"
#include "core/platform/app_dirs.hpp"
#include "core/platform/file.hpp"

namespace quarrend::app::dock_area {
namespace {

const ImVec2 kEjectedWindowSize{760.0f, 540.0f};

dock::DockCallbacks tab_viewer(DockAreaState& area, const AppContext& ctx, const PanelBodies& bodies) {
  dock::DockCallbacks cb;
  cb.title = [&ctx](Tab tab) { return ctx.locale.get(dock::tab_title_key(tab)).str(); };
  cb.ui = [&ctx, &bodies](Tab tab) { draw_panel(ctx, bodies, tab); };
  cb.context_menu = [&area, &ctx](Tab tab, uint64_t, uint64_t) {
    if (ImGui::Button(ctx.locale.get("dock.detach").str().c_str())) {
      area.pending_detach = tab;
      ImGui::CloseCurrentPopup();
    }
  };
  return cb;
}

}  // namespace

// ---- panels -----------------------------------------------------------------------------------------

// Bodies stay titled placeholders until their panels are drawn by their own areas.
void draw_panel(const AppContext& ctx, const PanelBodies& bodies, Tab tab) {
  const ImVec2 body_min = ImGui::GetCursorScreenPos();
  const ImVec2 body_max(body_min.x + ImGui::GetContentRegionAvail().x, body_min.y + ImGui::GetContentRegionAvail().y);
  if (bodies.body && bodies.body(tab, body_min, body_max)) return;
  ImGui::TextDisabled("%s", ctx.locale.get(dock::tab_title_key(tab)).str().c_str());
  if (bodies.view_chrome) bodies.view_chrome(tab, body_min, body_max);
}

bool panel_placed(const DockAreaState& area, const dock::DockState& state, Tab tab) {
  if (state.contains(tab)) return true;
  return std::any_of(area.ejected.begin(), area.ejected.end(), [&](const dock::EjectedEntry& e) { return e.tab == tab; });
}

// ---- visibility -----------------------------------------------------------------------------------------

void restore_hidden_tab(DockAreaState& area, dock::DockState& state, Tab tab) {
  const auto it = area.tab_locations.find(tab);
  if (it == area.tab_locations.end()) {
    state.append_to_first(tab);
    return;
  }
  if (state.is_leaf(it->second.surface, it->second.node)) {
    state.set_focus(it->second.surface, it->second.node);
  } else {
    state.focused_surface.reset();
  }
  state.append_to_focused(tab);
  area.tab_locations.erase(it);
}

void apply_panel_options(DockAreaState& area, dock::DockState& state, const Options& options) {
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
        if (remembered) area.tab_locations[s.tab] = TabSlot{at->surface, at->node};
        state.remove(*at);
      }
      std::erase_if(area.ejected, [&](const dock::EjectedEntry& e) { return e.tab == s.tab; });
      continue;
    }
    if (panel_placed(area, state, s.tab)) continue;
    if (remembered) {
      restore_hidden_tab(area, state, s.tab);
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
      if (!placed) restore_hidden_tab(area, state, Tab::Tools);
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

void draw_area(DockAreaState& area, const AppContext& ctx, const PanelBodies& bodies, const dock::DockStyle& style,
               float bottom_reserved) {
  if (!area.dock) return;
  dock::DockState state = std::move(*area.dock);
  area.dock.reset();
  apply_panel_options(area, state, ctx.options);

  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const ImVec2 size(vp->WorkSize.x, std::max(0.0f, vp->WorkSize.y - bottom_reserved));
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
    const dock::Rect rect{{vp->WorkPos.x, vp->WorkPos.y}, {vp->WorkPos.x + size.x, vp->WorkPos.y + size.y}};
    dock::draw_dock(state, area.ui, rect, style, tab_viewer(area, ctx, bodies));
    dock_corners::corner_handles(state, style, area.ui);
  }
  ImGui::End();

  if (const std::optional<Tab> tab = std::exchange(area.pending_detach, std::nullopt)) {
    if (const std::optional<dock::Location> at = state.find(*tab)) {
      state.remove(*at);
      const bool listed =
          std::any_of(area.ejected.begin(), area.ejected.end(), [&](const dock::EjectedEntry& e) { return e.tab == *tab; });
      if (!listed) area.ejected.push_back(dock::EjectedEntry{*tab, at->surface, at->node, at->tab});
    }
  }
  if (ctx.options.show_nodes_panel && !panel_placed(area, state, Tab::NodeEditor)) state.append_to_first(Tab::NodeEditor);
  if (area.fov_request) {
    area.fov_request = false;
    if (!panel_placed(area, state, Tab::ViewFov)) state.append_to_first(Tab::ViewFov);
  }
  area.dock = std::move(state);
}

void reset_layout(DockAreaState& area) {
  area.dock = dock::default_dock_layout();
  // Detached panels keep their windows; the fresh arrangement must not show them a second time.
  for (const dock::EjectedEntry& e : area.ejected) {
    if (const std::optional<dock::Location> at = area.dock->find(e.tab)) area.dock->remove(*at);
  }
}

// ---- detached windows ---------------------------------------------------------------------------------------

void dock_back(DockAreaState& area, const dock::EjectedEntry& entry) {
  std::erase_if(area.ejected, [&](const dock::EjectedEntry& e) { return e.tab == entry.tab; });
  // A stored layout may list a panel both in the dock and as detached; it is not added twice.
  if (!area.dock || area.dock->contains(entry.tab)) return;
  if (area.dock->is_leaf(entry.surface, entry.node)) {
    area.dock->set_focus(entry.surface, entry.node);
  } else {
    area.dock->focused_surface.reset();
  }
  area.dock->append_to_focused(entry.tab);
}

void show_ejected_windows(DockAreaState& area, const AppContext& ctx, const PanelBodies& bodies) {
  const std::vector<dock::EjectedEntry> entries = area.ejected;
  for (const dock::EjectedEntry& entry : entries) {
    const std::string panel_title = ctx.locale.get(dock::tab_title_key(entry.tab)).str();
    const std::string name =
        ctx.locale.getf("dock.window_title", {panel_title}) + "###ejected_" + std::string(dock::tab_name(entry.tab));
    ImGui::SetNextWindowSize(kEjectedWindowSize, ImGuiCond_FirstUseEver);
    bool open = true;
    bool back = false;
    if (ImGui::Begin(name.c_str(), &open, ImGuiWindowFlags_NoSavedSettings)) {
      // Detached windows share the main window's input, so the frame's one shortcut pass already
      // serves them; a second pass here would run each bound command twice.
      ImGui::PushID("eject_bar");
      ImGui::PushID(static_cast<int>(entry.tab));
      back = ImGui::Button(ctx.locale.get("dock.dock_back").str().c_str());
      ImGui::PopID();
      ImGui::PopID();
      ImGui::Separator();
      draw_panel(ctx, bodies, entry.tab);
    }
    ImGui::End();
    if (back || !open) dock_back(area, entry);
  }
}

// ---- layout file ----------------------------------------------------------------------------------------------

void load_layout(DockAreaState& area) {
  const std::optional<std::filesystem::path> dir = core::app_dirs::app_data_dir();
  if (!dir) return;
  std::optional<dock::Layout> layout = dock::read_layout_file(*dir / dock::kLayoutFileName);
  if (!layout) return;
  area.dock = std::move(layout->dock_state);
  area.ejected = std::move(layout->ejected);
}

void save_layout(DockAreaState& area) {
  const std::optional<std::filesystem::path> dir = core::app_dirs::app_data_dir();
  if (!dir || !area.dock) return;
  std::string text = dock::layout_text(*area.dock, area.ejected);
  if (area.last_layout_json == text) return;
  // A failed write is not reported, and not retried until the arrangement changes again.
  (void)core::write_file_atomic(*dir / dock::kLayoutFileName, as_bytes(text));
  area.last_layout_json = std::move(text);
}

}  // namespace quarrend::app::dock_area
