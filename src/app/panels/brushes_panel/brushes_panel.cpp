#include "app/panels/brushes_panel/brushes_panel.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <system_error>

#include "app/panels/constraints_panel/panel_icons.hpp"
#include "app/kit/theme/theme.hpp"
#include "app/map_tools/tools/brush_choice.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "core/platform/app_dirs.hpp"
#include "io/brushes/brush_loader.hpp"

namespace quarrend::app::brushes_panel {
namespace {

namespace fs = std::filesystem;
using constraints_panel::PanelIcon;

constexpr float kTile = 56.0f;
constexpr float kGap = 6.0f;

void release_thumbnails(BrushesPanelState& state, render::UiTextureStore& store) {
  for (const std::string& name : state.brush_textures) store.release(name);
  state.brush_textures.clear();
}

}  // namespace

void open_in_file_explorer(platform::NativeServices& services, const fs::path& path) {
  (void)services.open_with_desktop(path.string());
}

uint8_t grey_level(float value) {
  if (!(value > 0.0f)) return 0;  // NaN too
  return static_cast<uint8_t>(std::min(value, 1.0f) * 255.0f);
}

size_t grid_columns(float width) {
  const float fit = std::floor((width + kGap) / (kTile + kGap));
  return fit >= 1.0f ? static_cast<size_t>(fit) : size_t{1};
}

std::string thumbnail_name(const core::brush::Brush& brush, size_t group, size_t position) {
  return "brush_" + brush.name + "#" + std::to_string(group) + "/" + std::to_string(position);
}

void choose_group(BrushChoice& tools, size_t group) {
  tools.brush_group_index = group;
  tools.brush_index = 1;
}

void take_reloaded_groups(BrushChoice& tools, BrushesPanelState& state, std::vector<core::brush::BrushGroup> groups) {
  tools.brush_groups = std::move(groups);
  const size_t last = tools.brush_groups.empty() ? 0 : tools.brush_groups.size() - 1;
  tools.brush_group_index = std::min(tools.brush_group_index, last);
  tools.brush_index = 1;
  state.brush_textures_group.reset();
}

void ensure_thumbnails(const BrushChoice& tools, BrushesPanelState& state, render::UiTextureStore& store) {
  if (state.brush_textures_group == tools.brush_group_index) return;
  state.brush_textures_group = tools.brush_group_index;
  release_thumbnails(state, store);
  if (tools.brush_group_index >= tools.brush_groups.size()) return;
  const core::brush::BrushGroup& group = tools.brush_groups[tools.brush_group_index];
  std::vector<uint8_t> rgba;
  for (size_t i = 0; i < group.brushes.size(); ++i) {
    const core::brush::Brush& b = group.brushes[i];
    const size_t side = b.size;
    if (side == 0 || b.mask.size() < side * side) {
      state.brush_textures.emplace_back();  // positions stay those of the brushes
      continue;
    }
    rgba.assign(side * side * 4, 255);
    for (size_t p = 0; p < side * side; ++p) {
      const uint8_t g = grey_level(b.mask[p]);
      rgba[p * 4] = rgba[p * 4 + 1] = rgba[p * 4 + 2] = g;
    }
    const std::string name = thumbnail_name(b, tools.brush_group_index, i);
    if (store.set(name, static_cast<uint32_t>(side), static_cast<uint32_t>(side), rgba, render::TextureFilter::Linear)) {
      state.brush_textures.push_back(name);
    } else {
      state.brush_textures.emplace_back();  // keeps positions: this brush shows no tile
    }
  }
}

void draw_brushes_panel(AppContext& ctx, BrushChoice& tools, BrushesPanelState& state, render::UiTextureStore* store) {
  const float pt = widgets::px_per_point();
  if (constraints_panel::panel_icon_button(store, PanelIcon::Folder, "##brushes_folder", "", "Brushes folder").clicked) {
    if (const std::optional<fs::path> data = core::app_dirs::app_data_dir()) {
      std::error_code ec;
      fs::create_directories(*data / "brushes", ec);
      if (ctx.services) open_in_file_explorer(*ctx.services, *data / "brushes");
    }
  }
  ImGui::SameLine();
  ImGui::SetNextItemWidth(std::max(1.0f, ImGui::GetContentRegionAvail().x - 26.0f * pt));
  const std::string shown =
      tools.brush_group_index < tools.brush_groups.size() ? tools.brush_groups[tools.brush_group_index].name : "";
  if (ImGui::BeginCombo("##brush_groups_combo", shown.c_str())) {
    for (size_t i = 0; i < tools.brush_groups.size(); ++i) {
      ImGui::PushID(static_cast<int>(i));
      if (widgets::toggle_label(i == tools.brush_group_index, tools.brush_groups[i].name)) choose_group(tools, i);
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  ImGui::SameLine();
  const std::string reload = ctx.locale.get("brush.reload").str();
  if (constraints_panel::panel_icon_button(store, PanelIcon::Refresh, "##brushes_reload", reload).clicked) {
    take_reloaded_groups(tools, state, io::brushes::load_brush_groups());
  }
  ImGui::Dummy(ImVec2(0.0f, 4.0f * pt));
  ImGui::Separator();

  if (store == nullptr) return;
  ensure_thumbnails(tools, state, *store);
  if (!ImGui::BeginChild("##brushes_scroll")) {
    ImGui::EndChild();
    return;
  }
  const size_t columns = grid_columns(ImGui::GetContentRegionAvail().x / pt);
  const float tile = kTile * pt;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(kGap * pt, kGap * pt));
  ImGui::PushID("brushes_grid");
  for (size_t i = 0; i < state.brush_textures.size(); ++i) {
    if (i % columns != 0) ImGui::SameLine();
    const std::optional<render::UiTexture> tex =
        state.brush_textures[i].empty() ? std::nullopt : store->find(state.brush_textures[i]);
    if (!tex) {
      ImGui::Dummy(ImVec2(tile, tile));
      continue;
    }
    ImGui::PushID(static_cast<int>(i));
    const ImVec2 at = ImGui::GetCursorScreenPos();
    if (ImGui::InvisibleButton("##tile", ImVec2(tile, tile))) tools.brush_index = i;
    widgets::named(widgets::last_item(), state.brush_textures[i]);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddImage(reinterpret_cast<ImTextureID>(tex->id), at, ImVec2(at.x + tile, at.y + tile));
    if (i == tools.brush_index) {
      draw->AddRect(at, ImVec2(at.x + tile, at.y + tile), theme::tk().accent.u32(), 2.0f * pt, 0, 2.0f * pt);
    }
    ImGui::PopID();
  }
  ImGui::PopID();
  ImGui::PopStyleVar();
  ImGui::EndChild();
}

}  // namespace quarrend::app::brushes_panel
