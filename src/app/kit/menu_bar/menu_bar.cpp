// The menu bar across the top of the main window: File, Edit, View, Import and Export menus, the
// library and sources buttons, Help, and at the right end the command bar and the project title,
// which also sets the window title (sent only when it changes). Menu titles and items are named
// controls under their labels, so that a pointer can be aimed at them from outside the frame.
#include "app/kit/menu_bar/menu_bar.hpp"

#include <imgui.h>

#include <cmath>

#include "app/kit/theme/theme.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "core/text/utf8.hpp"

namespace quarrend::app::menu_bar {
namespace {

using Kind = MenuEntry::Kind;

// One vertical 1 × 15 line in the theme's border colour, on a pixel centre.
void bar_separator() {
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const float top = ImGui::GetWindowPos().y + (ImGui::GetWindowHeight() - 15.0f) * 0.5f;
  ImGui::Dummy(ImVec2(1.0f, 15.0f));
  const float x = std::round(pos.x + 0.5f) + 0.5f;
  ImGui::GetWindowDrawList()->AddLine(ImVec2(x, top), ImVec2(x, top + 15.0f), theme::tk().border.u32(), 1.0f);
}

void draw_entries(const std::vector<MenuEntry>& entries) {
  for (size_t i = 0; i < entries.size(); ++i) {
    const MenuEntry& e = entries[i];
    ImGui::PushID(static_cast<int>(i));
    switch (e.kind) {
      case Kind::Separator:
        ImGui::Separator();
        break;
      case Kind::Submenu:
        if (ImGui::BeginMenu(e.label.c_str(), e.enabled)) {
          draw_entries(e.children);
          ImGui::EndMenu();
        }
        break;
      case Kind::Check:
        if (ImGui::Checkbox(e.label.c_str(), e.check) && e.act) e.act();
        break;
      case Kind::Item: {
        const bool clicked = widgets::named_item(
            ImGui::MenuItem(e.label.c_str(), e.shortcut.empty() ? nullptr : e.shortcut.c_str(), false, e.enabled), e.label);
        if (!e.hint.empty() && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", e.hint.c_str());
        if (clicked && e.act) e.act();
        break;
      }
    }
    ImGui::PopID();
  }
}

}  // namespace

std::string recent_label(const std::string& stored) {
  const std::filesystem::path p(stored);
  const std::string name = p.filename().string();
  if (name.empty() || name == "." || name == "..") return stored;
  return utf8::lossy(name);
}

MenuEntry item(std::string label, std::function<void()> act, std::string shortcut, bool enabled) {
  MenuEntry e;
  e.label = std::move(label);
  e.act = std::move(act);
  e.shortcut = std::move(shortcut);
  e.enabled = enabled;
  return e;
}

MenuEntry separator() { return MenuEntry{Kind::Separator, {}, {}, {}, true, nullptr, {}, {}}; }

std::string title(const AppContext& ctx) {
  const std::string marker = ctx.dirty ? ctx.locale.get("general.unsaved_marker").str() : std::string();
  return ctx.locale.getf("general.window_title_dirty", {marker, ctx.project->name});
}

void draw(MenuBarState& state, const std::vector<Menu>& menus, AppContext& ctx, AppHost& host, const BarButtons& buttons) {
  const auto t = [&ctx](std::string_view key) { return ctx.locale.get(key).str(); };

  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(2.0f, (30.0f - ImGui::GetFontSize()) * 0.5f));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(10.0f, ImGui::GetStyle().ItemSpacing.y));
  const bool open = ImGui::BeginMainMenuBar();
  ImGui::PopStyleVar(2);
  if (!open) return;
  // Each title is named where it is drawn: once its menu ends, the title is the last item again.
  const auto title_menu = [&](const Menu& m) {
    if (ImGui::BeginMenu(m.label.c_str())) {
      draw_entries(m.entries);
      ImGui::EndMenu();
    }
    widgets::named_item(false, m.label);
  };
  for (size_t i = 0; i < 5; ++i) {
    title_menu(menus[i]);
    bar_separator();
  }
  // Plain buttons keep their own frame, centred in the taller bar.
  const auto button = [](const std::string& label) {
    const float y = ImGui::GetCursorPosY();
    ImGui::SetCursorPosY((ImGui::GetWindowHeight() - ImGui::GetFrameHeight()) * 0.5f);
    const bool clicked = widgets::named_item(ImGui::Button(label.c_str()), label);
    ImGui::SetCursorPosY(y);
    return clicked;
  };
  if (button(t("menu.view_library"))) buttons.open_library();
  if (button(t("menu.view_layer_library"))) buttons.open_layer_library();
  bar_separator();
  if (button(t("menu.mods_and_texturepack"))) buttons.show_sources();
  bar_separator();
  title_menu(menus[5]);

  // The right end: the title, then the command bar 8 points to its left.
  const std::string title = menu_bar::title(ctx);
  const float title_w = ImGui::CalcTextSize(title.c_str()).x + 2.0f * ImGui::GetStyle().FramePadding.x;
  const float bar_w = std::min(ImGui::CalcTextSize(t("command_palette.bar_label").c_str()).x + 200.0f,
                               std::max(0.0f, ImGui::GetContentRegionAvail().x - title_w - 8.0f));
  const float right = ImGui::GetWindowContentRegionMax().x;
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right - title_w - 8.0f - bar_w));
  ImGui::SetCursorPosY((ImGui::GetWindowHeight() - 26.0f) * 0.5f);
  buttons.command_bar();
  ImGui::SameLine(0.0f, 8.0f);
  ImGui::SetCursorPosY(0.0f);
  if (ctx.project_path) {
    ImGui::PushStyleColor(ImGuiCol_Button, IM_COL32(0, 0, 0, 0));
    if (ImGui::Button(title.c_str()) && ctx.project_path->has_parent_path()) {
      (void)ctx.services->open_with_desktop(ctx.project_path->parent_path().string());
    }
    ImGui::PopStyleColor();
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", t("general.open_project_folder").c_str());
  } else {
    ImGui::TextUnformatted(title.c_str());
  }
  ImGui::EndMainMenuBar();

  const std::string window = "Quarrend - " + (ctx.project_path ? utf8::lossy(ctx.project_path->string()) : title);
  if (window != state.window_title) {
    state.window_title = window;
    host.set_title(state.window_title);
  }
}

}  // namespace quarrend::app::menu_bar
